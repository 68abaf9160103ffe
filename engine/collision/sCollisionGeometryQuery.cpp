// Collecting queries: every static triangle a geometry overlaps, into a
// result list (checkGeometry), through an owner's callback
// (checkGeometryOriginal) or into a caller's array (the area queries).
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/collision/rCollision.h"
#include "engine/collision/sCollisionBlockPool.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/collision/sCollisionQuery.h"
#include "engine/collision/sCollisionSbc.h"
#include "engine/collision/uScrollCollisionGeometry.h"
#include "engine/geometry/KzGeomShapes.h"

namespace {

using GeoCtx = sCollision::QueryContext;
using GeoInfo = sCollision::ScrCollisionInfo;

constexpr f32 kGeoEpsilon = 1.1920929e-7f;

bool geoSupported(u32 type) {
    return type == KZ_GEOM_LINESEGMENT || type == KZ_GEOM_SPHERE || type == KZ_GEOM_CAPSULE || type == KZ_GEOM_AABB ||
           type == KZ_GEOM_OBB;
}

KzVector3 geoRotate(const KzVector3& v, const KzMatrix& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2], 0.0f};
}

KzAABB geoGrown(const KzAABB& b, f32 g) {
    const KzVector3 d(g, g, g, 0.0f);
    return {b.minpos - d, b.maxpos + d};
}

bool geoDegenerate(const KzVector3& a, const KzVector3& b, const KzVector3& c) {
    const KzVector3 ab = b - a, bc = c - b, ca = a - c;
    if (ab.lengthSq() < kGeoEpsilon || bc.lengthSq() < kGeoEpsilon || ca.lengthSq() < kGeoEpsilon) return true;
    const f32 lab = ab.length(), lbc = bc.length();
    if (std::fabs(ab.dot(bc) / (lab * lbc)) >= 0.9999999f) return true;
    return (c - a).cross(ab).lengthSq() < 1e-4f;
}

KzAABB geoBoxOf(const KzGeometry* g) {
    KzAABB b;
    g->getAABB(&b);
    b.minpos.w = b.maxpos.w = 0.0f;
    return b;
}

void geoSetBox(KzGeometry* bounds, const KzAABB& box) {
    if (bounds && bounds->mType == KZ_GEOM_AABB) static_cast<KzGeomAABB*>(bounds)->mAABB = box;
}

// The bounding sphere of the world shape's box carried by the hit's
// world-to-object placement, as a cube.
KzAABB geoLocalCube(const KzGeometry* world, const sCollision::SbcInfo* hit) {
    const KzAABB b = geoBoxOf(world);
    const KzVector3 c = (b.minpos + b.maxpos) * 0.5f;
    const f32 r = (b.maxpos - c).length();
    KzVector3 lc = hit->mPlacementInv ? hit->mPlacementInv->transformPoint(c) : c;
    lc.w = 0.0f;
    return geoGrown(KzAABB{lc, lc}, r);
}

// ---- the list query ----

bool geoSameQuad(const sCollision::SbcInfoBase::ListRecord& last, const sCollision::SbcInfo* hit) {
    return last.mSbcIndex == hit->mSbcIndex && last.mPart == hit->mPart && last.mWord3 == hit->mWord3;
}

int geoListTriangle(sCollision* owner, sCollision::SbcInfo* hit, GeoInfo* base) {
    auto* info = static_cast<sCollision::ScrCollisionInfoPreTraverse*>(base);
    sCollision::PoolArray* list = info->mpResultList;
    if (!list || list->mFull || !info->mpWorldGeom) return 0;
    KzTriangle t;
    if (!hit->getTriangle(&t.p0, &t.p1, &t.p2)) return 0;
    if (!info->mpWorldGeom->isHitTriangle(t)) return 0;
    // The two triangles of one quad give one record.
    if (hit->mPartRecord && list->mCount > 0 &&
        geoSameQuad(static_cast<const sCollision::SbcInfoBase::ListRecord*>(list->mpData)[list->mCount - 1], hit)) {
        return 0;
    }
    if (!owner->appendResult(list, *hit)) {
        list->mFull = 1;
        return 0;
    }
    return 1;
}

