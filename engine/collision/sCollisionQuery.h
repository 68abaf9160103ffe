#pragma once
// The world queries' working records: the query context that carries a
// query's kernels and walk state (sCollision::QueryContext), and the query
// records that carry the query shape, its position and motion and the best
// hit (the sCollision::ScrCollisionInfo family). Both live on the querying
// thread's stack for one query; nothing here allocates.
//
// A query fills one kernel group, points the context at its record and runs
// a walker; the walker visits the static collision that the query bounds
// touch and calls the group's kernels, which keep the best hit in the record:
//
//   sCollision::QueryContext context;
//   col->setupLineSegmentQuery(&context, &param, false);
//   const u32 code = col->findLineSegment(segment, false, &out, &context, &sCollision::walkStaticCollision);
//
// Kernel contract: an enter kernel carries the query into the space of the
// element about to be walked (world space, or the frame of a placed object)
// and, given a bounds object, overwrites it with the query bounds in that
// space; triangle, quad and height-field kernels read the shape only through
// mpPos, mpMove and mpGeom and return 1 when they recorded a new best hit.
#include "engine/collision/sCollisionHitInfo.h"
#include "engine/geometry/ClosestPointResult.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/geometry/KzPlane.h"

class rCollisionHeightField;

// ---- query records ----

class sCollision::ScrCollisionInfoBase : public KzObject {
    KZ_DTI_DECLARE(ScrCollisionInfoBase)
public:
    ScrCollisionInfoBase() : ScrCollisionInfoBase(KzVector3(0, 0, 0, 0), KzVector3(0, 0, 0, 0)) {}
    ScrCollisionInfoBase(const KzVector3& position, const KzVector3& motion);
    ~ScrCollisionInfoBase() override { mHit.clear(); }

    // Start and motion in world space, and in the frame of the object being
    // visited (written by the enter-local kernels); mpPos and mpMove point at
    // the pair in use.
    KzVector3 mPos;
    KzVector3 mLocalPos;
    KzVector3 mMove;
    KzVector3 mLocalMove;
    const KzVector3* mpPos = nullptr;
    const KzVector3* mpMove = nullptr;
    // Position and motion recorded with the best hit.
    KzVector3 mHitPos{0, 0, 0, 0};
    KzVector3 mHitMove{0, 0, 0, 0};
    SbcInfo mHit;
    u8 mHitFlag = 0;
    const Param* mpParam = nullptr;
    u8 mHitIsPart = 0;
    QueryContext* mpContext = nullptr;
};

class sCollision::ScrCollisionInfo : public sCollision::ScrCollisionInfoBase {
    KZ_DTI_DECLARE(ScrCollisionInfo)
public:
    ScrCollisionInfo() = default;
    ScrCollisionInfo(const KzVector3& position, const KzVector3& motion, KzGeometry* shape, KzGeometry* localShape)
        : ScrCollisionInfoBase(position, motion), mpWorldGeom(shape), mpLocalGeom(localShape), mpGeom(shape) {}

    void setShapes(KzGeometry* shape, KzGeometry* localShape) {
        mpWorldGeom = shape;
        mpLocalGeom = localShape;
    }
    // The box swept by the local shape from mLocalPos along mLocalMove: a
    // sphere grown by r + 0.01, a capsule by r + 0.001; other shapes write
    // nothing (false).
    bool getSweptBox(KzAABB* out) const;

