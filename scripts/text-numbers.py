#!/usr/bin/env python3
"""Collects the text numbers that the framework asks of the text library.

Every user-interface text reaches the program through
CBCT_ApplicationApp::LoadStringData (number). This script reads the
framework's code (framework/, with its resource headers) and follows each
number to that call:

- the text functions: LoadStringData and the text library's GetText, and
  every function (or lambda held in a member) that hands one of its
  parameters on to a text function: the
  files' Text and Label helpers, the menu, message-box and list fillers,
  found to a fixed point. A parameter may be handed on whole, as an array
  (numbers[i]) or as a field of the array's records (pairs[i].text). A call
  is matched to the functions of its name and argument count, those of the
  caller's own class first, a file's own helpers only inside that file.
- the numbers at the calls: literals, both arms of a choice, a literal plus
  a loop counter or a checked index (10263 + c), named constants, arrays
  and the fields of record tables (by the record's field order), local
  variables (every value given to them, range-for and counted loops),
  members (every value assigned to them anywhere), the return values of
  functions and the file-local macros that declare a table (expanded where
  they are used).

Output: the numbers, one a line (--where adds the places that pass them).
--check TABLE compares them with a text table (number, tab, text) and fails
(exit 1) when a number has no text, when a text has no caller, or when the
number of a call cannot be followed (an expression this script does not
read: give it a table or a named constant).
"""
import argparse
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE_DIRS = ("framework",)
KEYWORDS = {
    "if", "for", "while", "switch", "catch", "return", "sizeof", "alignof", "decltype", "static_cast",
    "reinterpret_cast", "const_cast", "dynamic_cast", "new", "delete", "defined", "throw", "case", "else", "do",
    "operator", "noexcept", "static_assert",
}
# 0 stands for "no text" in the tables and choices.
LOWEST_TEXT = 1
HIGHEST_TEXT = 99999
INT = re.compile(r"^-?\s*(0[xX][0-9a-fA-F]+|\d+)[uUlL]*$")
LEXEMES = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def number(e):
    return int(re.sub(r"[uUlL]+$", "", e.replace(" ", "")), 0)


def blank_comments_and_strings(text):
    """Replaces comments and the insides of string and character literals by
    spaces (new lines kept), so offsets and lines stay those of the file."""

    def blank(m):
        t = m.group(0)
        if t[0] in "\"'":
            return t[0] + " " * (len(t) - 2) + t[-1]
        return re.sub(r"[^\n]", " ", t)

    return LEXEMES.sub(blank, text)


def bracket_table(text):
    """Offset of each opening bracket -> offset after its closing one."""
    table, stack = {}, []
    for m in re.finditer(r"[()\[\]{}]", text):
        if m.group(0) in "([{":
            stack.append(m.start())
        elif stack:
            table[stack.pop()] = m.start() + 1
    return table


def match_close(text, start):
    """The offset after the bracket that closes the one at start, or -1."""
    depth = 0
    for i in range(start, len(text)):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                return i + 1
    return -1


def split_top(text, sep=","):
    """Splits at separators outside brackets; empty parts are dropped."""
    parts, depth, last = [], 0, 0
    for i, c in enumerate(text):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == sep and depth == 0:
            parts.append(text[last:i])
            last = i + 1
    parts.append(text[last:])
    return [p.strip() for p in parts if p.strip()]


def expression_at(text, start):
    """The expression that starts at an offset: up to a top-level ';' or
    ',' or an unmatched closing bracket."""
    depth, end = 0, start
    while end < len(text):
        c = text[end]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif c in ";," and depth == 0:
            break
        end += 1
    return text[start:end].strip()


def expand_macros(text):
    """Expands the function-like macros a file defines (the tables some files
    declare through a macro); each use keeps its count of lines."""
    macros = {}
    for m in re.finditer(r"^[ \t]*#[ \t]*define[ \t]+(\w+)\(([^)]*)\)((?:[^\n]*\\\n)*[^\n]*)", text, re.M):
        params = [p.strip() for p in m.group(2).split(",") if p.strip()]
        macros[m.group(1)] = (params, m.group(3).replace("\\\n", " "), m.start(), m.end())
    for _, _, start, end in macros.values():
        text = text[:start] + re.sub(r"[^\n]", " ", text[start:end]) + text[end:]
    for name, (params, body, _, _) in macros.items():
        pattern = re.compile(r"\b%s\s*\(" % re.escape(name))
        pos = 0
        while True:
            m = pattern.search(text, pos)
            if not m:
                break
            close = match_close(text, m.end() - 1)
            if close < 0:
                break
            args = split_top(text[m.end(): close - 1])
            expansion = body
            fixed = params[:-1] if params and params[-1] == "..." else params
            if fixed is not params:
                expansion = expansion.replace("__VA_ARGS__", ", ".join(args[len(fixed):]))
            for p, a in zip(fixed, args):
                expansion = re.sub(r"\b%s\b" % re.escape(p), a, expansion)
            text = text[: m.start()] + expansion + "\n" * text[m.start(): close].count("\n") + text[close:]
            pos = m.start() + len(expansion)
    return text