int geoListEnterLocal(sCollision*, KzGeometry* bounds, sCollision::SbcInfo* hit, GeoInfo* info) {
    if (bounds && info->mpWorldGeom) geoSetBox(bounds, geoLocalCube(info->mpWorldGeom, hit));
    return 0;
}

int geoListEnterWorld(sCollision*, KzGeometry* bounds, sCollision::SbcInfo*, GeoInfo* info) {
    if (bounds && info->mpWorldGeom) geoSetBox(bounds, geoBoxOf(info->mpWorldGeom));
    return 0;
}

// A scroll-geometry part whose box meets the query's box goes to the list;
// the part's box is carried into the world for a placed unit.
bool geoListScrollPart(sCollision* owner, GeoCtx*, sCollision::SbcInfo* hit, KzGeometry*, GeoInfo* base,
                       uScrollCollisionGeometry* unit, u32 index) {
    auto* info = static_cast<sCollision::ScrCollisionInfoPreTraverse*>(base);
    sCollision::PoolArray* list = info->mpResultList;
    const KzAABB* local = unit->getGeometryAABB(index);
    if (!list || list->mFull || !info->mpWorldGeom || !local) return false;
    KzAABB part = *local;
    if (unit->isMoveMatrixValid()) {
        const KzMatrix& m = *unit->getMoveMatrix();
        KzAABB moved{KzVector3(FLT_MAX, FLT_MAX, FLT_MAX, 0.0f), KzVector3(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f)};
        for (u32 k = 0; k < 8; ++k) {
            const KzVector3 corner((k & 1) ? part.maxpos.x : part.minpos.x, (k & 2) ? part.maxpos.y : part.minpos.y,
                                   (k & 4) ? part.maxpos.z : part.minpos.z, 0.0f);
            KzVector3 w = m.transformPoint(corner);
            w.w = 0.0f;
            mergeAABB(&moved, moved, KzAABB{w, w});
        }
        part = moved;
    }
    const KzAABB q = geoBoxOf(info->mpWorldGeom);
    if (q.minpos.x > part.maxpos.x || q.maxpos.x < part.minpos.x || q.minpos.y > part.maxpos.y ||
        q.maxpos.y < part.minpos.y || q.minpos.z > part.maxpos.z || q.maxpos.z < part.minpos.z) {
        return false;
    }
    if (!owner->appendResult(list, *hit)) {
        list->mFull = 1;
        return false;
    }
    return true;
}

bool geoListScrollGeometry(sCollision* owner, KzGeometry* shape, GeoCtx* context, void* unit, GeoInfo* info) {
    return owner->checkScrollGeometry(shape, context, static_cast<uScrollCollisionGeometry*>(unit), info,
                                      geoListScrollPart);
}

// Two objects of each supported shape class: the query's world copy and
// its copy in an object's frame.
struct GeoShapes {
    KzGeomLineSegment segment[2];
    KzGeomSphere sphere[2];
    KzGeomCapsule capsule[2];
    KzGeomAABB box[2];
    KzGeomOBB obb[2];
    KzGeometry* world = nullptr;
    KzGeometry* local = nullptr;
    explicit GeoShapes(const KzGeometry* g) {
        KzGeometry* pair[2] = {nullptr, nullptr};
        switch (g->mType) {
            case KZ_GEOM_LINESEGMENT: pair[0] = &segment[0], pair[1] = &segment[1]; break;
            case KZ_GEOM_SPHERE: pair[0] = &sphere[0], pair[1] = &sphere[1]; break;
            case KZ_GEOM_CAPSULE: pair[0] = &capsule[0], pair[1] = &capsule[1]; break;
            case KZ_GEOM_AABB: pair[0] = &box[0], pair[1] = &box[1]; break;
            case KZ_GEOM_OBB: pair[0] = &obb[0], pair[1] = &obb[1]; break;
            default: return;
        }
        pair[0]->copy(g);
        pair[1]->copy(g);
        world = pair[0];
        local = pair[1];
    }
};

