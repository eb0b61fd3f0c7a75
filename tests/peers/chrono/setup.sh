#!/usr/bin/env bash
# Installs the pinned chrono-node (package-lock.json) into the folder given, for the comparison
# test. Exits 77 (skipped) when node or npm is missing.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dest=${1:?destination folder}
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "chrono peer: node or npm not found, skipped"
  exit 77
fi
mkdir -p "$dest"
cp "$here/package.json" "$here/package-lock.json" "$here/read-dates.js" "$dest/"
if [ -f "$dest/node_modules/chrono-node/package.json" ] &&
   cmp -s "$here/package-lock.json" "$dest/node_modules/.package-lock.json.installed" 2>/dev/null; then
  exit 0
fi
(cd "$dest" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
cp "$here/package-lock.json" "$dest/node_modules/.package-lock.json.installed"