class Source:
    def __init__(self, path):
        self.path = path
        self.rel = os.path.relpath(path, ROOT)
        with open(path, encoding="utf-8", errors="replace") as f:
            raw = f.read()
        self.includes = [os.path.basename(i) for i in re.findall(r'#\s*include\s+"([^"]+)"', raw)]
        text = expand_macros(blank_comments_and_strings(raw))
        # A record type without a name gets one, so its tables can be read.
        count = iter(range(1 << 30))
        self.text = re.sub(r"\bstruct\s*\{", lambda m: "struct Anonymous%d {" % next(count), text)
        self.close = bracket_table(self.text)
        self.lines = [m.start() for m in re.finditer(r"\n", self.text)]
        # (name, offset of the name, offset after '(', offset after ')', text before the name)
        self.calls = []
        for m in re.finditer(r"\b([A-Za-z_]\w*)\s*\(", self.text):
            if m.group(1) not in KEYWORDS and m.end() - 1 in self.close:
                before = self.text[max(0, m.start() - 80): m.start()]
                self.calls.append((m.group(1), m.start(), m.end(), self.close[m.end() - 1], before))
        self.functions = []
        # Spans of the anonymous namespaces and of the classes.
        self.hidden = []
        for m in re.finditer(r"\bnamespace\s*\{", self.text):
            self.hidden.append((m.end(), self.close.get(m.end() - 1, m.end())))
        self.classes = []  # (name, start, end, kind, bases)
        for m in re.finditer(r"\b(class|struct|namespace)\s+(\w+)\s*(:[^{;()]*)?\{", self.text):
            bases = re.findall(r"(\w+)\s*(?:<[^<>]*>)?\s*(?:,|$)", m.group(3) or "")
            self.classes.append((m.group(2), m.end(), self.close.get(m.end() - 1, m.end()), m.group(1), bases))

    def line(self, offset):
        lo, hi = 0, len(self.lines)
        while lo < hi:
            mid = (lo + hi) // 2
            if self.lines[mid] < offset:
                lo = mid + 1
            else:
                hi = mid
        return lo + 1

    def class_at(self, offset):
        inner = None
        for name, start, end, kind, _ in self.classes:
            if start <= offset < end and (inner is None or start > inner[1]):
                inner = (name, start, kind)
        return (inner[0], inner[2]) if inner else (None, None)


class Function:
    def __init__(self, source, name, cls, params, body_start, body_end, local):
        self.source = source
        self.name = name
        self.cls = cls
        self.params = params  # [(name or None, has a default)]
        self.body_start = body_start
        self.body_end = body_end
        self.local = local
        self.required = sum(1 for _, d in params if not d)
        self.inner = []  # (name, arguments, offset, before) of the calls whose innermost function this is
        self.sinks = []  # (parameter index, path)
        self.kind = None  # "class", "namespace", "lambda" or None

    @property
    def body(self):
        return self.source.text[self.body_start: self.body_end]

    def takes(self, count):
        return self.required <= count <= len(self.params)

    def param_names(self):
        return [p for p, _ in self.params if p]


def param_name(decl):
    decl = decl.split("=")[0].strip()
    m = re.search(r"\(\s*[&*]\s*(\w+)\s*\)\s*\[[^\]]*\]$", decl)  # a reference to an array
    if m:
        return m.group(1)
    decl = re.sub(r"\[[^\]]*\]\s*$", "", decl).strip()
    m = re.fullmatch(r"(?:const\s+)?(?:unsigned\s+|struct\s+)?[\w:]+(?:\s*<[^<>]*>)?(?:\s*const)?[\s*&]+(?:const\s+)?(\w+)",
                     decl)
    return m.group(1) if m else None


QUALIFIERS = re.compile(r"\s*(?:const|override|final|noexcept|volatile|mutable|&)\b\s*|\s*->\s*[\w:<>*& ]+?(?=\s*\{)")


def body_after(source, i):
    """The offset of a function body's '{' after a parameter list that ends
    at i (qualifiers and a constructor's initialiser list skipped), or -1."""
    text = source.text
    while True:
        qm = QUALIFIERS.match(text, i)
        if not qm or qm.end() == i:
            break
        i = qm.end()
    j = i
    while j < len(text) and text[j] in " \t\n":
        j += 1
    if j < len(text) and text[j] == ":" and text[j: j + 2] != "::":
        k = j + 1
        while True:
            im = re.compile(r"\s*[\w:]+\s*([({])").match(text, k)
            if not im:
                return -1
            k = source.close.get(im.end() - 1, -1)
            if k < 0:
                return -1
            cm = re.compile(r"\s*,").match(text, k)
            if not cm:
                break
            k = cm.end()
        j = k
        while j < len(text) and text[j] in " \t\n":
            j += 1
    return j if j < len(text) and text[j] == "{" else -1


