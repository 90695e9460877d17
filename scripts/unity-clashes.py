#!/usr/bin/env python3
"""Fails on a clash between the members of a unity batch (build/unity/*.cpp,
see cmake/CorvaneUnity.cmake): the library's and the class layer's batches
(lib_*) and the test programs' (test_*).

    scripts/unity-clashes.py [--all] [build folder]

A batch compiles its members as one file, so the file-scope names of one
member (anonymous namespace, static or global, not class members) meet the
members after it. Two findings:

- a name defined in two members (in the same namespace): a redefinition the
  compiler reports, or two helpers of one name and different parameters,
  which it takes as overloads, so that a call in the later file may choose
  the earlier file's helper without a word;
- a macro one member defines (and does not #undef) that a later member
  names.

Findings listed in scripts/unity-clashes.known (one a line, as this script
prints them, without the batch) are known and pass; any other fails (exit
status 1). A known line that no longer occurs is mentioned, and passes: two
files that leave one batch no longer meet. --all prints the known ones too.
Needs Universal Ctags (one run over every member)."""
import collections
import json
import os
import re
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KNOWN = os.path.join(root, 'scripts', 'unity-clashes.known')
KINDS = {'function', 'variable', 'class', 'struct', 'union', 'enum', 'enumerator', 'typedef', 'alias', 'macro'}
# Macro calls at file scope that ctags takes for definitions.
IGNORED = {'BEGIN_MESSAGE_MAP', 'IMPLEMENT_DYNAMIC', 'IMPLEMENT_DYNCREATE', 'IMPLEMENT_SERIAL', 'TEST', 'TEST_F',
           'TEST_P', 'TYPED_TEST', 'TYPED_TEST_P', 'TYPED_TEST_SUITE', 'TYPED_TEST_SUITE_P', 'REGISTER_TYPED_TEST_SUITE_P',
           'INSTANTIATE_TEST_SUITE_P', 'INSTANTIATE_TYPED_TEST_SUITE_P', 'GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST'}


def parse_args(argv):
    show_all = '--all' in argv
    rest = [a for a in argv if a != '--all']
    if len(rest) > 1 or any(a.startswith('-') for a in rest):
        sys.exit(__doc__)
    return show_all, (rest[0] if rest else os.environ.get('CORVANE_BUILD', os.path.join(root, 'build')))


def batches(build):
    """{batch file name: [member paths]} of the batches the build compiles
    (a batch file left over from an earlier configuration is not named in
    build.ninja)."""
    unity = os.path.join(build, 'unity')
    ninja = open(os.path.join(build, 'build.ninja'), errors='replace').read()
    found = {}
    for name in sorted(os.listdir(unity)):
        if not name.endswith('.cpp') or not name.startswith(('lib_', 'test_')) or 'unity/' + name not in ninja:
            continue
        text = open(os.path.join(unity, name)).read()
        found[name] = [os.path.normpath(os.path.join(unity, m)) for m in re.findall(r'#include "(.*)"', text)]
    return found


def ctags(paths):
    """{path: [(kind, scope, name, line)]} of the names each file defines
    outside classes and functions."""
    if not paths:
        return {}
    out = subprocess.run(['ctags', '--output-format=json', '--fields=+KZn', '--kinds-c++=+l-p', '-o', '-'] +
                         sorted(paths), capture_output=True, text=True, check=True).stdout
    names = collections.defaultdict(list)
    for line in out.splitlines():
        t = json.loads(line)
        kind, scope_kind = t.get('kind'), t.get('scopeKind', '')
        if kind not in KINDS or scope_kind in ('class', 'struct', 'union', 'function') or t['name'] in IGNORED:
            continue
        scope = t.get('scope', '')
        if scope_kind != 'enum':
            scope = '::'.join(p for p in scope.split('::') if p and not p.startswith('__anon'))
        names[os.path.normpath(t['path'])].append((kind, scope, t['name'], t.get('line')))
    return names


def words(text):
    return set(re.findall(r'\b[A-Za-z_]\w*\b', text))


def main():
    show_all, build = parse_args(sys.argv[1:])
    known = set()
    if os.path.exists(KNOWN):
        known = {line.strip() for line in open(KNOWN) if line.strip() and not line.startswith('#')}
    members = batches(build)
    names = ctags({m for ms in members.values() for m in ms})
    findings = []  # (batch, key, text with lines)
    for batch, paths in members.items():
        rel = [os.path.relpath(p, root) for p in paths]
        texts = [open(p, errors='replace').read() for p in paths]
        defined = collections.defaultdict(list)
        for i, path in enumerate(paths):
            for kind, scope, name, line in names.get(path, []):
                if kind != 'macro':
                    defined[(scope, name)].append((rel[i], line))
                    continue
                if re.search(r'^\s*#\s*undef\s+' + name + r'\b', texts[i], re.M):
                    continue
                for j in range(i + 1, len(paths)):
                    if name in words(texts[j]):
                        key = f'macro {name} of {rel[i]} is named in {rel[j]}'
                        findings.append((batch, key, f'macro {name} of {rel[i]}:{line} is named in {rel[j]}'))
        for (scope, name), where in defined.items():
            files = sorted({f for f, _ in where})
            if len(files) > 1:
                full = scope + '::' + name if scope else name
                findings.append((batch, f'{full} is defined in {", ".join(files)}',
                                 f'{full} is defined in ' + ', '.join(f'{f}:{n}' for f, n in where)))
    new = [f for f in findings if f[1] not in known]
    for batch, key, text in findings:
        if key not in known or show_all:
            print(f'{batch}: {text}' + ('' if key not in known else ' (known)'))
    for key in sorted(known - {f[1] for f in findings}):
        print(f'unity-clashes: no longer met, remove from scripts/unity-clashes.known: {key}')
    if new:
        print(f'unity-clashes: {len(new)} new clash(es): give the helper a name of its own (or put the file\'s '
              'helpers in a namespace of its own), #undef the macro at the end of its file, or compile the '
              'file alone (CORVANE_LIBRARY_ALONE, CORVANE_UNITY_ALONE)')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
