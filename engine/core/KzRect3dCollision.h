#pragma once
// The rect3d_collision value: an oriented rectangle prepared for collision
// tests, 160 bytes.
#include <cmath>
#include <cstring>

#include "engine/core/KzTypes.h"
#include "engine/core/KzVector3.h"

struct KzRect3dCollision {
    KzVector3 corner[4];  // centre -A-B, -A+B, +A-B, +A+B (w 0)
    f32 plane[4];         // normal x, y, z and -(centre . normal)
    KzVector3 edge[2];    // corner 2 - corner 0, corner 1 - corner 0 (w 0)
    f32 length[2];        // their lengths
    f32 unused[2];
    KzVector3 unitEdge[2];
};
static_assert(sizeof(KzRect3dCollision) == 160);

namespace kzrect3d {
// The vector scaled to unit length; a zero vector stays as it is.
inline KzVector3 normalized(const KzVector3& v) {
    f32 len = v.length();
    return len > 0.0f ? v * (1.0f / len) : v;
}
}  // namespace kzrect3d

// Builds the value for a rectangle of size (sizeX, sizeY) around `center` in
// the plane with the unit normal: the x and z axes are turned by the rotation
// that carries the y axis onto the normal (a half turn about the x axis when
// the normal points almost straight down), then scaled to half of each size.
inline void buildRect3dCollision(void* out, const KzVector3& normal, const KzVector3& center, f32 sizeX,
                                 f32 sizeY) {
    using kzrect3d::normalized;
    // Quaternion of the shortest arc from (0, 1, 0) to the normal.
    f32 qx = normal.z, qy = 0.0f, qz = -normal.x, qw = 1.0f + normal.y;
    f32 qlen = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
    if (qw < 1e-6f || qlen == 0.0f) {
        qx = 1.0f;
        qy = qz = qw = 0.0f;
    } else {
        qx /= qlen;
        qz /= qlen;
        qw /= qlen;
    }
    auto rotate = [&](const KzVector3& v) {
        KzVector3 q(qx, qy, qz);
        KzVector3 t = q.cross(v) * 2.0f;
        return v + t * qw + q.cross(t);
    };
    const KzVector3 a = normalized(rotate(KzVector3(1.0f, 0.0f, 0.0f))) * (sizeX * 0.5f);
    const KzVector3 b = normalized(rotate(KzVector3(0.0f, 0.0f, 1.0f))) * (sizeY * 0.5f);
    const KzVector3 c(center.x, center.y, center.z);

    KzRect3dCollision r;
    std::memset(&r, 0, sizeof(r));
    r.corner[0] = c - a - b;
    r.corner[1] = c - a + b;
    r.corner[2] = c + a - b;
    r.corner[3] = c + a + b;
    r.plane[0] = normal.x;
    r.plane[1] = normal.y;
    r.plane[2] = normal.z;
    r.plane[3] = -c.dot(normal);
    r.edge[0] = r.corner[2] - r.corner[0];
    r.edge[1] = r.corner[1] - r.corner[0];
    r.length[0] = r.edge[0].length();
    r.length[1] = r.edge[1].length();
    r.unitEdge[0] = normalized(r.edge[0]);
    r.unitEdge[1] = normalized(r.edge[1]);
    std::memcpy(out, &r, sizeof(r));
}