def find_functions(source, prototypes, kinds):
    text = source.text
    for name, start, open_end, close, before in source.calls:
        j = body_after(source, close)
        if j < 0:
            continue
        b = before.rstrip()
        # Calls and brace-initialised objects are not definitions.
        if b.endswith(("=", "return", ",", "(", "?", "&&", "||", "!", "+", "-", ".", "->")) or \
                (b.endswith(":") and not b.endswith("::")):
            continue
        end = source.close.get(j, -1)
        if end < 0:
            continue
        params = []
        inner = text[open_end: close - 1].strip()
        if inner and inner != "void":
            params = [(param_name(p), "=" in p) for p in split_top(inner)]
        qualified = re.search(r"(\w+)\s*::\s*$", before)
        cls, kind = source.class_at(start)
        if qualified:
            cls, kind = qualified.group(1), kinds.get(qualified.group(1), "class")
        local = any(s <= start < e for s, e in source.hidden) or \
            (re.search(r"\bstatic\s+[\w:<>*& ]*$", before) is not None and kind != "class")
        f = Function(source, name, cls, params, j + 1, end - 1, bool(local))
        f.kind = kind
        # Defaults given in a declaration.
        for count, defaults in prototypes.get(name, []):
            if count == len(params):
                f.required = min(f.required, count - defaults)
        source.functions.append(f)
    # Lambdas kept in a member or a variable: named after it.
    for m in re.finditer(r"([\w.>-]*\w)\s*=\s*\[[^\]]*\]\s*\(", text):
        close = source.close.get(m.end() - 1, -1)
        j = body_after(source, close) if close > 0 else -1
        if j < 0:
            continue
        end = source.close.get(j, -1)
        inner = text[m.end(): close - 1].strip()
        params = [(param_name(p), "=" in p) for p in split_top(inner)] if inner else []
        name = re.split(r"\.|->", m.group(1))[-1]
        f = Function(source, name, None, params, j + 1, end - 1, False)
        f.kind = "lambda"
        source.functions.append(f)


def find_prototypes(sources):
    protos = {}
    tail = re.compile(r"\s*(?:const\s*)?(?:override\s*)?(?:=\s*0\s*)?;")
    for s in sources:
        for name, _, open_end, close, _ in s.calls:
            if tail.match(s.text, close):
                params = split_top(s.text[open_end: close - 1])
                params = [] if params == ["void"] else params
                protos.setdefault(name, []).append((len(params), sum(1 for p in params if "=" in p)))
    return protos


def index_of(text):
    """The path step of an index: "[3]" for a literal, "[]" for any other."""
    text = text.strip()
    return "[%d]" % number(text) if INT.match(text) and not text.startswith("-") else "[]"


def strip_expr(e):
    e = e.strip()
    while True:
        old = e
        m = re.fullmatch(r"(?:static_cast|reinterpret_cast|const_cast)\s*<[^<>]*>\s*\((.*)\)", e, re.S)
        if m and match_close(e, e.index("(")) == len(e):
            e = m.group(1).strip()
        m = re.fullmatch(r"\((?:const\s+)?(?:UINT|unsigned|int|DWORD|WORD|LONG|unsigned int|size_t)\)\s*(.*)", e, re.S)
        if m:
            e = m.group(1).strip()
        if e.startswith("(") and match_close(e, 0) == len(e):
            e = e[1:-1].strip()
        if e == old:
            return e


def split_ternary(e):
    depth, q, nested = 0, -1, 0
    for i, c in enumerate(e):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif depth != 0:
            continue
        elif c == "?":
            if q < 0:
                q = i
            else:
                nested += 1
        elif c == ":" and q >= 0 and e[i - 1: i + 1] != "::" and e[i: i + 2] != "::":
            if nested == 0:
                return e[:q], e[q + 1: i], e[i + 1:]
            nested -= 1
    return None


def split_binary(e):
    """The last top-level binary + or - (the operators associate left)."""
    depth = 0
    for i in range(len(e) - 1, 0, -1):
        c = e[i]
        if c in ")]}":
            depth += 1
        elif c in "([{":
            depth -= 1
        elif depth == 0 and c in "+-" and e[i - 1] not in "+-<>=!&|*/(,?:" and e[i + 1: i + 2] not in "+-=>":
            return e[:i].strip(), c, e[i + 1:].strip()
    return None


