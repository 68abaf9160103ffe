// Regions of a point against a box and a triangle, the box's edges and
// faces by region, and the comparison of two intervals on an axis.
#include <algorithm>
#include <cmath>

#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"

using namespace kzgeom;

namespace {

// A corner of the box by sides: 0 the minimum, 1 the maximum on each axis.
KzVector3 corner(const KzAABB& box, u32 sx, u32 sy, u32 sz) {
    return KzVector3(sx ? box.maxpos.x : box.minpos.x, sy ? box.maxpos.y : box.minpos.y,
                     sz ? box.maxpos.z : box.minpos.z, 0.0f);
}

// The twelve edges as (from, to) corners, each corner as x, y, z sides.
constexpr u8 EDGES[12][2][3] = {
    {{0, 1, 1}, {1, 1, 1}}, {{1, 1, 1}, {1, 0, 1}}, {{1, 0, 1}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 1}},
    {{0, 1, 0}, {1, 1, 0}}, {{1, 1, 0}, {1, 0, 0}}, {{1, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 1, 0}},
    {{0, 1, 0}, {0, 1, 1}}, {{1, 1, 0}, {1, 1, 1}}, {{1, 0, 0}, {1, 0, 1}}, {{0, 0, 0}, {0, 0, 1}},
};

// The edges of each face, by region bit. The z faces follow the rule of the
// x and y faces: the edges lying on the bit's own side (z below marks the
// edges at minpos.z).
constexpr u8 FACE_EDGES[6][4] = {
    {3, 7, 8, 11}, {1, 5, 9, 10}, {2, 6, 10, 11}, {0, 4, 8, 9}, {4, 5, 6, 7}, {0, 1, 2, 3},
};

// The face corners in order around each face, by region bit.
constexpr u8 FACE_CORNERS[6][4][3] = {
    {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}},  // x below
    {{1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}},  // x above
    {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}},  // y below
    {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},  // y above
    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},  // z below
    {{0, 1, 1}, {1, 1, 1}, {1, 0, 1}, {0, 0, 1}},  // z above
};

// The two bits of axis a in a region code: 0 free, 1 below, 2 above, 3 not
// a region.
u32 axisBits(u32 code, u32 a) { return (code >> (2 * a)) & 3u; }

u32 countRegionAxes(u32 code) {
    if (code > 63) return 4;
    u32 n = 0;
    for (u32 a = 0; a < 3; ++a) {
        const u32 bits = axisBits(code, a);
        if (bits == 3) return 4;
        if (bits != 0) ++n;
    }
    return n;
}

}  // namespace

u32 boxRegionCode(const KzAABB& box, const KzVector3& p) {
    u32 code = 0;
    if (p.x < box.minpos.x) {
        code |= 1;
    } else if (p.x > box.maxpos.x) {
        code |= 2;
    }
    if (p.y < box.minpos.y) {
        code |= 4;
    } else if (p.y > box.maxpos.y) {
        code |= 8;
    }
    if (p.z < box.minpos.z) {
        code |= 16;
    } else if (p.z > box.maxpos.z) {
        code |= 32;
    }
    return code;
}

void boxEdgeMask(u32 code, u8 mask[12]) {
    const u8 fill = code == 0 ? 1 : 0;
    for (u32 i = 0; i < 12; ++i) mask[i] = fill;
    for (u32 bit = 0; bit < 6; ++bit) {
        if (!(code & (1u << bit))) continue;
        for (u8 e : FACE_EDGES[bit]) mask[e] = 1;
    }
}

bool getBoxEdge(const KzAABB& box, KzLineSegment* edge, const u8 mask[12], u32 i) {
    if (i > 11 || !mask[i]) return false;
    const u8(&e)[2][3] = EDGES[i];
    edge->p0 = corner(box, e[0][0], e[0][1], e[0][2]);
    edge->p1 = corner(box, e[1][0], e[1][1], e[1][2]);
    return true;
}

