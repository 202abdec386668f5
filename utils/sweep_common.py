"""What the sweep scripts share: running the tool on one input, the
language of a corpus file (its name starts with c_, cxx_, j_, js_ or p_),
and saving a case they found."""
import os
import subprocess

EXTS = {'c': '.c', 'cxx': '.cpp', 'j': '.java', 'js': '.js', 'p': '.proto'}


def ext_of(name):
    return EXTS.get(name.split('_')[0], '.cpp')


def run(tool, data, ext, style, timeout=30):
    """The tool's exit code and output for DATA read as a file named x+EXT;
    'timeout' and no output when it runs past TIMEOUT seconds."""
    try:
        p = subprocess.run([tool, '-style=' + style, '-assume-filename=x' + ext],
                           input=data, capture_output=True, timeout=timeout)
        return p.returncode, p.stdout
    except subprocess.TimeoutExpired:
        return 'timeout', b''


def save_case(outdir, name, data, style, extra=()):
    """Writes OUTDIR/NAME.in (DATA) and NAME.style (STYLE), then each
    (suffix, content) of EXTRA: bytes as they are, text as text."""
    base = os.path.join(outdir, name)
    for suffix, content in (('.in', data), ('.style', style + '\n')) + tuple(extra):
        mode = 'wb' if isinstance(content, bytes) else 'w'
        with open(base + suffix, mode) as f:
            f.write(content)
