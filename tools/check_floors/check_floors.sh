#!/usr/bin/env bash
# Checks that every #include in the engine, the game and the platform
# stand-ins points down the floor order written in ARCHITECTURE.md (the block
# after the line "<!-- floors -->"). Each line of that block is one floor,
# lowest first: "<floor number> <folder> [<folder> ...] [| <allowed folder> ...]".
# A file may include its own folder and folders on lower floors; a folder
# with a "|" list may include only the folders listed there.
# Usage: check_floors.sh [repository root]
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/../.." && pwd)}"
page="$root/ARCHITECTURE.md"
[ -f "$page" ] || { echo "check_floors: $page not found" >&2; exit 2; }

floors="$(awk '/<!-- floors -->/{on=1; next} on && /^```/{n++; if (n==2) exit; next} on && n==1 && NF {print}' "$page")"
[ -n "$floors" ] || { echo "check_floors: no floor block in $page" >&2; exit 2; }

cd "$root"
find $(for d in platform engine prog; do [ -d "$d" ] && echo "$d"; done) -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) | sort |
  awk -v floors="$floors" '
    BEGIN {
      n = split(floors, lines, "\n")
      for (i = 1; i <= n; i++) {
        split(lines[i], half, "|")
        m = split(half[1], f, " ")
        for (j = 2; j <= m; j++) { floor[f[j]] = f[1]; if (half[2] != "") only[f[j]] = " " half[2] " " }
      }
    }
    {
      file = $0
      dir = file; sub(/\/[^\/]*$/, "", dir)
      if (!(dir in floor)) { printf "%s: folder %s has no floor in ARCHITECTURE.md\n", file, dir; bad = 1; next }
      line = 0
      while ((getline text < file) > 0) {
        line++
        if (text !~ /^[ \t]*#[ \t]*include[ \t]*"/) continue
        inc = text; sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
        if (inc !~ /\//) continue
        to = inc; sub(/\/[^\/]*$/, "", to)
        if (to == dir) continue
        if (!(to in floor)) {
          if (to ~ /^(platform|engine|prog)(\/|$)/) { printf "%s:%d: includes %s from folder %s, which has no floor\n", file, line, inc, to; bad = 1 }
          continue
        }
        if ((dir in only) && index(only[dir], " " to " ") == 0) {
          printf "%s:%d: %s (floor %s) may not include %s (floor %s): not among the folders it may use\n", file, line, dir, floor[dir], inc, floor[to]
          bad = 1
        } else if (floor[to] + 0 >= floor[dir] + 0) {
          printf "%s:%d: %s (floor %s) includes %s (floor %s): includes go down the floors only\n", file, line, dir, floor[dir], inc, floor[to]
          bad = 1
        }
      }
      close(file)
    }
    END { exit bad }
  ' && echo "check_floors: every include goes down the floors"
