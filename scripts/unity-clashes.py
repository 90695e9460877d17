#!/usr/bin/env python3
"""Lists what the members of a library batch (build/unity/lib_*.cpp, see
cmake/CorvaneUnity.cmake) share that they should not: file-scope names
(anonymous namespace, static or global, not class members) defined in two
members, macros a member defines and a later member names, and names a
member's file-scope using-directive or using-declaration brings into a later
member that names them without bringing them in itself. The compiler finds
most clashes as redefinitions; two helpers of one name and different
parameters it takes as overloads, and a call in the later file may then
choose the earlier file's helper. Needs Universal Ctags.

    scripts/unity-clashes.py [build folder]

Prints one line per finding to look at: a name reached through a
using-declaration is often the same helper the later file means (a family
of files sharing one namespace), a redefinition fails the build anyway, an
overload or a macro needs a rename or an entry in CORVANE_LIBRARY_ALONE."""
import collections
import json
import os
import re
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'build')
unity = os.path.join(build, 'unity')
KINDS = {'function', 'variable', 'class', 'struct', 'union', 'enum', 'enumerator', 'typedef', 'macro', 'alias'}
# Macro calls at file scope that ctags takes for function definitions.
IGNORED = {'BEGIN_MESSAGE_MAP', 'IMPLEMENT_DYNAMIC', 'IMPLEMENT_DYNCREATE', 'IMPLEMENT_SERIAL'}


def ctags(paths):
    out = subprocess.run(['ctags', '--output-format=json', '--fields=+KZn', '--kinds-c++=+l-p', '-o', '-'] + paths,
                         capture_output=True, text=True, check=True).stdout
    return [json.loads(line) for line in out.splitlines()]


def file_scope(path):
    """(kind, scope, name, line) of the names a file defines outside classes."""
    found = []
    for t in ctags([path]):
        kind, scope_kind = t.get('kind'), t.get('scopeKind', '')
        if kind not in KINDS or scope_kind in ('class', 'struct', 'union', 'function') or t['name'] in IGNORED:
            continue
        scope = t.get('scope', '')
        if scope_kind != 'enum':
            scope = '::'.join(p for p in scope.split('::') if p and not p.startswith('__anon'))
        found.append((kind, scope, t['name'], t.get('line')))
    return found


def words(text):
    return set(re.findall(r'\b[A-Za-z_]\w*\b', text))


headers = [os.path.join(d, f) for top in ('OvkBasicLibs', 'framework', 'platform')
           for d, _, files in os.walk(os.path.join(root, top)) for f in files if f.endswith('.h')]
namespace_names = collections.defaultdict(set)
for t in ctags(headers):
    if t.get('scopeKind') == 'namespace':
        namespace_names[t['scope']].add(t['name'])

for batch in sorted(os.listdir(unity)):
    if not batch.startswith('lib_'):
        continue
    text = open(os.path.join(unity, batch)).read()
    members = [os.path.normpath(os.path.join(unity, m)) for m in re.findall(r'#include "(.*)"', text)]
    texts = [open(m, errors='replace').read() for m in members]
    rel = [os.path.relpath(m, root) for m in members]
    defined = collections.defaultdict(list)
    for i, member in enumerate(members):
        for kind, scope, name, line in file_scope(member):
            if kind == 'macro':
                for j in range(i + 1, len(members)):
                    if name in words(texts[j]):
                        print(f'{batch}: macro {name} of {rel[i]}:{line} is named in {rel[j]}')
            else:
                defined[(scope, name)].append(f'{rel[i]}:{line}')
    for (scope, name), where in defined.items():
        if len({w.rsplit(":", 1)[0] for w in where}) > 1:
            print(f'{batch}: {scope + "::" if scope else ""}{name} is defined in ' + ', '.join(where))
    for i in range(len(members)):
        for ns in re.findall(r'^\s*using namespace (\w+(?:::\w+)*);', texts[i], re.M):
            for j in range(i + 1, len(members)):
                if re.search(r'using namespace ' + ns + ';', texts[j]):
                    continue
                named = sorted(n for n in namespace_names.get(ns, set()) & words(texts[j])
                               if not re.search(r'\b' + ns + '::' + n + r'\b', texts[j]))
                if named:
                    print(f'{batch}: using namespace {ns} of {rel[i]} reaches {rel[j]}: {" ".join(named)}')
        for ns, name in re.findall(r'^\s*using (\w+(?:::\w+)*)::(\w+);', texts[i], re.M):
            for j in range(i + 1, len(members)):
                if re.search(r'\b' + name + r'\b', texts[j]) and not re.search(r'using ' + ns + '::' + name + ';', texts[j]):
                    print(f'{batch}: using {ns}::{name} of {rel[i]} reaches {rel[j]}')
