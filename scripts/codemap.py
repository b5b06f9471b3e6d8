#!/usr/bin/env python3
"""Makes docs/CODEMAP.md, the code map: every folder and file of the tree with
its one-line purpose, the first sentence of the opening comment the file
carries (a unit's .h and .cpp are one line, from the header's comment).

    scripts/codemap.py [SOURCE_DIR]            print the map
    scripts/codemap.py --write [SOURCE_DIR]    write docs/CODEMAP.md
    scripts/codemap.py --check [SOURCE_DIR]    exit 1, saying why, when a file
                                               has no opening comment or the
                                               map is not the one the tree makes
    scripts/codemap.py --self-test             check that both faults are caught

The files are git's (tracked, or new and not ignored) in a clone, else every
file but the build folders'.  A file that cannot carry a comment (a drop file,
a transcript, a fuzz seed) is described in DATA below; a folder in FOLDERS.
"""
import fnmatch
import os
import re
import subprocess
import sys
import tempfile

MAP = 'docs/CODEMAP.md'

# Each folder's purpose, in the order the map shows them (a folder's
# subfolders follow it).  A new folder needs a line here.
FOLDERS = {
    '': 'the top of the tree',
    'programs': "each program's main: builds the machine, wires the host into it, runs",
    'programs/posix': 'the programs on a POSIX host: the signals, the terminal, the files and the lines wired in',
    'programs/win32': "the programs on Windows: the console's Ctrl handler, the console, the files and the lines wired in",
    'game': 'the game: start-up, state, screens, commands, player and score files, bulletins',
    'door': "the door layer: session, drop files, terminal output and input, UART and FOSSIL drivers, timer, sysop's console",
    'setup': 'tavroset, the configuration editor',
    'setup/posix': "tavroset's terminal and file on a POSIX host",
    'setup/win32': "tavroset's console and file on Windows",
    'pc': 'the PC the door runs on: devices, BIOS, DOS, FOSSIL, the ANSI console driver; pc.h is its face to the door and the game',
    'pc/backend': "the PC's face to the host: the interfaces the host implements (clock, console, COM lines, DOS's drive, programs)",
    'host': "the host under the PC: what every host system shares (line settings, telnet, UTF-8, the sysop's view and keys)",
    'host/posix': "the host on Linux: the clock, the sysop's terminal, signals, files and the lines, through POSIX",
    'host/win32': 'the host on Windows: the same interfaces through Win32',
    'textmode': 'a leaf of values: code page 437 and the 80x25 cells',
    'tests': 'the tests, one folder per layer',
    'tests/textmode': "the text cells' tests (textmode_tests)",
    'tests/pc': "the emulated PC's tests (pc_tests)",
    'tests/host': "the Linux host's tests (host_tests)",
    'tests/host/win32': "the Win32 host's tests (host_tests of the Windows build, run under wine)",
    'tests/door': "the door layer's tests (door_tests)",
    'tests/game': "the game's tests, through the session harness (game_tests)",
    'tests/golden': 'the golden transcripts: NAME.keys, a scripted session, and NAME.txt, what it shows',
    'tests/setup': "tavroset's tests (setup_tests)",
    'tests/e2e': 'the built programs run as a BBS and a sysop would (e2e_tests)',
    'tests/e2e/resolver': "a stand-in for the system's name lookup, preloaded into the door by connect:'s tests",
    'tests/win32': "the built door played through a Windows BBS of the tests' own, under wine (bbs_tests)",
    'tests/support': "the session harness: a virtual clock, a scripted caller and sysop, the caller's screen",
    'tests/support/posix': "the harness's host files on a POSIX host: the drive, another node's lock, the shell's stand-in",
    'tests/support/win32': 'the same on Windows',
    'tests/support/win32/programs': "small Windows programs the tests start: the sysop shell's stand-in",
    'demo': 'a ready configuration, drop file and instructions text to play at once',
    'bench': 'benchmarks and the reliability scripts (load, crashes, signals)',
    'fuzz': 'libFuzzer targets, each with its seeds in fuzz/corpus/NAME',
    'fuzz/corpus': "the fuzz targets' seeds, a folder per target",
    'scripts': "the developer's and the demo's commands",
    'docs': "the guides: the sysop's, the developer's, the layers and this map",
    'man': 'the manual pages',
    'cmake': "the build's helpers: cross-compiling and packaging",
    'debian': "the Debian package's changelog and copyright",
    '.ci': 'what CI runs',
    '.githooks': "the clone's git hooks (git config core.hooksPath .githooks)",
}

