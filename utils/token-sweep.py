#!/usr/bin/env python3
"""Formats inputs and lists those whose output changes more than whitespace.

  utils/token-sweep.py TOOL CORPUS_DIR [CASES] [SEED] [OUTDIR]
  utils/token-sweep.py --check FILE EXT STYLE TOOL    (one input; prints the faults)
  utils/token-sweep.py --recheck OUTDIR TOOL          (saved cases again)

The passes whose job is to change text are turned off (include and using
sorting, namespace end comments, quote changes, raw string formatting); then
input and output are lexed and compared:
  - the code tokens (words, numbers, punctuation, string, character and raw
    string literals) must be the same texts in the same order;
  - two tokens that were apart must not be glued into one (`a b`, `+ +`,
    `/ /`), nor an operator or number split;
  - preprocessor directives must start and end at the same tokens;
  - comments must be as many (with reflow on: as many runs of adjacent
    comments), between the same tokens, and equal once whitespace, leading
    `*` decorations and `//` prefixes are dropped.
Every file of CORPUS_DIR is formatted in the predefined styles and in random
ones (narrow column limits, tab modes and widths, reflow, escaped-newline
alignment, other extensions); then CASES generated inputs (spliced and mutated
corpus slices). Each faulty case is saved in OUTDIR (input, style, output,
faults). Not a test: it finds cases for the tests.
"""
import os
import random
import re

import sys
from concurrent.futures import ThreadPoolExecutor
from sweep_common import ext_of, run, save_case

ALL_EXTS = ['.c', '.cpp', '.h', '.cc', '.m', '.mm', '.java', '.js', '.ts', '.proto']
BASES = ['OVRA', 'Google', 'Chromium', 'Mozilla', 'WebKit', 'GNU']
OFF = ('SortIncludes: false, SortUsingDeclarations: false, '
       'FixNamespaceComments: false, JavaScriptQuotes: Leave, RawStringFormats: []')
VARY = {
    'ColumnLimit': [str(n) for n in range(10, 41, 2)] + ['0', '80'],
    'UseTab': ['Never', 'Always', 'ForIndentation', 'ForContinuationAndIndentation'],
    'TabWidth': [str(n) for n in range(1, 9)],
    'ReflowComments': ['true', 'false'],
    'AlignEscapedNewlines': ['DontAlign', 'Left', 'Right'],
    'AlignTrailingComments': ['true', 'false'],
    'CompactNamespaces': ['true', 'false'],
    'AllowShortFunctionsOnASingleLine': ['None', 'Empty', 'Inline', 'All'],
    'BreakBeforeBraces': ['Attach', 'Linux', 'Allman', 'GNU', 'WebKit'],
    'IndentWidth': ['1', '2', '3', '4', '8'],
    'MaxEmptyLinesToKeep': ['0', '1', '2'],
    'AlignConsecutiveAssignments': ['true', 'false'],
    'AlignConsecutiveDeclarations': ['true', 'false'],
    'PointerAlignment': ['Left', 'Right', 'Middle'],
}
# Pairs of punctuation that lex as one token when glued.
GLUE = {'++', '--', '<<', '>>', '<=', '>=', '==', '!=', '&&', '||', '->', '::',
        '+=', '-=', '*=', '/=', '%=', '&=', '|=', '^=', '##', '..', '//', '/*',
        '*/', '.*', '<:', ':>', '<%', '%>', '%:', '=>', '?.', '??', '**'}
WORD = re.compile(rb'[A-Za-z_$\x80-\xff][A-Za-z0-9_$\x80-\xff]*')
NUMBER = re.compile(rb"\.?[0-9](?:[eEpP][+-]|'[A-Za-z0-9_]|[A-Za-z0-9_.])*")
JS_NUMBER = re.compile(rb'0[xXbBoO][0-9A-Fa-f_]+n?|(?:[0-9][0-9_]*\.?[0-9_]*|\.[0-9][0-9_]*)'
                       rb'(?:[eE][+-]?[0-9_]+)?n?')
RAW = re.compile(rb'(?:u8|[uUL])?R"([^ ()\\\t\n]{0,16})\(')
BACKSLASH_NL = re.compile(rb'\\[ \t\r\f\v]*\n')


