#!/usr/bin/env python3
"""Files of one unity-built library whose file-scope names meet another file's.

    unity_clashes.py [--list] [--check] DIR...

Each DIR's .cpp files form one group (src/model and src/store together: one library). A unity
build compiles a batch of a group's files as one file, so what one file declares at file scope is
seen by the files after it. Reported, for each group, are the files that
  - declare at namespace scope (anonymous namespace, static, or a free function defined without a
    qualified name) a name another file of the group also declares there: same-signature clashes
    fail to compile, but overloads of one name would be chosen among silently;
  - define a macro whose name another file of the group uses;
  - have a file-scope `using namespace` while another file declares a name at namespace scope that
    the directive could make ambiguous or preferred (reported when both files declare the same
    name; a lone directive is listed with --list).
For each group the files to compile alone are proposed (NO_UNITY: one file of each clashing pair).
With --list every file's file-scope names are printed; with --check the NO_UNITY lists of the
folders' CMakeLists.txt are read, and the exit status is 1 when two files that clash both compile
in batches.
"""
import os
import re
import sys
from collections import defaultdict

KEYWORDS = set("""alignas alignof and asm auto bool break case catch char char8_t char16_t char32_t class
concept const consteval constexpr constinit const_cast continue co_await co_return co_yield decltype
default delete do double dynamic_cast else enum explicit export extern false float for friend goto if
inline int long mutable namespace new noexcept not nullptr operator or private protected public
register reinterpret_cast requires return short signed sizeof static static_assert static_cast struct
switch template this thread_local throw true try typedef typeid typename union unsigned using virtual
void volatile wchar_t while override final""".split())

GTEST_MACROS = {'TEST', 'TEST_F', 'TEST_P', 'TYPED_TEST', 'TYPED_TEST_P', 'TYPED_TEST_SUITE',
                'REGISTER_TYPED_TEST_SUITE_P', 'INSTANTIATE_TEST_SUITE_P',
                'INSTANTIATE_TYPED_TEST_SUITE_P', 'GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST'}

TOKEN = re.compile(r'R"([^(\s]*)\((?:.|\n)*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|'
                   r'//[^\n]*|/\*(?:.|\n)*?\*/|[A-Za-z_]\w*|::|->|\d[\w.\']*|\S', re.S)


def strip_preprocessor(text):
    """Returns the text without preprocessor lines and the macros it defines (and does not #undef)."""
    out, macros = [], []
    lines = text.split('\n')
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.lstrip().startswith('#'):
            full = line
            while full.endswith('\\') and i + 1 < len(lines):
                i += 1
                full = full[:-1] + lines[i]
                out.append('')
            m = re.match(r'\s*#\s*define\s+(\w+)', full)
            if m:
                macros.append(m.group(1))
            m = re.match(r'\s*#\s*undef\s+(\w+)', full)
            if m and m.group(1) in macros:
                macros.remove(m.group(1))
            out.append('')
        else:
            out.append(line)
        i += 1
    return '\n'.join(out), macros


def tokens(text):
    for m in TOKEN.finditer(text):
        t = m.group(0)
        if t.startswith('//') or t.startswith('/*'):
            continue
        yield t


