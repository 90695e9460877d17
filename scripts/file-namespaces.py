#!/usr/bin/env python3
"""Puts each .cpp file's file-local helpers (its anonymous namespaces) into a
namespace of the file's own, so that the members of a unity batch never meet:

    namespace {            ->   namespace {
    ...                         namespace <stem_in_snake_case> {
    }  // namespace             ...
                                }  // namespace <stem>
                                }  // namespace

and makes the file's code outside those blocks name the helpers through that
namespace:
  - in a function body that uses a helper whose name is also declared
    elsewhere (a member, local, parameter, a name of any header of the
    repository, or a lower-case name that argument-dependent lookup might
    also find), that uses helpers three times or more, or that calls a macro
    defined among the helpers that names helpers: a using-directive
    as the body's first line (`using namespace <stem>;`), which keeps
    unqualified lookup exactly as it was (members and locals first);
  - everywhere else: qualified (`<stem>::Helper`);
  - a test fixture named by TEST_F (and the like) outside the blocks, which
    the macro pastes into names and cannot take qualified: a
    using-declaration in the anonymous namespace after the file's namespace
    (`using <stem>::Fixture;`).
Macros (the repository's and GoogleTest's) are never taken for helpers.
A using-directive or using-declaration among the helpers moves with them
into the file's namespace (left in the anonymous one it would reach the
later members of the batch); the names it brings count as helpers.

    scripts/file-namespaces.py [--dry-run] CHECKOUT FOLDER...

FOLDER: paths relative to CHECKOUT (files or folders). Files named in SKIP
are left alone, and so are anonymous namespaces that already hold a single
named namespace (a file's other ones take that namespace). Warnings go to
stderr (a name qualified outside a function body that is declared elsewhere
too: check it by hand).
Needs Universal Ctags. Re-runnable: an already converted block is left alone,
and a file's new blocks take the namespace its converted ones have. So the
naming of a file whose stem opens with Ovk and a word (OvkRawSource ->
ovk_raw_source, where an older run of the script made ovkr_aw_source)
holds for new conversions only: a file converted before keeps its name.
An empty anonymous namespace is left as it is.
A helper named from the global namespace (`::Helper`, as a member of the
same name calls it) becomes `<stem>::Helper`. A `static` helper at file
scope is not seen: put it in an anonymous namespace (without the word
`static`) and run again, the new block joins the file's namespace. Then `git add` the files and
`git clang-format` wraps the lines a qualification took past the column
limit (it touches only the changed lines); then build.
"""
import bisect
import collections
import fnmatch
import json
import os
import re
import subprocess
import sys

# Files to leave alone (globs relative to the checkout), besides those in
# the environment's FILENS_SKIP: files being changed on other branches.
SKIP = []
EXTRA_SKIP = os.environ.get('FILENS_SKIP', '').split()
# GoogleTest's macros, whose first arguments are names of their own (test
# suites, tests: pasted into the names the macro makes, never qualified):
# macro -> (how many leading arguments are such names, None for all; the
# argument that is also looked up as the fixture's type, or None). A helper
# named as a fixture by such a macro outside the anonymous namespace is
# brought into it by a using-declaration after the file's namespace. The
# arguments after the names (the types of a typed suite, the generator of a
# parameterised one) are code like any other.
MACRO_ARGS = {'TEST': (None, None), 'TEST_F': (None, 0), 'TEST_P': (None, 0), 'TYPED_TEST': (None, 0),
              'TYPED_TEST_P': (None, 0), 'TYPED_TEST_SUITE': (1, 0), 'TYPED_TEST_SUITE_P': (None, 0),
              'REGISTER_TYPED_TEST_SUITE_P': (None, None), 'INSTANTIATE_TEST_SUITE_P': (2, 1),
              'INSTANTIATE_TYPED_TEST_SUITE_P': (2, 1), 'FRIEND_TEST': (None, None),
              'GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST': (None, None)}
KEYWORDS = {'struct', 'class', 'union', 'enum', 'namespace', 'goto', 'operator'}
USES_FOR_DIRECTIVE = 3
# Words before "::" that leave it naming the global namespace.
NOT_QUALIFIERS = {'return', 'case', 'else', 'throw', 'new', 'delete', 'sizeof', 'do', 'typename', 'const', 'constexpr',
                  'static', 'inline', 'volatile', 'void', 'int', 'bool', 'char', 'short', 'long', 'unsigned', 'signed',
                  'float', 'double', 'auto', 'co_return', 'co_yield'}
