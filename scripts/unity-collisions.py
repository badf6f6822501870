#!/usr/bin/env python3
"""Lists file-local names that two files of one target define.

A unity build (TV_UNITY_BUILD, see cmake/TvBuildCost.cmake) compiles several
.cpp files of a target as one translation unit. What a file keeps to itself
then shares a scope with the files before it in its batch:
  - names in anonymous namespaces, `static` functions and variables, const
    and constexpr variables at namespace scope, and types defined in a .cpp;
  - macros that the file does not #undef.
Two such names that are equal either fail to compile (a redefinition) or,
worse, compile as overloads of each other, so that a call in one file picks
the other file's function (float against double, int against qint64).
Batches change whenever a file is added, so every pair in a target counts.

Targets, by default: src/<library>/, tests/<suite>/ and bench/<folder>/ (each
folder with all .cpp files under it). With --build DIR the targets are the
ones CMake batched in that build folder, with the sources it put in them
(test suites also compile files from other folders).

The scan is lexical (comments and strings removed, braces followed), not a
compiler: it may miss a name declared through a macro. Exit status 1 when a
collision is found.

Usage: scripts/unity-collisions.py [--build DIR] [--using] [PATH...]
  PATH     limit the report to targets whose sources lie under PATH
  --using  also list file-scope using-directives (they reach the files
           after them in a batch)
"""

import argparse
import collections
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

IDENT = r'[A-Za-z_]\w*'
KEYWORDS = {
    'alignas', 'const', 'constexpr', 'consteval', 'constinit', 'extern', 'inline', 'static',
    'thread_local', 'mutable', 'volatile', 'typename', 'template', 'unsigned', 'signed',
    'long', 'short', 'int', 'char', 'bool', 'float', 'double', 'void', 'auto', 'noexcept',
    'override', 'final', 'return', 'sizeof', 'decltype', 'operator', 'struct', 'class',
    'enum', 'union', 'namespace', 'using', 'typedef', 'friend', 'virtual', 'explicit',
    'default', 'delete', 'new', 'this', 'true', 'false', 'nullptr', 'requires',
}


