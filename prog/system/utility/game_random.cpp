#include "prog/system/utility/game_random.h"

KzRandom& getGameRandom() {
    static KzRandom random;
    return random;
}

u32 randInt(u32 n) {
    const u32 next = getGameRandom().next();
    return n == 0xFFFFFFFFu ? next : next % (n + 1);
}

s32 randIntRange(s32 a, s32 b) {
    const s32 lo = a < b ? a : b;
    const s32 hi = a < b ? b : a;
    const u64 span = static_cast<u64>(static_cast<s64>(hi) - lo) + 1;
    return static_cast<s32>(lo + static_cast<s64>(getGameRandom().next() % span));
}

f32 randFloat() {
    // Through double: the float product of the top values would round to 1.
    const f32 r = static_cast<f32>(getGameRandom().next() * (1.0 / 4294967296.0));
    return r < 1.0f ? r : 0.99999994f;
}

f32 randFloatScale(f32 scale) { return scale * randFloat(); }

f32 randFloatRange(f32 a, f32 b) {
    const f32 lo = a < b ? a : b;
    const f32 hi = a < b ? b : a;
    return lo + randFloat() * (hi - lo);
}