# Words after a macro call's parenthesis that keep a declaration going.
MACRO_CALL_NOT_AFTER = {'override', 'final', 'noexcept', 'mutable', 'throw', 'try', 'requires'}
BODY_AFTER = {')', 'const', 'override', 'final', 'noexcept', 'mutable', '&', '&&', 'volatile'}


def snake(stem):
    """OvkFZoomTccb -> ovkf_zoom_tccb, OvkBGJpgReader -> ovkbg_jpg_reader,
    CDlgAppMail -> cdlg_app_mail, CBCT_CalcRawTag_test -> cbct_calc_raw_tag_test,
    OvkRawSourceNef_test -> ovk_raw_source_nef_test (no layer letter)."""
    parts = []
    for part in stem.split('_'):
        if not part:
            continue
        m = re.match(r'^Ovk([A-Z]+)(?=[A-Z][a-z])', part) or re.match(r'^Ovk([A-Z])(?![a-z])', part) \
            or re.match(r'^(C)(?=[A-Z][a-z])', part)
        prefix = ''
        if m:
            prefix = m.group(0).lower()
            part = part[m.end():]
        s = re.sub(r'([A-Z]+)([A-Z][a-z])', r'\1_\2', part)
        s = re.sub(r'([a-z0-9])([A-Z])', r'\1_\2', s).lower()
        if prefix.startswith('ovk') or not s:
            parts.append(prefix + ('_' + s if s else ''))
        else:
            parts.append(prefix + s)
    return '_'.join(parts)


def tokenize(text):
    """[(kind, value, start, end)] of the code: identifiers ('id'), and single
    punctuation characters ('p', '::' and '->' as one), skipping comments,
    string and character literals and #include lines."""
    toks = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if c == '\n':
            line_start = True
            i += 1
            continue
        if c in ' \t\r\f\v':
            i += 1
            continue
        if c == '\\' and i + 1 < n and text[i + 1] == '\n':
            i += 2
            continue
        if line_start and c == '#':
            m = re.match(r'#\s*include\b[^\n]*', text[i:])
            if m:
                i += m.end()
                continue
        line_start = False
        if text.startswith('//', i):
            j = text.find('\n', i)
            i = n if j < 0 else j
            continue
        if text.startswith('/*', i):
            j = text.find('*/', i + 2)
            i = n if j < 0 else j + 2
            continue
        m = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', text[i:])
        if m:
            end = text.find(')' + m.group(1) + '"', i + m.end())
            i = n if end < 0 else end + len(m.group(1)) + 2
            continue
        if c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c:
                if text[j] == '\\':
                    j += 1
                if j < n and text[j] == '\n':
                    break
                j += 1
            i = j + 1
            continue
        if c.isalpha() or c == '_':
            m = re.match(r'[A-Za-z_]\w*', text[i:])
            toks.append(('id', m.group(0), i, i + m.end()))
            i += m.end()
            continue
        if c.isdigit():
            m = re.match(r"[0-9][\w.']*", text[i:])
            i += m.end()
            continue
        if text.startswith('::', i) or text.startswith('->', i):
            toks.append(('p', text[i:i + 2], i, i + 2))
            i += 2
            continue
        toks.append(('p', c, i, i + 1))
        i += 1
    return toks


def brace_pairs(toks):
    pairs, stack = {}, []
    for k, t in enumerate(toks):
        if t[1] == '{' and t[0] == 'p':
            stack.append(k)
        elif t[1] == '}' and t[0] == 'p' and stack:
            o = stack.pop()
            pairs[o] = k
            pairs[k] = o
    return pairs


DECL_SKIP = {'struct', 'class', 'union', 'enum', 'namespace', 'using', 'typedef', 'template', 'static_assert',
             'friend', 'extern', 'return'}


