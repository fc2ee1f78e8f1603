#!/usr/bin/env bash
# Fails when a source includes a header of a layer above its own. Layers, lowest first:
#   platform foundation database domain shell cards handover output import admin app
# Sources in src/<layer>/ and tests/<layer>/ may include "<lower or same layer>/..."; test
# support headers ("support/...") and local headers (no folder) are always allowed.
#   check-layers.sh [root]      checks the tree at root (default: the project)
#   check-layers.sh --self-test checks that a planted wrong include is found
set -euo pipefail

LAYERS=(platform foundation database domain shell cards handover output import admin app)

check_tree() {
  local root="$1" out
  # Every quoted include of every source, as "file:line:#include ...", judged in one pass.
  out=$(cd "$root" && find src tests -type f \( -name '*.h' -o -name '*.cpp' \) -print0 2>/dev/null |
    xargs -0 -r grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' |
    awk -v layers="${LAYERS[*]}" '
      BEGIN { n = split(layers, l, " "); for (i = 1; i <= n; i++) rank[l[i]] = i }
      {
        split($0, parts, ":"); file = parts[1]
        split(file, p, "/"); own = p[2]
        if (!(own in rank)) next
        match($0, /"[^"]*"/); inc = substr($0, RSTART + 1, RLENGTH - 2)
        slash = index(inc, "/"); if (slash == 0) next
        target = substr(inc, 1, slash - 1)
        if ((target in rank) && rank[target] > rank[own])
          printf "%s: includes \"%s\" of layer %s above %s\n", file, inc, target, own
      }')
  if [ -n "$out" ]; then
    echo "$out" >&2
    return 1
  fi
  return 0
}

if [ "${1:-}" = "--self-test" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/src/foundation" "$tmp/src/shell"
  printf '#include "platform/Clock.h"\n#include "foundation/Other.h"\n' > "$tmp/src/foundation/Good.cpp"
  printf '#pragma once\n' > "$tmp/src/shell/Page.h"
  if ! check_tree "$tmp" 2>/dev/null; then echo "a correct tree was refused" >&2; exit 1; fi
  printf '#include "shell/Page.h"\n' > "$tmp/src/foundation/Wrong.cpp"
  if check_tree "$tmp" 2>/dev/null; then echo "a wrong include was not found" >&2; exit 1; fi
  echo "ok"
  exit 0
fi

root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
check_tree "$root"
