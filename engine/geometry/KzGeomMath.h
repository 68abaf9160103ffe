#pragma once
// Small vector helpers that the geometry tests share: record filling,
// guarded normalisation, segment directions and the box-space inverse.
#include <cfloat>

#include "engine/core/KzMatrix.h"
#include "engine/geometry/ClosestPointResult.h"
#include "engine/geometry/KzLineSegment.h"
#include "engine/geometry/KzOBB.h"
#include "engine/geometry/KzPlane.h"

namespace kzgeom {

// The float epsilon: degenerate lengths, touching thin shapes.
constexpr f32 EPSILON = 1.1920929e-7f;
// Parallel directions, near-zero squared distances, cap bands.
constexpr f32 NEAR_ZERO = 0.001f;
// A direction parallel to a plane.
constexpr f32 PLANE_PARALLEL = 1e-5f;

inline KzVector3 point3(const KzVector3& p) { return KzVector3(p.x, p.y, p.z, 0.0f); }
inline KzVector3 normalOf(const KzPlane& p) { return KzVector3(p.normal[0], p.normal[1], p.normal[2], 0.0f); }
// The signed height of x over the plane: n . x + d.
inline f32 heightOver(const KzPlane& p, const KzVector3& x) { return normalOf(p).dot(x) + p.d; }

inline void put(f32* out, f32 value) {
    if (out) *out = value;
}

// Writes the whole record (w lanes 0) when there is one.
inline void setRecord(ClosestPointResult* r, const KzVector3& point, const KzVector3& normal, f32 distance, f32 param,
                      bool hit) {
    if (!r) return;
    r->point = point3(point);
    r->normal = point3(normal);
    r->distance = distance;
    r->param = param;
    r->hit = hit ? 1 : 0;
}

// The contact record of a line-like object (line, ray, segment): only
// whether it touches and its own parameter; point and normal zero, distance
// 0. Answers hit.
inline bool lineLikeContact(bool hit, f32 param, ClosestPointResult* own) {
    setRecord(own, KzVector3(0.0f, 0.0f, 0.0f), KzVector3(0.0f, 0.0f, 0.0f), 0.0f, param, hit);
    return hit;
}

// The record a test prepares for itself before it hands it to another test.
inline ClosestPointResult scratchRecord() {
    ClosestPointResult r;
    r.point = KzVector3(0.0f, 0.0f, 0.0f);
    r.normal = KzVector3(0.0f, 0.0f, 0.0f);
    r.prepare();
    return r;
}

// v normalised when its length is at least the epsilon, else v itself.
inline KzVector3 unitOrSelf(const KzVector3& v) {
    const f32 l = v.length();
    return l >= EPSILON ? v * (1.0f / l) : v;
}

// Whether a squared segment length is too small to give a direction: the
// segment then stands for its point p0.
inline bool isPointLength(f32 lengthSq) { return !(lengthSq >= FLT_MIN); }

// The unit direction of p0 -> p1 and its length; the zero vector and length
// 0 for a segment that is only a point.
inline KzVector3 segmentDirection(const KzLineSegment& s, f32* length) {
    const KzVector3 e = s.p1 - s.p0;
    const f32 lengthSq = e.lengthSq();
    if (isPointLength(lengthSq)) {
        put(length, 0.0f);
        return KzVector3(0.0f, 0.0f, 0.0f);
    }
    const f32 l = std::sqrt(lengthSq);
    put(length, l);
    return e * (1.0f / l);
}

// The squared distance from the point to the segment with what the search
// found on the way: the segment's unit direction u, the distance s along it
// and the closest point q (the same arithmetic as sqDistanceSegmentPoint).
f32 segmentPointClosest(const KzLineSegment& seg, const KzVector3& point, KzVector3* u, f32* s, KzVector3* q);
// sqDistanceSegmentSegment with the two closest points p0 + t * u of each.
f32 segmentSegmentClosest(const KzLineSegment& a, const KzLineSegment& b, f32 tol, f32* ta, f32* tb, KzVector3* qa,
                          KzVector3* qb);

// A unit vector at right angles to the unit axis a: the part of the x axis
// (the y axis when a lies within about 2.6 degrees of x) across a. A zero
// axis has every direction across it and gets the x axis.
KzVector3 axisPerpendicular(const KzVector3& a);

// The general 4x4 inverse by cofactors; the identity when the determinant
// is exactly 0.
KzMatrix inverseOrIdentity(const KzMatrix& m);
// The cofactor inverse alone, for any matrix (affine ones too).
KzMatrix cofactorInverseOrIdentity(const KzMatrix& m);

// d as a row vector times rows 0-2 of m (no translation).
inline KzVector3 transformDirection(const KzMatrix& m, const KzVector3& d) {
    return KzVector3(d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0],
                     d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
                     d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2], 0.0f);
}

// The corner of the oriented box farthest along the world direction w (the
// direction (1, 1, 1) when w is exactly zero): w taken into box space by
// the inverse's rotation, the extent's sign chosen per axis (a zero
// component picks the negative face), the corner carried back by coord.
KzVector3 obbExtremeCorner(const KzOBB& box, const KzVector3& w);

}  // namespace kzgeom
