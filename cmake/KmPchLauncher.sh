#!/bin/sh
# Compiler launcher of the precompiled-header targets: removes the old .gch before it is compiled
# again. The compile names its header with -include, so the compiler (and ccache, in its key) would
# read the old .gch and the new one would never be found in the cache.
prev=
for a in "$@"; do
  if [ "$prev" = -o ]; then
    case $a in *.gch) rm -f "$a" ;; esac
  fi
  prev=$a
done
exec "$@"
