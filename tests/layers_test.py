#!/usr/bin/env python3
"""Checks every #include "..." of the sources against the layers' arrows in
layers.deps, and names the file and line of each include that crosses a layer
the wrong way.  Inside a folder that layers.deps gives floors, it checks the
units' includes against the floors too, and names any units that include each
other round a circle.  With --system, checks instead that the PC (pc/)
includes no header of the host's operating system (<unistd.h>, <sys/...>,
<termios.h>): only the C++ standard library's headers; what the PC needs of
the real world goes through an interface of pc/ that host/ implements.

    layers_test.py SOURCE_DIR           check the tree; exit 1 on a wrong arrow
    layers_test.py --system SOURCE_DIR  check pc/'s system headers; exit 1 on one of the host's
    layers_test.py --self-test          check that a wrong arrow and a host header are caught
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
    """The arrows, {folder: [allowed...]}, and the floors, {folder: [(name,
    [unit...]), ...]} lowest first."""
    table = {}
    floors = {}
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            key, sep, rest = line.partition(':')
            if not sep:
                raise SystemExit(f'{path}:{number}: expected "folder: allowed..." or "floor folder name: unit..."')
            words = key.split()
            if words[0] == 'floor':
                if len(words) != 3 or not rest.split():
                    raise SystemExit(f'{path}:{number}: expected "floor folder name: unit..."')
                floors.setdefault(words[1], []).append((words[2], rest.split()))
            else:
                table[key.strip()] = rest.split()
    return table, floors


def unit_of(relative):
    """A unit is a file's name without its extension: its .h and its .cpp."""
    folder, name = os.path.split(relative)
    return folder, os.path.splitext(name)[0]


def circles(edges):
    """The sets of units that include each other round a circle (Tarjan's
    strongly connected components of more than one unit), each as a path
    that goes round it."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(unit):
        index[unit] = low[unit] = len(index)
        stack.append(unit)
        on_stack.add(unit)
        for other in sorted(edges.get(unit, ())):
            if other not in index:
                visit(other)
                low[unit] = min(low[unit], low[other])
            elif other in on_stack:
                low[unit] = min(low[unit], index[other])
        if low[unit] == index[unit]:
            component = set()
            while True:
                other = stack.pop()
                on_stack.discard(other)
                component.add(other)
                if other == unit:
                    break
            if len(component) > 1:
                found.append(component)

    for unit in sorted(edges):
        if unit not in index:
            visit(unit)
    paths = []
    for component in found:
        start = min(component)
        # The shortest way round from the first unit back to it.
        previous, queue = {start: None}, [start]
        while queue:
            unit = queue.pop(0)
            for other in sorted(edges.get(unit, ())):
                if other == start:
                    path = [start]
                    while unit != start:
                        path.insert(1, unit)
                        unit = previous[unit]
                    paths.append(path + [start])
                    queue = []
                    break
                if other in component and other not in previous:
                    previous[other] = unit
                    queue.append(other)
    return sorted(paths)


def layer_of(relative, table):
    best = None
    for folder in table:
        if relative.startswith(folder + '/') and (best is None or len(folder) > len(best)):
            best = folder
    return best


def allowed(target, layer, table):
    for entry in [layer] + table[layer]:
        if target == entry or target.startswith(entry + '/'):
            return True
    return False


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
    table, floors = read_table(os.path.join(root, 'layers.deps'))
    floor_of = {folder: {unit: (level, name) for level, (name, units) in enumerate(rows) for unit in units}
                for folder, rows in floors.items()}
    edges = {folder: {} for folder in floors}
    faults = []
    for relative in sources(root):
        layer = layer_of(relative, table)
        if layer is None:
            faults.append(f'{relative}: in no layer of layers.deps')
            continue
        folder, unit = unit_of(relative)
        floored = folder in floors
        if floored and unit not in floor_of[folder]:
            faults.append(f'{relative}: on no floor of {folder} (see the floor lines of layers.deps)')
            floored = False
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
                    continue
                target_folder, target_unit = unit_of(target)
                if not floored or target_folder != folder or target_unit == unit:
                    continue
                if target_unit not in floor_of[folder]:
                    continue  # said of the target itself
                edges[folder].setdefault(unit, set()).add(target_unit)
                level, floor = floor_of[folder][unit]
                target_level, target_floor = floor_of[folder][target_unit]
                if target_level > level:
                    faults.append(f'{relative}:{number}: includes "{name}": {unit} on the {floor} floor of {folder} '
                                  f'may not include {target_unit} on the {target_floor} floor above it '
                                  f'(see layers.deps)')
    for folder in sorted(floors):
        for path in circles(edges[folder]):
            faults.append(f'{folder}: {" -> ".join(path)} include each other round a circle')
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
            'layers.deps': 'pc:\nhost: pc/host.h\ndoor: pc\n'
                           'floor door bottom: state serial\nfloor door top: session\n',
            # The serial unit reaches up to the session on the floor above,
            # two units of one floor include each other, and a unit stands
            # on no floor.
            'door/state.h': '',
            'door/state.cpp': '#include "door/state.h"\n#include "door/serial.h"\n',
            'door/serial.h': '#include "state.h"\n',
            'door/serial.cpp': '#include "door/serial.h"\n#include "door/session.h"\n',
            'door/session.h': '#include "door/state.h"\n',
            'door/session.cpp': '#include "door/session.h"\n#include "pc/host.h"\n',
            'door/stray.cpp': '',
            'pc/host.h': '',
            'pc/machine.h': '#include "pc/host.h"\n',
            'host/good.cpp': '#include "pc/host.h"\n#include "good.h"\n',
            'host/good.h': '',
            'host/bad.cpp': '// the view\n#include "pc/machine.h"\n',
            'pc/bad.cpp': '#include "host/good.h"\n',
            'stray/x.cpp': '',
        }
        for name, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(root, name), 'w', encoding='utf-8') as f:
                f.write(text)
        faults = check(root)
        expected = ['door/serial.cpp:2: includes "door/session.h": serial on the bottom floor of door may not '
                    'include session on the top floor',
                    'door/stray.cpp: on no floor of door',
                    'host/bad.cpp:2: includes "pc/machine.h"', 'pc/bad.cpp:1: includes "host/good.h"',
                    'stray/x.cpp: in no layer',
                    'door: serial -> state -> serial include each other round a circle']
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
