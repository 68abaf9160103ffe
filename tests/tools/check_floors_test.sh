#!/usr/bin/env bash
# The floor check passes on a tree that keeps the floors and fails, naming
# the file and both sides, on an include that goes up, one that goes
# sideways (also between two groups), one from core into a platform folder it
# may not use, a file in a folder without a floor, a folder nested inside a
# lower floor's folder, a tool that includes the game; given the build's link
# list, on a link that goes up, an engine test program that takes a game
# library through another library, and a library missing from a derived list.
set -uo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

tree() {
    rm -rf "$work/t" && mkdir -p "$work/t"/{platform/win32,platform/d3d9,engine/core,engine/render,engine/resource,engine/app} \
        "$work/t"/{prog/game/chara/player,prog/game/camera,prog/game/arrange,prog/game/episode,tools/arctool}
    cat > "$work/t/ARCHITECTURE.md" <<'PAGE'
<!-- floors -->
```
0 platform/win32 platform/d3d9
1 engine/core | platform/win32      # core
2 engine/render engine/resource
3 engine/app tools/arctool
4 prog/game/arrange + prog/game/episode prog/game/chara + prog/game/chara/player + prog/game/camera   # two groups
5 prog/game
```
PAGE
    # Inside a group, includes go both ways.
    echo '#include "prog/game/episode/cEpisode.h"' > "$work/t/prog/game/arrange/sArrange.h"
    echo '#include "prog/game/arrange/sArrange.h"' > "$work/t/prog/game/episode/cEpisode.h"
    echo '#include "prog/game/camera/sCamera.h"' > "$work/t/prog/game/chara/player/uPlayer.h"
    echo '#include "prog/game/chara/player/uPlayer.h"' > "$work/t/prog/game/camera/sCamera.h"
    echo '#include "engine/resource/sResource.h"' > "$work/t/tools/arctool/ArcTool.h"
    echo '#include "platform/win32/Kernel.h"' > "$work/t/engine/core/KzThread.h"
    echo '#include "engine/core/KzThread.h"' > "$work/t/engine/render/sRender.h"
    printf '#include "engine/render/sRender.h"\n#include "engine/core/KzThread.h"\n' > "$work/t/engine/app/sApp.cpp"
    echo '#include <vector>' > "$work/t/platform/win32/Kernel.h"
}

expect_fail() {  # <what> <text the message must hold>...
    local what="$1"; shift
    out="$(bash "$check" "$work/t" 2>&1)" && fail "$what: passed"
    for text in "$@"; do
        grep -qF -- "$text" <<<"$out" || fail "$what: message lacks '$text': $out"
    done
}

tree
bash "$check" "$work/t" >/dev/null || fail "a tree that keeps the floors fails: $(bash "$check" "$work/t" 2>&1)"

tree; echo '#include "engine/app/sApp.h"' >> "$work/t/engine/render/sRender.h"
expect_fail "upward include" "engine/render/sRender.h:2" "engine/render (floor 2)" "engine/app/sApp.h" "engine/app (floor 3)"

tree; echo '#include "engine/resource/sResource.h"' >> "$work/t/engine/render/sRender.h"
expect_fail "sideways include" "engine/render/sRender.h:2" "(floor 2)" "engine/resource/sResource.h"

tree; echo '#include "platform/d3d9/Direct3D9.h"' >> "$work/t/engine/core/KzThread.h"
expect_fail "core into a platform folder it may not use" "engine/core/KzThread.h:2" "not among the folders it may use"

tree; mkdir -p "$work/t/engine/physics"; echo '' > "$work/t/engine/physics/nPhysics.cpp"
expect_fail "folder without a floor" "engine/physics/nPhysics.cpp" "has no floor"

tree; echo '#include "prog/game/camera/sCamera.h"' >> "$work/t/prog/game/episode/cEpisode.h"
expect_fail "sideways include between two groups" "prog/game/episode/cEpisode.h:2" \
    "prog/game/episode (floor 4, group prog/game/arrange+prog/game/episode)" \
    "prog/game/camera (floor 4, group prog/game/chara+prog/game/chara/player+prog/game/camera)"

tree; echo '#include "prog/game/chara/player/uPlayer.h"' >> "$work/t/tools/arctool/ArcTool.h"
expect_fail "tool that includes the game" "tools/arctool/ArcTool.h:2" "tools/arctool (floor 3)"

tree; sed -i 's#^3 engine/app#3 engine/app engine/render/unit#' "$work/t/ARCHITECTURE.md"
expect_fail "folder nested inside a lower floor's folder" "engine/render/unit (floor 3) lies inside engine/render (floor 2)"

# Link lists as the build writes them.
links() {
    cat > "$work/links.txt" <<'LINKS'
library quenvar_core engine/core STATIC_LIBRARY
library quenvar_resource engine/resource STATIC_LIBRARY
library quenvar_render engine/render STATIC_LIBRARY
library quenvar_arctool tools/arctool STATIC_LIBRARY
library quenvar_game_arrange prog/game/arrange STATIC_LIBRARY
library quenvar_game_episode prog/game/episode STATIC_LIBRARY
library quenvar_game_chara prog/game/chara STATIC_LIBRARY
link quenvar_resource quenvar_core
link quenvar_render quenvar_core
link quenvar_arctool quenvar_resource
link quenvar_game_arrange quenvar_game_episode
link quenvar_game_episode quenvar_game_arrange
link quenvar_game_chara quenvar_render
test tests_engine_resource tests/engine/resource
link tests_engine_resource quenvar_arctool
whole quenvar_core
whole quenvar_resource
whole quenvar_render
whole quenvar_game_arrange
whole quenvar_game_episode
whole quenvar_game_chara
LINKS
}
tree; links
bash "$check" "$work/t" --links "$work/links.txt" >/dev/null || fail "tree and links that keep the floors fail: $(bash "$check" "$work/t" --links "$work/links.txt" 2>&1)"

tree; links; echo 'link quenvar_core quenvar_render' >> "$work/links.txt"
out="$(bash "$check" "$work/t" --links "$work/links.txt" 2>&1)" && fail "upward link: passed"
grep -qF "library quenvar_core of engine/core (floor 1) links quenvar_render of engine/render (floor 2)" <<<"$out" || fail "upward link: $out"

tree; links; echo 'link quenvar_game_arrange quenvar_game_chara' >> "$work/links.txt"
bash "$check" "$work/t" --links "$work/links.txt" >/dev/null && fail "sideways link between two groups: passed"

tree; links; echo 'link quenvar_arctool quenvar_game_arrange' >> "$work/links.txt"
out="$(bash "$check" "$work/t" --links "$work/links.txt" 2>&1)" && fail "engine test taking the game: passed"
grep -qF "test program tests_engine_resource of tests/engine/resource links quenvar_game_arrange of prog/game/arrange" <<<"$out" || fail "engine test taking the game: $out"
grep -qF "test program tests_engine_resource of tests/engine/resource links quenvar_game_episode of prog/game/episode" <<<"$out" || fail "engine test taking the game, two libraries down: $out"

tree; links; sed -i '/^whole quenvar_render$/d' "$work/links.txt"
out="$(bash "$check" "$work/t" --links "$work/links.txt" 2>&1)" && fail "library missing from the whole list: passed"
grep -qF "library quenvar_render of engine/render is missing from the libraries the game links whole" <<<"$out" || fail "library missing from the whole list: $out"
echo "check_floors: all cases behave"
