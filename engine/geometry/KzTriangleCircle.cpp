// The circumscribed circle of a triangle and the box of a capsule.
#include <algorithm>

#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"

using namespace kzgeom;

namespace {

// The circumcentre; false (out = the midpoint of p0-p1) when a bisector has
// no direction, as for a flat triangle.
bool circumcentre(const KzTriangle& tri, KzVector3* out) {
    const KzVector3 e1 = tri.p1 - tri.p0;
    const KzVector3 e2 = tri.p2 - tri.p0;
    const KzVector3 n = unitOrSelf(e1.cross(e2));
    const KzVector3 b1 = n.cross(e1);
    const KzVector3 b2 = n.cross(e2);
    if (b1.lengthSq() < EPSILON || b2.lengthSq() < EPSILON) {
        *out = point3((tri.p0 + tri.p1) * 0.5f);
        return false;
    }
    const KzLine l1{tri.p0 + e1 * 0.5f, unitOrSelf(b1)};
    const KzLine l2{tri.p0 + e2 * 0.5f, unitOrSelf(b2)};
    f32 t = 0.0f;
    sqDistanceLineLine(l1, l2, &t, nullptr, NEAR_ZERO);
    *out = point3(l1.from + l1.dir * t);
    return true;
}

}  // namespace

KzVector3* calcTriangleCircumsphere(const KzTriangle& tri, KzVector3* out) {
    KzVector3 c;
    circumcentre(tri, &c);
    // The circumcentre is as far from every vertex; the farthest one keeps
    // the sphere around the whole triangle also where the construction fell
    // back (flat or nearly flat triangles).
    const f32 r2 = std::max({(tri.p0 - c).lengthSq(), (tri.p1 - c).lengthSq(), (tri.p2 - c).lengthSq()});
    *out = KzVector3(c.x, c.y, c.z, std::sqrt(r2));
    return out;
}

KzVector3* calcTriangleCircumcenter(const KzTriangle& tri, KzVector3* out) {
    circumcentre(tri, out);
    return out;
}

KzAABB* calcCapsuleAABB(const KzCapsule& capsule, KzAABB* out) {
    const KzVector3 r(capsule.r, capsule.r, capsule.r);
    const KzVector3 lo(std::min(capsule.p0.x, capsule.p1.x), std::min(capsule.p0.y, capsule.p1.y),
                       std::min(capsule.p0.z, capsule.p1.z));
    const KzVector3 hi(std::max(capsule.p0.x, capsule.p1.x), std::max(capsule.p0.y, capsule.p1.y),
                       std::max(capsule.p0.z, capsule.p1.z));
    out->minpos = lo - r;
    out->maxpos = hi + r;
    return out;
}
