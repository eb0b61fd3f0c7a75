#!/usr/bin/env python3
# Include cycles among the files of a source folder: a header and its source of the same name count
# as one unit; prints every group of units that reach each other.
import os, re, sys
root = sys.argv[1]; prefix = sys.argv[2]
graph = {}
for f in os.listdir(root):
    base, ext = os.path.splitext(f)
    if ext not in ('.h', '.cpp'): continue
    deps = graph.setdefault(base, set())
    for line in open(os.path.join(root, f), encoding='utf-8'):
        m = re.match(r'\s*#include\s+"' + re.escape(prefix) + r'/([^"]+)\.h"', line)
        if m and m.group(1) != base: deps.add(m.group(1))
index, low, stack, on, out, n = {}, {}, [], set(), [], [0]
def sc(v):
    index[v] = low[v] = n[0]; n[0] += 1; stack.append(v); on.add(v)
    for w in graph.get(v, ()):
        if w not in index: sc(w); low[v] = min(low[v], low[w])
        elif w in on: low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        comp = []
        while True:
            w = stack.pop(); on.discard(w); comp.append(w)
            if w == v: break
        if len(comp) > 1: out.append(sorted(comp))
sys.setrecursionlimit(10000)
for v in list(graph):
    if v not in index: sc(v)
for c in out: print(' '.join(c))
sys.exit(1 if out else 0)
