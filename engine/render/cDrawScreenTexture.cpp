// The draw context's built-in screen modes.
#include <algorithm>

#include "engine/render/cDraw.h"

bool cDraw::drawScreenTexture(u32 mode, const f32 color[4], f32 factor, u32) {
    if ((mode & 0xF) != 15 || !color) return false;
    const u32 views = std::min(mState.target.targetWord & 7, 4u);
    const f32 fill[4] = {color[0] * factor, color[1] * factor, color[2] * factor, color[3] * factor};
    clear(views ? (1u << views) - 1 : CLEAR_COLOR0, fill, 1.0f, 0);
    return true;
}
