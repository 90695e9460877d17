#!/usr/bin/env python3
"""Fails on an include that reaches from a lower layer to a higher one.

    scripts/layer-check.py [--table] [--root DIR]

The layers are the table of OvkBasicLibs/README.md: one line per folder with
its layer number (folders relative to that README; a folder of the
framework or the host stands for its sub-folders too). A file may include
headers of its own layer and of the layers below it. The same README's table
of exceptions names each include that may go up anyway (the file, the
header and why); an exception that no longer occurs is reported too, so the
table stays true.

Where a header lives: a header beside its sources (a folder-internal
header, a framework header) is in its folder. A header of OvkBasicLibs/inc
is in the folder of the source of its name (OvkZLayer.h: OvkZLayer.cpp);
else in the folder of the sources that include it first (their family's
header, as the house style has it; two such folders must share a layer);
else, a header without sources, in the lowest folder that includes it.
Headers of the platform and the system are below every layer. The
platform's modules and the tests are not checked.

With --table prints the folder-to-folder include counts instead (an
upward count marked "^"), and checks nothing. Exit status 0 when every
include points down or sideways, 1 otherwise."""
import collections
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCE_EXT = ('.cpp', '.c', '.h')
TICKED = re.compile(r'`([^`]+)`')


def parse_args(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    table = False
    args = list(argv)
    while args:
        a = args.pop(0)
        if a == '--table':
            table = True
        elif a == '--root' and args:
            root = os.path.abspath(args.pop(0))
        else:
            sys.exit(__doc__)
    return root, table


def rows(text, first_cell):
    """The body rows of the markdown table whose heading row starts with
    first_cell, as lists of cells."""
    found, inside = [], False
    for line in text.splitlines():
        cells = [c.strip() for c in line.strip().strip('|').split('|')] if line.startswith('|') else None
        if cells is None:
            inside = False
            continue
        if not inside:
            inside = cells[0] == first_cell
            continue
        if set(cells[0]) <= set('-: '):
            continue
        found.append(cells)
    return found


def read_tables(root):
    readme_dir = os.path.join(root, 'OvkBasicLibs')
    text = open(os.path.join(readme_dir, 'README.md'), encoding='utf-8').read()
    layer_rows = rows(text, 'Folder')
    if not layer_rows:
        sys.exit('layer-check: no table of folders in OvkBasicLibs/README.md')
    heading = next(line for line in text.splitlines() if line.startswith('| Folder'))
    column = [c.strip() for c in heading.strip().strip('|').split('|')].index('Layer')
    layers = {}
    for cells in layer_rows:
        folder = os.path.normpath(os.path.join('OvkBasicLibs', TICKED.search(cells[0]).group(1)))
        layers[folder] = int(cells[column])
    exceptions = {}
    for cells in rows(text, 'File'):
        path = os.path.normpath(os.path.join('OvkBasicLibs', TICKED.search(cells[0]).group(1)))
        for header in TICKED.findall(cells[1]):
            exceptions[(path, header)] = cells[2]
    return layers, exceptions


def sources(root, top):
    found = []
    for d, dirs, files in os.walk(os.path.join(root, top)):
        dirs.sort()
        for f in sorted(files):
            if f.endswith(SOURCE_EXT):
                found.append(os.path.relpath(os.path.join(d, f), root))
    return found


def main():
    root, print_table = parse_args(sys.argv[1:])
    layers, exceptions = read_tables(root)
    problems = []

    def layer_of(folder):
        f = folder
        while f and f not in layers:
            f = os.path.dirname(f)
        if f:
            if f != folder and f.startswith('OvkBasicLibs'):
                return None  # every library folder has a line of its own
            return layers[f]
        return None

    inc = os.path.join('OvkBasicLibs', 'inc')
    files = [s for top in ('OvkBasicLibs', 'framework', 'host') for s in sources(root, top)]
    text = {f: open(os.path.join(root, f), encoding='utf-8', errors='replace').read() for f in files}
    includes = {f: INCLUDE.findall(text[f]) for f in files}
    public = {os.path.basename(f) for f in files if os.path.dirname(f) == inc}
    library = [f for f in files if f.startswith('OvkBasicLibs') and os.path.dirname(f) != inc]
    framework_headers = {os.path.basename(f): os.path.dirname(f) for f in files
                         if f.endswith('.h') and not f.startswith('OvkBasicLibs')}

    for folder in sorted({os.path.dirname(f) for f in library}):
        if layer_of(folder) is None:
            problems.append(f'{folder}/ has no line in the table of OvkBasicLibs/README.md')

    # Where each public header lives.
    home = {}
    by_name = collections.defaultdict(set)
    by_first = collections.defaultdict(set)
    for f in library:
        stem, ext = os.path.splitext(os.path.basename(f))
        if ext != '.h' and stem + '.h' in public:
            by_name[stem + '.h'].add(os.path.dirname(f))
        own = [i for i in includes[f] if i in public]
        if ext != '.h' and own:
            by_first[own[0]].add(os.path.dirname(f))
    for header in public:
        folders = by_name.get(header) or by_first.get(header)
        if folders:
            ranked = sorted(folders, key=lambda d: (layer_of(d) or 0, d))
            if len({layer_of(d) for d in ranked}) > 1:
                problems.append(f'inc/{header}: its sources lie in two layers ({", ".join(ranked)})')
            home[header] = ranked[0]
    for header in sorted(public - set(home)):
        users = [os.path.dirname(f) for f in library if header in includes[f]]
        users += [home[os.path.basename(f)] for f in files
                  if os.path.dirname(f) == inc and header in includes[f] and os.path.basename(f) in home]
        users += [os.path.dirname(f) for f in files if not f.startswith('OvkBasicLibs') and header in includes[f]]
        if users:
            home[header] = min(users, key=lambda d: (layer_of(d) or 99, d))

    def folder_of(f):
        return home.get(os.path.basename(f)) if os.path.dirname(f) == inc else os.path.dirname(f)

    counts = collections.Counter()
    used = set()
    for f in files:
        source = folder_of(f)
        if source is None or layer_of(source) is None:
            continue
        for name in includes[f]:
            header = os.path.basename(name)
            if os.path.exists(os.path.join(root, os.path.dirname(f), name)) and os.path.dirname(f) != inc:
                target = os.path.normpath(os.path.join(os.path.dirname(f), os.path.dirname(name)))
            elif header in home:
                target = home[header]
            elif header in framework_headers:
                target = framework_headers[header]
            else:
                continue  # the platform's or the system's
            if target == source or layer_of(target) is None:
                continue
            counts[(source, target)] += 1
            if layer_of(target) <= layer_of(source):
                continue
            if (f, header) in exceptions:
                used.add((f, header))
                continue
            problems.append(f'{f}: includes {name} ({target}/, layer {layer_of(target)}) '
                            f'from layer {layer_of(source)} ({source}/)')
    for (f, header) in sorted(set(exceptions) - used):
        problems.append(f'{f}: the exception for {header} is listed but no longer taken')

    if print_table:
        def short(d):
            return d[len('OvkBasicLibs/'):] if d.startswith('OvkBasicLibs/') else d
        width = max(len(short(a)) for a, _ in counts) if counts else 10
        for (a, b), n in sorted(counts.items(), key=lambda kv: (layer_of(kv[0][0]), kv[0][0], layer_of(kv[0][1]), kv[0][1])):
            mark = '^' if layer_of(b) > layer_of(a) else ' '
            print(f'{short(a):<{width}} -> {short(b):<{width}} {n:4} {mark}')
        return 0
    for p in problems:
        print('layer-check: ' + p)
    if problems:
        print(f'layer-check: {len(problems)} finding(s); the layers are the table of OvkBasicLibs/README.md')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
