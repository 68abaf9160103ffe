#include "engine/geometry/KzPairSupport.h"

#include <bit>

#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"

using namespace kzgeom;

namespace {

// The twelve edges as (from, to) corners in signs of the three axes.
constexpr s8 OBB_EDGES[12][2][3] = {
    {{-1, -1, -1}, {-1, 1, -1}}, {{1, -1, -1}, {1, 1, -1}}, {{-1, -1, 1}, {-1, 1, 1}}, {{1, -1, 1}, {1, 1, 1}},
    {{-1, -1, -1}, {-1, -1, 1}}, {{1, -1, -1}, {1, -1, 1}}, {{1, 1, -1}, {1, 1, 1}},   {{-1, 1, -1}, {-1, 1, 1}},
    {{-1, -1, -1}, {1, -1, -1}}, {{-1, 1, -1}, {1, 1, -1}}, {{-1, -1, 1}, {1, -1, 1}}, {{-1, 1, 1}, {1, 1, 1}},
};

// The faces as four edge numbers: -r1, +r1, -r2, +r2, -r0, +r0.
constexpr u8 OBB_FACES[6][4] = {
    {8, 5, 10, 4}, {9, 6, 11, 7}, {8, 1, 9, 0}, {10, 3, 11, 2}, {0, 7, 2, 4}, {1, 6, 3, 5},
};

// The pairs of a face's edges in the order they are tried.
constexpr u8 EDGE_PAIRS[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

KzVector3 obbCorner(const KzOBB& box, const s8 s[3]) {
    const KzMatrix& m = box.coord;
    const KzVector3 r0(m.m[0][0], m.m[0][1], m.m[0][2], 0.0f);
    const KzVector3 r1(m.m[1][0], m.m[1][1], m.m[1][2], 0.0f);
    const KzVector3 r2(m.m[2][0], m.m[2][1], m.m[2][2], 0.0f);
    const KzVector3 c(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f);
    return c + r0 * (s[0] * box.extent.x) + r1 * (s[1] * box.extent.y) + r2 * (s[2] * box.extent.z);
}

}  // namespace

u32 sliceOBBByPlane(const KzOBB& box, const KzPlane& plane, KzLineSegment out[6]) {
    u32 crossing = 0;
    KzVector3 points[12];
    for (u32 e = 0; e < 12; ++e) {
        const KzLineSegment edge{obbCorner(box, OBB_EDGES[e][0]), obbCorner(box, OBB_EDGES[e][1])};
        f32 s = 0.0f;
        if (!intersectLineSegmentPlane(edge, plane, &s, EPSILON)) continue;
        crossing |= 1u << e;
        points[e] = edge.p0 + segmentDirection(edge, nullptr) * s;
    }
    u32 count = 0;
    for (const auto& face : OBB_FACES) {
        for (const auto& pair : EDGE_PAIRS) {
            const u32 first = face[pair[0]];
            const u32 second = face[pair[1]];
            if ((crossing >> first & 1u) && (crossing >> second & 1u)) {
                out[count++] = KzLineSegment{points[first], points[second]};
                break;
            }
        }
    }
    return count;
}

bool calcPlanePlaneDirection(const KzPlane& a, const KzPlane& b, KzLine* out) {
    const KzVector3 na = normalOf(a);
    const KzVector3 nb = normalOf(b);
    // 0.99999988, two float steps below 1: parallel normals facing the same way.
    if (na.dot(nb) >= std::bit_cast<f32>(0x3F7FFFFEu)) return false;
    out->dir = unitOrSelf(na.cross(nb));
    return true;
}
