#!/usr/bin/env python3
# The layer order of src/ as docs/layout.md states it, checked against the includes.
#
#   include_layers.py <src> <docs/layout.md> <maps_pending.txt>
#
# The floors are the rows "| <floor> | <entries> |" of the layout's table. An entry (entries are
# separated by ";") names its areas as `src/<area>/` before its " — "; the areas of one entry are
# one unit (they build one library and may include each other). The check fails when
# - a folder directly under src/ (an area) is on no floor, or on two, or a floor names a missing one;
# - a file of an area includes a file of an area on its own floor (other than its unit) or higher;
# - the libraries inside one area (its folders with a CMakeLists.txt) include each other in a circle;
# - a folder under src/ has no README.md (its map), apart from those maps_pending.txt lists;
# - a folder's map states a floor ("- Floor <n>") other than its area's;
# - docs/layout.md does not name a folder under src/ as `src/<folder>/`.
# It notes, without failing, an area that could sit on a lower floor.
import os, re, sys

src, layout_path, pending_path = sys.argv[1], sys.argv[2], sys.argv[3]
errors = []

# The folders of src/, as "a", "a/b", ...
folders = []
for dirpath, dirnames, _ in os.walk(src):
    dirnames.sort()
    rel = os.path.relpath(dirpath, src).replace(os.sep, '/')
    if rel != '.':
        folders.append(rel)
folder_set = set(folders)
areas = sorted(f for f in folders if '/' not in f)

# The floors of the layout.
layout = open(layout_path, encoding='utf-8').read()
floor_of, unit_of = {}, {}
last_floor = -1
for line in layout.splitlines():
    m = re.match(r'^\|\s*(\d+)\s*\|(.*)\|\s*$', line)
    if not m:
        continue
    floor = int(m.group(1))
    if floor <= last_floor:
        errors.append('docs/layout.md: floor %d comes after floor %d' % (floor, last_floor))
    last_floor = floor
    for entry in m.group(2).split(';'):
        names = re.findall(r'`src/([A-Za-z0-9_]+)/`', entry.split(' — ')[0])
        if not names:
            errors.append('docs/layout.md: an entry of floor %d names no area: %s' % (floor, entry.strip()))
        for a in names:
            if a in floor_of:
                errors.append('docs/layout.md: src/%s/ is on floor %d and on floor %d' % (a, floor_of[a], floor))
            floor_of[a] = floor
            unit_of[a] = tuple(names)
for a in areas:
    if a not in floor_of:
        errors.append('docs/layout.md: the area src/%s/ is on no floor (add it to the table)' % a)
for a in sorted(floor_of):
    if a not in folder_set:
        errors.append('docs/layout.md: floor %d names src/%s/, which does not exist' % (floor_of[a], a))

# Every folder has its map and is named in the layout.
pending = set()
for line in open(pending_path, encoding='utf-8'):
    line = line.strip()
    if line and not line.startswith('#'):
        pending.add(line)
for f in folders:
    has_map = os.path.isfile(os.path.join(src, f, 'README.md'))
    if not has_map and f not in pending:
        errors.append('src/%s/ has no README.md (its map)' % f)
    if has_map and f in pending:
        print('note: src/%s/ has its map now: remove its line from maps_pending.txt' % f)
    if has_map:
        stated = re.search(r'^- Floor (\d+)\b', open(os.path.join(src, f, 'README.md'), encoding='utf-8').read(), re.M)
        area = f.split('/')[0]
        if stated and area in floor_of and int(stated.group(1)) != floor_of[area]:
            errors.append('src/%s/README.md puts the folder on floor %s, docs/layout.md on floor %d'
                          % (f, stated.group(1), floor_of[area]))
    if '`src/%s/`' % f not in layout:
        errors.append('docs/layout.md does not name the folder `src/%s/`' % f)

# The includes. A file's library is its nearest folder with a CMakeLists.txt.
libraries = {f for f in folders if os.path.isfile(os.path.join(src, f, 'CMakeLists.txt'))}
def library_of(folder):
    while folder and folder not in libraries:
        folder = folder.rpartition('/')[0]
    return folder

lib_edges = {}
needs = {a: set() for a in areas}
for f in folders:
    for name in sorted(os.listdir(os.path.join(src, f))):
        if os.path.splitext(name)[1] not in ('.h', '.hpp', '.cpp', '.c', '.inc', '.y'):
            continue
        me = f.split('/')[0]
        for n, line in enumerate(open(os.path.join(src, f, name), encoding='utf-8', errors='replace'), 1):
            m = re.match(r'\s*#\s*include\s*["<]([^">]+)[">]', line)
            if not m:
                continue
            target = os.path.dirname(m.group(1))
            if target not in folder_set:
                continue
            other = target.split('/')[0]
            where = 'src/%s/%s:%d includes "%s"' % (f, name, n, m.group(1))
            if other == me:
                a, b = library_of(f), library_of(target)
                if a and b and a != b:
                    lib_edges.setdefault(a, {}).setdefault(b, where)
                continue
            needs[me].add(other)
            if me not in floor_of or other not in floor_of:
                continue
            if floor_of[other] > floor_of[me]:
                errors.append('%s: %s (floor %d) includes the higher %s (floor %d)'
                              % (where, me, floor_of[me], other, floor_of[other]))
            elif floor_of[other] == floor_of[me] and other not in unit_of[me]:
                errors.append('%s: %s and %s share floor %d and may not include each other'
                              % (where, me, other, floor_of[me]))

# The libraries inside one area: no circle.
state = {}
def visit(lib, path):
    state[lib] = 1
    for nxt, where in sorted(lib_edges.get(lib, {}).items()):
        if state.get(nxt) == 1:
            cycle = path[path.index(nxt):] + [nxt]
            errors.append('the libraries %s include each other in a circle (%s)' % (' -> '.join(cycle), where))
        elif nxt not in state:
            visit(nxt, path + [nxt])
    state[lib] = 2
for lib in sorted(lib_edges):
    if lib not in state:
        visit(lib, [lib])

# Floors that could be lower (a note only).
for a in areas:
    if a in floor_of:
        lowest = 1 + max((floor_of[o] for o in needs[a] if o in floor_of and o not in unit_of[a]), default=-1)
        if floor_of[a] > lowest:
            print('note: src/%s/ (floor %d) could sit on floor %d' % (a, floor_of[a], lowest))

for e in errors:
    print(e)
print('%d areas on %d floors, %d folders, %d maps pending; %d problems'
      % (len(floor_of), len(set(floor_of.values())), len(folders), len(pending), len(errors)))
sys.exit(1 if errors else 0)