    KzGeometry* mpWorldGeom = nullptr;
    KzGeometry* mpLocalGeom = nullptr;
    KzGeometry* mpGeom = nullptr;
    // Segment queries: vector, unit direction and length (in three lanes)
    // in world space and in the current object's frame, and the set in use.
    KzVector3 mDir{0, 0, 0, 0};
    KzVector3 mLocalDir{0, 0, 0, 0};
    KzVector3 mUnitDir{0, 0, 0, 0};
    KzVector3 mLocalUnitDir{0, 0, 0, 0};
    KzVector3 mLength{0, 0, 0, 0};
    KzVector3 mLocalLength{0, 0, 0, 0};
    const KzVector3* mpDir = &mDir;
    const KzVector3* mpUnitDir = &mUnitDir;
    const KzVector3* mpLength = &mLength;
    KzVector3 mEnd{0, 0, 0, 0};
    KzVector3 mShapeMin{0, 0, 0, 0};
    KzVector3 mShapeMax{0, 0, 0, 0};
    KzVector3 mShapeExtent{0, 0, 0, 0};
};

class sCollision::ScrCollisionInfoFind : public sCollision::ScrCollisionInfo {
    KZ_DTI_DECLARE(ScrCollisionInfoFind)
public:
    ScrCollisionInfoFind() = default;
    ScrCollisionInfoFind(const KzVector3& position, const KzVector3& motion, KzGeometry* shape,
                         KzGeometry* localShape, TriangleInfo* result)
        : ScrCollisionInfo(position, motion, shape, localShape), mpResult(result) {}

    // Contact point, reported direction and face plane of the best hit, in
    // the frame of the object hit.
    KzVector3 mHitPoint{0, 0, 0, 0};
    KzVector3 mHitNormal{0, 0, 0, 0};
    KzPlane mHitPlane{{0, 0, 0}, 0};
    // Fraction of the best hit; separation of the best resting contact.
    f32 mHitTime = 3.4028235e38f;
    f32 mHitDist = 3.4028235e38f;
    TriangleInfo* mpResult = nullptr;

    // The contact normal in world space: turned by the hit's placement and
    // made unit length when the hit moves, else as stored (w 0).
    KzVector3 getHitDirection(const SbcInfo& hit) const;
};

class sCollision::ScrCollisionInfoCastConvex : public sCollision::ScrCollisionInfoFind {
    KZ_DTI_DECLARE(ScrCollisionInfoCastConvex)
public:
    ScrCollisionInfoCastConvex() { resetContact(); }
    ScrCollisionInfoCastConvex(const KzVector3& position, const KzVector3& motion, KzGeometry* shape,
                               KzGeometry* localShape, TriangleInfo* result, f32 tolerance)
        : ScrCollisionInfoFind(position, motion, shape, localShape, result), mTolerance(tolerance) {
        resetContact();
    }

    // Forgets the kept hit: fractions and the cap back to the float
    // maximum, the flags cleared. The contact's separation stays.
    void reset();

    ClosestPointResult mContact;
    // A fraction cap below the float maximum refuses every moving hit.
    f32 mTimeCap = 3.4028235e38f;
    f32 mTolerance = 0.01f;
    u8 mEdgeContact = 0;
    u8 mFound = 0;
    u8 mBackSide = 0;

private:
    void resetContact();
};

// The sliding move's record: the cast record with the state one move
// carries from pass to pass.
class sCollision::ScrCollisionInfoAdjustPosition : public sCollision::ScrCollisionInfoCastConvex {
    KZ_DTI_DECLARE(ScrCollisionInfoAdjustPosition)
public:
    ScrCollisionInfoAdjustPosition() = default;
    ScrCollisionInfoAdjustPosition(const KzVector3& position, const KzVector3& motion, KzGeometry* shape,
                                   KzGeometry* localShape, f32 tolerance, f32 extra = 0.0f, u8 verticalFix = 0)
        : ScrCollisionInfoCastConvex(position, motion, shape, localShape, nullptr, tolerance),
          mExtra(extra),
          mVerticalFix(verticalFix) {}