class Analyzer:
    def __init__(self):
        self.sources = []
        for d in SOURCE_DIRS:
            for dirpath, _, files in sorted(os.walk(os.path.join(ROOT, d))):
                for f in sorted(files):
                    if f.endswith((".cpp", ".h")):
                        self.sources.append(Source(os.path.join(dirpath, f)))
        self.by_name = {os.path.basename(s.path): s for s in self.sources}
        prototypes = find_prototypes(self.sources)
        self.bases = {}
        kinds = {}
        for s in self.sources:
            for name, _, _, kind, bases in s.classes:
                kinds[name] = kind
                self.bases.setdefault(name, set()).update(bases)
        for s in self.sources:
            find_functions(s, prototypes, kinds)
            self.assign_calls(s)
        # A lambda's calls to its class's members are the function's own.
        for s in self.sources:
            for f in s.functions:
                if f.kind == "lambda":
                    around = [g for g in s.functions if g.kind != "lambda" and g.body_start < f.body_start < g.body_end]
                    f.cls = around[-1].cls if around else None
        self.functions = [f for s in self.sources for f in s.functions]
        self.by_function_name = {}
        for f in self.functions:
            self.by_function_name.setdefault(f.name, []).append(f)
        self.structs = self.find_structs()
        for f in self.by_function_name.get("LoadStringData", []):
            f.sinks.append((0, ""))
        # The text library's own call, which LoadStringData makes and which
        # callers that fill a buffer of their own make directly.
        for f in self.by_function_name.get("GetText", []):
            if f.source.rel == os.path.join("framework", "app", "CBCT_TextLibrary.cpp"):
                f.sinks.append((0, ""))
        self.find_sinks()
        self.numbers = {}  # number -> set of "file:line"
        self.unread = []  # (place, expression)
        self.memo = {}
        self.busy = set()
        self.decl_memo = {}
        self.offset = 0  # of the call being read, in its function's body
        self.reading = None  # the function of that call

    @staticmethod
    def assign_calls(source):
        """Gives each call to the innermost function around it."""
        spans = sorted(source.functions, key=lambda f: f.body_start)
        for name, start, open_end, close, before in source.calls:
            owner = None
            for f in spans:
                if f.body_start > start:
                    break
                if start < f.body_end:
                    owner = f
            if owner is not None:
                inner = source.text[open_end: close - 1]
                owner.inner.append((name, split_top(inner), start, before))

    def find_structs(self):
        structs = {}
        for s in self.sources:
            for name, start, end, kind, _ in s.classes:
                if kind == "namespace":
                    continue
                body = s.text[start: end - 1]
                fields, depth, stmt = [], 0, ""
                for c in body:
                    if c in "({[":
                        depth += 1
                    elif c in ")}]":
                        depth -= 1
                    if c == ";" and depth == 0:
                        st = re.sub(r"\s+", " ", stmt).strip()
                        stmt = ""
                        st = re.sub(r"^(public|private|protected)\s*:\s*", "", st)
                        if not st or "(" in st.split("=")[0] or st.startswith(("using", "typedef", "friend", "static",
                                                                                "enum", "struct", "class")):
                            continue
                        decls = split_top(re.sub(r"\{[^{}]*\}$", "", st).strip())
                        first = re.match(r"((?:const\s+)?(?:unsigned\s+)?[\w:]+(?:<[^<>]*>)?(?:\s*[*&])*)\s*(.*)$",
                                         decls[0]) if decls else None
                        if not first:
                            continue
                        for nm in [first.group(2)] + decls[1:]:
                            nm = re.sub(r"\[.*$", "", nm.split("=")[0]).strip().lstrip("*&").strip()
                            if re.fullmatch(r"\w+", nm):
                                fields.append(nm)
                    elif depth == 0 and c == "}":
                        stmt = ""
                    else:
                        stmt += c
                structs.setdefault(name, []).append((s, fields))
        return structs

    def fields_of(self, typ):
        """The field names of a record type, those of the declaring file's
        own type first."""
        known = self.structs.get(typ[0], [])
        for src, fields in known:
            if src is typ[2]:
                return fields
        return known[0][1] if known else None

    # -- text functions ----------------------------------------------------
    def candidates(self, caller, name, count, before):
        """The functions a call can reach."""
        found = [f for f in self.by_function_name.get(name, []) if f.takes(count)]
        found = [f for f in found if not f.local or f.source is caller.source]
        lambdas = [f for f in found if f.kind == "lambda"]
        qualified = re.search(r"(\w+)\s*::\s*$", before)
        if qualified:
            return [f for f in found if f.cls in self.lineage(qualified.group(1))]
        if re.search(r"(\.|->)\s*$", before):
            return [f for f in found if f.kind == "class"] + lambdas
        if caller.cls:
            own = [f for f in found if f.kind == "class" and f.cls in self.lineage(caller.cls)]
            if own:
                return own + lambdas
        here = [f for f in found if f.source is caller.source and f.local]
        if here:
            return here + lambdas
        return [f for f in found if f.kind != "class"]

    def lineage(self, cls):
        """A class and the classes it derives from."""
        seen, todo = set(), [cls]
        while todo:
            c = todo.pop()
            if c not in seen:
                seen.add(c)
                todo.extend(self.bases.get(c, ()))
        return seen

    def text_arguments(self, caller, name, args, before):
        """(argument index, path) of the texts a call passes."""
        found = []
        for f in self.candidates(caller, name, len(args), before):
            for entry in f.sinks:
                if entry not in found and entry[0] < len(args):
                    found.append(entry)
        return found

    def find_sinks(self):
        changed = True
        while changed:
            changed = False
            for f in self.functions:
                names = f.param_names()
                if not names:
                    continue
                for name, args, _, before in f.inner:
                    if name not in self.by_function_name:
                        continue
                    for index, path in self.text_arguments(f, name, args, before):
                        for k, (pname, _) in enumerate(f.params):
                            if pname is None:
                                continue
                            access = self.param_access(f, args[index], pname)
                            if access is None:
                                continue
                            entry = (k, access + path)
                            if entry not in f.sinks:
                                f.sinks.append(entry)
                                changed = True

    def param_access(self, f, expr, name):
        """access_of, also through a range-for variable over the parameter."""
        access = self.access_of(expr, name)
        if access is not None:
            return access
        m = re.fullmatch(r"(\w+)(.*)", strip_expr(expr), re.S)
        if not m or m.group(1) == name:
            return None
        loop = re.search(r"for\s*\(\s*(?:const\s+)?[\w:]+\s*[&*]?\s*%s\s*:" % re.escape(m.group(1)), f.body)
        if not loop:
            return None
        over = self.access_of(expression_at(f.body, loop.end()), name)
        rest = self.access_of(m.group(1) + m.group(2), m.group(1))
        return None if over is None or rest is None else over + "[]" + rest

    @staticmethod
    def access_of(expr, name):
        """The path by which an argument reads a parameter, or None."""
        e = strip_expr(expr)
        t = split_ternary(e)
        if t:
            for arm in t[1:]:
                a = Analyzer.access_of(arm, name)
                if a is not None:
                    return a
            return None
        m = re.fullmatch(r"%s((?:\s*\[[^\]]*\])*)((?:\s*(?:\.|->)\s*\w+)*)" % re.escape(name), e)
        if not m:
            return None
        path = "".join(index_of(i) for i in re.findall(r"\[([^\]]*)\]", m.group(1)))
        for fm in re.finditer(r"(\.|->)\s*(\w+)", m.group(2)):
            path += "." + fm.group(2)
        return path

    # -- numbers -----------------------------------------------------------
    def run(self):
        for f in self.functions:
            params = f.param_names()
            for name, args, off, before in f.inner:
                if name not in self.by_function_name:
                    continue
                for index, path in self.text_arguments(f, name, args, before):
                    e = strip_expr(args[index])
                    if any(self.param_access(f, e, p) is not None for p in params):
                        continue  # handed on by the caller
                    place = "%s:%d" % (f.source.rel, f.source.line(off))
                    self.offset = off - f.body_start
                    self.reading = f
                    self.memo = {}
                    found = self.values(e, path, f, 0)
                    if found is None:
                        self.unread.append((place, args[index].strip()))
                        continue
                    for n in found:
                        if LOWEST_TEXT <= n <= HIGHEST_TEXT:
                            self.numbers.setdefault(n, set()).add(place)
        return self.numbers

    def values(self, e, path, ctx, depth, typ=None):
        """The numbers an expression can give, read along the path; None when
        the expression cannot be followed."""
        key = (e.strip(), path, id(ctx), typ)
        if key in self.memo:
            return self.memo[key]
        if key in self.busy or depth > 40:
            return set()  # a cycle adds nothing new
        self.busy.add(key)
        try:
            result = self.values_of(strip_expr(e), path, ctx, depth, typ)
        finally:
            self.busy.discard(key)
        self.memo[key] = result
        return result

    def values_of(self, e, path, ctx, depth, typ):
        if not e:
            return None
        t = split_ternary(e)
        if t:
            a = self.values(t[1], path, ctx, depth + 1)
            b = self.values(t[2], path, ctx, depth + 1)
            return None if a is None or b is None else a | b
        if INT.match(e):
            return None if path and number(e) != 0 else {number(e)} if not path else set()
        if e in ("nullptr", "NULL"):
            return set()
        if e.startswith("{"):
            return self.braced(e, path, ctx, depth, typ)
        if e.startswith("&"):
            inner = e[1:].strip()
            m = re.fullmatch(r"(.*)\[[^\[\]]*\]", inner, re.S)
            if m:
                return self.values(m.group(1), "[]" + path, ctx, depth + 1)
            return self.values(inner, path, ctx, depth + 1)
        b = split_binary(e)
        if b:
            left, op, right = strip_expr(b[0]), b[1], strip_expr(b[2])
            if not path and INT.match(left) or (op == "+" and INT.match(right)):
                base, index = (left, right) if INT.match(left) else (right, left)
                r = self.bounds(index, ctx)
                if r is None:
                    return None
                sign = -1 if op == "-" and base is right else 1
                return {number(base) + sign * k for k in range(r[0], r[1] + 1)}
            if op == "+":  # a pointer into a table
                return self.values(left, path if path.startswith("[") else "[]" + path, ctx, depth + 1)
            return None
        # A chain: a name, then indexes, fields and a call.
        m = re.fullmatch(r"((?:\w+\s*::\s*)*)(\w+)(.*)", e, re.S)
        if not m:
            return None
        name, rest = m.group(2), m.group(3).strip()
        access, call = "", None
        while rest:
            if rest.startswith("["):
                end = match_close(rest, 0)
                access += index_of(rest[1: end - 1])
                rest = rest[end:].strip()
            elif rest.startswith("(") and call is None and not access:
                end = match_close(rest, 0)
                call = split_top(rest[1: end - 1])
                rest = rest[end:].strip()
            else:
                fm = re.match(r"(\.|->)\s*(\w+)", rest)
                if not fm:
                    return None
                access += "." + fm.group(2)
                rest = rest[fm.end():].strip()
        if call is not None:
            return self.returns(name, call, access + path, ctx, depth)
        return self.identifier(name, access + path, ctx, depth)

    def braced(self, e, path, ctx, depth, typ):
        items = split_top(e.strip()[1:-1])
        im = re.match(r"\[(\d*)\]", path)
        if im:
            sub = (typ[0], max(typ[1] - 1, 0), typ[2]) if typ else None
            out = set()
            if im.group(1):
                k = int(im.group(1))
                items = items[k: k + 1]
            for item in items:
                v = self.values(item, path[im.end():], ctx, depth + 1, sub if item.startswith("{") else None)
                if v is None:
                    return None
                out |= v
            return out
        fm = re.match(r"\.(\w+)(.*)", path)
        if fm and typ and typ[1] > 0:
            return self.braced(e, "[]" + path, ctx, depth, typ)
        fields = self.fields_of(typ) if fm and typ else None
        if fields is not None:
            if fm.group(1) not in fields:
                return None
            k = fields.index(fm.group(1))
            return self.values(items[k], fm.group(2), ctx, depth + 1) if k < len(items) else set()
        return None

    def bounds(self, e, ctx):
        """The values an index can take, from its loop or its checks."""
        if not re.fullmatch(r"\w+", e) or ctx is None:
            return None
        body, name = ctx.body, re.escape(e)
        m = self.last_before(r"for\s*\(\s*[\w:]+\s+%s\s*=\s*(\w+)\s*;\s*%s\s*(<=|<|!=)\s*([^;]+);" % (name, name),
                             ctx)
        if m:
            low, high = self.constant(m.group(1), ctx), self.constant(m.group(3), ctx)
            if low is None or high is None:
                return None
            return (low, high if m.group(2) == "<=" else high - 1)
        m = self.last_before(r"\b%s\s*>=\s*(\w+)\s*&&\s*%s\s*(<=|<)\s*(\w+)" % (name, name), ctx)
        if m:
            low, high = self.constant(m.group(1), ctx), self.constant(m.group(3), ctx)
            if low is None or high is None:
                return None
            return (low, high if m.group(2) == "<=" else high - 1)
        return None

    def last_before(self, pattern, ctx):
        """In the function of the call being read, the last match before the
        call; in any other, the first match."""
        found = None
        for m in re.finditer(pattern, ctx.body):
            if ctx is not self.reading:
                return m
            if m.start() < self.offset:
                found = m
        return found

    def constant(self, e, ctx):
        e = strip_expr(e)
        if INT.match(e):
            return number(e)
        m = re.fullmatch(r"std::size\s*\(\s*(\w+)\s*\)|sizeof\s*\(?\s*(\w+)\s*\)?\s*/\s*sizeof\s*\(?\s*\w+\s*\[\s*0\s*\]\s*\)?",
                         e)
        if m:
            for typ, init, _, dims in self.declarations(m.group(1) or m.group(2), ctx):
                if init.startswith("{") and dims > 0:
                    return len(split_top(init.strip()[1:-1]))
            return None
        if re.fullmatch(r"\w+", e):
            vals = self.identifier(e, "", ctx, 0)
            if vals and len(vals) == 1:
                return next(iter(vals))
        return None

    def declarations(self, name, ctx):
        """(type, initialiser, source, dimensions) of a name: the locals of
        the function first, then its file, the headers it includes, then
        every file."""
        key = (name, id(ctx))
        if key not in self.decl_memo:
            self.decl_memo[key] = self.find_declarations(name, ctx)
        return self.decl_memo[key]

    def find_declarations(self, name, ctx):
        # The name with what follows it, then the type before it (read
        # backwards from the name: far quicker than a pattern tried at every
        # offset of a file).
        named = re.compile(r"(?<![\w.>])%s\s*((?:\[[^\]]*\]\s*)*)(=(?!=)\s*|(?=\{))" % re.escape(name))
        typed = re.compile(r"(?:^|[;{}(,\n])\s*(?:(?:static|const|constexpr|inline)\s+)*"
                           r"((?:struct\s+|unsigned\s+)?[\w:]+(?:\s*<[^<>;]*>)?)\s*(?:\bconst\b\s*)?[*&]*\s*"
                           r"(?:const\s+)?(?:\w+\s*::\s*)*$")

        after_record = re.compile(r"\}\s*%s\s*((?:\[[^\]]*\]\s*)*)(=\s*|(?=\{))" % re.escape(name))

        def scan(text, src, base=0):
            out = []
            # A table of a record type declared in place: "struct {...} name[] = {...}".
            for m in after_record.finditer(text):
                record = [c[0] for c in src.classes if c[2] == base + m.start() + 1]
                start = m.end()
                init = text[start: match_close(text, start)] if text[start: start + 1] == "{" else \
                    expression_at(text, start)
                out.append((record[0] if record else "", init.strip(), src, m.group(1).count("[")))
            for m in named.finditer(text):
                head = typed.search(text, max(0, m.start() - 160), m.start())
                if head is None:
                    continue
                typ = re.sub(r"^(struct|unsigned)\s+", "", head.group(1)).strip()
                if typ in ("return", "else", "case", "goto", "delete", "new", "const", "static"):
                    continue
                start = m.end()
                if text[start: start + 1] == "{":
                    init = text[start: match_close(text, start)]
                else:
                    init = expression_at(text, start)
                out.append((typ, init.strip(), src, m.group(1).count("[")))
            return out

        if ctx is not None:
            found = scan(ctx.body, ctx.source, ctx.body_start)
            if found:
                return found
            if name in ctx.param_names():
                return []
            found = scan(self.outside_functions(ctx.source), ctx.source)
            if found:
                return found
            for inc in ctx.source.includes:
                s = self.by_name.get(inc)
                if s is not None:
                    found += scan(self.outside_functions(s), s)
            if found:
                return found
        if ("", name) not in self.decl_memo:
            self.decl_memo[("", name)] = [d for s in self.sources if name in s.text
                                          for d in scan(self.outside_functions(s), s)]
        return self.decl_memo[("", name)]

    @staticmethod
    def outside_functions(src):
        """The file's text with the bodies of its functions blanked."""
        if not hasattr(src, "outside"):
            text = list(src.text)
            for f in src.functions:
                for k in range(f.body_start, f.body_end):
                    if text[k] != "\n":
                        text[k] = " "
            src.outside = "".join(text)
        return src.outside

    def identifier(self, name, path, ctx, depth):
        if ctx is not None:
            body = ctx.body
            # A loop variable: a range-for reads the elements of its range.
            m = self.last_before(r"for\s*\(\s*(?:const\s+)?[\w:]+\s*[&*]?\s*%s\s*(?::|=\s*(\w+)\s*;\s*%s\s*(<=|<)"
                                 r"\s*(\w+)\s*;)" % (name, name), ctx)
            if m and m.group(1) is None:
                return self.values(expression_at(body, m.end()), "[]" + path, ctx, depth + 1)
            if m and not path:
                low, high = self.constant(m.group(1), ctx), self.constant(m.group(3), ctx)
                if low is None or high is None:
                    return None
                return set(range(low, high + 1 if m.group(2) == "<=" else high))
            if m:
                return None
        out, read = set(), False
        for typ, init, src, dims in self.declarations(name, ctx):
            if not init:
                continue
            owner = ctx if ctx is not None and src is ctx.source else None
            v = self.values(init, path, owner, depth + 1, (typ, dims, src) if init.startswith("{") else None)
            if v is None:
                return None
            out |= v
            read = True
        # Values given later: to a local in its function, to a member in any.
        assigned = []
        if ctx is not None:
            for m in re.finditer(r"(?<![\w.>])%s\s*=(?!=)" % re.escape(name), ctx.body):
                assigned.append((expression_at(ctx.body, m.end()), ctx))
        if name.startswith("m_"):
            assigned += self.member_assignments(name)
        for a, owner in assigned:
            v = self.values(a, path, owner, depth + 1)
            if v is None:
                return None
            out |= v
            read = True
        if not read:
            value = self.named_values().get(name)
            return {value} if value is not None and not path else None
        return out

    def member_assignments(self, name):
        """Every value assigned to a member, in any function."""
        key = ("member", name)
        if key not in self.decl_memo:
            found = []
            pattern = re.compile(r"(?<![\w.>])%s\s*=(?!=)" % re.escape(name))
            for s in self.sources:
                if name not in s.text:
                    continue
                for m in pattern.finditer(s.text):
                    owner = next((f for f in s.functions if f.body_start <= m.start() < f.body_end), None)
                    if owner is not None:
                        found.append((expression_at(s.text, m.end()), owner))
            self.decl_memo[key] = found
        return self.decl_memo[key]

    def named_values(self):
        """The defined names and enumerators of the framework with a number."""
        if not hasattr(self, "named"):
            self.named = {}
            for s in self.sources:
                for m in re.finditer(r"^[ \t]*#[ \t]*define[ \t]+(\w+)[ \t]+(\w+)[ \t]*$", s.text, re.M):
                    if INT.match(m.group(2)):
                        self.named.setdefault(m.group(1), number(m.group(2)))
                for em in re.finditer(r"\benum\b[^{;]*\{", s.text):
                    end = s.close.get(em.end() - 1, -1)
                    for item in split_top(s.text[em.end(): end - 1]):
                        im = re.fullmatch(r"(\w+)\s*=\s*(\w+)", item)
                        if im and INT.match(im.group(2)):
                            self.named.setdefault(im.group(1), number(im.group(2)))
        return self.named

    def returns(self, name, args, path, ctx, depth):
        """The numbers a call answers: its functions' return values."""
        funcs = [f for f in self.by_function_name.get(name, []) if f.takes(len(args))]
        if ctx is not None:
            funcs = self.candidates(ctx, name, len(args), "") or funcs
        if not funcs:
            return None
        out = set()
        for f in funcs:
            rets = [expression_at(f.body, m.end()) for m in re.finditer(r"\breturn\b", f.body)]
            if not rets:
                return None
            for r in rets:
                r = strip_expr(r)
                if not r or (INT.match(r) and number(r) == 0):
                    continue  # no text
                handed = False
                for k, pname in enumerate(p for p, _ in f.params):
                    acc = self.access_of(r, pname) if pname else None
                    if acc is not None and k < len(args):
                        v = self.values(args[k], acc + path, ctx, depth + 1)
                        if v is None:
                            return None
                        out |= v
                        handed = True
                        break
                if handed:
                    continue
                v = self.values(r, path, f, depth + 1)
                if v is None:
                    return None
                out |= v
        return out