def file_scope_names(path, header=False):
    """(names declared at namespace scope, macros defined, using-namespace directives, identifiers,
    (name, namespace) of each declaration, namespaces opened, aliases and what they name)."""
    with open(path, encoding='utf-8', errors='replace') as f:
        text, macros = strip_preprocessor(f.read())
    toks = list(tokens(text))
    idents = {t for t in toks if re.match(r'[A-Za-z_]\w*$', t)}
    names = []      # (name, kind)
    declared = []   # (name, enclosing named namespaces)
    usings = []     # (nominated namespace, enclosing named namespaces)
    opened = set()
    aliases = {}    # alias name -> the type it names, as written
    stack = []      # 'ns', 'anon' or 'block'
    nspath = []     # the enclosing namespaces' names ('' for an anonymous one)
    nsdepth = []
    decl = []
    i = 0
    n = len(toks)

    def at_file_scope():
        return all(s != 'block' for s in stack)

    def skip_group(j, open_, close):
        depth = 0
        while j < n:
            if toks[j] == open_:
                depth += 1
            elif toks[j] == close:
                depth -= 1
                if depth == 0:
                    return j
            j += 1
        return j

    def record(decl, ends_with_body):
        before = len(names)
        record1(decl, ends_with_body)
        where = '::'.join(p for p in nspath if p)
        for k in range(before, len(names)):
            declared.append((names[k][0], where))

    def record1(decl, ends_with_body):
        if not decl:
            return
        internal = 'anon' in stack or 'static' in decl
        if decl[0] == 'using':
            if len(decl) > 1 and decl[1] == 'namespace':
                usings.append((''.join(decl[2:]), '::'.join(p for p in nspath if p)))
            elif '=' in decl:
                names.append((decl[1], 'alias'))
                aliases[decl[1]] = ' '.join(decl[decl.index('=') + 1:])
            return
        if decl[0] in ('typedef',):
            idn = [t for t in decl if re.match(r'[A-Za-z_]\w*$', t) and t not in KEYWORDS]
            if idn:
                names.append((idn[-1], 'alias'))
            return
        if decl[0] in ('static_assert', 'extern') and '(' in decl[:2]:
            return
        if decl[0] == 'template':
            # Drop the template head.
            j = 1
            depth = 0
            while j < len(decl):
                if decl[j] == '<':
                    depth += 1
                elif decl[j] == '>':
                    depth -= 1
                    if depth == 0:
                        break
                j += 1
            decl = decl[j + 1:]
            if not decl:
                return
        for kw in ('class', 'struct', 'enum', 'union'):
            if kw in decl[:3] and '(' not in decl:
                k = decl.index(kw) + 1
                while k < len(decl) and decl[k] in ('class', 'struct', 'alignas', 'final'):
                    k += 1
                if k < len(decl) and re.match(r'[A-Za-z_]\w*$', decl[k]) and decl[k] not in KEYWORDS:
                    if k + 1 < len(decl) and decl[k + 1] == '::':
                        return
                    names.append((decl[k], 'type'))
                return
        # A test case names its suite (a fixture declared elsewhere, or no name at all).
        if decl[0] in GTEST_MACROS:
            return
        # A macro invocation at file scope (NAME(...) with no type before it).
        if re.match(r'[A-Z][A-Z0-9_]+$', decl[0]) and len(decl) > 1 and decl[1] == '(':
            args = decl[2:]
            for t in args:
                if re.match(r'[A-Za-z_]\w*$', t) and t not in KEYWORDS:
                    names.append((t, 'macro-arg'))
                    break
            return
        # Function or variable: the identifier before the first '(' / '=' / '{' / '[' at depth 0.
        depth = 0
        for k, t in enumerate(decl):
            if t in ('<',):
                depth += 1
            elif t in ('>',):
                depth = max(0, depth - 1)
            elif depth == 0 and t in ('(', '=', '[', '{', ':', ','):
                if k == 0:
                    return
                name = decl[k - 1]
                if name == 'operator' or (k >= 2 and decl[k - 2] == 'operator'):
                    return
                if not re.match(r'[A-Za-z_]\w*$', name) or name in KEYWORDS:
                    return
                if k >= 2 and decl[k - 2] == '::':
                    return  # a member or a qualified definition
                kind = 'function' if t == '(' and not (k >= 2 and decl[k - 2] in ('=',)) else 'variable'
                if kind == 'function' and not internal and not ends_with_body and not header:
                    return  # a declaration of something defined elsewhere
                if kind == 'variable' and not internal and 'const' not in decl and 'constexpr' not in decl:
                    kind = 'variable'
                names.append((name, kind if internal else kind + ' (external)'))
                return
        if decl and re.match(r'[A-Za-z_]\w*$', decl[-1]) and decl[-1] not in KEYWORDS and len(decl) > 1:
            names.append((decl[-1], 'variable' if internal else 'variable (external)'))

    while i < n:
        t = toks[i]
        if not at_file_scope():
            if t == '{':
                stack.append('block')
            elif t == '}':
                stack.pop()
            i += 1
            continue
        if t == 'namespace' and not decl:
            j = i + 1
            parts = []
            while j < n and toks[j] not in ('{', '=', ';'):
                parts.append(toks[j])
                j += 1
            if j < n and toks[j] == '=':
                names.append((parts[0], 'alias'))
                i = skip_group_to(toks, j, ';') + 1
                continue
            stack.append('anon' if not parts or parts == ['inline'] else 'ns')
            nspath.append(''.join(p for p in parts if p != 'inline'))
            nsdepth.append(len(stack))
            opened.add('::'.join(p for p in nspath if p))
            i = j + 1
            continue
        if t == 'extern' and i + 2 < n and toks[i + 1].startswith('"') and toks[i + 2] == '{':
            stack.append('ns')
            i += 3
            continue
        if t == '}':
            if nsdepth and nsdepth[-1] == len(stack):
                nsdepth.pop()
                nspath.pop()
            if stack:
                stack.pop()
            decl = []
            i += 1
            continue
        if t == ';':
            record(decl, False)
            decl = []
            i += 1
            continue
        if t == '(':
            j = skip_group(i, '(', ')')
            decl.extend(toks[i:j + 1])
            i = j + 1
            # A file-scope macro invocation without a semicolon.
            if len(decl) >= 2 and re.match(r'[A-Z][A-Z0-9_]+$', decl[0]) and decl[1] == '(' \
                    and decl[-1] == ')' and decl.count('(') >= 1 and _balanced_at_end(decl) \
                    and i < n and toks[i] not in (';', '{', ':', 'const', 'noexcept', '->', 'override'):
                record(decl, False)
                decl = []
            continue
        if t == '{':
            if '=' in decl or (decl and decl[-1] in (',', '(')):
                j = skip_group(i, '{', '}')
                decl.extend(toks[i:j + 1])
                i = j + 1
                continue
            is_type = any(k in decl[:4] for k in ('class', 'struct', 'union', 'enum')) and '(' not in decl
            if decl and not is_type and decl[-1] not in (')', 'const', 'noexcept', 'override', 'final') \
                    and '(' not in decl and 'enum' not in decl:
                # Brace initialisation of a variable: `const Foo kFoo{...};`
                j = skip_group(i, '{', '}')
                decl.extend(toks[i:j + 1])
                i = j + 1
                continue
            record(decl, True)
            decl = []
            if is_type:
                # The body; a declarator may follow (`struct {..} x;`).
                j = skip_group(i, '{', '}')
                i = j + 1
                while i < n and toks[i] != ';':
                    i += 1
                i += 1
                continue
            stack.append('block')
            i += 1
            continue
        decl.append(t)
        i += 1
    return names, macros, usings, idents, declared, opened, aliases


