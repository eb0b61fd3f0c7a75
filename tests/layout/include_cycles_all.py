#!/usr/bin/env python3
# Include cycles inside every folder of src/ (the rule of tests/icalendar/include_cycles.py: a
# header and its source of the same name are one unit; a folder's files include each other as
# "<folder>/<name>.h"). Fails on a cycle that open_cycles.txt does not list, and on a listed one
# that is gone (so the list only shrinks).
import os, re, sys

src, listed_path = sys.argv[1], sys.argv[2]

def cycles(root, prefix):
    graph = {}
    for f in os.listdir(root):
        base, ext = os.path.splitext(f)
        if ext not in ('.h', '.cpp'):
            continue
        deps = graph.setdefault(base, set())
        for line in open(os.path.join(root, f), encoding='utf-8'):
            m = re.match(r'\s*#include\s+"' + re.escape(prefix) + r'/([^"/]+)\.h"', line)
            if m and m.group(1) != base:
                deps.add(m.group(1))
    index, low, stack, on, out, n = {}, {}, [], set(), [], [0]
    def sc(v):
        index[v] = low[v] = n[0]; n[0] += 1; stack.append(v); on.add(v)
        for w in graph.get(v, ()):
            if w not in graph:
                continue
            if w not in index:
                sc(w); low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop(); on.discard(w); comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                out.append(' '.join(sorted(comp)))
    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            sc(v)
    return out

found = set()
for dirpath, dirnames, _ in os.walk(src):
    dirnames.sort()
    folder = os.path.relpath(dirpath, src)
    if folder == '.':
        continue
    for c in cycles(dirpath, folder.replace(os.sep, '/')):
        found.add(folder.replace(os.sep, '/') + ': ' + c)

listed = set()
for line in open(listed_path, encoding='utf-8'):
    line = line.strip()
    if line and not line.startswith('#'):
        listed.add(line)

status = 0
for c in sorted(found - listed):
    print('include cycle: ' + c)
    status = 1
for c in sorted(listed - found):
    print('listed in open_cycles.txt but gone (remove the line): ' + c)
    status = 1
print('%d open include cycles listed, %d found' % (len(listed), len(found)))
sys.exit(status)