# Calls that take a format text, and the index of their format argument.
FORMATTERS = {"Format": 0, "AppendFormat": 0, "snprintf": 2, "_snprintf": 2, "sprintf": 1, "wsprintfA": 1}
# The framework's own fillers of one item: the kind of what they put in.
FILLERS = {"FillLabel": "s", "FormatWithNumber": "d"}
INTEGRAL = {"int", "long", "UINT", "DWORD", "unsigned", "size_t", "BOOL", "WORD", "LONG", "short", "int32_t",
            "uint32_t", "int16_t", "uint16_t", "char"}


def format_uses(analyzer):
    """number -> [(place, kinds)] of the texts used as format texts; kinds
    has a letter per argument after the format: s a text, d an integer, f a
    floating value, ? one this script cannot tell."""
    uses = {}
    for f in analyzer.functions:
        for name, args, off, before in f.inner:
            k = 0 if name in FILLERS else FORMATTERS.get(name)
            if k is None or k >= len(args):
                continue
            numbers = format_numbers(analyzer, args[k], f, 0)
            if not numbers:
                continue
            place = "%s:%d" % (f.source.rel, f.source.line(off))
            if name in FILLERS:
                kinds = FILLERS[name]
            else:
                kinds = "".join(kind_of(analyzer, a, f) for a in args[k + 1:])
            for n in numbers:
                uses.setdefault(n, []).append((place, kinds))
    return uses