    // ---- the position adjustment's probes ----
    // The query is a segment probe (a to b) or a sphere (centre, radius in w)
    // with a motion; the limits vector's y, when set, is the least length of
    // the obstacle probe.
    enum : u8 { ADJUST_NONE, ADJUST_SEGMENT, ADJUST_SPHERE };
    void setProbe(const KzVector3& a, const KzVector3& b);
    void setSphere(const KzVector3& sphere, const KzVector3& motion);
    void setLimits(const KzVector3& limits) {
        mLimits = limits;
        mHasLimits = 1;
    }
    // Per body: the probe or sphere in the body's frame (inverse placement)
    // or as given, and the box accumulator grown by it.
    void prepareProbeInBody(KzAABB* box, const SbcInfo& body);
    void prepareProbe(KzAABB* box);
    void prepareSphereInBody(KzAABB* box, const SbcInfo& body);
    void prepareSphere(KzAABB* box);
    // Per triangle: the new ground attribute, or 0.
    u32 testTriangleWithProbe(const SbcInfo& hit);
    u32 testTriangleWithSphere(const SbcInfo& hit);
    u32 testTriangleWithGeometry(const KzGeometry* triangle);
    u32 testObstacle(const SbcInfo& hit);
    bool getObstacleProbe(KzLineSegment* out) const;
    // The recorded planes into world space, their attributes recomputed.
    void finishHits();