def _balanced_at_end(decl):
    depth = 0
    for t in decl:
        if t == '(':
            depth += 1
        elif t == ')':
            depth -= 1
    return depth == 0


def skip_group_to(toks, j, end):
    while j < len(toks) and toks[j] != end:
        j += 1
    return j


def groups(dirs):
    """The .cpp files of each folder, with those of its sub-folders that have no CMakeLists.txt of
    their own (a test program's dates/, text/)."""
    out = defaultdict(list)
    for d in dirs:
        key = d.rstrip('/')
        if key.endswith('src/model') or key.endswith('src/store'):
            key = key.rsplit('/', 1)[0] + '/model+store'
        for sub, subdirs, fs in os.walk(d):
            subdirs[:] = sorted(s for s in subdirs
                                if not os.path.exists(os.path.join(sub, s, 'CMakeLists.txt')))
            for f in sorted(fs):
                if f.endswith('.cpp'):
                    out[key].append(os.path.join(sub, f))
    return out


def private_namespaces(info):
    """Each file's namespaces that no other file of the group opens (a test file's body in a
    namespace named after it): names declared there meet no other file's."""
    out = {}
    for f, v in info.items():
        others = set()
        for o, w in info.items():
            if o != f:
                others |= w[5]
        out[f] = {ns for ns in v[5] if ns and not any(o == ns or o.startswith(ns + '::') for o in others)}
    return out


def is_private(where, private):
    return any(where == ns or where.startswith(ns + '::') for ns in private)


def namespace_names(root):
    """The names each namespace declares in the headers below root: {'km::foo': {names}}."""
    out = defaultdict(set)
    for d, _, fs in os.walk(root):
        for f in fs:
            if f.endswith('.h'):
                for name, where in file_scope_names(os.path.join(d, f), header=True)[4]:
                    out[where].add(name)
    return out


