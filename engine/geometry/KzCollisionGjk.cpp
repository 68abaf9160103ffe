#include "engine/geometry/KzCollisionGjk.h"

#include "engine/geometry/KzGeomPrimitives.h"

namespace {

// The box-against-triangle pair with the reference points of the distance
// run: the box centre and the triangle's circumcentre.
struct BoxTrianglePair : KzShapePair<KzAABB, KzTriangle> {
    BoxTrianglePair(const KzAABB& box, const KzTriangle& tri) : KzShapePair<KzAABB, KzTriangle>(box, tri) {}
    KzVector3 centerA() const {
        const KzVector3 c = (mA->minpos + mA->maxpos) * 0.5f;
        return KzVector3(c.x, c.y, c.z, 0.0f);
    }
    KzVector3 centerB() const {
        KzVector3 c;
        calcTriangleCircumcenter(*mB, &c);
        return KzVector3(c.x, c.y, c.z, 0.0f);
    }
};

}  // namespace

KZ_DTI_DEFINE(KzCollisionGjk, KzObject, 0, 0);

bool isHitCylinderCylinder(const KzCylinder& cylinder, const KzCylinder& other) {
    KzCollisionGjk gjk(0.002f, 64, 0.001f, 0.001f);
    return gjk.calcContactCylinders(cylinder, other, nullptr, nullptr);
}

bool KzCollisionGjk::castAABBTriangle(const KzAABB& box, const KzTriangle& triangle, const KzVector3& motion,
                                      ClosestPointResult* resultBox, ClosestPointResult* resultTriangle,
                                      bool penetrationOnOverlap) {
    BoxTrianglePair pair(box, triangle);
    return sweepPair(pair, motion, resultBox, resultTriangle, penetrationOnOverlap);
}

bool KzCollisionGjk::calcPenetrationAABBTriangle(const KzAABB& box, const KzTriangle& triangle,
                                                 ClosestPointResult* resultBox, ClosestPointResult* resultTriangle) {
    BoxTrianglePair pair(box, triangle);
    return calcContactPair(pair, resultBox, resultTriangle);
}