def template_piece(data, i):
    """End of the text of a template literal from i, and whether `${` ends it."""
    n = len(data)
    while i < n:
        d = data[i:i + 1]
        if d == b'\\':
            i += 2
        elif d == b'`':
            return i + 1, False
        elif data.startswith(b'${', i):
            return i + 2, True
        else:
            i += 1
    return n, False


REGEX_AFTER_WORDS = {b'return', b'typeof', b'instanceof', b'in', b'of', b'new',
                     b'delete', b'void', b'throw', b'case', b'do', b'else', b'yield',
                     b'await'}


def regex_may_start(toks):
    """Whether a slash here starts a JavaScript regular expression literal
    (it follows no operand)."""
    code = []
    for t in reversed(toks):
        if t[0] not in ('line', 'block'):
            code.insert(0, t)
            if len(code) == 2:
                break
    if not code:
        return True
    kind, text = code[-1][0], code[-1][1]
    if kind in ('num', 'str'):
        return False
    if kind == 'word':
        # A keyword after a period is a property name (`s.in / n`).
        return text in REGEX_AFTER_WORDS and not (
            len(code) > 1 and code[-2][1].endswith(b'.'))
    return text not in (b')', b']', b'}')


def regex_end(data, i):
    """End of the regular expression literal at i (with its flags), or None
    when the line ends first."""
    j, n, in_class = i + 1, len(data), False
    while j < n:
        d = data[j:j + 1]
        if d == b'\n':
            return None
        if d == b'\\':
            j += 2
            continue
        if d == b'[':
            in_class = True
        elif d == b']':
            in_class = False
        elif d == b'/' and not in_class:
            m = WORD.match(data, j + 1)
            return m.end() if m else j + 1
        j += 1
    return None


def lex(data, js=False, raw=True, ppnum=True, splice=True):
    """Tokens as (kind, text, glued_to_previous, directive_mark). SPLICE:
    a backslash-newline continues a line comment (not in Java,
    JavaScript and proto)."""
    toks = []
    i, n = 0, len(data)
    glued = False
    line_start = True
    in_directive = False
    braces = []
    while i < n:
        c = data[i:i + 1]
        if js and (c == b'`' or (c == b'}' and braces and braces[-1])):
            if c == b'}':
                braces.pop()
            e, more = template_piece(data, i + 1)
            if more:
                braces.append(True)
            toks.append(('str', data[i:e], glued, False))
            i = e
            glued = True
            continue
        if js and c == b'{':
            braces.append(False)
        elif js and c == b'}' and braces:
            braces.pop()
        if c in b' \t\r\f\v':
            i += 1
            glued = False
            continue
        if c == b'\n':
            i += 1
            glued = False
            line_start = True
            if in_directive:
                in_directive = False
                toks.append(('end', b'', False, 0))
            continue
        m = BACKSLASH_NL.match(data, i)
        if m:
            i = m.end()
            glued = False
            continue
        mark = False
        if line_start and c == b'#' and not js:
            in_directive = True
            mark = True
        line_start = False
        if data.startswith(b'//', i):
            j = i
            while True:
                e = data.find(b'\n', j)
                if e < 0:
                    e = n
                    break
                if splice and data[j:e].rstrip(b' \t\r').endswith(b'\\'):
                    j = e + 1
                    continue
                break
            toks.append(('line', data[i:e], glued, mark))
            i = e
            glued = True
            continue
        if data.startswith(b'/*', i):
            e = data.find(b'*/', i + 2)
            e = n if e < 0 else e + 2
            toks.append(('block', data[i:e], glued, mark))
            i = e
            glued = True
            continue
        if js and c == b'/' and regex_may_start(toks):
            e = regex_end(data, i)
            if e:
                toks.append(('str', data[i:e], glued, mark))
                i = e
                glued = True
                continue
        m = RAW.match(data, i) if raw else None
        if m:
            e = data.find(b')' + m.group(1) + b'"', m.end())
            e = n if e < 0 else e + len(m.group(1)) + 2
            toks.append(('str', data[i:e], glued, mark))
            i = e
            glued = True
            continue
        if data.startswith(b'"""', i):
            e = data.find(b'"""', i + 3)
            e = n if e < 0 else e + 3
            toks.append(('str', data[i:e], glued, mark))
            i = e
            glued = True
            continue
        m = (NUMBER if ppnum else JS_NUMBER).match(data, i)
        if m:
            toks.append(('num', m.group(0), glued, mark))
            i = m.end()
            glued = True
            continue
        m = WORD.match(data, i)
        if m:
            e = m.end()
            # Encoding prefixes of literals stay with them.
            if raw and e < n and data[e:e + 1] in b'"\'' and m.group(0) in (
                    b'u8', b'u', b'U', b'L'):
                i0 = i
                i = e
                c = data[i:i + 1]
            else:
                toks.append(('word', m.group(0), glued, mark))
                i = e
                glued = True
                continue
        else:
            i0 = i
        if c in b'"\'':
            j = i + 1
            while j < n:
                d = data[j:j + 1]
                if d == b'\\':
                    j += 2
                    continue
                if d == c:
                    j += 1
                    break
                if d == b'\n':
                    break
                j += 1
            else:
                d = b'\n'
            if d == b'\n':
                # Unterminated: the literal runs to the end of its line (as
                # compilers and the formatter read it).
                j = data.find(b'\n', i)
                j = n if j < 0 else j
                if data[j - 1:j] == b'\r':
                    j -= 1
                toks.append(('str', data[i0:j], glued, mark))
                i = j
                glued = True
                continue
            toks.append(('str', data[i0:j], glued, mark))
            i = j
            glued = True
            continue
        toks.append(('punct', c, glued, mark))
        i += 1
        glued = True
    # The end of the file ends a directive as a line break does.
    if in_directive:
        toks.append(('end', b'', False, 0))
    return toks


