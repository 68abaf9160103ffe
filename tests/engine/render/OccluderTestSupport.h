#pragma once
// A camera at the origin looking down +z (left-handed, 90 degree field of
// view, near plane 1, far plane 1000), its view-projection and inverse
// written out, and occluder quads to put in front of it.
#include "engine/core/KzMatrix.h"
#include "engine/render/sOccluder.h"

namespace occludertest {

constexpr f32 kNear = 1.0f;
constexpr f32 kFar = 1000.0f;
constexpr f32 kA = kFar / (kFar - kNear);
constexpr f32 kB = -kNear * kFar / (kFar - kNear);

inline KzMatrix rows(std::initializer_list<f32> values) {
    KzMatrix m;
    u32 i = 0;
    for (f32 v : values) m.m[i / 4][i % 4] = v, ++i;
    return m;
}

// p * P = (x, y, a z + b, z).
inline KzMatrix projection() { return rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, kA, 1, 0, 0, kB, 0}); }
inline KzMatrix projectionInverse() { return rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1 / kB, 0, 0, 1, -kA / kB}); }

// A square of half size h centred on (x, y) at depth z, corners in order.
struct Quad {
    KzVector3 corners[4];
};
inline Quad square(f32 z, f32 h = 1.0f, f32 x = 0.0f, f32 y = 0.0f) {
    return {{{x + h, y + h, z, 0.0f}, {x - h, y + h, z, 0.0f}, {x - h, y - h, z, 0.0f}, {x + h, y - h, z, 0.0f}}};
}

// A registered quad of a test.
class Source : public cOccluderSource {
public:
    explicit Source(const Quad& q) : quad(q) {}
    const KzVector3* getOccluderQuad() const override { return shown ? quad.corners : nullptr; }
    Quad quad;
    bool shown = true;
};

// Whether a point is inside all five planes of one occluder.
inline bool hides(const KzVector3* planes, const KzVector3& point) {
    for (u32 p = 0; p < sOccluder::OCCLUDER_PLANES; ++p)
        if (planes[p].dot(point) > planes[p].w) return false;
    return true;
}

}  // namespace occludertest