# Files that cannot carry a comment, by pattern, with their purpose.  A folder
# whose files are all of one pattern (fuzz seeds) is one line, not a line per
# file.
DATA = [
    ('.gitignore', 'what git leaves out: the build folders'),
    ('debian/changelog', "the package's history; its latest entry is the project's version"),
    ('debian/copyright', "the package's copyright file"),
    ('demo/DOOR.SYS', "the demo's drop file: a local caller"),
    ('demo/tavro.cfg', "the demo's configuration (made by make_config.py)"),
    ('demo/tavro.ins', 'the instructions text the I command shows, in pages of 22 lines'),
    ('tests/golden/*.txt', None),  # described with its .keys script
]
SEED_FOLDERS = 'fuzz/corpus/*'

# Opening comments, by kind of file.
LINE_COMMENT = {'.h': '//', '.cpp': '//', '.hpp': '//', '.cc': '//'}
HASH_COMMENT = ('.sh', '.cmake', '.txt', '.deps', '.keys', '')


def tree_files(top):
    """The tree's files, relative to top."""
    if os.path.isdir(os.path.join(top, '.git')) or os.path.isfile(os.path.join(top, '.git')):
        try:
            out = subprocess.run(['git', '-C', top, 'ls-files', '-z', '--cached', '--others', '--exclude-standard'],
                                 check=True, capture_output=True).stdout.decode()
            return sorted(f for f in set(out.split('\0')) if f and os.path.isfile(os.path.join(top, f)))
        except (OSError, subprocess.CalledProcessError):
            pass
    files = []
    for root, dirs, names in os.walk(top):
        rel = os.path.relpath(root, top)
        if rel == '.':
            dirs[:] = [d for d in dirs if d != '.git' and not d.startswith('build') and d != 'out']
            rel = ''
        files += [os.path.join(rel, n) if rel else n for n in names if not n.endswith('.swp')]
    return sorted(files)


LONG = 160  # a first sentence longer than this is cut at a semicolon before it
TITLE = 30  # or at a colon, when what stands before it is more than a title


def first_sentence(text):
    """The first sentence of a comment's first paragraph, on one line; a long
    one up to its last semicolon outside brackets before LONG characters, or
    up to a colon there when more than a title stands before it."""
    paragraph = []
    for line in text.strip('\n').split('\n'):
        line = line[1:] if line.startswith(' ') else line
        if not line.strip() or (paragraph and line.startswith('  ')):
            break  # a blank line, or an indented example
        paragraph.append(line)
    text = ' '.join(paragraph).strip()
    # A sentence ends at a stop before two spaces, or before one and a capital.
    for m in re.finditer(r'[.!?](?=\s\s|\s[A-Z(`"]|$)', text):
        if not re.search(r'\b(e\.g|i\.e|etc|cf)$', text[:m.start()]):
            text = text[:m.end()]
            break
    text = re.sub(r'\s+', ' ', text).rstrip(':').strip()
    if len(text) > LONG:
        depth = 0
        cut = None
        for i, c in enumerate(text[:LONG]):
            depth += c in '([{'
            depth -= c in ')]}'
            if depth == 0 and text[i + 1:i + 2] == ' ' and (c == ';' or (c == ':' and i >= TITLE)):
                cut = i
        if cut:
            return text[:cut]
    return text