// ---- the owner-callback query ----

int geoOriginalEnterWorld(sCollision*, KzGeometry* bounds, sCollision::SbcInfo* hit, GeoInfo* base) {
    auto* info = static_cast<sCollision::ScrCollisionInfoOriginal*>(base);
    info->callFinish(hit);
    info->mpGeom = info->mpWorldGeom;
    GeoCtx* c = info->mpContext;
    if (c && c->mUseAltGeometry) c->mpAltCurrent = c->mpAltWorld;
    else if (bounds) geoSetBox(bounds, geoBoxOf(info->mpWorldGeom));
    return 0;
}

// A box query keeps testing in world space: the node box bounds the
// query box's corners carried into the object's frame.
int geoOriginalBoxEnterLocal(sCollision*, KzGeometry* bounds, sCollision::SbcInfo* hit, GeoInfo* base) {
    auto* info = static_cast<sCollision::ScrCollisionInfoOriginal*>(base);
    info->mpGeom = info->mpWorldGeom;
    if (bounds && hit->mPlacementInv) {
        const KzAABB b = geoBoxOf(info->mpWorldGeom);
        KzAABB out{KzVector3(FLT_MAX, FLT_MAX, FLT_MAX, 0), KzVector3(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0)};
        for (u32 i = 0; i < 8; ++i) {
            const KzVector3 corner(i & 1 ? b.maxpos.x : b.minpos.x, i & 2 ? b.maxpos.y : b.minpos.y,
                                   i & 4 ? b.maxpos.z : b.minpos.z, 0.0f);
            KzVector3 p = hit->mPlacementInv->transformPoint(corner);
            out.minpos = KzVector3(std::min(out.minpos.x, p.x), std::min(out.minpos.y, p.y), std::min(out.minpos.z, p.z), 0);
            out.maxpos = KzVector3(std::max(out.maxpos.x, p.x), std::max(out.maxpos.y, p.y), std::max(out.maxpos.z, p.z), 0);
        }
        geoSetBox(bounds, out);
    }
    info->callFinish(hit);
    return 0;
}

int geoOriginalEnterLocal(sCollision* owner, KzGeometry* bounds, sCollision::SbcInfo* hit, GeoInfo* base) {
    auto* info = static_cast<sCollision::ScrCollisionInfoOriginal*>(base);
    if (!hit->mMoving || !hit->mPlacementInv) return geoOriginalEnterWorld(owner, bounds, hit, base);
    info->callFinish(hit);
    const KzMatrix& w = *hit->mPlacementInv;
    GeoCtx* c = info->mpContext;
    KzGeometry* local = info->mpLocalGeom;
    const KzGeometry* world = info->mpWorldGeom;
    if (world->mType == KZ_GEOM_RAYY) {
        const KzRayY& r = static_cast<const KzGeomRayY*>(world)->mRayY;
        auto* ray = static_cast<KzGeomRay*>(local);
        ray->mRay.from = w.transformPoint(KzVector3(r.from[0], r.from[1], r.from[2], 0.0f));
        ray->mRay.dir = geoRotate(KzVector3(0.0f, r.dir, 0.0f, 0.0f), w);
        ray->mRay.from.w = 0.0f;
        info->mpGeom = local;
        if (c) c->mpAltCurrent = local;
        return 0;
    }
    local->transform(world, w);
    info->mpGeom = local;
    if (c && c->mUseAltGeometry) {
        c->mpAltCurrent = local;
    } else if (bounds) {
        geoSetBox(bounds, geoBoxOf(local));
    }
    return 0;
}