def block_variables(text, toks, o, c, pairs):
    """Names of the variables declared at the top level of the block between
    tokens o and c, read from the tokens: the name before the "=", "{", "["
    or ";" of a declaration with no parenthesis before it (ctags misses
    some: std::atomic<bool (*)()> g_gate{nullptr};, and every one after a
    message map). A macro call with no ";" after it (a message map's lines)
    is a statement of its own."""
    found = set()
    k = o + 1
    while k < c:
        if toks[k][1] == '#':  # a directive, to the end of its (continued) line
            end = toks[k][2]
            while True:
                end = text.find('\n', end)
                if end < 0 or text[end - 1] != '\\':
                    break
                end += 1
            while k < c and (end < 0 or toks[k][2] < end):
                k += 1
            continue
        start = k
        name = None
        paren = angle = 0
        assigned = called = False
        while k < c:
            v = toks[k][1]
            prev = toks[k - 1]
            if toks[k][0] != 'p':
                k += 1
                continue
            if v == '(':
                if paren == 0 and angle == 0 and not assigned:
                    called = True
                paren += 1
            elif v == ')':
                paren -= 1
                if paren == 0 and angle == 0 and called and not assigned and name is None and k + 1 < c \
                        and toks[k + 1][0] == 'id' and toks[k + 1][1] not in MACRO_CALL_NOT_AFTER \
                        and toks[start][0] == 'id' and toks[start][1].isupper() and start + 1 < c \
                        and toks[start + 1][1] == '(':
                    k += 1  # MACRO(...) then a new statement
                    break
            elif v == '<' and paren == 0 and not assigned:
                angle += 1
            elif v == '>' and paren == 0 and angle > 0 and not assigned:
                angle -= 1
            elif v in ('=', '[') and paren == 0 and angle == 0 and not assigned:
                if v == '=':
                    assigned = True
                if name is None and not called and prev[0] == 'id':
                    name = prev[1]
            elif v == '{':
                close = pairs.get(k, k)
                if paren == 0 and angle == 0 and not assigned and not called and name is None and prev[0] == 'id' \
                        and prev[1] not in KEYWORDS:
                    name = prev[1]
                k = close + 1
                if paren == 0 and (called and not assigned or toks[start][1] == 'namespace'):
                    name = None  # a function's body or a namespace: no ";" follows
                    break
                continue
            elif v == ';' and paren == 0:
                if name is None and not called and not assigned and prev[0] == 'id':
                    name = prev[1]
                k += 1
                break
            k += 1
        if name is not None and toks[start][1] not in DECL_SKIP:
            found.add(name)
    return found


def converted(toks, pairs, o, c):
    """The name of the file's namespace if the anonymous namespace between
    tokens o and c holds a single named namespace, with nothing else but
    using-directives and using-declarations before it (as an older run of
    the script left them) and using-declarations of its names after it (the
    fixtures a conversion brings back for TEST_F and the like); else None."""
    k = o + 1
    while k < c and toks[k][1] == 'using':
        while k < c and toks[k][1] != ';':
            k += 1
        k += 1
    if not (k + 2 < c and toks[k][1] == 'namespace' and toks[k + 1][0] == 'id' and toks[k + 2][1] == '{'):
        return None
    space = toks[k + 1][1]
    k = pairs.get(k + 2, c) + 1
    while k < c:
        if [t[1] for t in toks[k:k + 3]] != ['using', space, '::'] or k + 4 >= c \
                or toks[k + 3][0] != 'id' or toks[k + 4][1] != ';':
            return None
        k += 5
    return space if k == c else None


def anon_blocks(toks, pairs):
    """[(open token index, close token index)] of the outermost anonymous
    namespaces."""
    blocks = []
    k = 0
    while k < len(toks) - 1:
        if toks[k][1] == 'namespace' and toks[k + 1][1] == '{' and (k == 0 or toks[k - 1][1] != 'inline'):
            close = pairs.get(k + 1)
            if close is not None:
                blocks.append((k + 1, close))
                k = close
        k += 1
    return blocks


def run_ctags(paths, extra=()):
    if not paths:
        return []
    out = subprocess.run(['ctags', '--output-format=json', '--fields=+KZnesE', '--kinds-c++=+lzpNx', '-o', '-',
                          *extra] + sorted(paths), capture_output=True, text=True).stdout
    tags = []
    for line in out.splitlines():
        try:
            tags.append(json.loads(line))
        except json.JSONDecodeError:
            pass
    return tags


def header_tags(root):
    heads = []
    for base in ('OvkBasicLibs', 'framework', 'platform', 'host', 'tests', 'bench'):
        for d, _, fs in os.walk(os.path.join(root, base)):
            heads += [os.path.join(d, f) for f in fs if f.endswith(('.h', '.hpp', '.inl'))]
    return [t for t in run_ctags(heads) if t.get('_type') == 'tag']


