#include "engine/core/KzRandom.h"

#include <cmath>

KzRandom::KzRandom() { init(4357); }

KzRandom::KzRandom(u32 seed) { init(seed); }

void KzRandom::init(u32 seed) {
    x = 123456789u;
    y = 362436069u;
    z = 521288629u;
    w = 88675123u;
    // Only the running w feeds the final state: the last four values it takes,
    // oldest first, become x, y, z, w.
    u32 s = seed ^ 0xAC9365u;
    u32 last[4] = {};
    for (int i = 0; i < 100; ++i) {
        s ^= 0x65AC9365u >> (s & 3);
        s ^= (((s << 1) ^ s) << 3) ^ (((s >> 1) ^ s) >> 3);
        const u32 t = s ^ (s << 15);
        w = w ^ (w >> 21) ^ t ^ (t >> 4);
        last[i & 3] = w;
    }
    // 100 is a multiple of 4, so slot 0 holds the 97th value.
    x = last[0];
    y = last[1];
    z = last[2];
    w = last[3];
}

u32 KzRandom::next() {
    const u32 t = x ^ (x << 15);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 21) ^ t ^ (t >> 4);
    return w;
}

KzVector3* KzRandom::getUnitVector(KzVector3* out) {
    constexpr f32 kInv32 = 1.0f / 4294967296.0f;
    const u32 u = next();
    const f32 h = static_cast<f32>(u) * kInv32 * 2.0f - 1.0f;
    const f32 r = std::sqrt(std::fmax(0.0f, 1.0f - h * h));
    const u32 v = next();
    const f32 a = static_cast<f32>(v) * kInv32 * 2.0f * 3.14159265f;
    *out = KzVector3(std::cos(a) * r, h, std::sin(a) * r, 0.0f);
    return out;
}

namespace {
thread_local u32 tCrtSeed = 1;
}

s32 crtRand() {
    tCrtSeed = tCrtSeed * 214013u + 2531011u;
    return static_cast<s32>((tCrtSeed >> 16) & 0x7FFF);
}

void crtSrand(u32 seed) { tCrtSeed = seed; }
