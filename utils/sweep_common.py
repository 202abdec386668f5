"""What the sweep scripts share: running the tool on one input, and the
language of a corpus file (its name starts with c_, cxx_, j_, js_ or p_)."""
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
