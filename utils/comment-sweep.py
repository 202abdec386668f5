#!/usr/bin/env python3
"""Lists inputs whose comments end earlier in the output than in the input.

  utils/comment-sweep.py TOOL CASES SEED OUTDIR [CORPUS_DIR]

Generated block comments (decorations "*", "* ", "*<TAB>", "**" and none,
words starting with "/" or "*", paths, doc comments) in code, directives
and classes, in random narrow styles (ColumnLimit, ReflowComments, TabWidth,
UseTab); with CORPUS_DIR also each file of it in three random styles. The
non-blank characters outside comments and literals (quotes and backslashes
left out) of input and output must be the same multiset: a comment closed
early turns its rest into code. A simple lexer: JavaScript regular
expressions and template literals, removed duplicate includes and split
wide strings show up too. Each such input is saved in OUTDIR with its
style. Not a test: it finds cases for the tests.
"""
import os, random, sys
from collections import Counter
from concurrent.futures import ThreadPoolExecutor
from sweep_common import run, save_case

def code_chars(s, js=False, cont=True):
    out = Counter(); i = 0; n = len(s); comments = 0
    while i < n:
        c = s[i]
        if c == '/' and i + 1 < n and s[i+1] == '*':
            j = s.find('*/', i + 2); comments += 1
            i = n if j < 0 else j + 2; continue
        if c == '/' and i + 1 < n and s[i+1] == '/':
            while i < n and s[i] != '\n':
                if cont and s[i] == '\\' and i + 1 < n and s[i+1] == '\n': i += 2; continue
                if cont and s[i] == '\\' and s[i+1:i+3] == '\r\n': i += 3; continue
                i += 1
            comments += 1; continue
        if c in '"\'' or (js and c == '`'):
            if c == "'" and i > 0 and s[i-1].isalnum() and not js:  # digit separator
                i += 1; continue
            j = i + 1
            while j < n and s[j] != c and s[j] != '\n':
                j += 2 if s[j] == '\\' else 1
            for ch in s[i+1:j]:
                if not ch.isspace() and ch not in '\\"\'': out[ch] += 1
            i = j + 1; continue
        if not c.isspace() and c != '\\': out[c] += 1
        i += 1
    return out, comments

WORDS = ['aaaa', 'bb', 'ccccc', '/proc/sys/kernel', '/x', '*', '**', '*/' , '/', '*star', 'd',
         'eeeeeeee', '//', '/*', 'ff', '1.', '@param', '\\', 'x*', '*y', '/**', '*\t', 'g/', '///', '/*/', '**//', '\t/', '*\t/q', '/\t*']
def gen_comment(rng):
    nl = rng.randint(1, 5)
    lines = []
    for k in range(nl):
        ws = [w for w in (rng.choice(WORDS) for _ in range(rng.randint(0, 7))) if w not in ('*/', '/*')]
        text = rng.choice([' ', '  ', '\t', '']).join(ws) if rng.random()<0.2 else ' '.join(ws)
        if k == 0:
            lines.append(rng.choice(['', '*', '* ', ' ', '** ', '*\t']) + text)
        else:
            lines.append(rng.choice(['** ', '**', '**\t', ' *\t/', '\t*\t', ' * ', ' *\t', ' *', '   ', '\t', '** ', ' ** ', '*', '  *  ', '']) + text)
    body = '\n'.join(lines)
    body = body.replace('*/', '* /')
    while body.endswith('*') or '*/' in body: body = body.replace('*/', '* /').rstrip('*')
    end = rng.choice(['*/', ' */', '\n */', '\n*/', '\n **/', '\t*/', '\n**/', ' **/'])
    c = '/*' + body + end
    return c.replace('*/', '*/', 1)

CTX = ['/*x*/ {c}\n', '{c} {c}\n', 'int a; // x\n{c}\nint b;\n', '{c}\nint x;\n', 'int x; {c}\n', 'void f() {{\n  g(); {c}\n  h();\n}}\n',
       '#define M(a) {c} a\n', '#define N \\\n  {c} \\\n  x\n', 'int y = {c} 3;\n',
       'struct S {{\n  {c}\n  int a;\n}};\n', '\t{c}\nint z;\n']
BASES = ['OVRA', 'Google', 'Chromium', 'Mozilla', 'WebKit', 'GNU']
USE = ['Never', 'Always', 'ForIndentation', 'ForContinuationAndIndentation']

def style(rng):
    return ('{BasedOnStyle: %s, ColumnLimit: %d, ReflowComments: %s, TabWidth: %d, UseTab: %s}' %
            (rng.choice(BASES), rng.choice([rng.randint(10, 40), rng.randint(10, 40), 60, 80]), rng.choice(['true', 'false']),
             rng.randint(1, 8), rng.choice(USE)))


def check(tool, name, data, ext, st):
    rc, out = run(tool, data, ext, st)
    if rc != 0: return None
    a = data.decode('latin-1'); b = out.decode('latin-1')
    js = ext == '.js'
    cont = ext in ('.c', '.cpp'); ca, na = code_chars(a, js, cont); cb, nb = code_chars(b, js, cont)
    if ca != cb:
        return (name, st, ext, ca - cb, cb - ca)
    return None

def main():
    tool = os.path.abspath(sys.argv[1]); n = int(sys.argv[2]); seed = int(sys.argv[3])
    outdir = sys.argv[4]; corpus = sys.argv[5] if len(sys.argv) > 5 else None
    os.makedirs(outdir, exist_ok=True)
    rng = random.Random(seed)
    work = []
    for i in range(n):
        ext = rng.choice(['.cpp', '.cpp', '.c', '.java', '.js'])
        parts = []
        for _ in range(rng.randint(1, 3)):
            ctx = rng.choice(CTX if ext in ('.cpp', '.c') else [c for c in CTX if '#' not in c])
            parts.append(ctx.format(c=gen_comment(rng)))
        if ext == '.java': parts = ['class A {\n' + ''.join(parts).replace('#define', '// d') + '}\n']
        if ext == '.js': parts = [p.replace('#define', '// d') for p in parts]
        if rng.random() < 0.2: parts = [p.replace('\n', '\r\n') for p in parts]
        work.append(('g%d_%d%s' % (seed, i, ext), ''.join(parts).encode('latin-1'), ext, style(rng)))
    if corpus:
        files = sorted(os.listdir(corpus))
        for f in files:
            data = open(os.path.join(corpus, f), 'rb').read()
            e = {'c': '.c', 'cxx': '.cpp', 'j': '.java', 'js': '.js', 'p': '.proto'}.get(f.split('_')[0], '.cpp')
            if e == '.proto': continue
            for k in range(3):
                work.append((f + '.s%d' % k, data, e, style(rng)))
    bad = 0
    def job(w):
        return w, check(tool, *w)
    with ThreadPoolExecutor(int(os.environ.get('SWEEP_JOBS', '4'))) as pool:
        for w, r in pool.map(job, work):
            if r is None: continue
            bad += 1
            save_case(outdir, w[0], w[1], w[3])
            print(w[0], w[3], 'lost:', dict(r[3]), 'gained:', dict(r[4]), flush=True)
    print('%d of %d differ' % (bad, len(work)))
main()