def block_lines(text):
    text = re.sub(rb'(?:^|(?<=[ \t\n]))\\[ \t]*\n', b'\n', text)
    body = text[2:-2] if text.endswith(b'*/') and len(text) >= 4 else text[2:]
    return body.split(b'\n')


def decorated(text):
    """Whether a block comment has a star decoration, as the formatter reads
    it: every line after the first starts with "*", except a last line that
    holds only the closing delimiter and lines that are just "*". A blank
    line drops the decoration; then stars that start lines are text."""
    lines = block_lines(text)
    deco = b'* '
    for i in range(1, len(lines)):
        content = lines[i].lstrip(b' \t\v\f\r')
        last = i == len(lines) - 1
        if last and not content.rstrip(b' \t\v\f\r'):
            continue
        if not last and content and deco.startswith(content):
            continue
        while not content.startswith(deco):
            deco = deco[:-1]
    return deco != b''


def norm_comment(kind, text, deco=True):
    # Directive lines continue with a backslash; one after a space splits a
    # comment in a directive without gluing its words.
    if kind == 'line':
        text = re.sub(rb'(?:^|(?<=[ \t\n]))\\[ \t]*\n', b'\n', text)
        lines = [re.sub(rb'^[ \t]*//[/!]*<?', b'', l) for l in text.split(b'\n')]
        # A break before `//x` in a comment's text gives the new line the
        # prefix `//` and the text `//x`: slashes after a blank or a line
        # start are dropped on both sides.
        lines = [re.sub(rb'(?:^|(?<=\s))/+', b'', l) for l in lines]
    else:
        lines = block_lines(text)
        # A decoration may lose the space after its star (a comment with a
        # line "*<tab>..." decorates new lines with a bare "*"). Stars that
        # are text (in a comment without decoration whose words wrap before
        # `*p`) stay.
        if deco:
            lines = [lines[0]] + [re.sub(rb'^[ \t]*\*', b'', l) for l in lines[1:]]
    # A reflow may join words after a backslash that ended a line (a
    # continued line in an example): a backslash standing alone is dropped.
    lines = [re.sub(rb'(?:^|(?<=\s))\\(?=\s|$)', b'', l) for l in lines]
    return re.sub(rb'\s+', b'', b''.join(lines))


