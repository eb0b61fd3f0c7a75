#!/usr/bin/env python3
# Cases of include_layers.py on small trees: what it must refuse and what it must let through.
import os, subprocess, sys, tempfile

checker = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'include_layers.py')

LAYOUT = '''# Layout

| floor | areas |
|---|---|
| 0 | `src/base/` — the bottom ; `src/beside/` — another bottom area |
| 1 | `src/low/` and `src/low2/` — one library |
| 2 | `src/high/` — the top ; `src/side/` — beside the top |

Folders: `src/base/sub/`, `src/high/a/`, `src/high/b/`.
'''

# The clean tree: folder -> {file: text}. A folder with "CMakeLists.txt" is a library.
TREE = {
    'base': {'CMakeLists.txt': '', 'B.h': ''},
    'base/sub': {'CMakeLists.txt': '', 'S.h': '#include "base/B.h"\n'},
    'beside': {'CMakeLists.txt': '', 'X.h': ''},
    'low': {'CMakeLists.txt': '', 'L.h': '#include "base/B.h"\n#include "low2/M.h"\n'},
    'low2': {'CMakeLists.txt': '', 'M.h': '#include "low/L.h"\n'},
    'high': {'CMakeLists.txt': '', 'H.cpp': '#include "low/L.h"\n#include "BuildConfig.h"\n#include <QString>\n'},
    'high/a': {'CMakeLists.txt': '', 'A.h': '#include "high/H.h"\n'},
    'high/b': {'CMakeLists.txt': '', 'B.h': '#include "high/a/A.h"\n'},
    'side': {'CMakeLists.txt': '', 'Q.h': '#include "base/sub/S.h"\n'},
}

def run(tree_edit=None, layout=LAYOUT, pending='', readme_missing=(), maps={}):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, 'src')
        tree = {k: dict(v) for k, v in TREE.items()}
        if tree_edit:
            tree_edit(tree)
        for folder, files in tree.items():
            os.makedirs(os.path.join(src, folder), exist_ok=True)
            for name, text in files.items():
                open(os.path.join(src, folder, name), 'w').write(text)
            if folder not in readme_missing:
                open(os.path.join(src, folder, 'README.md'), 'w').write(maps.get(folder, '# map\n'))
        open(os.path.join(tmp, 'layout.md'), 'w').write(layout)
        open(os.path.join(tmp, 'pending.txt'), 'w').write(pending)
        p = subprocess.run([sys.executable, checker, src, os.path.join(tmp, 'layout.md'),
                            os.path.join(tmp, 'pending.txt')], capture_output=True, text=True)
        return p.returncode, p.stdout

def add(folder, name, text):
    def edit(tree):
        tree.setdefault(folder, {})[name] = text
    return edit

cases = [
    # name, arguments of run(), expected exit code, text the output must hold
    ('the clean tree passes', {}, 0, '0 problems'),
    ('an include of a higher area', {'tree_edit': add('low', 'U.cpp', '#include "high/H.h"\n')},
     1, 'src/low/U.cpp:1 includes "high/H.h": low (floor 1) includes the higher high (floor 2)'),
    ('an include of a higher area two floors up', {'tree_edit': add('base', 'U.h', '  #  include "side/Q.h"\n')},
     1, 'base (floor 0) includes the higher side (floor 2)'),
    ('an include of a higher area from a grammar file', {'tree_edit': add('low', 'G.y', '#include "high/a/A.h"\n')},
     1, 'src/low/G.y:1 includes "high/a/A.h"'),
    ('an include of a higher area in angle brackets', {'tree_edit': add('low', 'U.cpp', '#include <high/H.h>\n')},
     1, 'low (floor 1) includes the higher high (floor 2)'),
    ('an include from a folder below an area', {'tree_edit': add('base/sub', 'U.h', '#include "low/L.h"\n')},
     1, 'base (floor 0) includes the higher low (floor 1)'),
    ('areas of one floor, different entries', {'tree_edit': add('side', 'U.h', '#include "high/H.h"\n')},
     1, 'side and high share floor 2 and may not include each other'),
    ('an area on no floor', {'tree_edit': add('extra', 'E.h', '')}, 1,
     'the area src/extra/ is on no floor'),
    ('an area on two floors', {'layout': LAYOUT.replace('`src/side/` — beside the top', '`src/side/` — x ; `src/base/` — again')},
     1, 'src/base/ is on floor 0 and on floor 2'),
    ('a floor names a missing area', {'layout': LAYOUT.replace('beside the top |', 'beside the top ; `src/gone/` — removed |')},
     1, 'floor 2 names src/gone/, which does not exist'),
    ('floors out of order', {'layout': LAYOUT.replace('| 2 |', '| 1 |')}, 1, 'floor 1 comes after floor 1'),
    ('an entry without an area', {'layout': LAYOUT.replace('`src/side/` — beside the top', 'side — beside the top')},
     1, 'an entry of floor 2 names no area'),
    ('a folder without its map', {'readme_missing': ('high/a',)}, 1, 'src/high/a/ has no README.md'),
    ('a pending map', {'readme_missing': ('high/a',), 'pending': '# pending\nhigh/a\n'}, 0, '1 maps pending; 0 problems'),
    ('a pending map that is written', {'pending': 'high/a\n'}, 0, 'note: src/high/a/ has its map now'),
    ('a map that states its floor', {'maps': {'high/a': '# map\n\n- Floor 2 (the layout)\n'}}, 0, '0 problems'),
    ('a map that states another floor', {'maps': {'high/a': '# map\n\n- Floor 1 (the layout)\n'}}, 1,
     'src/high/a/README.md puts the folder on floor 1, docs/layout.md on floor 2'),
    ('a folder the layout does not name', {'layout': LAYOUT.replace('`src/high/b/`', 'b')}, 1,
     'docs/layout.md does not name the folder `src/high/b/`'),
    ('libraries of one area in a circle', {'tree_edit': add('high/a', 'C.cpp', '#include "high/b/B.h"\n')},
     1, 'the libraries high/a -> high/b -> high/a include each other in a circle'),
    ('folders of one library may include each other', {
        'tree_edit': lambda t: (t.__setitem__('base/sub', {'S.h': '#include "base/B.h"\n'}),
                                t['base'].__setitem__('B.cpp', '#include "base/sub/S.h"\n'))},
     0, '0 problems'),
    ('a new folder below the bottom area is placed with it', {
        'tree_edit': add('base/newfolder', 'CMakeLists.txt', ''),
        'layout': LAYOUT + 'And `src/base/newfolder/`.\n'}, 0, '0 problems'),
    ('an area that could sit lower is noted', {'layout': LAYOUT.replace(
        '| 2 | `src/high/` — the top ; `src/side/` — beside the top |',
        '| 2 | `src/side/` — beside the top |\n| 3 | `src/high/` — the top |')},
     0, 'note: src/high/ (floor 3) could sit on floor 2'),
]

failed = 0
for name, kwargs, code, text in cases:
    got, out = run(**kwargs)
    if got != code or text not in out:
        failed += 1
        print('FAILED: %s (exit %d, expected %d; expected the text "%s")\n%s' % (name, got, code, text, out))
    else:
        print('ok: ' + name)
print('%d of %d cases failed' % (failed, len(cases)))
sys.exit(1 if failed else 0)
