#!/usr/bin/env python3
"""Checks every #include "..." of the sources against the layers' arrows in
layers.deps, and names the file and line of each include that crosses a layer
the wrong way.  With --system, checks instead that the PC (pc/) includes no
header of the host's operating system (<unistd.h>, <sys/...>, <termios.h>):
only the C++ standard library's headers; what the PC needs of the real world
goes through an interface of pc/ that host/ implements.

    layers_test.py SOURCE_DIR           check the tree; exit 1 on a wrong arrow
    layers_test.py --system SOURCE_DIR  check pc/'s system headers; exit 1 on one of the host's
    layers_test.py --self-test          check that a wrong arrow and a host header are caught

A row names a folder, a unit (a header and its source) or a file; a unit of
a folder that has a row of its own is a layer inside that folder.
"""
import os
import re
import sys
import tempfile

SOURCE_SUFFIXES = ('.cpp', '.cc', '.h', '.hpp')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>')

# Folders whose sources may include no header but the C++ standard library's:
# the PC, which another host operating system must be able to run unchanged.
STANDARD_ONLY = ('pc',)
# The C++ standard library's headers (C++20, and C++23's so far), the C
# library's among them in their <cname> form.
STANDARD_HEADERS = set("""
    algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
    condition_variable coroutine deque exception execution expected filesystem format forward_list
    fstream functional future generator initializer_list iomanip ios iosfwd iostream istream
    iterator latch limits list locale map mdspan memory memory_resource mutex new numbers numeric
    optional ostream print queue random ranges ratio regex scoped_allocator semaphore set
    shared_mutex source_location span spanstream sstream stack stacktrace stdexcept stdfloat
    stop_token streambuf string string_view syncstream system_error thread tuple type_traits
    typeindex typeinfo unordered_map unordered_set utility valarray variant vector version
    cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
    cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
""".split())


def read_table(path):
    table = {}
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            folder, sep, allowed = line.partition(':')
            if not sep:
                raise SystemExit(f'{path}:{number}: expected "folder: allowed..."')
            table[folder.strip()] = allowed.split()
    return table


def holds(name, path):
    """A name of the table is a folder (every file under it), a unit (a file's
    name without its suffix: its header and its source) or a single file."""
    unit = os.path.splitext(path)[0] if path.endswith(SOURCE_SUFFIXES) else path
    return path == name or unit == name or path.startswith(name + '/')


def layer_of(relative, table):
    best = None
    for row in table:
        if holds(row, relative) and (best is None or len(row) > len(best)):
            best = row
    return best


def allowed(target, layer, table):
    # A row's own files include each other.  A unit of the folder with a row
    # of its own is not the folder's: it is included only where it is named.
    if layer_of(target, table) == layer:
        return True
    return any(holds(entry, target) for entry in table[layer])


def sources(root):
    for top in sorted(os.listdir(root)):
        if top.startswith('.') or top.startswith('build') or not os.path.isdir(os.path.join(root, top)):
            continue
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, '/')


def check(root):
    table = read_table(os.path.join(root, 'layers.deps'))
    faults = []
    used = set()
    for relative in sources(root):
        layer = layer_of(relative, table)
        used.add(layer)
        if layer is None:
            faults.append(f'{relative}: in no layer of layers.deps')
            continue
        with open(os.path.join(root, relative), encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                name = m.group(1)
                # A name is looked up beside the including file first, as the
                # compiler does, then from the top of the tree.
                beside = os.path.normpath(os.path.join(os.path.dirname(relative), name)).replace(os.sep, '/')
                target = beside if os.path.isfile(os.path.join(root, beside)) else os.path.normpath(name).replace(os.sep, '/')
                if not allowed(target, layer, table):
                    faults.append(f'{relative}:{number}: includes "{name}": {layer} may not include {target} '
                                  f'(allowed: {" ".join(table[layer]) or "nothing"}; see layers.deps)')
    # A misspelt row would drop its rule unseen.
    faults += [f'layers.deps: {row}: holds no file' for row in table if row not in used]
    return faults


def check_system(root):
    faults = []
    for relative in sources(root):
        if not any(relative.startswith(folder + '/') for folder in STANDARD_ONLY):
            continue
        with open(os.path.join(root, relative), encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                m = SYSTEM_INCLUDE.match(line)
                if m and m.group(1) not in STANDARD_HEADERS:
                    faults.append(f'{relative}:{number}: includes <{m.group(1)}>, not a C++ standard header: '
                                  f'{relative.split("/")[0]}/ reaches the host\'s operating system only through '
                                  f'its own interfaces (see docs/LAYERS.md)')
    return faults


def self_test():
    with tempfile.TemporaryDirectory() as root:
        files = {
            'layers.deps': 'pc:\nhost: pc/host.h\n'
                           # Rows inside a folder: the messages at the bottom, the
                           # loop on top, the rest of game/ between them.
                           'game/messages: pc\ngame: pc game/messages\ngame/loop: game pc\n'
                           'game/lop: game\n',
            'pc/host.h': '',
            'pc/machine.h': '#include "pc/host.h"\n',
            'host/good.cpp': '#include "pc/host.h"\n#include "good.h"\n',
            'host/good.h': '',
            'host/bad.cpp': '// the view\n#include "pc/machine.h"\n',
            'pc/bad.cpp': '#include "host/good.h"\n',
            'game/messages.h': '',
            'game/messages.cpp': '#include "messages.h"\n#include "game/buy.h"\n',
            'game/buy.h': '',
            'game/buy.cpp': '#include "game/buy.h"\n#include "game/messages.h"\n#include "loop.h"\n',
            'game/loop.h': '',
            'game/loop.cpp': '#include "game/loop.h"\n#include "game/buy.h"\n#include "game/messages.h"\n',
            'stray/x.cpp': '',
        }
        for name, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(root, name), 'w', encoding='utf-8') as f:
                f.write(text)
        faults = check(root)
        expected = ['game/buy.cpp:3: includes "loop.h"', 'game/messages.cpp:2: includes "game/buy.h"',
                    'host/bad.cpp:2: includes "pc/machine.h"', 'pc/bad.cpp:1: includes "host/good.h"',
                    'stray/x.cpp: in no layer', 'layers.deps: game/lop: holds no file']
        ok = len(faults) == len(expected) and all(f.startswith(e) for f, e in zip(faults, expected))
        if not ok:
            print('expected faults starting with:', *expected, 'got:', *faults, sep='\n  ')
            return 1

        system = {
            'pc/dos.cpp': '#include <cstdio>\n#include <string>\n// #include <fcntl.h>\n#include <unistd.h>\n',
            'pc/drive.h': '#include  <sys/file.h>\n',
            'pc/console.h': '#include <signal.h>\n',
            'host/posix.cpp': '#include <unistd.h>\n',
        }
        for name, text in system.items():
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(root, name), 'w', encoding='utf-8') as f:
                f.write(text)
        faults = check_system(root)
        expected = ['pc/console.h:1: includes <signal.h>', 'pc/dos.cpp:4: includes <unistd.h>',
                    'pc/drive.h:1: includes <sys/file.h>']
        ok = len(faults) == len(expected) and all(f.startswith(e) for f, e in zip(faults, expected))
        if not ok:
            print('expected faults starting with:', *expected, 'got:', *faults, sep='\n  ')
            return 1
    return 0


def main():
    if sys.argv[1:] == ['--self-test']:
        return self_test()
    if len(sys.argv) == 3 and sys.argv[1] == '--system':
        faults = check_system(sys.argv[2])
    elif len(sys.argv) == 2:
        faults = check(sys.argv[1])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