def split(toks, reflow, concat):
    """Code tokens, directive boundaries, and comments keyed by position."""
    code, bounds, comments = [], [], []
    last_comment_at = None
    for t in toks:
        kind, text, glued, mark = t
        # Long strings are broken into adjacent literals where the language
        # joins them again; compare the joined text.
        # A piece of a wide or UTF string repeats its encoding prefix.
        quote = re.match(rb'(?:u8|[uUL])?"', text) if concat else None
        if (quote and kind == 'str' and code and code[-1][0] == 'str' and
                code[-1][1].endswith(b'"') and
                len(text) > quote.end() and not mark):
            prev = code[-1]
            code[-1] = (prev[0], prev[1][:-1] + text[quote.end():], prev[2], prev[3])
            continue
        if kind == 'end':
            bounds.append(('end', len(code)))
            continue
        if mark:
            bounds.append(('start', len(code)))
        if kind in ('line', 'block'):
            norm = norm_comment(kind, text, kind == 'block' and decorated(text))
            if reflow and last_comment_at == len(code) and comments:
                pos, prev = comments[-1]
                comments[-1] = (pos, prev + norm)
            else:
                comments.append((len(code), norm))
            last_comment_at = len(code)
            continue
        code.append(t)
    # Repeated directive ends at one position (an empty line) collapse.
    bounds = sorted(set(bounds), key=lambda b: (b[1], b[0]))
    return code, bounds, comments


def faults(src, out, reflow, ext, cpp03=False):
    js = ext in ('.js', '.ts')
    # C++03 has no raw strings nor encoding prefixes: `R"(x)"` is a name
    # and a string there (the GNU style formats as C++03).
    raw = not js and ext not in ('.java', '.proto') and not cpp03
    concat = ext not in ('.js', '.ts', '.java')
    splice = ext not in ('.js', '.ts', '.java', '.proto')
    a_code, a_bounds, a_com = split(lex(src, js, raw, concat, splice), reflow, concat)
    b_code, b_bounds, b_com = split(lex(out, js, raw, concat, splice), reflow, concat)
    found = []
    for k in range(min(len(a_code), len(b_code))):
        if a_code[k][1] != b_code[k][1]:
            ctx = lambda code: b' '.join(t[1] for t in code[max(0, k - 4):k + 4])
            found.append(f'token {k}: {a_code[k][1]!r} became {b_code[k][1]!r}\n'
                         f'    in:  {ctx(a_code)!r}\n    out: {ctx(b_code)!r}')
            break
    else:
        if len(a_code) != len(b_code):
            found.append(f'token count {len(a_code)} became {len(b_code)}')
    if not found:
        for k in range(1, len(a_code)):
            pair = a_code[k - 1][1] + a_code[k][1]
            was, now = a_code[k][2], b_code[k][2]
            kinds = (a_code[k - 1][0], a_code[k][0])
            if not was and now and (pair in GLUE or all(
                    x in ('word', 'num') for x in kinds)):
                found.append(f'glued at token {k}: {pair!r}')
            # `*/` outside a comment is no operator: apart it means the same.
            if (was and not now and pair in GLUE and pair != b'*/' and
                    kinds == ('punct', 'punct')):
                found.append(f'split at token {k}: {pair!r}')
        if a_bounds != b_bounds:
            diff = sorted(set(a_bounds) ^ set(b_bounds), key=lambda b: b[1])[:3]
            found.append(f'directive bounds differ: {diff}')
    if len(a_com) != len(b_com):
        found.append(f'comment count {len(a_com)} became {len(b_com)}')
    for (pa, ta), (pb, tb) in zip(a_com, b_com):
        if ta != tb:
            d = next((k for k, (x, y) in enumerate(zip(ta, tb)) if x != y),
                     min(len(ta), len(tb)))
            found.append(f'comment at token {pa} changed: {ta[max(0, d - 30):d + 30]!r} '
                         f'became {tb[max(0, d - 30):d + 30]!r}')
            break
        if pa != pb and not found:
            found.append(f'comment moved from token {pa} to {pb}: {ta[:40]!r}')
            break
    return found


def with_off(style):
    inner = style[1:-1] if style.startswith('{') else 'BasedOnStyle: ' + style
    return '{' + inner + ', ' + OFF + '}'


def random_style(rng):
    st = ['BasedOnStyle: ' + rng.choice(BASES)]
    for k in rng.sample(sorted(VARY), rng.randint(1, 6)):
        st.append(k + ': ' + rng.choice(VARY[k]))
    return '{' + ', '.join(st) + '}'


def check(tool, data, ext, style):
    st = with_off(style)
    rc, out = run(tool, data, ext, st)
    if rc != 0:
        return None, out
    return faults(data, out, 'ReflowComments: false' not in st,
                  ext, 'BasedOnStyle: GNU' in st and 'Standard:' not in st), out