def opening_comment(path):
    """The first sentence of the file's opening comment, or None."""
    try:
        with open(path, encoding='utf-8') as f:
            lines = f.read().split('\n')
    except (UnicodeDecodeError, OSError):
        return None
    name = os.path.basename(path)
    ext = os.path.splitext(name)[1]
    if name == 'CMakeLists.txt' or ext in HASH_COMMENT or lines[:1] and lines[0].startswith('#!'):
        prefix = '//' if ext in LINE_COMMENT else '#'
    elif ext in LINE_COMMENT:
        prefix = '//'
    else:
        prefix = None
    if ext == '.md':
        for line in lines:
            if line.startswith('# '):
                return line[2:].strip()
        return None
    if re.match(r'\.\d$', ext):  # a manual page: its NAME line
        for i, line in enumerate(lines):
            if line.startswith('.SH NAME') and i + 1 < len(lines):
                return lines[i + 1].replace('\\-', '-').strip()
        return None
    i = 0
    if lines and lines[0].startswith('#!'):
        i = 1
    if ext == '.py':
        while i < len(lines) and not lines[i].strip():
            i += 1
        if i < len(lines) and lines[i].lstrip().startswith('"""'):
            body = lines[i].lstrip()[3:]
            j = i
            while '"""' not in body and j + 1 < len(lines):
                j += 1
                body += '\n' + lines[j]
            return first_sentence(body.split('"""')[0]) or None
        prefix = '#'
    if ext == '.clang-format' or name == '.clang-format':
        prefix = '#'
    if prefix is None:
        return None
    block = []
    while i < len(lines) and lines[i].startswith(prefix):
        text = lines[i][len(prefix):]
        if prefix == '#' and text.startswith('!'):
            break
        block.append(text)
        i += 1
    text = '\n'.join(block).strip()
    return first_sentence(text) if text else None


def own_header(top, f, have):
    """The header a .cpp in another folder implements (host/error_output.h
    for host/posix/error_output.cpp), when its first line includes it."""
    try:
        with open(os.path.join(top, f), encoding='utf-8') as src:
            first = src.readline()
    except (UnicodeDecodeError, OSError):
        return None
    m = re.match(r'#include "([^"]+)"', first)
    stem = os.path.splitext(os.path.basename(f))[0]
    if m and os.path.basename(m.group(1)) == stem + '.h' and m.group(1) in have:
        return m.group(1)
    return None


def folder_of(f):
    return os.path.dirname(f)


def build_map(top):
    """(the map's text, the faults found)."""
    files = tree_files(top)
    faults = []
    entries = {}  # folder -> [(name, purpose)]
    have = set(files)
    seed_folders = set()
    for f in files:
        if f == MAP:
            continue
        folder = folder_of(f)
        if fnmatch.fnmatch(folder, SEED_FOLDERS):
            seed_folders.add(folder)
            continue
        base, ext = os.path.splitext(f)
        data = [d for p, d in DATA if fnmatch.fnmatch(f, p)]
        if data:
            if data[0] is None:
                if not base + '.keys' in have:
                    faults.append(f'{f}: a transcript with no {os.path.basename(base)}.keys script beside it')
                continue
            entries.setdefault(folder, []).append((os.path.basename(f), data[0]))
            continue
        if ext == '.cpp' and base + '.h' in have:
            continue  # the unit's line is the header's
        purpose = opening_comment(os.path.join(top, f))
        name = os.path.basename(f)
        if ext == '.h' and base + '.cpp' in have:
            name = f'{name}/.cpp'
            if purpose is None:
                purpose = opening_comment(os.path.join(top, base + '.cpp'))
        if ext == '.keys':
            name = f'{name}/.txt'
        if purpose is None and ext == '.cpp':
            header = own_header(top, f, have)
            if header:
                purpose = opening_comment(os.path.join(top, header))
                purpose = purpose and f'implements `{header}`: {purpose}'
        if purpose is None:
            faults.append(f'{f}: no opening comment (a file starts with a few lines saying what it is)')
            continue
        entries.setdefault(folder, []).append((name, purpose))
    for folder in seed_folders:
        target = os.path.basename(folder)
        entries.setdefault(os.path.dirname(folder), []).append((target + '/', f'the seeds of {target}_fuzz'))
    folders = set(entries)
    for folder in list(folders):
        while folder:
            folder = os.path.dirname(folder)
            folders.add(folder)
    for folder in sorted(folders):
        if folder not in FOLDERS:
            faults.append(f'{folder}/: a folder with no line in FOLDERS of scripts/codemap.py')
    out = ['# Code map', '',
           'Every folder and file of the tree with its one-line purpose, the first',
           'sentence of the opening comment the file carries (a unit\'s `.h` and `.cpp`',
           'are one line). Made by `scripts/codemap.py --write`; do not edit it by',
           'hand: the `codemap` test fails when a file has no opening comment or this',
           'map is not the one the tree makes.', '']
    order = list(FOLDERS)

    def place(folder):
        return (order.index(folder) if folder in order else len(order), folder)

    for folder in sorted(folders, key=place):
        title = f'`{folder}/`' if folder else 'The top of the tree'
        out.append(f'## {title}' if not folder else f'## {title}: {FOLDERS.get(folder, "?")}')
        out.append('')
        for name, purpose in sorted(entries.get(folder, []), key=lambda e: e[0].lower()):
            out.append(f'- `{name}`: {purpose}')
        for sub in sorted((f for f in folders if f and folder_of(f) == folder), key=place):
            out.append(f'- `{os.path.basename(sub)}/`: {FOLDERS.get(sub, "?")}')
        out.append('')
    return '\n'.join(out).rstrip('\n') + '\n', faults


