#include "engine/collision/KzCollisionGeometryFactory.h"

#include <cstring>

#include "engine/core/KzMatrix.h"
#include "engine/geometry/KzGeometry.h"
#include "engine/geometry/KzGeomShapes.h"

namespace KzCollisionUtil {

namespace {

constexpr f32 kFactorySize = 100.0f;

KzVector3 factoryPoint(f32 x, f32 y, f32 z) { return KzVector3(x, y, z, 0.0f); }

}  // namespace

KzGeometry* createGeometry(u32 type) {
    const f32 s = kFactorySize;
    switch (type) {
        case KZ_GEOM_LINE: {
            auto* g = new KzGeomLine;
            g->mLine.from = factoryPoint(0.0f, 0.0f, 0.0f);
            g->mLine.dir = factoryPoint(0.0f, 1.0f, 0.0f);
            return g;
        }
        case KZ_GEOM_LINESEGMENT: {
            auto* g = new KzGeomLineSegment;
            g->mLineSegment.p0 = factoryPoint(0.0f, -s, 0.0f);
            g->mLineSegment.p1 = factoryPoint(0.0f, s, 0.0f);
            return g;
        }
        case KZ_GEOM_RAY: {
            auto* g = new KzGeomRay;
            g->mRay.from = factoryPoint(0.0f, 0.0f, 0.0f);
            g->mRay.dir = factoryPoint(0.0f, s, 0.0f);
            return g;
        }
        case KZ_GEOM_PLANE: {
            auto* g = new KzGeomPlane;
            g->mPlane = {{0.0f, 1.0f, 0.0f}, 0.0f};
            return g;
        }
        case KZ_GEOM_SPHERE: {
            auto* g = new KzGeomSphere;
            g->mSphere.pos = KzVector3(0.0f, 0.0f, 0.0f, s);
            return g;
        }
        case KZ_GEOM_CAPSULE:
        case KZ_GEOM_LINESWEPTSPHERE: {
            KzGeomCapsule* g = type == KZ_GEOM_CAPSULE ? new KzGeomCapsule : new KzGeomLineSweptSphere;
            g->mCapsule.p0 = factoryPoint(0.0f, -s, 0.0f);
            g->mCapsule.p1 = factoryPoint(0.0f, s, 0.0f);
            g->mCapsule.r = s;
            return g;
        }
        case KZ_GEOM_AABB: {
            auto* g = new KzGeomAABB;
            g->mAABB = {factoryPoint(-s, -s, -s), factoryPoint(s, s, s)};
            return g;
        }
        case KZ_GEOM_OBB: {
            auto* g = new KzGeomOBB;
            g->mOBB.coord = KzMatrix::identity();
            g->mOBB.extent = factoryPoint(s, s, s);
            return g;
        }
        case KZ_GEOM_CYLINDER: {
            auto* g = new KzGeomCylinder;
            g->mCylinder.p0 = factoryPoint(0.0f, -s, 0.0f);
            g->mCylinder.p1 = factoryPoint(0.0f, s, 0.0f);
            g->mCylinder.r = s;
            return g;
        }
        case KZ_GEOM_TRIANGLE: {
            auto* g = new KzGeomTriangle;
            g->mTriangle = {factoryPoint(s, 0.0f, 0.0f), factoryPoint(0.0f, s, 0.0f), factoryPoint(0.0f, 0.0f, s)};
            return g;
        }
        case KZ_GEOM_LINESEGMENT4: {
            auto* g = new KzGeomLineSegment4;
            std::memset(&g->mLineSegment4, 0, sizeof(g->mLineSegment4));
            return g;
        }
        case KZ_GEOM_AABB4: {
            auto* g = new KzGeomAABB4;
            std::memset(&g->mAABB4, 0, sizeof(g->mAABB4));
            return g;
        }
        default:
            return nullptr;
    }
}

}  // namespace KzCollisionUtil
