#!/usr/bin/env bash
# Checks that the engine, the game, the platform stand-ins and the tools keep
# the floor order written in ARCHITECTURE.md (the block after the line
# "<!-- floors -->"). Each line of that block is one floor, lowest first:
#   <floor number> <folder or group> ... [| <allowed folder> ...] [# note]
# A group is several folders joined by "+" ("prog/game/chara + prog/game/camera"):
# they form one library and may include each other. Otherwise a file may
# include its own folder and folders on lower floors, never sideways; a folder
# with a "|" list may include only the folders listed there. A folder nested
# inside the folder of a lower floor is refused unless both are one group: a
# nested folder reads as part of its parent.
#
# With --links <file> (written by the build as quenvar_floor_links.txt) it
# also checks the libraries' link edges: a library links its own group and
# lower floors only, and no test program of a platform or engine folder links
# a game library, directly or through another library.
# Usage: check_floors.sh [repository root] [--links <file>]
set -euo pipefail
root=""
links=""
while [ $# -gt 0 ]; do
    case "$1" in
        --links) links="$2"; shift 2 ;;
        *) root="$1"; shift ;;
    esac
done
root="${root:-$(cd "$(dirname "$0")/../.." && pwd)}"
page="$root/ARCHITECTURE.md"
[ -f "$page" ] || { echo "check_floors: $page not found" >&2; exit 2; }
[ -z "$links" ] || [ -f "$links" ] || { echo "check_floors: link list $links not found" >&2; exit 2; }

floors="$(awk '/<!-- floors -->/{on=1; next} on && /^```/{n++; if (n==2) exit; next} on && n==1 && NF {print}' "$page")"
[ -n "$floors" ] || { echo "check_floors: no floor block in $page" >&2; exit 2; }

cd "$root"
find $(for d in platform engine prog tools; do [ -d "$d" ] && echo "$d"; done) -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) | sort |
  awk -v floors="$floors" -v links="$links" '
    function side(f) { return (group[f] ~ /\+/) ? f " (floor " floor[f] ", group " group[f] ")" : f " (floor " floor[f] ")" }
    # May folder a use folder b? Own folder, own group, or a lower floor.
    function below(a, b) { return a == b || group[a] == group[b] || floor[b] + 0 < floor[a] + 0 }
    BEGIN {
      n = split(floors, lines, "\n")
      for (i = 1; i <= n; i++) {
        text = lines[i]; sub(/#.*/, "", text)
        split(text, half, "|")
        left = half[1]; gsub(/[ \t]*\+[ \t]*/, "+", left)
        m = split(left, f, " ")
        if (f[1] !~ /^[0-9]+$/) { printf "floor block line %d does not start with its floor number: %s\n", i, lines[i]; bad = 1; continue }
        for (j = 2; j <= m; j++) {
          k = split(f[j], member, "+")
          for (g = 1; g <= k; g++) {
            if (member[g] in floor) { printf "floor block: %s stands on floors %s and %s\n", member[g], floor[member[g]], f[1]; bad = 1 }
            floor[member[g]] = f[1]; group[member[g]] = f[j]
            if (half[2] != "") only[member[g]] = " " half[2] " "
          }
        }
      }
      # A folder nested inside a lower floor`s folder (its own group aside).
      for (a in floor) for (b in floor)
        if (index(a, b "/") == 1 && group[a] != group[b] && floor[b] + 0 < floor[a] + 0) {
          printf "%s lies inside %s, a lower floor: give it a folder of its own\n", side(a), side(b); bad = 1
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
          if (to ~ /^(platform|engine|prog|tools)(\/|$)/) { printf "%s:%d: includes %s from folder %s, which has no floor\n", file, line, inc, to; bad = 1 }
          continue
        }
        if ((dir in only) && index(only[dir], " " to " ") == 0) {
          printf "%s:%d: %s (floor %s) may not include %s (floor %s): not among the folders it may use\n", file, line, dir, floor[dir], inc, floor[to]
          bad = 1
        } else if (!below(dir, to)) {
          printf "%s:%d: %s includes %s from %s: includes go down the floors only\n", file, line, side(dir), inc, side(to)
          bad = 1
        }
      }
      close(file)
    }
    END {
      if (links != "") {
        # The lines cmake/QuenvarFloors.cmake writes.
        while ((getline text < links) > 0) {
          split(text, w, " ")
          if (w[1] == "library") { folder[w[2]] = w[3]; if (w[4] == "STATIC_LIBRARY") archive[w[2]] = 1 }
          else if (w[1] == "link") { uses[w[2]] = uses[w[2]] " " w[3]; edge[++edges] = w[2] " " w[3] }
          else if (w[1] == "test") { testdir[w[2]] = w[3]; tested[w[3]] = 1 }
          else if (w[1] == "whole") { whole[w[2]] = 1; nwhole++ }
          else if (w[1] == "cp932") { cp932[w[2]] = 1; ncp932++ }
          else if (w[1] == "every-test-program") alltests = 1
        }
        close(links)
        for (e = 1; e <= edges; e++) {
          split(edge[e], w, " ")
          a = folder[w[1]]; b = folder[w[2]]
          if (a == "" || b == "") continue
          if (!(a in floor)) { printf "library %s: folder %s has no floor in ARCHITECTURE.md\n", w[1], a; bad = 1; continue }
          if (!(b in floor)) continue
          if (!below(a, b)) { printf "library %s of %s links %s of %s: links go down the floors only\n", w[1], side(a), w[2], side(b); bad = 1 }
        }
        # The lists derived from the one library list hold every engine and game library.
        for (l in folder) {
          if (folder[l] !~ /^(engine|prog)\// || !(l in archive)) continue
          if (nwhole && !(l in whole)) { printf "library %s of %s is missing from the libraries the game links whole\n", l, folder[l]; bad = 1 }
          if (ncp932 && !(l in cp932)) { printf "library %s of %s is missing from the libraries the code-page check reads\n", l, folder[l]; bad = 1 }
        }
        if (alltests) for (l in folder) {
          t = "tests/" folder[l]
          if (!(t in tested) && system("ls " t "/*_test.cpp >/dev/null 2>&1") == 0) {
            printf "test folder %s of library %s has no test program\n", t, l; bad = 1
          }
        }
        for (t in testdir) {
          if (testdir[t] !~ /^tests\/(engine|platform)\//) continue
          # Every library the test program takes, through any library.
          delete seen; todo = uses[t]
          while (todo != "") {
            split(todo, q, " "); todo = ""
            for (i in q) if (!(q[i] in seen)) { seen[q[i]] = 1; todo = todo " " uses[q[i]] }
          }
          for (l in seen) if (folder[l] ~ /^prog\//) {
            printf "test program %s of %s links %s of %s: a test of the engine or the platform links no game library\n", t, testdir[t], l, folder[l]; bad = 1
          }
        }
      }
      exit bad
    }
  ' && echo "check_floors: every include${links:+ and link} goes down the floors"