def check(top, quiet=False):
    text, faults = build_map(top)
    path = os.path.join(top, MAP)
    try:
        with open(path, encoding='utf-8') as f:
            current = f.read()
    except OSError:
        current = None
    if current != text:
        faults.append(f'{MAP} is not the map the tree makes' + (' (it is missing)' if current is None else ''))
    if faults and not quiet:
        for fault in faults:
            print(fault, file=sys.stderr)
        print('Give each file an opening comment, then write the map again with: scripts/codemap.py --write',
              file=sys.stderr)
    return 1 if faults else 0


def self_test():
    with tempfile.TemporaryDirectory() as top:
        def put(rel, text):
            os.makedirs(os.path.join(top, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(top, rel), 'w', encoding='utf-8') as f:
                f.write(text)
        put('pc/pit.h', '// Intel 8253 timer, channel 0.  More here.\nclass Pit;\n')
        put('pc/pit.cpp', '#include "pc/pit.h"\n')
        put('scripts/x.sh', '#!/bin/sh\n# Does x, e.g. this.  Then y.\n')
        put('host/out.h', '// Where the messages go.\n')
        put('host/posix/out.cpp', '#include "host/out.h"\n')
        text, faults = build_map(top)
        assert not faults, faults
        assert '- `pit.h/.cpp`: Intel 8253 timer, channel 0.\n' in text, text
        assert '- `x.sh`: Does x, e.g. this.\n' in text, text
        assert '- `out.cpp`: implements `host/out.h`: Where the messages go.\n' in text, text
        put(MAP, text)
        assert check(top, quiet=True) == 0
        put('pc/pic.cpp', '#include <cstdint>\n')
        assert check(top, quiet=True) == 1, 'a file without an opening comment passed'
        os.remove(os.path.join(top, 'pc/pic.cpp'))
        put('pc/pic.h', '// The 8259.\n')
        assert check(top, quiet=True) == 1, 'a stale map passed'
    print('codemap self-test: a missing comment and a stale map are caught')
    return 0


def main(argv):
    mode = 'print'
    args = []
    for a in argv:
        if a in ('--write', '--check'):
            mode = a[2:]
        elif a == '--self-test':
            return self_test()
        elif a.startswith('-'):
            print(__doc__, file=sys.stderr)
            return 2
        else:
            args.append(a)
    top = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    if mode == 'check':
        return check(top)
    text, faults = build_map(top)
    for fault in faults:
        print(fault, file=sys.stderr)
    if mode == 'write':
        with open(os.path.join(top, MAP), 'w', encoding='utf-8') as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