def format_numbers(analyzer, e, ctx, depth):
    """The text numbers an expression used as a format can be."""
    e = strip_expr(e)
    if depth > 5:
        return set()
    m = re.fullmatch(r"((?:\w+\s*::\s*)*)(\w+)\s*\((.*)\)", e, re.S)
    if m and match_close(e, e.index("(")) == len(e):
        args = split_top(m.group(3))
        out = set()
        for index, path in analyzer.text_arguments(ctx, m.group(2), args, m.group(1)):
            analyzer.reading, analyzer.offset = ctx, len(ctx.body)
            out |= analyzer.values(strip_expr(args[index]), path, ctx, 0) or set()
        return out
    if re.fullmatch(r"\w+", e):
        out = set()
        for _, init, src, _ in analyzer.declarations(e, ctx):
            if src is ctx.source and init:
                out |= format_numbers(analyzer, init, ctx, depth + 1)
        return out
    return set()


def kind_of(analyzer, e, ctx):
    e = e.strip()
    if e.startswith('"') or re.match(r"(static_cast<\s*)?(const\s+char\s*\*|LPCSTR\b)", e) or \
            re.match(r"\(\s*(const\s+char\s*\*|LPCSTR)\s*\)", e) or e.endswith(".GetString()"):
        return "s"
    m = re.match(r"static_cast<\s*([\w ]+?)\s*>", e)
    if m:
        t = m.group(1).split()[-1]
        return "d" if t in INTEGRAL else "f" if t in ("double", "float") else "?"
    if INT.match(e):
        return "d"
    if re.fullmatch(r"-?\d+\.\d*(e-?\d+)?", e):
        return "f"
    if re.fullmatch(r"\w+", e):
        for typ, _, src, dims in analyzer.declarations(e, ctx):
            if src is not ctx.source:
                continue
            t = typ.split("::")[-1]
            if t == "char" and dims:
                return "s"
            return "d" if t in INTEGRAL else "f" if t in ("double", "float") else "S" if t == "CString" else "?"
        params = [p for p, _ in ctx.params]
        decl = re.search(r"([\w:]+)\s*[*&]*\s*\b%s\b" % re.escape(e),
                         ctx.source.text[max(0, ctx.body_start - 400): ctx.body_start]) if e in params else None
        if decl:
            t = decl.group(1).split("::")[-1]
            return "d" if t in INTEGRAL else "f" if t in ("double", "float") else "?"
    return "?"


