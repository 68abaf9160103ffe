#include "engine/geometry/KzBoxTriangleContact.h"

#include <cmath>

#include "engine/geometry/KzCollisionGjk.h"
#include "engine/geometry/KzGeomPrimitives.h"

namespace {

// The oriented box against the triangle, with the box centre and the
// triangle's circumcentre as the reference points of the distance run.
struct ObbTrianglePair : KzShapePair<KzOBB, KzTriangle> {
    ObbTrianglePair(const KzOBB& box, const KzTriangle& tri) : KzShapePair<KzOBB, KzTriangle>(box, tri) {}
    KzVector3 centerA() const { return KzVector3(mA->coord.m[3][0], mA->coord.m[3][1], mA->coord.m[3][2], 0.0f); }
    KzVector3 centerB() const {
        KzVector3 c;
        calcTriangleCircumcenter(*mB, &c);
        return KzVector3(c.x, c.y, c.z, 0.0f);
    }
};

constexpr f32 kBoxTriEpsilon = 1.1920929e-7f;

KzVector3 boxTriUnit(const KzVector3& v) {
    const f32 l = v.length();
    return l >= kBoxTriEpsilon ? v * (1.0f / l) : v;
}

}  // namespace

void setupTriangleRecord(KzTriangleRecord* out, const KzVector3& p0, const KzVector3& p1, const KzVector3& p2,
                         const KzVector3& user, const KzVector3& normal) {
    out->p0 = KzVector3(p0.x, p0.y, p0.z, 0.0f);
    out->p1 = KzVector3(p1.x, p1.y, p1.z, 0.0f);
    out->p2 = KzVector3(p2.x, p2.y, p2.z, 0.0f);
    out->user = user;
    const KzVector3 n(normal.x, normal.y, normal.z, 0.0f);
    out->plane = KzPlane{{n.x, n.y, n.z}, -out->p0.dot(n)};
    out->e1 = out->p2 - out->p0;
    out->e2 = out->p1 - out->p0;
    out->length1 = out->e1.length();
    out->length2 = out->e2.length();
    out->unit1 = out->length1 > 0.0f ? out->e1 * (1.0f / out->length1) : out->e1;
    out->unit2 = out->length2 > 0.0f ? out->e2 * (1.0f / out->length2) : out->e2;
}

bool isFaceSeeingPoint(const KzVector3& a, const KzVector3& b, const KzVector3& c, const KzVector3& p) {
    const KzVector3 n = boxTriUnit((b - a).cross(c - a));
    return (p - a).dot(n) * -a.dot(n) > 0.0f;
}

bool isOriginInside(const KzVector3& a, const KzVector3& b, const KzVector3& c, const KzVector3& d) {
    return isFaceSeeingPoint(a, b, c, d) && isFaceSeeingPoint(a, c, d, b) && isFaceSeeingPoint(a, d, b, c) &&
           isFaceSeeingPoint(b, c, d, a);
}

bool sweepOBBTriangle(const KzOBB& box, const KzTriangle& triangle, const KzVector3& motion,
                      ClosestPointResult* onBox, ClosestPointResult* onTriangle, bool penetration) {
    KzCollisionGjk gjk(0.002f, 256, 0.001f, 0.001f);
    ObbTrianglePair pair(box, triangle);
    return gjk.sweepPair(pair, KzVector3(motion.x, motion.y, motion.z, 0.0f), onBox, onTriangle, penetration);
}

bool calcContactOBBTriangle(const KzOBB& box, const KzTriangle& triangle, ClosestPointResult* onBox,
                            ClosestPointResult* onTriangle) {
    KzCollisionGjk gjk(0.002f, 256, 0.001f, 0.001f);
    ObbTrianglePair pair(box, triangle);
    return gjk.calcContactPair(pair, onBox, onTriangle);
}