def cover(edges, forced):
    """Files to compile alone: the forced ones, then greedily the file in most remaining clashes."""
    chosen = set(forced)
    left = [e for e in edges if not (e[0] in chosen or e[1] in chosen)]
    while left:
        degree = defaultdict(int)
        for a, b in left:
            degree[a] += 1
            degree[b] += 1
        f = max(sorted(degree), key=lambda x: degree[x])
        chosen.add(f)
        left = [e for e in left if f not in e]
    return chosen


def no_unity_list(key):
    d = key.replace('model+store', 'model')
    try:
        text = open(os.path.join(d, 'CMakeLists.txt')).read()
    except OSError:
        return set()
    out = set()
    for m in re.finditer(r'NO_UNITY\s+([^)]*)', text):
        out |= {t for t in m.group(1).split() if t.endswith('.cpp')}
    return out


def listed(f, key, alone):
    """Whether f is in the folder's NO_UNITY list (by file name, or by path below the folder)."""
    d = key.replace('model+store', 'model')
    return os.path.basename(f) in alone or os.path.relpath(f, d) in alone


def main(argv):
    show = '--list' in argv
    check = '--check' in argv
    failed = False
    dirs = [a for a in argv if not a.startswith('--')]
    ns_names = None
    for key, files in sorted(groups(dirs).items()):
        info = {f: file_scope_names(f) for f in files}
        private = private_namespaces(info)
        by_name = defaultdict(set)
        for f, (names, macros, usings, idents, declared, _, _) in info.items():
            for name, where in declared:
                if not is_private(where, private[f]):
                    by_name[name].add(f)
        flagged = defaultdict(list)
        edges, forced = [], set()
        for name, fs in by_name.items():
            fs = sorted(fs)
            for a in fs:
                for b in fs:
                    # One alias declared twice for the same type is no clash.
                    same_alias = name in info[a][6] and info[a][6].get(name) == info[b][6].get(name)
                    if a < b and not same_alias:
                        edges.append((a, b))
                        flagged[a].append(f"{name} (also {os.path.basename(b)})")
                        flagged[b].append(f"{name} (also {os.path.basename(a)})")
        for f, (names, macros, usings, idents, _, _, _) in info.items():
            for m in macros:
                users = [o for o, v in info.items() if o != f and m in v[3]]
                if users:
                    forced.add(f)
                    flagged[f].append(f"macro {m} (used in {', '.join(os.path.basename(u) for u in users)})")
            for u, _ in usings:
                if ns_names is None:
                    root = f[:f.index('src/') + 3] if 'src/' in f else '.'
                    ns_names = namespace_names(root)
                brought = set()
                for where, ns in ns_names.items():
                    if where == u or where.endswith('::' + u):
                        brought |= ns
                for o, v in info.items():
                    if o == f:
                        continue
                    common = brought & {n for n, w in v[4] if not (w == u or w.endswith('::' + u))
                                        and not is_private(w, private[o])}
                    if common:
                        forced.add(f)
                        flagged[f].append(f"using namespace {u} brings {', '.join(sorted(common))} "
                                          f"(declared in {os.path.basename(o)})")
        if show:
            for f, (names, macros, usings, idents, _, _, _) in info.items():
                print(f"{f}: {sorted(set(n for n, _ in names))} macros={macros} using={[u for u, _ in usings]}")
        if check:
            alone = no_unity_list(key)
            batched = lambda f: not listed(f, key, alone)
            bad = [(a, b) for a, b in edges if batched(a) and batched(b)] + [(f, f) for f in forced if batched(f)]
            for a, b in bad:
                failed = True
                print(f"{key}: {os.path.basename(a)} and {os.path.basename(b)} compile in one batch but clash: "
                      f"{'; '.join(sorted(set(flagged[a])))}")
            continue
        if flagged:
            alone = cover(edges, forced)
            print(f"## {key}: {len(flagged)} of {len(files)} files clash; compile alone ({len(alone)}):")
            print("  NO_UNITY " + ' '.join(sorted(os.path.basename(f) for f in alone)))
            for f in sorted(flagged):
                print(f"  {os.path.basename(f)}: {'; '.join(sorted(set(flagged[f])))}")
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