def main():
    if sys.argv[1] == '--check':
        data = open(sys.argv[2], 'rb').read()
        found, out = check(os.path.abspath(sys.argv[5]), data, sys.argv[3], sys.argv[4])
        sys.stdout.write(out.decode('latin-1'))
        print('\n'.join(found or []), file=sys.stderr)
        sys.exit(1 if found else 0)
    if sys.argv[1] == '--recheck':
        # Saved cases again, e.g. after a fix: prints those still faulty.
        tool = os.path.abspath(sys.argv[3])
        for name in sorted(os.listdir(sys.argv[2])):
            if not name.endswith('.in'):
                continue
            base = os.path.join(sys.argv[2], name[:-3])
            data = open(base + '.in', 'rb').read()
            st = open(base + '.style').read().strip()
            found, _ = check(tool, data, os.path.splitext(name[:-3])[1], st)
            if found:
                print(f'{name[:-3]}: {st}\n  ' + '\n  '.join(found), flush=True)
        return
    tool = os.path.abspath(sys.argv[1])
    corpus = sys.argv[2]
    cases = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    out = sys.argv[5] if len(sys.argv) > 5 else '/tmp/token-sweep'
    per_file = int(os.environ.get('SWEEP_STYLES', '4'))
    jobs = int(os.environ.get('SWEEP_JOBS', '4'))
    os.makedirs(out, exist_ok=True)
    rng = random.Random(seed)
    files = sorted(os.listdir(corpus))
    work = []
    for name in files:
        with open(os.path.join(corpus, name), 'rb') as f:
            data = f.read()
        ext = ext_of(name)
        styles = [rng.choice(BASES)] + [random_style(rng) for _ in range(per_file)]
        for i, st in enumerate(styles):
            e = rng.choice(ALL_EXTS) if rng.random() < 0.1 else ext
            work.append((f'{name}.s{i}{e}', data, e, st))
    sys.path.insert(0, '/work/tools')
    for i in range(cases):
        parts = []
        for _ in range(rng.randint(1, 3)):
            name = rng.choice(files)
            lines = open(os.path.join(corpus, name), 'rb').read().decode(
                'latin-1').split('\n')
            a = rng.randrange(len(lines))
            parts.append('\n'.join(lines[a:a + rng.randint(1, 80)]))
        text = '\n'.join(parts)
        for _ in range(rng.randint(0, 6)):
            p = rng.randrange(len(text) + 1)
            if rng.random() < 0.5:
                text = text[:p] + rng.choice(NOISE) + text[p:]
            else:
                text = text[:p] + text[p + rng.randint(1, 20):]
        ext = ext_of(name)
        if rng.random() < 0.15:
            ext = rng.choice(ALL_EXTS)
        work.append((f'case{seed}_{i}{ext}', text.encode('latin-1'), ext,
                     random_style(rng)))

    def one(item):
        return item, check(tool, item[1], item[2], item[3])

    counts = {'corpus': 0, 'cases': 0}
    with ThreadPoolExecutor(jobs) as pool:
        for (name, data, ext, st), (found, text) in pool.map(one, work):
            if not found:
                continue
            counts['cases' if name.startswith('case') else 'corpus'] += 1
            save_case(out, name, data, st,
                      (('.out', text), ('.faults', '\n'.join(found) + '\n')))
            print(f'{name}: {st}\n  ' + found[0].split('\n')[0], flush=True)
    print(f'changed: {counts["corpus"]} of {len(work) - cases} corpus runs, '
          f'{counts["cases"]} of {cases} generated cases (saved in {out})')


NOISE = ['{', '}', '(', ')', '[', ']', ';', ',', '<', '>', '\n#if X\n', '\n#else\n',
         '\n#endif\n', '//c\n', '/*c*/', '\t', '\\\n', '"', "'", '=', '::', '->',
         'template <typename T>', '[&](int x) { return x; }', 'class A {',
         'namespace n {', '#define M(a) a\n', 'R"(x)"', '`', '/*\t\tx\t*/',
         'if (a) b;', 'case 1:', '\r\n', '// a\tbb\tccc dddd eeeee fffff\n',
         '/* long\tcomment with words to reflow and more words */',
         '\n#define N x + \\\n  y\n', '/** doc\n * star\n *\n */', '///< doc\n']

if __name__ == '__main__':
    main()