def read_table(path):
    """The texts of a table, and the faults of its form (see its README)."""
    table, faults, last = {}, [], 0
    with open(path, encoding="utf-8-sig") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            m = re.fullmatch(r"([1-9]\d{0,4})\t(.+)", line)
            if not m:
                faults.append("line %d is not a number, a tab and a text" % n)
                continue
            key = int(m.group(1))
            if key <= last:
                faults.append("line %d: %d does not follow %d" % (n, key, last))
            if re.sub(r"\\[nt\\]", "", m.group(2)).find("\\") >= 0:
                faults.append("line %d: a backslash stands only before n, t or another backslash" % n)
            table[key] = m.group(2)
            last = max(last, key)
    return table, faults


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--where", action="store_true", help="name the places that pass each number")
    parser.add_argument("--check", metavar="TABLE", help="compare with a text table")
    parser.add_argument("--unread", action="store_true", help="list the calls whose number cannot be followed")
    parser.add_argument("--formats", action="store_true",
                        help="list the texts used as format texts: number, the kinds of the arguments the caller "
                             "passes (s text, d integer, f floating, ? unknown), the place")
    args = parser.parse_args()
    analyzer = Analyzer()
    numbers = analyzer.run()
    if args.formats:
        for n, places in sorted(format_uses(analyzer).items()):
            for place, kinds in places:
                print("%d\t%s\t%s" % (n, kinds, place))
        return 0
    if args.unread or args.check:
        for place, expr in analyzer.unread:
            print("unread: %s: %s" % (place, expr), file=sys.stderr)
    if args.check:
        table, faults = read_table(args.check)
        for fault in faults:
            print("%s: %s" % (args.check, fault), file=sys.stderr)
        missing = sorted(set(numbers) - set(table))
        unused = sorted(set(table) - set(numbers))
        for n in missing:
            print("no text: %d (%s)" % (n, ", ".join(sorted(numbers[n]))), file=sys.stderr)
        for n in unused:
            print("no caller: %d" % n, file=sys.stderr)
        failed = missing or unused or analyzer.unread or faults
        if not failed:
            print("%d numbers, each with its text" % len(numbers))
        return 1 if failed else 0
    for n in sorted(numbers):
        print("%d\t%s" % (n, " ".join(sorted(numbers[n]))) if args.where else n)
    return 0


if __name__ == "__main__":
    sys.exit(main())