int geoOriginalTriangle(sCollision*, sCollision::SbcInfo* hit, GeoInfo* base) {
    auto* info = static_cast<sCollision::ScrCollisionInfoOriginal*>(base);
    KzTriangle t;
    if (!hit->getTriangleLocal(&t.p0, &t.p1, &t.p2)) return 0;
    if (hit->mSource && geoDegenerate(t.p0, t.p1, t.p2)) return 0;
    if (!info->mpGeom || !info->mpGeom->isHitTriangle(t)) return 0;
    return static_cast<int>(info->callPrimitive(hit, 0));
}

int geoOriginalBoxTriangle(sCollision*, sCollision::SbcInfo* hit, GeoInfo* base) {
    auto* info = static_cast<sCollision::ScrCollisionInfoOriginal*>(base);
    KzTriangle t;
    if (!hit->getTriangle(&t.p0, &t.p1, &t.p2)) return 0;
    if (hit->mSource && geoDegenerate(t.p0, t.p1, t.p2)) return 0;
    if (!info->mpWorldGeom->isHitTriangle(t)) return 0;
    return static_cast<int>(info->callPrimitive(hit, 0));
}

// ---- the area queries ----

using GeoArea = sCollision::ScrCollisionInfoGetAreaPoly;

// The shape in the candidate's frame: an axis-aligned box becomes an
// oriented one so that the test stays exact.
int geoAreaEnterLocal(sCollision*, KzGeometry* bounds, sCollision::SbcInfo* hit, GeoInfo* base) {
    auto* info = static_cast<GeoArea*>(base);
    if (!hit->mMoving || !hit->mPlacementInv) {
        info->mpGeom = info->mpWorldGeom;
        if (bounds) geoSetBox(bounds, geoBoxOf(info->mpWorldGeom));
        return 0;
    }
    const KzMatrix& w = *hit->mPlacementInv;
    KzGeometry* local = info->mpLocalGeom;
    if (info->mpWorldGeom->mType == KZ_GEOM_AABB) {
        const KzAABB& b = static_cast<const KzGeomAABB*>(info->mpWorldGeom)->mAABB;
        KzOBB o;
        o.coord = KzMatrix::identity();
        const KzVector3 c = (b.minpos + b.maxpos) * 0.5f;
        o.coord.m[3][0] = c.x, o.coord.m[3][1] = c.y, o.coord.m[3][2] = c.z;
        o.extent = b.maxpos - c;
        info->mBox.mOBB = o;
        info->mBox.transform(&info->mBox, w);
        local = &info->mBox;
    } else {
        local->transform(info->mpWorldGeom, w);
    }
    info->mpGeom = local;
    if (bounds) {
        KzAABB box = geoBoxOf(local);
        if (local->mType == KZ_GEOM_LINESEGMENT) box = geoGrown(box, 1.0f);
        geoSetBox(bounds, box);
    }
    return 0;
}

int geoAreaEnterWorld(sCollision*, KzGeometry* bounds, sCollision::SbcInfo*, GeoInfo* base) {
    base->mpGeom = base->mpWorldGeom;
    if (bounds) geoSetBox(bounds, geoBoxOf(base->mpWorldGeom));
    return 0;
}

// The triangle in its mesh's frame, overlapped by the shape in use and not
// turned away by the half-space filter.
bool geoAreaAccept(GeoArea* info, sCollision::SbcInfo* hit) {
    if (info->mCount >= info->mMax) return false;
    KzTriangle t;
    if (!hit->getTriangleLocal(&t.p0, &t.p1, &t.p2)) return false;
    if (hit->mSource && geoDegenerate(t.p0, t.p1, t.p2)) return false;
    if (!info->mpGeom || !info->mpGeom->isHitTriangle(t)) return false;
    if (info->mFilter) {
        KzVector3 n = hit->getNormalLocal();
        if (hit->mHeightIndex < 0 && hit->mMoving && hit->mPlacement) n = geoRotate(n, *hit->mPlacement);
        const f32 l = n.length();
        if (l >= kGeoEpsilon) n = n * (1.0f / l);
        if (info->isFiltered(n)) return false;
    }
    return true;
}