    f32 mExtra = 0.0f;
    u8 mVerticalFix = 0;
    u8 mAdjustKind = ADJUST_NONE;
    KzVector3 mSegment[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    KzVector3 mSphere{0, 0, 0, 0};
    KzVector3 mMotion{0, 0, 0, 0};
    KzVector3 mLimits{0, 0, 0, 0};
    u8 mHasLimits = 0;
    KzVector3 mProbeBody[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    const KzVector3* mpProbe = nullptr;
    KzVector3 mSphereBody{0, 0, 0, 0};
    KzVector3 mMotionBody{0, 0, 0, 0};
    const KzVector3* mpSphere = nullptr;
    const KzVector3* mpMotion = nullptr;
    u32 mGroundAttr = 0;
    KzPlane mGroundPlane{{0, 0, 0}, 0};
    f32 mGroundTime = 3.4028235e38f;
    u8 mGroundHit = 0;
    u32 mObstacleAttr = 0;
    KzPlane mObstaclePlane{{0, 0, 0}, 0};
    f32 mObstacleTime = 3.4028235e38f;
    u8 mObstacleHit = 0;
    u8 mObstacleFlag = 0;
    u8 mAdjustFlag = 0;
    SbcInfo mGroundInfo;
    SbcInfo mObstacleInfo;

    u8 mLandingFix = 0;
    u8 mRecordFlag = 1;
    // The kept hit came from a source object rather than a mesh.
    u8 mDynamicHit = 0;
    // The volume of the move's first pass (a box, or a sphere swept by a
    // vector) and what touching it said: kind 0 none.
    const f32 (*mpVolumeBox)[4] = nullptr;
    KzVector3 mVolumeSphere{0, 0, 0, 0};
    KzVector3 mVolumeSweep{0, 0, 0, 0};
    u32 mContactKind = 0;
    u32 mContactSubKind = 0;
    u8 mStopOnFloor = 0;
    // Steps: the plane of a step being climbed, and the wall plane that the
    // last step response saw.
    KzPlane mStepPlane{{0, 0, 0}, 0};
    u8 mSavedStep = 0;
    KzPlane mSavedStepPlane{{0, 0, 0}, 0};
};

// The geometry overlap query's record: results go to a list.
class sCollision::ScrCollisionInfoPreTraverse : public sCollision::ScrCollisionInfo {
    KZ_DTI_DECLARE(ScrCollisionInfoPreTraverse)
public:
    ScrCollisionInfoPreTraverse() = default;

    PoolArray* mpResultList = nullptr;
};

// The owner-callback form of the geometry check.
class sCollision::ScrCollisionInfoOriginal : public sCollision::ScrCollisionInfo {
    KZ_DTI_DECLARE(ScrCollisionInfoOriginal)
public:
    // Per primitive: (owner, hit record, value, integer) -> non-zero to
    // count the hit; finish: (owner, entered object or part, value).
    using HitCallback = u32 (*)(KzObject* owner, SbcInfo* hit, u32 value, u32 integer);
    using NodeCallback = void (*)(KzObject* owner, SbcInfo* node, u32 value);

    ScrCollisionInfoOriginal() = default;
    ScrCollisionInfoOriginal(KzObject* owner, HitCallback hit, NodeCallback node, u32 value)
        : mpOwner(owner), mpHitCallback(hit), mpNodeCallback(node), mValue(value) {}

    // 0 without an owner or a callback.
    u32 callPrimitive(SbcInfo* hit, u32 integer) const {
        return mpOwner && mpHitCallback ? mpHitCallback(mpOwner, hit, mValue, integer) : 0;
    }
    void callFinish(SbcInfo* node) const {
        if (mpOwner && mpNodeCallback) mpNodeCallback(mpOwner, node, mValue);
    }

    KzObject* mpOwner = nullptr;
    HitCallback mpHitCallback = nullptr;
    NodeCallback mpNodeCallback = nullptr;
    u32 mValue = 0;
    void* mpUserData = nullptr;
};

// What the area queries collect: a triangle with its index in the static
// mesh (-1 for height fields), its world corners and the hit record that
// named it; or only the corners.
class sCollision::AreaTriangle {
public:
    s32 mId = -1;
    KzVector3 mCorner[3];
    SbcInfo mHit;
};

class sCollision::AreaCorners {
public:
    KzVector3 mCorner[3];
};

// The area polygon queries' record.
class sCollision::ScrCollisionInfoGetAreaPoly : public sCollision::ScrCollisionInfo {
    KZ_DTI_DECLARE(ScrCollisionInfoGetAreaPoly)
public:
    ScrCollisionInfoGetAreaPoly() = default;
    ScrCollisionInfoGetAreaPoly(u32 maxCount, u8 filter, const KzVector3& direction, f32 limit)
        : ScrCollisionInfo(KzVector3(0, 0, 0, 0), KzVector3(0, 0, 0, 0), nullptr, nullptr),
          mMax(maxCount),
          mFilter(filter),
          mFilterDir(direction.x, direction.y, direction.z, 0.0f),
          mFilterLimit(limit) {}

    // True when the half-space filter is on and the normal's dot with its
    // direction reaches the limit.
    bool isFiltered(const KzVector3& normal) const { return mFilter && normal.dot(mFilterDir) >= mFilterLimit; }

    AreaTriangle* mpTriangles = nullptr;
    AreaCorners* mpCorners = nullptr;
    u32 mMax = 0;
    u32 mCount = 0;
    u8 mFilter = 0;
    KzVector3 mFilterDir{0, 0, 0, 0};
    f32 mFilterLimit = 0.0f;
    KzGeomOBB mBox;
};

// The four-wide record: only its base is set up.
class sCollision::ScrCollisionInfoFind4 : public sCollision::ScrCollisionInfoBase {
    KZ_DTI_DECLARE(ScrCollisionInfoFind4)
public:
    ScrCollisionInfoFind4() = default;
};

// ---- the query context ----

class sCollision::QueryContext {
public:
    using TriangleFunc = int (*)(sCollision* owner, SbcInfo* hit, ScrCollisionInfo* info);
    using EnterFunc = int (*)(sCollision* owner, KzGeometry* bounds, SbcInfo* hit, ScrCollisionInfo* info);
    // (walk shape, context, scroll-geometry unit, query record) -> recorded.
    using ScrollFunc = bool (*)(sCollision* owner, KzGeometry* shape, QueryContext* context, void* unit,
                                ScrCollisionInfo* info);
    using HeightFieldFunc = int (*)(sCollision* owner, QueryContext* context, ScrCollisionInfo* info);
    struct Group {
        TriangleFunc mpQuadFunc = nullptr;
        TriangleFunc mpTriangleFunc = nullptr;
        EnterFunc mpEnterLocalFunc = nullptr;
        EnterFunc mpEnterWorldFunc = nullptr;
        ScrollFunc mpScrollFunc = nullptr;
        HeightFieldFunc mpHeightFieldFunc = nullptr;
    };
    static constexpr u32 GROUP_NUM = 3;

    QueryContext() { mBounds.mMargin = 0.04f; }

    // The group the walker calls.
    const Group& current() const { return mGroup[mCurrentGroup < GROUP_NUM ? mCurrentGroup : 0]; }
    // The group a setup fills.
    Group& last() { return mGroup[mLastGroup < GROUP_NUM ? mLastGroup : 0]; }
    // The kernels, each a no-op (0) while it or the owner is absent.
    int callQuad(SbcInfo* hit) const;
    int callTriangle(SbcInfo* hit) const;
    int callEnterLocal(KzGeometry* bounds, SbcInfo* hit) const;
    int callEnterWorld(KzGeometry* bounds, SbcInfo* hit) const;
    bool callScroll(KzGeometry* shape, void* unit);
    int callHeightFieldFunc();

    sCollision* mpOwner = nullptr;
    Group mGroup[GROUP_NUM];
    u32 mLastGroup = 0;
    u32 mCurrentGroup = 0;
    KzGeomAABB mBounds;
    KzGeometry* mpGeometry = nullptr;
    ScrCollisionInfo* mpInfo = nullptr;
    const Param* mpParam = nullptr;
    Sbc* mpSbc = nullptr;
    void* mpScrollSbc = nullptr;
    SbcInfo* mpHit = nullptr;
    u32 mRecordIndex = 0;
    u32 mTreeIndex = 0;
    u8 mUseAltGeometry = 0;
    KzGeometry* mpAltWorld = nullptr;
    KzGeometry* mpAltLocal = nullptr;
    KzGeometry* mpAltCurrent = nullptr;
    PoolArray* mpHitList = nullptr;
    const SbcInfo* mpLastHit = nullptr;
    u8 mWalkMode = 0;
    s32 mThread = 0;
    // Segment queries: a part's quads are walked with the segment in use,
    // taking the quads within mLeafMargin of it, rather than with the walk
    // shape, the segment's whole box grown by 1, which for a slanted segment
    // holds many quads far from it. The margin covers the inside tests'
    // allowance outside a face's edges (at most 0.1 for edges of length 1
    // or more). Only queries whose record is a ScrCollisionInfoFind set it.
    u8 mNarrowLeaves = 0;
    f32 mLeafMargin = 0.1f;
    // The height field and record of the cell being visited.
    const rCollisionHeightField* mpHeightField = nullptr;
    u32 mHeightRecord = 0;
};

// Hit preference shared by the part tests: true when (distance, fraction)
// beats the best held. A contact held at fraction 0 or less is replaced only
// by a deeper one; otherwise a strictly earlier fraction wins.
bool isBetterHit(f32 bestDistance, f32 bestFraction, f32 distance, f32 fraction);
// The box that encloses a and b (w lanes 0); returns out.
KzAABB* mergeAABB(KzAABB* out, const KzAABB& a, const KzAABB& b);
// The segment a-b against the triangle c0, c1, c2 with the plane normal n:
// the crossing inside the triangle (0.01 of allowance per edge on the
// triple product), or, for a segment in the plane (on or behind it within
// 0.001) and with allowCoplanar, its nearest meeting with an edge. With
// oneSided a segment leaving the front misses. On a hit the record gets the
// point, the segment's unit direction, distance 0, param = the fraction of
// the segment and hit 1.
bool testSegmentTriangle(const KzVector3& a, const KzVector3& b, const KzVector3& c0, const KzVector3& c1,
                         const KzVector3& c2, const KzVector3& n, bool allowCoplanar, bool oneSided,
                         ClosestPointResult* out);
