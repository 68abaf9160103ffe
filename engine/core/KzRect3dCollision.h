#pragma once
// The rect3d_collision value (KzRect): an oriented rectangle prepared for
// collision tests, 160 bytes. Its corners, its plane, the two edges leaving
// corner 0 with their lengths and unit directions; a point P of the plane
// lies inside when 0 <= (P - c0) . unitEdge[i] <= length[i] for both edges.
#include <cmath>
#include <cstring>

#include "engine/core/KzTypes.h"
#include "engine/core/KzVector3.h"

struct KzRect3dCollision {
    KzVector3 corner[4];  // c0..c3: centre -A-B, -A+B, +A-B, +A+B (w 0); c3 is opposite c0
    f32 plane[4];         // normal x, y, z and d = -(normal . centre), or -(normal . c0) from corners
    KzVector3 edge[2];    // e0 = c2 - c0, e1 = c1 - c0 (w 0)
    f32 length[2];        // len0, len1
    f32 unused[2];
    KzVector3 unitEdge[2];  // e0dir, e1dir

    // Fills every field from a normal, a centre and the two sizes (along the
    // turned x and z axes). The x and z axes are turned by the shortest arc
    // that carries +Y onto the normal; a normal pointing almost straight down
    // (Y . normal < -0.999) has no stable arc and takes the half turn about
    // Z instead, so that its rectangle runs along -X and +Z. The normal is
    // stored as passed. A zero size gives a zero edge whose unit direction
    // stays zero rather than non-finite.
    void set(const KzVector3& normal, const KzVector3& centre, const f32 size[2]);
    // Fills the rectangle from its four corners and a normal: d = -normal . c0,
    // the edges and their directions as set() computes them.
    void setCorners(const KzVector3& c0, const KzVector3& c1, const KzVector3& c2, const KzVector3& c3,
                    const KzVector3& normal);

private:
    void setEdges();
};
static_assert(sizeof(KzRect3dCollision) == 160);

// The convex layer's name of the value.
using KzRect = KzRect3dCollision;

namespace kzrect3d {
// The vector scaled to unit length; a vector shorter than the float epsilon
// stays as it is.
inline KzVector3 normalized(const KzVector3& v) {
    const f32 len = v.length();
    return len >= 1.1920929e-7f ? v * (1.0f / len) : KzVector3(v.x, v.y, v.z, 0.0f);
}
}  // namespace kzrect3d

inline void KzRect3dCollision::setEdges() {
    edge[0] = corner[2] - corner[0];
    edge[1] = corner[1] - corner[0];
    length[0] = edge[0].length();
    length[1] = edge[1].length();
    // A zero edge keeps a zero direction: 0 * (1 / 0) would be NaN.
    unitEdge[0] = length[0] > 0.0f ? edge[0] * (1.0f / length[0]) : KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    unitEdge[1] = length[1] > 0.0f ? edge[1] * (1.0f / length[1]) : KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    unused[0] = unused[1] = 0.0f;
}

inline void KzRect3dCollision::set(const KzVector3& normal, const KzVector3& centre, const f32 size[2]) {
    using kzrect3d::normalized;
    const f32 u = normal.y;  // Y . normal
    f32 qx, qy, qz, qw;
    if (u < -0.999f) {
        const f32 half = 1.5707964f;
        qx = 0.0f;
        qy = 0.0f;
        qz = -std::sin(half);
        qw = std::cos(half);
    } else {
        // Y x normal = (nz, 0, -nx); the arc's quaternion ((Y x n) / s, s / 2).
        const f32 s = std::sqrt(2.0f * (1.0f + u));
        qx = normal.z / s;
        qy = 0.0f;
        qz = -normal.x / s;
        qw = s * 0.5f;
    }
    // Rows 0 and 2 of the rotation matrix of q: the images of X and Z.
    const KzVector3 x(1.0f - 2.0f * (qy * qy + qz * qz), 2.0f * (qx * qy + qw * qz), 2.0f * (qx * qz - qw * qy), 0.0f);
    const KzVector3 z(2.0f * (qx * qz + qw * qy), 2.0f * (qy * qz - qw * qx), 1.0f - 2.0f * (qx * qx + qy * qy), 0.0f);
    const KzVector3 a1 = normalized(x) * (size[0] * 0.5f);
    const KzVector3 a2 = normalized(z) * (size[1] * 0.5f);
    const KzVector3 c(centre.x, centre.y, centre.z, 0.0f);
    corner[0] = c - a1 - a2;
    corner[1] = c - a1 + a2;
    corner[2] = c + a1 - a2;
    corner[3] = c + a1 + a2;
    plane[0] = normal.x;
    plane[1] = normal.y;
    plane[2] = normal.z;
    plane[3] = -c.dot(KzVector3(normal.x, normal.y, normal.z, 0.0f));
    setEdges();
}

inline void KzRect3dCollision::setCorners(const KzVector3& c0, const KzVector3& c1, const KzVector3& c2,
                                          const KzVector3& c3, const KzVector3& normal) {
    const KzVector3* in[4] = {&c0, &c1, &c2, &c3};
    for (int i = 0; i < 4; ++i) corner[i] = KzVector3(in[i]->x, in[i]->y, in[i]->z, 0.0f);
    plane[0] = normal.x;
    plane[1] = normal.y;
    plane[2] = normal.z;
    plane[3] = -KzVector3(normal.x, normal.y, normal.z, 0.0f).dot(corner[0]);
    setEdges();
}

// The attribute builder of the value: KzRect::set with the two sizes.
inline void buildRect3dCollision(void* out, const KzVector3& normal, const KzVector3& center, f32 sizeX,
                                 f32 sizeY) {
    KzRect3dCollision r;
    std::memset(&r, 0, sizeof(r));
    const f32 size[2] = {sizeX, sizeY};
    r.set(normal, center, size);
    std::memcpy(out, &r, sizeof(r));
}