def strip_code(text):
    """Returns (code, directives): the text with comments, string and
    character literals and preprocessor lines blanked (lengths and line
    breaks kept), and the preprocessor lines as (offset, text)."""
    out = list(text)
    directives = []
    i, n = 0, len(text)
    line_start = True

    def blank(a, b):
        for k in range(a, b):
            if out[k] != '\n':
                out[k] = ' '

    while i < n:
        c = text[i]
        if line_start and c in ' \t':
            i += 1
            continue
        if line_start and c == '#':
            j = i
            while j < n and text[j] != '\n':
                j = j + 2 if text[j] == '\\' and j + 1 < n else j + 1
            line = re.sub(r'//.*|/\*.*?\*/', ' ', text[i:j].replace('\\\n', ' '))
            directives.append((i, line))
            blank(i, j)
            i = j
            continue
        line_start = False
        if c == '\n':
            line_start = True
            i += 1
        elif text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            blank(i, j)
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            blank(i, j)
            i = j
        elif c == 'R' and text.startswith('"', i + 1) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_') or text[i - 1] in 'uU8L'):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                i += 1
                continue
            end = text.find(')' + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            blank(i + 1, j)
            i = j
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            blank(i + 1, min(j, n))
            i = j + 1
        else:
            i += 1
    return ''.join(out), directives


def top_level(text, stop_chars):
    """Index of the first of stop_chars outside (), [], {} and <>, or -1."""
    depth = 0
    angle = 0
    for k, c in enumerate(text):
        if depth == 0 and angle == 0 and c in stop_chars:
            return k
        if c in '([{':
            depth += 1
        elif c in ')]}':
            depth -= 1
        elif c == '<' and depth == 0 and not text[k + 1:k + 2] in ('<', '='):
            if re.search(r'(' + IDENT + r'|>)\s*$', text[:k]) and not re.search(r'\boperator\s*$', text[:k]):
                angle += 1
        elif c == '>' and depth == 0 and angle > 0:
            angle -= 1
    return -1


MACRO_CALL = re.compile(r'^\s*[A-Z][A-Z0-9_]+\b\s*(\((?:[^()]|\([^()]*\))*\))?\s*(?=[A-Za-z_\[])')
ATTRIBUTE = re.compile(r'\[\[.*?\]\]|\balignas\s*\([^)]*\)')


def strip_template_prefix(head):
    head = head.lstrip()
    while head.startswith('template'):
        k = head.find('<')
        depth = 0
        for j in range(k, len(head)):
            if head[j] == '<':
                depth += 1
            elif head[j] == '>':
                depth -= 1
                if depth == 0:
                    head = head[j + 1:].lstrip()
                    break
        else:
            return head
    return head


def parse_head(head, has_body):
    """What a statement at namespace scope declares:
    (kind, name, params, specifiers) or None. kind: type, alias, function,
    variable, using-directive."""
    head = ATTRIBUTE.sub(' ', head)
    while True:
        m = MACRO_CALL.match(head)
        if not m:
            break
        head = head[m.end():]
    head = ' '.join(head.split())
    is_template = head.startswith('template')
    head = strip_template_prefix(head)
    if not head or head.startswith(('friend ', 'extern ', 'typedef struct')):
        return None
    m = re.match(r'using\s+namespace\s+([\w:]+)', head)
    if m:
        return ('using-directive', m.group(1), '', set())
    # Aliases: equal ones may be repeated, so what they name is kept.
    m = re.match(r'using\s+(' + IDENT + r')\s*=(.*)', head)
    if m:
        return ('alias', m.group(1), m.group(2).strip(), set())
    m = re.match(r'typedef\b.*?\b(' + IDENT + r')\s*(\[[^\]]*\])?\s*$', head)
    if m:
        return ('alias', m.group(1), '', set())
    m = re.match(r'namespace\s+(' + IDENT + r')\s*=(.*)', head)
    if m:
        return ('alias', m.group(1), m.group(2).strip(), set())
    specifiers = set()
    while True:
        m = re.match(r'(static|inline|constexpr|consteval|constinit|const|thread_local|volatile)\b\s*', head)
        if not m:
            break
        specifiers.add(m.group(1))
        head = head[m.end():]
    m = re.match(r'(struct|class|union|enum(?:\s+(?:class|struct))?)\s+(' + IDENT + r')\s*(<|::)?', head)
    if m and (has_body or head[m.end():].strip().startswith(('final', ':')) or head.endswith(m.group(2))):
        if m.group(3) or not has_body:
            return None  # a specialisation, a nested class or a forward declaration
        return ('type', m.group(2), '', specifiers)
    if m and has_body:
        return None
    # A function or a variable: the name is the identifier before the first
    # '(' (a function, or direct initialisation) or before '=', '{', '[',
    # or the end.
    stop = top_level(head, '(={[')
    decl = head if stop < 0 else head[:stop]
    m = re.search(r'(~?' + IDENT + r'|operator\s*\S+?)\s*$', decl)
    if not m:
        return None
    name = m.group(1).replace(' ', '')
    before = decl[:m.start()]
    if before.rstrip().endswith('::') or name in KEYWORDS or not before.strip():
        return None  # a member defined out of its class, or no type before it
    if re.search(r'\bconst\b', before):
        specifiers.add('const')
    is_function = stop >= 0 and head[stop] == '(' and '=' not in decl
    if is_function:
        close = top_level(head[stop + 1:], ')')
        params = head[stop + 1:stop + 1 + close] if close >= 0 else head[stop + 1:]
        after = head[stop + 1 + close + 1:] if close >= 0 else ''
        # `T name(args);` without a body whose arguments are expressions is a
        # variable; one with a body, or with typed parameters, a function.
        if has_body or re.match(r'\s*(const|noexcept|->)', after) or re.search(IDENT + r'\s+[&*]*\s*' + IDENT, params) or params.strip() in ('', 'void'):
            if is_template:
                specifiers.add('template')
            return ('function', name, ' '.join(params.split()), specifiers)
    return ('variable', name, '', specifiers)


Definition = collections.namedtuple('Definition', 'kind name params local line file')


def scan_file(path):
    text = path.read_text(encoding='utf-8', errors='replace')
    code, directives = strip_code(text)
    defs = []

    def line_of(offset):
        return text.count('\n', 0, offset) + 1

    # Macros defined and never undefined in this file.
    defined = {}
    for offset, line in directives:
        m = re.match(r'\s*#\s*define\s+(' + IDENT + ')', line)
        if m:
            defined.setdefault(m.group(1), offset)
        m = re.match(r'\s*#\s*undef\s+(' + IDENT + ')', line)
        if m:
            defined.pop(m.group(1), None)
    for name, offset in defined.items():
        defs.append(Definition('macro', name, '', True, line_of(offset), path))

    # Scopes: 'anon' (anonymous namespace), 'ns' (named namespace or
    # extern "C"), 'body' (anything else; its contents are skipped).
    stack = []
    head_start = 0
    i, n = 0, len(code)
    pending = None  # declaration waiting for its ';' after a body

    def at_namespace_scope():
        return all(s in ('anon', 'ns') for s in stack)

    def record(head, has_body, offset):
        parsed = parse_head(head, has_body)
        if not parsed:
            return
        kind, name, params, specifiers = parsed
        in_anon = 'anon' in stack
        if kind == 'using-directive':
            defs.append(Definition(kind, name, '', True, line_of(offset), path))
            return
        if kind == 'type' or kind == 'alias':
            local = True  # two definitions clash in one unit whatever their linkage
        elif kind == 'function':
            local = in_anon or 'static' in specifiers
        else:
            local = in_anon or 'static' in specifiers or (
                ('const' in specifiers or 'constexpr' in specifiers) and 'inline' not in specifiers)
        if local:
            defs.append(Definition(kind, name, params, in_anon, line_of(offset), path))

    while i < n:
        c = code[i]
        if c == '{':
            if at_namespace_scope():
                head = code[head_start:i]
                if re.search(r'(^|[;}\s])(inline\s+)?namespace\s*$', head):
                    stack.append('anon')
                elif re.search(r'\bnamespace\s+[\w:]+\s*$', head) or re.search(r'\bextern\s*"\s*"\s*$', head):
                    stack.append('ns')
                else:
                    stripped = head.strip()
                    is_function = bool(re.search(r'\)\s*(const\s*)?(noexcept\s*(\([^)]*\))?\s*)?(->[^=]*)?$', stripped)) and '=' not in stripped.split('(')[0]
                    if stripped and not stripped.endswith('='):
                        record(head, True, head_start + len(head) - len(head.lstrip()))
                    elif stripped.endswith('='):
                        record(head[:head.rstrip().rfind('=')] + '= ', False, head_start + len(head) - len(head.lstrip()))
                    stack.append('body')
                    pending = 'function' if is_function else 'statement'
                head_start = i + 1
            else:
                stack.append('body')
        elif c == '}':
            kind = stack.pop() if stack else None
            if at_namespace_scope():
                if kind == 'body' and pending == 'statement':
                    # the statement goes on to its ';' (struct X {...} x;)
                    j = i + 1
                    while j < n and code[j] != ';':
                        if code[j] == '{':
                            break
                        j += 1
                    i = j if j < n and code[j] == ';' else i
                pending = None
                head_start = i + 1
        elif c == ';' and at_namespace_scope():
            head = code[head_start:i]
            if head.strip():
                record(head, False, head_start + len(head) - len(head.lstrip()))
            head_start = i + 1
        elif c in '([' and at_namespace_scope():
            # skip to the matching bracket (lambdas and braced lists in
            # default arguments or initialisers)
            depth = 0
            j = i
            while j < n:
                if code[j] in '([{':
                    depth += 1
                elif code[j] in ')]}':
                    depth -= 1
                    if depth == 0:
                        break
                j += 1
            i = j
        i += 1
    return defs


def targets_from_folders():
    targets = {}
    for top in ('src', 'tests'):
        base = ROOT / top
        if not base.is_dir():
            continue
        for folder in sorted(p for p in base.iterdir() if p.is_dir()):
            sources = sorted(folder.rglob('*.cpp'))
            if sources:
                targets[f'{top}/{folder.name}'] = sources
    # Benchmarks: one program per tv_add_benchmark(), which names its sources.
    for lists in sorted((ROOT / 'bench').glob('*/CMakeLists.txt')):
        text = re.sub(r'#.*', '', lists.read_text())
        for m in re.finditer(r'tv_add_benchmark\(\s*(\w+)\s+SOURCES\s+([^)]*?)(?:\bDEPS\b|\))', text):
            sources = [pathlib.Path(f.replace("${CMAKE_SOURCE_DIR}", str(ROOT))) if "${" in f else lists.parent / f
                       for f in m.group(2).split() if f.endswith(".cpp")]
            if sources:
                targets[m.group(1)] = sources
    return targets


def targets_from_build(build):
    targets = {}
    for unity in sorted(pathlib.Path(build).rglob('CMakeFiles/*.dir/Unity')):
        name = unity.parent.name[:-len('.dir')]
        sources = []
        for batch in sorted(unity.glob('unity_*_cxx.cxx')):
            sources += [pathlib.Path(p) for p in re.findall(r'#include "([^"]+)"', batch.read_text())]
        if sources:
            targets[name] = sorted(set(sources))
    return targets


# Names that are overloaded by design, one overload per type, and found by
# name where that type is used: GoogleTest's value printer and operators.
OVERLOAD_HOOKS = re.compile(r'PrintTo$|operator\W')


def is_hook_overload_set(ds):
    """Whether ds are hook overloads each for a different first parameter
    type: a call matches one of them exactly, whichever file it is in."""
    if not all(d.kind == 'function' and OVERLOAD_HOOKS.match(d.name) for d in ds):
        return False
    firsts = [d.params.split(',')[0].strip() for d in ds]
    return len(set(firsts)) == len(firsts)


def describe(d):
    where = f'{d.file.relative_to(ROOT) if d.file.is_relative_to(ROOT) else d.file}:{d.line}'
    params = f'({d.params})' if d.kind == 'function' else ''
    return f'{where}  {d.kind} {d.name}{params}'


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--build', help='use the unity batches of this CMake build folder')
    parser.add_argument('--using', action='store_true', help='list file-scope using-directives too')
    parser.add_argument('paths', nargs='*')
    args = parser.parse_args()

    targets = targets_from_build(args.build) if args.build else targets_from_folders()
    if args.build and not targets:
        sys.exit(f'{args.build}: no unity batches (configured with -DTV_UNITY_BUILD=ON?)')
    if args.paths:
        limits = [pathlib.Path(p).resolve() for p in args.paths]
        targets = {t: s for t, s in targets.items()
                   if any(src.resolve().is_relative_to(lim) for src in s for lim in limits)}
    cache = {}
    found = 0
    for target, sources in targets.items():
        by_name = collections.defaultdict(list)
        usings = []
        for source in sources:
            if source not in cache:
                cache[source] = scan_file(source)
            for d in cache[source]:
                if d.kind == 'using-directive':
                    usings.append(d)
                else:
                    by_name[(d.kind == 'macro', d.name)].append(d)
        clashes = {key: ds for key, ds in by_name.items()
                   if len({d.file for d in ds}) > 1
                   and not all(d.kind == 'alias' and d.params == ds[0].params for d in ds)
                   and not is_hook_overload_set(ds)}
        if clashes or (args.using and usings):
            print(f'{target}:')
        for (_, name), ds in sorted(clashes.items()):
            found += 1
            functions = [d for d in ds if d.kind == 'function']
            overloads = len({d.params for d in functions}) > 1
            note = '  (overloads with different parameters: a call may pick another file\'s)' if overloads else ''
            print(f'  {name}{note}')
            for d in ds:
                print(f'    {describe(d)}')
        if args.using:
            for d in usings:
                print(f'  using namespace {d.name}: {describe(d).split()[0]}')
    if found:
        print(f'{found} file-local names defined in more than one file of a target', file=sys.stderr)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