f32 sqDistanceBoxEdgesLine(const KzAABB& box, const KzLine& line, u32 code, f32* t) {
    u8 mask[12];
    boxEdgeMask(code, mask);
    f32 best = FLT_MAX;
    for (u32 i = 0; i < 12; ++i) {
        KzLineSegment edge;
        if (!getBoxEdge(box, &edge, mask, i)) continue;
        f32 s = 0.0f;
        const f32 d = sqDistanceSegmentLine(edge, line, nullptr, &s, NEAR_ZERO);
        if (d < best) {
            best = d;
            put(t, s);
        }
    }
    return best;
}

f32 sqDistanceBoxEdgesRay(const KzAABB& box, const KzRay& ray, u32 code, f32* t) {
    u8 mask[12];
    boxEdgeMask(code, mask);
    f32 best = FLT_MAX;
    for (u32 i = 0; i < 12; ++i) {
        KzLineSegment edge;
        if (!getBoxEdge(box, &edge, mask, i)) continue;
        f32 s = 0.0f;
        const f32 d = sqDistanceRaySegment(ray, edge, &s, nullptr, NEAR_ZERO);
        if (d < best) {
            best = d;
            put(t, s);
        }
    }
    return best;
}

bool getBoxRegionCorner(KzVector3* out, const KzAABB& box, u32 code) {
    if (countRegionAxes(code) != 3) return false;
    *out = corner(box, axisBits(code, 0) == 2, axisBits(code, 1) == 2, axisBits(code, 2) == 2);
    return true;
}

bool getBoxRegionEdge(KzLineSegment* out, const KzAABB& box, u32 code) {
    if (countRegionAxes(code) != 2) return false;
    u32 from[3];
    u32 to[3];
    for (u32 a = 0; a < 3; ++a) {
        const u32 bits = axisBits(code, a);
        from[a] = bits == 0 ? 0 : (bits == 2 ? 1 : 0);
        to[a] = bits == 0 ? 1 : from[a];
    }
    out->p0 = corner(box, from[0], from[1], from[2]);
    out->p1 = corner(box, to[0], to[1], to[2]);
    return true;
}

bool getBoxFaceCorners(KzVector3 corners[4], const KzAABB& box, u32 code) {
    for (u32 bit = 0; bit < 6; ++bit) {
        if (code != (1u << bit)) continue;
        for (u32 i = 0; i < 4; ++i) {
            const u8(&c)[3] = FACE_CORNERS[bit][i];
            corners[i] = corner(box, c[0], c[1], c[2]);
        }
        return true;
    }
    return false;
}

u32 getBoxRegionEdges(KzLineSegment edges[4], const KzAABB& box, u32 code) {
    KzVector3 c[4];
    if (getBoxFaceCorners(c, box, code)) {
        for (u32 i = 0; i < 4; ++i) edges[i] = KzLineSegment{c[i], c[(i + 1) & 3]};
        return 4;
    }
    if (getBoxRegionEdge(&edges[0], box, code)) return 1;
    KzVector3 at;
    if (getBoxRegionCorner(&at, box, code)) {
        u32 side[3];
        for (u32 a = 0; a < 3; ++a) side[a] = axisBits(code, a) == 2 ? 1 : 0;
        for (u32 a = 0; a < 3; ++a) {
            u32 n[3] = {side[0], side[1], side[2]};
            n[a] ^= 1u;
            edges[a] = KzLineSegment{at, corner(box, n[0], n[1], n[2])};
        }
        return 3;
    }
    return 0;
}

int calcIntervalSeparation(f32 a, f32 b, f32 c, f32 d, f32* separation, u8* side) {
    if ((a == b && c == d) || (a == c && b == d)) return 2;
    if (a >= d) {
        *separation = a - d;
        *side = 0;
        return 0;
    }
    if (c >= b) {
        *separation = c - b;
        *side = 1;
        return 0;
    }
    const f32 below = c - b;
    const f32 above = a - d;
    if (below > above) {
        *separation = below;
        *side = 1;
    } else {
        *separation = above;
        *side = 0;
    }
    return 1;
}