def namespace_members(tags, space):
    """The names namespace `space` declares, its enums' enumerators too (an
    enumerator of a scoped enum is named after "::" and so never taken)."""
    found = set()
    for t in tags:
        scope = t.get('scope', '')
        if t['kind'] == 'namespace':
            continue
        if t['kind'] == 'enumerator' and t.get('scopeKind') == 'enum':
            scope = scope.rsplit('::', 1)[0] if '::' in scope else ''
        if scope == space or scope.endswith('::' + space):
            found.add(t['name'])
    return found


def skipped(rel):
    return any(fnmatch.fnmatch(rel, p) for p in SKIP + EXTRA_SKIP)


def convert(path, rel, tags, head_tags, headers, macros, namespaces, warn):
    text = open(path, encoding='utf-8', errors='surrogateescape').read()
    toks = tokenize(text)
    pairs = brace_pairs(toks)
    blocks = [(o, c) for o, c in anon_blocks(toks, pairs) if c > o + 1]  # an empty one holds no helper
    if not blocks:
        return None
    name = snake(os.path.splitext(os.path.basename(rel))[0])
    if name in namespaces:  # a shared namespace of that name exists already
        name += '_local'
    # A block already converted (or holding a named namespace of its own) is
    # left as it is; the file's other blocks take the namespace of the first.
    done = [(o, c) for o, c in blocks if converted(toks, pairs, o, c)]
    if len(done) == len(blocks):
        return None
    if done:
        name = converted(toks, pairs, *done[0])
    line_starts = [0] + [m.end() for m in re.finditer('\n', text)]

    def line_of(pos):
        return bisect.bisect_right(line_starts, pos)

    spans = [(toks[o][2], toks[c][3]) for o, c in blocks]
    line_spans = [(line_of(a), line_of(b)) for a, b in spans]

    def in_block_line(ln):
        return any(a <= ln <= b for a, b in line_spans)

    def in_block_pos(pos):
        return any(a <= pos < b for a, b in spans)

    helpers, enums_top = set(), set()
    others = set()
    for t in tags:
        scope = t.get('scope', '')
        last = scope.split('::')[-1] if scope else ''
        top = in_block_line(t['line']) and t.get('scopeKind') == 'namespace' and last.startswith('__anon')
        if t['kind'] == 'namespace' and t['name'].startswith('__anon'):
            continue
        if top and t['kind'] in ('function', 'variable', 'class', 'struct', 'union', 'enum', 'typedef', 'alias',
                                 'prototype', 'externvar', 'name', 'namespace'):
            helpers.add(t['name'])
            if t['kind'] == 'enum' and not re.search(r'\benum\s+(class|struct)\b', t.get('pattern', '')):
                enums_top.add(scope + '::' + t['name'])
        elif t['name'] != last:  # a class's constructor is no other declaration of its name
            others.add((t['name'], t['kind'], scope, t['line']))
    for o, c in blocks:
        depth = 0
        for k in range(o + 1, c):
            v = toks[k][1]
            if v in ('{', '(', '['):
                depth += 1
            elif v in ('}', ')', ']'):
                depth -= 1
            elif depth == 0 and toks[k][0] == 'id' and toks[k + 1][1] == '(' and k > o + 1 \
                    and (toks[k - 1][0] == 'id' or toks[k - 1][1] in ('>', '*', '&')) \
                    and toks[k - 1][1] not in ('return', 'new', 'delete', 'sizeof', 'case', 'else', 'do'):
                close = k + 1
                d2 = 0
                for j in range(k + 1, c):
                    if toks[j][1] == '(':
                        d2 += 1
                    elif toks[j][1] == ')':
                        d2 -= 1
                        if d2 == 0:
                            close = j
                            break
                after = toks[close + 1][1] if close + 1 < c else ''
                if after in ('{', 'noexcept', '->', ';', 'const'):
                    helpers.add(v)
    for o, c in blocks:
        if (o, c) not in done:
            helpers |= block_variables(text, toks, o, c, pairs)
    for a, b in spans:
        for m in re.finditer(r'^\s*(?:static\s+)?thread_local\b[^;=({]*?\b(\w+)\s*(?:=|;|\{|\[)', text[a:b], re.M):
            helpers.add(m.group(1))
    for t in tags:
        if t['kind'] == 'enumerator' and t.get('scope') in enums_top:
            helpers.add(t['name'])
    # Using-directives and using-declarations at the top of a block go into
    # the file's namespace with the helpers (in the anonymous one they would
    # reach the later members of the batch): the names they bring count as
    # helpers, which the code outside the block names through the file's
    # namespace as it names the others.
    for o, c in blocks:
        depth = 0
        k = o + 1
        while k < c:
            v = toks[k][1]
            if v in ('{', '(', '['):
                depth += 1
            elif v in ('}', ')', ']'):
                depth -= 1
            elif depth == 0 and v == 'using' and (k == o + 1 or toks[k - 1][1] in (';', '}')):
                j = k
                while j < c and toks[j][1] != ';':
                    j += 1
                statement = [t[1] for t in toks[k + 1:j]]
                if statement[:1] == ['namespace']:
                    helpers |= namespace_members(head_tags + tags, statement[-1])
                elif '=' not in statement and statement:
                    helpers.add(statement[-1])
                k = j
            k += 1
    helpers.discard(name)
    helpers -= macros  # a macro called at file scope, which ctags takes for a function
    other_names = {n for n, kind, scope, line in others if kind != 'enumerator' or scope not in enums_top}
    conflicts = {h for h in helpers if h in other_names or h in headers or h[:1].islower()}

    # The outermost function body around each token: a brace after ")" or a
    # function's qualifier, not inside another body (namespaces, classes,
    # enums and initialisers open after a name, "=" or "]").
    body_of = [None] * len(toks)
    stack = []
    outer = None
    for k, t in enumerate(toks):
        if t[0] == 'p' and t[1] == '{':
            prev = toks[k - 1][1] if k else ''
            is_body = outer is None and prev in BODY_AFTER
            stack.append(is_body)
            if is_body:
                outer = k
        body_of[k] = outer
        if t[0] == 'p' and t[1] == '}' and stack:
            if stack.pop():
                outer = None

    # Tokens of the arguments of TEST(...) and the like that are names of
    # their own, and the helpers among them named as fixtures.
    macro_arg, fixtures = set(), {}  # fixture name -> its first token outside the blocks
    for k, t in enumerate(toks):
        if t[0] == 'id' and t[1] in MACRO_ARGS and k + 1 < len(toks) and toks[k + 1][1] == '(':
            own, fixture = MACRO_ARGS[t[1]]
            depth, arg = 0, 0
            for j in range(k + 1, len(toks)):
                v = toks[j][1]
                if v in ('(', '[', '{'):
                    depth += 1
                elif v in (')', ']', '}'):
                    depth -= 1
                    if depth == 0:
                        break
                elif v == ',' and depth == 1:
                    arg += 1
                    continue
                if j == k + 1 or (own is not None and arg >= own):
                    continue
                macro_arg.add(j)
                if arg == fixture and toks[j][1] in helpers and not in_block_pos(toks[j][2]):
                    fixtures.setdefault(toks[j][1], j)

    # Macros defined in the blocks that name helpers: a function body that
    # calls one outside the blocks takes the using-directive.
    macro_helpers = {}
    for a, b in spans:
        for m in re.finditer(r'^[ \t]*#[ \t]*define[ \t]+(\w+)((?:\\\n|[^\n])*)', text[a:b], re.M):
            named = set(re.findall(r'\b[A-Za-z_]\w*\b', m.group(2))) & helpers
            if named:
                macro_helpers[m.group(1)] = named

    uses = collections.defaultdict(list)  # function (or None) -> [token index]
    by_macro = set()  # functions that call such a macro
    rooted = []  # "::Helper": the global namespace named, which no longer holds it
    for k, t in enumerate(toks):
        if t[0] == 'id' and t[1] in macro_helpers and not in_block_pos(t[2]):
            if body_of[k] is None:
                warn(f'{rel}:{line_of(t[2])}: macro {t[1]} names helpers outside a function body: check it')
            else:
                by_macro.add(body_of[k])
                uses[body_of[k]]
            continue
        if t[0] != 'id' or t[1] not in helpers or in_block_pos(t[2]) or k in macro_arg:
            continue
        prev = toks[k - 1][1] if k else ''
        if prev == '::' and (k < 2 or toks[k - 2][1] in NOT_QUALIFIERS
                             or toks[k - 2][0] != 'id' and toks[k - 2][1] != '>'):
            rooted.append(k)
            continue
        if prev in ('.', '->', '::', '~') or prev in KEYWORDS:
            if prev in ('struct', 'class', 'union', 'enum'):
                warn(f'{rel}:{line_of(t[2])}: {t[1]} after "{prev}": left as it is')
            continue
        uses[body_of[k]].append(k)

    edits = []  # (position, text to insert)
    for func, ks in uses.items():
        names = {toks[k][1] for k in ks}
        directive = func is not None and (func in by_macro or names & conflicts or len(ks) >= USES_FOR_DIRECTIVE)
        if func is not None and [t[1] for t in toks[func + 1:func + 5]] == ['using', 'namespace', name, ';']:
            continue  # the body has the directive already
        if directive:
            o = func
            pos = toks[o][3]
            eol = text.find('\n', pos)
            rest = text[pos:eol if eol >= 0 else len(text)]
            if rest.strip() == '' or rest.strip().startswith('//'):
                ls = line_starts[line_of(toks[o][2]) - 1]
                indent = re.match(r'[ \t]*', text[ls:]).group(0) + '    '
                at = eol if eol >= 0 else len(text)
                edits.append((at, f'\n{indent}using namespace {name};'))
            else:
                edits.append((pos, f' using namespace {name};'))
        if not directive:
            for k in ks:
                if toks[k][1] in conflicts:
                    warn(f'{rel}:{line_of(toks[k][2])}: {toks[k][1]} qualified outside a function body, '
                         'though declared elsewhere too')
                edits.append((toks[k][2], f'{name}::'))
    for k in rooted:
        edits.append((toks[k - 1][2], name))
    for o, c in blocks:
        if (o, c) in done:
            continue
        edits.append((toks[o][3], f'\nnamespace {name} {{'))
    # Fixtures first named outside the blocks after a block and before the
    # next: a using-declaration in the anonymous namespace after the file's
    # namespace closes.
    for o, c in blocks:
        after = [f for f, j in fixtures.items() if toks[c][2] < toks[j][2] and
                 not any(toks[c][2] < toks[o2][2] < toks[j][2] for o2, _ in blocks)]
        if (o, c) in done:
            continue
        ls = line_starts[line_of(toks[c][2]) - 1]
        close = f'}}  // namespace {name}\n' + ''.join(f'using {name}::{f};\n' for f in sorted(after))
        if text[ls:toks[c][2]].strip():  # the block closes after code on its line
            ls, close = toks[c][2], '\n' + close
        edits.append((ls, close))
    for pos, ins in sorted(edits, key=lambda e: e[0], reverse=True):
        text = text[:pos] + ins + text[pos:]
    return text


