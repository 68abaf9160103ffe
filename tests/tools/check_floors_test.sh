#!/usr/bin/env bash
# The floor check passes on a tree that keeps the floors and fails, naming
# the file and both floors, on an include that goes up, one that goes
# sideways, one from core into a platform folder it may not use, and a file
# in a folder without a floor.
set -uo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

tree() {
    rm -rf "$work/t" && mkdir -p "$work/t"/{platform/win32,platform/d3d9,engine/core,engine/render,engine/resource,engine/app}
    cat > "$work/t/ARCHITECTURE.md" <<'PAGE'
<!-- floors -->
```
0 platform/win32 platform/d3d9
1 engine/core | platform/win32
2 engine/render engine/resource
3 engine/app
```
PAGE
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
expect_fail "upward include" "engine/render/sRender.h:2" "engine/render (floor 2)" "engine/app/sApp.h (floor 3)"

tree; echo '#include "engine/resource/sResource.h"' >> "$work/t/engine/render/sRender.h"
expect_fail "sideways include" "engine/render/sRender.h:2" "(floor 2)" "engine/resource/sResource.h"

tree; echo '#include "platform/d3d9/Direct3D9.h"' >> "$work/t/engine/core/KzThread.h"
expect_fail "core into a platform folder it may not use" "engine/core/KzThread.h:2" "not among the folders it may use"

tree; mkdir -p "$work/t/engine/physics"; echo '' > "$work/t/engine/physics/nPhysics.cpp"
expect_fail "folder without a floor" "engine/physics/nPhysics.cpp" "has no floor"
echo "check_floors: all cases behave"