// ---- triangles -------------------------------------------------------------------------------

u32 classifyTriangleRegion(const KzVector3& a, const KzVector3& b, const KzVector3& c, const KzVector3& p) {
    const KzVector3 e0 = b - a;
    const KzVector3 e1 = c - a;
    const KzVector3 w = p - a;
    const f32 d00 = e0.dot(e0);
    const f32 d01 = e0.dot(e1);
    const f32 d11 = e1.dot(e1);
    const f32 d20 = w.dot(e0);
    const f32 d21 = w.dot(e1);
    const f32 det = d00 * d11 - d01 * d01;
    const f32 beta = d20 * d11 - d21 * d01;
    const f32 gamma = d21 * d00 - d20 * d01;
    if (det >= beta + gamma) {
        if (beta >= 0.0f) return gamma >= 0.0f ? 0 : 1;
        return gamma >= 0.0f ? 2 : 3;
    }
    if (beta < 0.0f) return 6;
    return gamma < 0.0f ? 5 : 4;
}

void classifyTriangleRegionPair(u32 codes[2], const KzTriangle& tri, const KzVector3& a, const KzVector3& b) {
    codes[0] = classifyTriangleRegion(tri, a);
    codes[1] = classifyTriangleRegion(tri, b);
}

u32 classifyTriangleBarycentric(const KzTriangle& tri, const KzVector3& p, f32* wa, f32* wb, f32* wc) {
    const KzVector3 e1 = tri.p1 - tri.p0;
    const KzVector3 e2 = tri.p2 - tri.p0;
    const KzVector3 q = p - tri.p0;
    const f32 d11 = e1.dot(e1);
    const f32 d22 = e2.dot(e2);
    const f32 d12 = e1.dot(e2);
    const f32 det = d22 * d11 - d12 * d12;
    if (det > EPSILON * d11 * d22) {
        const f32 k = 1.0f / det;
        const f32 w1 = (q.dot(e1) * d22 - q.dot(e2) * d12) * k;
        const f32 w2 = (q.dot(e2) * d11 - q.dot(e1) * d12) * k;
        const f32 w0 = 1.0f - w1 - w2;
        put(wa, w0);
        put(wb, w1);
        put(wc, w2);
        return (w0 < 0.0f ? 4u : 0u) | (w1 < 0.0f ? 2u : 0u) | (w2 < 0.0f ? 1u : 0u);
    }
    // A flat triangle has no plane to project on: it is its longest edge.
    // Edge i runs from vertex i to vertex (i + 1) % 3; its region code and
    // those of the corners at its ends follow the numbering above.
    const KzVector3* v[3] = {&tri.p0, &tri.p1, &tri.p2};
    const f32 lengths[3] = {d11, (tri.p2 - tri.p1).lengthSq(), d22};
    u32 longest = 0;
    if (lengths[1] > lengths[longest]) longest = 1;
    if (lengths[2] > lengths[longest]) longest = 2;
    const u32 i = longest;
    const u32 j = (longest + 1) % 3;
    constexpr u32 EDGE_CODE[3] = {1, 4, 2};    // p0-p1, p1-p2, p2-p0
    constexpr u32 CORNER_CODE[3] = {3, 5, 6};  // p0, p1, p2
    const KzVector3 e = *v[j] - *v[i];
    const f32 lengthSq = e.lengthSq();
    const f32 s = isPointLength(lengthSq) ? 0.0f : e.dot(p - *v[i]) / lengthSq;
    f32 w[3] = {0.0f, 0.0f, 0.0f};
    w[i] = 1.0f - s;
    w[j] = s;
    put(wa, w[0]);
    put(wb, w[1]);
    put(wc, w[2]);
    if (s < 0.0f) return CORNER_CODE[i];
    if (s > 1.0f) return CORNER_CODE[j];
    return EDGE_CODE[i];
}