int geoAreaTriangle(sCollision*, sCollision::SbcInfo* hit, GeoInfo* base) {
    auto* info = static_cast<GeoArea*>(base);
    if (!info->mpTriangles || !geoAreaAccept(info, hit)) return 0;
    sCollision::AreaTriangle& out = info->mpTriangles[info->mCount];
    out.mId = -1;
    if (hit->mPartRecord && hit->mHeightIndex < 0) {
        out.mId = static_cast<s32>(static_cast<const rCollision::Part*>(hit->mPartRecord)->mFirstTriangle + hit->mTriangle);
    }
    hit->getTriangle(&out.mCorner[0], &out.mCorner[1], &out.mCorner[2]);
    out.mHit = *hit;
    ++info->mCount;
    return 1;
}

int geoAreaCorners(sCollision*, sCollision::SbcInfo* hit, GeoInfo* base) {
    auto* info = static_cast<GeoArea*>(base);
    if (!info->mpCorners || !geoAreaAccept(info, hit)) return 0;
    sCollision::AreaCorners& out = info->mpCorners[info->mCount];
    hit->getTriangle(&out.mCorner[0], &out.mCorner[1], &out.mCorner[2]);
    ++info->mCount;
    return 1;
}

u32 geoArea(sCollision* system, KzGeometry* geometry, GeoArea* info, const sCollision::Param* param,
            GeoCtx::TriangleFunc collector) {
    if (!geometry || !param || !geoSupported(geometry->mType) || info->mMax == 0) return 0;
    GeoShapes shapes(geometry);
    info->setShapes(shapes.world, shapes.local);
    info->mpGeom = shapes.world;
    GeoCtx context;
    context.mpOwner = system;
    context.mpParam = param;
    GeoCtx::Group& g = context.last();
    g.mpTriangleFunc = collector;
    g.mpEnterLocalFunc = geoAreaEnterLocal;
    g.mpEnterWorldFunc = geoAreaEnterWorld;
    context.mpInfo = info;
    info->mpParam = param;
    info->mpContext = &context;
    system->walkStaticCollisionBox(geoGrown(geoBoxOf(geometry), 1.0f), &context);
    return info->mCount;
}

}  // namespace

u32 sCollision::checkGeometry(KzGeometry* geometry, HitList* list, const Param* param) {
    if (!list) return 0;
    freePoolBlock(list);
    list->mpData = nullptr;
    list->mCount = 0;
    list->mFull = 0;
    // Other shapes have no overlap test against triangles here: nothing.
    if (!geometry || !param || !geoSupported(geometry->mType)) return 0;
    GeoShapes shapes(geometry);
    ScrCollisionInfoPreTraverse info;
    info.setShapes(shapes.world, shapes.local);
    info.mpGeom = shapes.world;
    info.mpResultList = list;
    info.mpParam = param;
    QueryContext context;
    context.mpOwner = this;
    context.mpParam = param;
    QueryContext::Group& g = context.last();
    g.mpTriangleFunc = geoListTriangle;
    g.mpEnterLocalFunc = geoListEnterLocal;
    g.mpEnterWorldFunc = geoListEnterWorld;
    g.mpScrollFunc = geoListScrollGeometry;
    context.mpInfo = &info;
    info.mpContext = &context;
    walkStaticCollisionBox(geoBoxOf(geometry), &context);
    return list->mCount;
}

u32 sCollision::checkGeometryOriginal(KzGeometry* geometry, void* userData, KzObject* owner,
                                      u32 (*hit)(KzObject*, SbcInfo*, u32, u32), u32 value) {
    return checkGeometryOriginalEx(geometry, userData, owner, hit, nullptr, value);
}

