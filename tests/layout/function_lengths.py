#!/usr/bin/env python3
"""Lists the functions of the given C++ files longer than --max lines, from the first line of the
signature to the closing brace (a definition's braces stand alone at column 0); exits 1 when any is.
  function_lengths.py [--max N] [--list] FILE...
--list prints every function's length, longest first."""
import re
import sys


def functions(path):
    lines = open(path, encoding='utf-8').read().split('\n')
    i = 0
    while i < len(lines):
        if lines[i] == '{':
            start = i - 1
            while start > 0 and lines[start].startswith((' ', '\t')) and lines[start - 1].strip():
                start -= 1
            end = i
            while end < len(lines) and not lines[end].startswith('}'):
                end += 1
            name = re.search(r'([\w:~]+)\s*\(', lines[start])
            yield (end - start + 1, start + 1, name.group(1) if name else lines[start].strip())
            i = end
        i += 1


def main(argv):
    limit, show, files = 60, False, []
    args = iter(argv)
    for a in args:
        if a == '--max':
            limit = int(next(args))
        elif a == '--list':
            show = True
        else:
            files.append(a)
    found = sorted(((n, f, line, name) for f in files for n, line, name in functions(f)), reverse=True)
    over = [r for r in found if r[0] > limit]
    for n, f, line, name in (found if show else over):
        print(f'{n:4d} {f}:{line} {name}')
    if over:
        print(f'{len(over)} function(s) over {limit} lines', file=sys.stderr)
    return 1 if over else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
