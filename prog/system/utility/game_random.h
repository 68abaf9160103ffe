#pragma once
// The game's one random generator (xorshift128) and the range helpers that
// draw from it. Systems that need their own sequence own a KzRandom instead.
#include "engine/core/KzRandom.h"

KzRandom& getGameRandom();

// 0..n.
u32 randInt(u32 n);
// min(a, b)..max(a, b).
s32 randIntRange(s32 a, s32 b);
// 0 <= r < 1.
f32 randFloat();
f32 randFloatScale(f32 scale);
// min(a, b) <= r < max(a, b).
f32 randFloatRange(f32 a, f32 b);