u32 sCollision::checkGeometryOriginalEx(KzGeometry* geometry, void* userData, KzObject* owner,
                                        u32 (*hit)(KzObject*, SbcInfo*, u32, u32),
                                        void (*node)(KzObject*, SbcInfo*, u32), u32 value) {
    if (!geometry) return 0;
    const u32 type = geometry->mType;
    KzGeometry* world = nullptr;
    KzGeometry* local = nullptr;
    // World copy and frame copy of the query, by its type.
    KzGeomLineSegment segWorld, segLocal;
    KzGeomSphere sphereWorld, sphereLocal;
    KzGeomCapsule capsuleWorld, capsuleLocal;
    KzGeomAABB boxWorld;
    KzGeomOBB obbWorld, obbLocal;
    KzGeomRayY rayWorld;
    KzGeomRay rayLocal;
    switch (type) {
        case KZ_GEOM_LINESEGMENT: world = &segWorld, local = &segLocal; break;
        case KZ_GEOM_SPHERE: world = &sphereWorld, local = &sphereLocal; break;
        case KZ_GEOM_CAPSULE: world = &capsuleWorld, local = &capsuleLocal; break;
        case KZ_GEOM_AABB: world = &boxWorld, local = &boxWorld; break;
        case KZ_GEOM_OBB: world = &obbWorld, local = &obbLocal; break;
        case KZ_GEOM_RAYY: world = &rayWorld, local = &rayLocal; break;
        default: return 0;
    }
    world->copy(geometry);
    if (type != KZ_GEOM_RAYY && local != world) local->copy(geometry);
    Param param;
    ScrCollisionInfoOriginal info(owner, hit, node, value);
    info.mpUserData = userData;
    info.setShapes(world, local);
    info.mpGeom = world;
    info.mpParam = &param;
    QueryContext context;
    context.mpOwner = this;
    context.mpParam = &param;
    QueryContext::Group& g = context.last();
    g.mpTriangleFunc = type == KZ_GEOM_AABB ? geoOriginalBoxTriangle : geoOriginalTriangle;
    g.mpEnterLocalFunc = type == KZ_GEOM_AABB ? geoOriginalBoxEnterLocal : geoOriginalEnterLocal;
    g.mpEnterWorldFunc = geoOriginalEnterWorld;
    context.mpInfo = &info;
    info.mpContext = &context;
    if (type == KZ_GEOM_RAYY) {
        // The ray has no useful box: the walk follows the ray itself.
        context.mUseAltGeometry = 1;
        context.mpAltWorld = world;
        context.mpAltLocal = local;
        return walkStaticCollision(nullptr, &context);
    }
    if (type == KZ_GEOM_LINESEGMENT) {
        const KzLineSegment& s = segWorld.mLineSegment;
        if ((s.p1 - s.p0).lengthSq() >= mLongSegmentSq) {
            KzGeomLineSegment walkSegment(s);
            return walkStaticCollision(&walkSegment, &context);
        }
    }
    return walkStaticCollisionBox(geoGrown(geoBoxOf(world), 1.0f), &context);
}

u32 sCollision::getAreaPolygons(KzGeometry* geometry, AreaTriangle* out, u32 maxCount, const Param* param) {
    ScrCollisionInfoGetAreaPoly info(maxCount, 0, KzVector3(0, 0, 0, 0), 0.0f);
    info.mpTriangles = out;
    return geoArea(this, geometry, &info, param, geoAreaTriangle);
}

u32 sCollision::getAreaPolygonCorners(KzGeometry* geometry, AreaCorners* out, u32 maxCount, const Param* param,
                                      bool filter, const KzVector3& direction, f32 limit) {
    ScrCollisionInfoGetAreaPoly info(maxCount, filter ? 1 : 0, direction, limit);
    info.mpCorners = out;
    return geoArea(this, geometry, &info, param, geoAreaCorners);
}
