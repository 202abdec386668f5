#!/usr/bin/env python3
"""Formats inputs twice and lists those whose second output differs.

  utils/stability-sweep.py TOOL CORPUS_DIR [CASES] [SEED] [OUTDIR]

Every file of CORPUS_DIR is formatted in a few styles (tabs, tab widths,
comment reflow, narrow column limits, escaped-newline alignment and compact
namespaces varied between them); then CASES generated inputs (slices of the
corpus with tabs, comments, directives and namespaces spliced in) in random
styles. Each input whose second run changes the first run's output is
saved in OUTDIR (input, style, both outputs) and named; the last line gives
the counts. Not a test: it finds cases for the tests.
"""
import os
import random

import sys
from concurrent.futures import ThreadPoolExecutor
from sweep_common import ext_of, run, save_case

STYLES = [
    'OVRA',
    '{BasedOnStyle: Google, UseTab: Always, TabWidth: 4}',
    '{BasedOnStyle: Mozilla, UseTab: ForIndentation, TabWidth: 8, ColumnLimit: 40}',
    '{BasedOnStyle: WebKit, ReflowComments: true, ColumnLimit: 30, '
    'UseTab: ForContinuationAndIndentation, TabWidth: 3}',
    '{BasedOnStyle: GNU, ColumnLimit: 22, AlignEscapedNewlines: Left}',
    '{BasedOnStyle: Chromium, CompactNamespaces: true, ColumnLimit: 26, '
    'AlignEscapedNewlines: Right}',
    '{BasedOnStyle: OVRA, ColumnLimit: 24, AlignEscapedNewlines: DontAlign, '
    'UseTab: Always, TabWidth: 2, ReflowComments: true}',
]
BASES = ['OVRA', 'Google', 'Chromium', 'Mozilla', 'WebKit', 'GNU']
VARY = {
    'UseTab': ['Never', 'Always', 'ForIndentation', 'ForContinuationAndIndentation'],
    'TabWidth': ['1', '2', '3', '4', '8'],
    'ReflowComments': ['true', 'false'],
    'ColumnLimit': ['0', '18', '20', '24', '30', '40', '80'],
    'AlignEscapedNewlines': ['DontAlign', 'Left', 'Right'],
    'CompactNamespaces': ['true', 'false'],
    'AllowShortFunctionsOnASingleLine': ['None', 'Empty', 'Inline', 'All'],
    'AlignTrailingComments': ['true', 'false'],
    'MaxEmptyLinesToKeep': ['0', '1', '2'],
}
NOISE = ['\t', '//\tc\tx\n', '/*\tc\t*/', '// a\tbb\tccc dddd eeeee\n',
         '\n#define M(a) \\\n  do { \\\n\t\\\n    f(a); \\\n  } while (0)\n',
         '\n#define N x + \\\n\n  y\n', 'namespace a { namespace bb { namespace c {',
         '}}}', '[&](int x) { /*\tc*/ return x; }', '[] { f(); //\tc\n }',
         '{ //\t\tc\n', '\n', '\\\n', '/* long\tcomment with words to reflow */']


def unstable(tool, data, ext, style):
    rc, once = run(tool, data, ext, style)
    if rc != 0:
        return None
    rc2, twice = run(tool, once, ext, style)
    return (once, twice) if rc2 == 0 and once != twice else None


def generate(rng, corpus, files):
    parts = []
    for _ in range(rng.randint(1, 2)):
        name = rng.choice(files)
        with open(os.path.join(corpus, name), 'rb') as f:
            lines = f.read().decode('latin-1').split('\n')
        a = rng.randrange(len(lines))
        parts.append('\n'.join(lines[a:a + rng.randint(1, 60)]))
    text = '\n'.join(parts)
    for _ in range(rng.randint(1, 6)):
        p = rng.randrange(len(text) + 1)
        text = text[:p] + rng.choice(NOISE) + text[p:]
    st = ['BasedOnStyle: ' + rng.choice(BASES)]
    for k in rng.sample(sorted(VARY), rng.randint(1, 5)):
        st.append(k + ': ' + rng.choice(VARY[k]))
    return text.encode('latin-1'), ext_of(name), '{' + ', '.join(st) + '}'


def main():
    tool = os.path.abspath(sys.argv[1])
    corpus = sys.argv[2]
    cases = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    out = sys.argv[5] if len(sys.argv) > 5 else '/tmp/stability-sweep'
    jobs = int(os.environ.get('SWEEP_JOBS', '4'))
    os.makedirs(out, exist_ok=True)
    files = sorted(os.listdir(corpus))
    work = []
    for name in files:
        with open(os.path.join(corpus, name), 'rb') as f:
            data = f.read()
        for i, st in enumerate(STYLES):
            work.append((f'{name}.s{i}', data, ext_of(name), st))
    rng = random.Random(seed)
    for i in range(cases):
        data, ext, st = generate(rng, corpus, files)
        work.append((f'case{seed}_{i}{ext}', data, ext, st))

    def check(item):
        return item, unstable(tool, item[1], item[2], item[3])

    counts = {'corpus': 0, 'cases': 0}
    with ThreadPoolExecutor(jobs) as pool:
        for (name, data, ext, st), res in pool.map(check, work):
            if res is None:
                continue
            counts['cases' if name.startswith('case') else 'corpus'] += 1
            save_case(out, name, data, st, zip(('.once', '.twice'), res))
            print(f'{name}: {st}', flush=True)
    print(f'unstable: {counts["corpus"]} of {len(files) * len(STYLES)} corpus '
          f'runs, {counts["cases"]} of {cases} generated cases (saved in {out})')


main()