def main(argv):
    dry = '--dry-run' in argv
    argv = [a for a in argv if a != '--dry-run']
    if len(argv) < 2:
        sys.exit(__doc__)
    root = os.path.abspath(argv[0])
    files = []
    for target in argv[1:]:
        p = os.path.join(root, target)
        if os.path.isfile(p):
            files.append(p)
        for d, _, fs in os.walk(p):
            files += [os.path.join(d, f) for f in fs if f.endswith('.cpp')]
    files = sorted({f for f in files if not skipped(os.path.relpath(f, root))})
    heads = header_tags(root)
    headers = {t['name'] for t in heads}
    macros = {t['name'] for t in heads if t['kind'] == 'macro'} | set(MACRO_ARGS)
    namespaces = set()
    for base in ('OvkBasicLibs', 'framework', 'platform', 'host', 'tests', 'bench'):
        for d, _, fs in os.walk(os.path.join(root, base)):
            for f in fs:
                if f.endswith(('.h', '.hpp', '.inl', '.cpp')):
                    namespaces |= set(re.findall(r'\bnamespace\s+(\w+)\s*\{',
                                                 open(os.path.join(d, f), errors='replace').read()))
    by_file = collections.defaultdict(list)
    for t in run_ctags(files):
        if t.get('_type') == 'tag':
            by_file[os.path.normpath(t['path'])].append(t)
    changed = 0

    def warn(msg):
        print('filens: ' + msg, file=sys.stderr)

    for f in files:
        rel = os.path.relpath(f, root)
        new = convert(f, rel, by_file.get(os.path.normpath(f), []), heads, headers, macros, namespaces, warn)
        if new is None:
            continue
        changed += 1
        if not dry:
            with open(f, 'w', encoding='utf-8', errors='surrogateescape') as out:
                out.write(new)
    print(f'filens: {changed} file(s) converted of {len(files)}', file=sys.stderr)


if __name__ == '__main__':
    main(sys.argv[1:])
