#pragma once
// sCollision: the collision system. Queries, registrations and deferred
// changes come from many threads at once; instead of locks, every structure
// that a query writes exists once per thread slot and each thread works only
// in its own slot (getThreadSlot).
//
// Static collision meshes are placed in slots (u32 handles, NO_SBC for none).
// Any thread may ask for a mesh to be moved, reset, registered or released
// through the reserve calls: each request lands in the list of the caller's
// thread slot and takes effect in the system's next move(), kind by kind,
// slot by slot, in the order each thread asked. The immediate forms
// (moveSbcAll, moveSbcPart, registSbc, releaseSbc) belong to the thread that
// runs the frame.
//
//   u32 door = col->registSbc(mesh, type, group, true, false);
//   col->reserveMoveSbcAll(door, world, false);    // any thread
//   col->preUpdate(); col->move(); col->finishFrame();   // the game thread
//   const u32 slot = sCollision::getThreadSlot();   // 0..40
#include <atomic>
#include <vector>

#include "engine/core/KzMatrix.h"
#include "engine/core/KzTypes.h"
#include "engine/core/KzVector3.h"
#include "engine/system/cSystem.h"

class rCollision;
class KzGeomOBB;
class KzGeomSphere;
class KzGeomCapsule;
class KzGeomTriangle;
class KzGeomLineSegment;
class KzGeomAABB;
class KzGeometry;
class uScrollCollisionGeometry;
struct KzLineSegment;
struct KzRayY;
struct KzAABB;
struct KzSphere;
struct KzCapsule;

class sCollision : public cSystem {
    KZ_DTI_DECLARE(sCollision)
public:
    // Thread slots: 0-15 job threads (the game thread is 0), 16-23 background
    // workers, 24-39 registered threads, 40 every other thread.
    static constexpr u32 THREAD_SLOT_NUM = 41;
    static constexpr u32 WORKER_SLOT_BASE = 16;
    static constexpr u32 REGISTERED_SLOT_BASE = 24;
    static constexpr u32 REGISTERED_SLOT_NUM = 16;
    static constexpr u32 OTHER_SLOT = 40;
    // Entries of the process-wide table of registered thread ids.
    static constexpr u32 REGISTERED_THREAD_MAX = 256;
    // The handle of no static collision mesh.
    static constexpr u32 NO_SBC = 0xFFFFFFFFu;
    // Scroll groups: each selects one tree of every tree set.
    static constexpr u32 GROUP_NUM = 32;
    // Scratch shapes per thread slot; entry k of slot s is k * 41 + s.
    static constexpr u32 SCRATCH_PER_SLOT = 6;
    static constexpr u32 SCRATCH_NUM = SCRATCH_PER_SLOT * THREAD_SLOT_NUM;
    // Surface classes of classifySurface; the attribute-forced ones carry
    // 0x80, 0x100 or 0x200 beside their class bit.
    enum : u32 { SURFACE_FLOOR = 1, SURFACE_SLOPE = 2, SURFACE_WALL = 4, SURFACE_CEILING = 8, SURFACE_OTHER = 16 };

    class cSbcHeightField;
    class cSbcMoveMatrix;
    // The collider and its nodes (sCollisionCollider.h, nCollisionNode.h).
    class Node;
    class ActiveNodeInfo;
    class ColliderActiveNodeInfo;
    class ColliderPassiveNodeInfo;
    class NodeList;
    class Collider;
    // Static collision bodies, their table and the deferred requests
    // (sCollisionSbc.h).
    class Sbc;
    class cColArray;
    class cSbcArrayBP;
    class cSbcMoveReserveInfo;
    class cSbcMoveReserveInfoAll;
    class cSbcMoveResetReserveInfo;
    class cSbcMoveResetReserveInfoAll;
    class cSbcRegistReserveInfo;
    // The registry of skinned meshes acting as static collision (cSbcSkinMesh.h).
    class cSbcSkinMesh;
    // The registry of scroll-geometry units (sCollisionSbcObject.h).
    class SbcObject;
    // Query parameters and hit records (sCollisionParam.h, sCollisionHitInfo.h).
    class Param;
    class SbcInfoBase;
    class SbcInfo;
    class TriangleInfo;
    class SbcLockInfo;
    // The block pool of result lists (sCollisionBlockPool.h).
    class BlockPool;
    class PoolArray;
    // World queries: the walker, its context and query records
    // (sCollisionQuery.h; sCollisionWalk.cpp, sCollisionSegment.cpp,
    // sCollisionGeometryQuery.cpp, sCollisionHitRules.cpp).
    class QueryContext;
    class ScrCollisionInfoBase;
    class ScrCollisionInfo;
    class ScrCollisionInfoFind;
    class ScrCollisionInfoCastConvex;
    class ScrCollisionInfoAdjustPosition;
    class ScrCollisionInfoPreTraverse;
    class ScrCollisionInfoOriginal;
    class ScrCollisionInfoGetAreaPoly;
    class ScrCollisionInfoFind4;
    class AreaTriangle;
    class AreaCorners;
    // A list of earlier hits in compact form (SbcInfoBase::ListRecord).
    using HitList = PoolArray;
    using Walker = u32 (sCollision::*)(KzGeometry* geometry, QueryContext* context);

    // The creation record (its defaults are the game's).
    class cSystemInitializeParam : public KzObject {
        KZ_DTI_DECLARE(cSystemInitializeParam)
    public:
        cSystemInitializeParam();
        // Reserved nodes of a group's five trees; 0 for a group of 32 or more.
        u32 getTreeNodes0(u32 group) const { return group < GROUP_NUM ? mTreeNodes0[group] : 0; }
        u32 getTreeNodes1(u32 group) const { return group < GROUP_NUM ? mTreeNodes1[group] : 0; }
        u32 getTreeNodes2(u32 group) const { return group < GROUP_NUM ? mTreeNodes2[group] : 0; }
        u32 getTreeNodes3(u32 group) const { return group < GROUP_NUM ? mTreeNodes3[group] : 0; }
        u32 getTreeNodes4(u32 group) const { return group < GROUP_NUM ? mTreeNodes4[group] : 0; }

        u32 mSbcSlotCount = 256;
        u32 mTreeNodes0[GROUP_NUM];
        u32 mTreeNodes1[GROUP_NUM];
        u32 mTreeNodes2[GROUP_NUM];
        u32 mTreeNodes3[GROUP_NUM];
        u32 mTreeNodes4[GROUP_NUM];
        u32 mMoveReserveCapacity = 0;
        u32 mMoveResetReserveCapacity = 0;
        u32 mRegistReserveCapacity = 0;
        u32 mReleaseReserveCapacity = 0;
        u32 mMoveReserveAllCapacity = 0;
        u32 mMoveResetReserveAllCapacity = 0;
        u32 mColliderGroups = 8;
    };

    sCollision();
    explicit sCollision(const cSystemInitializeParam* param);
    ~sCollision() override;

    // The one system; null while none exists.
    static sCollision* getInstance();

    // Frame: preUpdate before the unit update, move among the systems,
    // finishFrame late in the frame.
    void preUpdate();
    void move() override;
    virtual void finishFrame();
    // Releases every static collision mesh and empties every list.
    void cleanup() override;
    void createProperty(KzPropertyList* list) override;
    void createMenu(KzPropertyList* list) override;
    // A non-zero origin replaces the accumulated one, else the offset adds
    // to it; every placed mesh and moving part is placed again around it.
    void shiftOrigin(const KzVector3& offset, const KzVector3& origin) override;

    // The filter test of triangle attributes and object words: bit 30 of
    // each word inverts; the 30 low bits must (or, inverted, must not) meet.
    virtual bool checkFilter(u32 query, const u32* objectWord);
    virtual void getDebugColor(u32* out, u32 a1, u32 a2, u32 a3);
    virtual void getDefaultFilter(u32* out, u32 a1, u32 a2, u32 a3);

    // Lock the frame steps against the physics worker's queries.
    void enableFrameLock() { mFrameLock = 1; }
    bool isFrameLock() const { return mFrameLock != 0; }

    // The calling thread's slot, 0 to 40.
    static u32 getThreadSlot();
    // Enters a thread id into the table of registered threads (the physics
    // system does this for each worker it starts). Its position, or -1 when
    // the table is full. An id already entered keeps its position.
    static s32 registerThreadId(u32 threadId);
    // Empties the table (the threads keep running; they fall back to slot 40).
    static void clearRegisteredThreadIds();

    // Surfaces: mode is the low 16 bits of a query's flags.
    u32 classifySurface(u16 mode, f32 normalY) const;
    u32 classifySurfaceAttr(u16 mode, const KzVector3& normal, u32 attribute) const;
    void setFloorAngle(f32 degrees);
    void setWallAngle(f32 degrees);
    void setCeilingAngle(f32 degrees);

    // Static collision slots.
    u32 getSbcNum() const;
    // The slot of the mesh; NO_SBC for a group above 31. Without newSlot a
    // slot that already holds the resource is returned as it is.
    u32 registSbc(rCollision* resource, u32 scrType, u32 group, bool newSlot, bool movableParts);
    void releaseSbc(u32 slot);
    // Queued: the index is written to `outIndex` (when given) in move().
    bool reserveRegistSbc(rCollision* resource, u32* outIndex, u32 scrType, u32 group);
    // Takes the mesh out of play at once; its release waits for move().
    void reserveReleaseSbc(u32 slot);
    rCollision* getSbcCollision(u32 slot) const;
    Sbc* getSbc(u32 slot) const;
    void setSbcActive(u32 slot, bool active);
    void setSbcActive(bool active, u32 slot) { setSbcActive(slot, active); }
    bool isSbcActive(u32 slot) const;
    void setSbcUser(void* user, u32 slot);
    void* getSbcUser(u32 slot) const;
    void setSbcScrType(u32 slot, u32 type);
    u32 getSbcScrType(u32 slot) const;
    void setSbcScrGroup(u32 mask, u32 slot);
    u32 getSbcScrGroup(u32 slot) const;
    u32 getSbcScrGroupIndex(u32 slot) const;
    void setSbcPartEnable(u32 slot, u32 part, bool enabled);
    // Immediate moves (null resets); true when applied.
    bool moveSbcPart(u32 slot, u32 part, const KzMatrix* matrix, bool still);
    bool moveSbcAll(u32 slot, const KzMatrix* matrix, bool still);
    bool reserveMoveSbcPart(u32 slot, u32 part, const KzMatrix& matrix, bool still);
    bool reserveMoveSbcPart(u32 slot, u32 part, const KzVector3& position, const f32 quaternion[4], bool still);
    bool reserveMoveSbcAll(u32 slot, const KzMatrix& matrix, bool still);
    bool reserveMoveSbcAll(u32 slot, const KzVector3& position, const f32 quaternion[4], bool still);
    bool reserveResetSbcPart(u32 slot, u32 part);
    bool reserveResetSbcAll(u32 slot);
    bool reserveResetSbcAll(u32 slot, u32 /*ignored*/) { return reserveResetSbcAll(slot); }
    bool reserveMoveSbcPartsById(u32 slot, u32 partId, const KzMatrix& matrix, bool still);
    bool reserveMoveSbcPartsById(u32 slot, u32 partId, const KzVector3& position, const f32 quaternion[4],
                                 bool still);
    bool getSbcPartMatrixById(u32 slot, u32 partId, KzMatrix* out) const;
    // One part of a mesh at once: false when a matrix is given to a mesh
    // whose parts cannot move, or for a part past the mesh's parts.
    bool applySbcPartMove(Sbc* body, u32 part, const KzMatrix* matrix, bool still);
    // Everything registered is released and every list emptied.
    void clearAll();

    // Height fields (owned by the system).
    cSbcHeightField* getHeightFields() const { return mpHeightField; }
    cSbcArrayBP* getSbcArray() const { return mpSbcArray; }
    Collider* getCollider() const { return mpCollider; }
    cSbcSkinMesh* getSkinMesh() const { return mpSkinMesh; }
    SbcObject* getSbcObject() const { return mpSbcObject; }
    BlockPool* getBlockPool() const { return mpBlockPool; }
    // Gives a result list's storage back to the pool; its count becomes 0.
    void freePoolBlock(PoolArray* list);

    // Requests waiting for move(), by kind.
    s32 getPendingMoveParts() const;
    s32 getPendingMoves() const;
    s32 getPendingResetParts() const;
    s32 getPendingResets() const;
    s32 getPendingReleases() const;
    s32 getPendingRegists() const;
    // Records of all six kinds held by every slot's lists.
    u32 getQueuedRecordNum() const;

    // ---- world queries ----
    // Walkers: visit the static collision the geometry's box touches (null:
    // only the context's alternate shapes walk) and call the context's
    // kernels; the OR of the kernel results. The First form stops a tree
    // walk at its first non-zero result.
    u32 walkStaticCollision(KzGeometry* geometry, QueryContext* context);
    u32 walkStaticCollisionFirst(KzGeometry* geometry, QueryContext* context);
    u32 walkStaticCollisionBox(const KzAABB& box, QueryContext* context);
    // Only the elements of the context's hit list / its last hit (then the
    // full walk when that finds nothing). Entries whose element is gone are
    // skipped.
    u32 retestHitList(KzGeometry* geometry, QueryContext* context);
    u32 retestLastHit(KzGeometry* geometry, QueryContext* context);
    // Segment casts: the nearest crossing; the hit class code (0: none).
    void setupLineSegmentQuery(QueryContext* context, const Param* param, bool bothSides);
    u32 findLineSegment(const KzLineSegment& segment, bool bothSides, TriangleInfo* out, QueryContext* context,
                        Walker walker);
    u32 castLineSegment(const KzLineSegment& segment, bool bothSides, TriangleInfo* out, const Param* param);
    u32 castLineSegmentList(const KzLineSegment& segment, HitList* list, bool bothSides, TriangleInfo* out,
                            const Param* param);
    u32 castLineSegmentRecord(const KzLineSegment& segment, const SbcInfo* last, bool bothSides, TriangleInfo* out,
                              const Param* param);
    // Vertical ray: the first face met along (0, dir, 0) from `from`.
    void setupRayYQuery(QueryContext* context, const Param* param);
    u32 findRayY(const KzRayY& ray, TriangleInfo* out, QueryContext* context, Walker walker);
    u32 castRayY(const KzRayY& ray, TriangleInfo* out, const Param* param);
    // Line of sight: whether the segment hits anything (front faces).
    // The swept form takes the start through a placed object's previous
    // placement and the end through its current one.
    bool checkSegment(const KzLineSegment& segment, const Param* param);
    bool checkSegmentSwept(const KzLineSegment& segment, const Param* param);
    // Every static triangle the geometry (segment, sphere, capsule, box,
    // oriented box) overlaps, into the list (its old content returned to
    // the pool first); the count. Other geometry types find nothing.
    u32 checkGeometry(KzGeometry* geometry, HitList* list, const Param* param);
    // Scroll-geometry units (sCollisionScrollGeometry.cpp). One unit for one
    // query: the unit filter and the walk shape against its box, its enter
    // kernel (local when it is placed), then the part test for each active
    // part that passes the attribute filter, the pre-filter and the bounds'
    // box test; true when a part test answered true.
    using ScrollPartTest = bool (*)(sCollision* owner, QueryContext* context, SbcInfo* hit, KzGeometry* part,
                                    ScrCollisionInfo* info, uScrollCollisionGeometry* unit, u32 index);
    bool checkScrollGeometry(KzGeometry* shape, QueryContext* context, uScrollCollisionGeometry* unit,
                             ScrCollisionInfo* info, ScrollPartTest test);
    // The walker's source of registered units (moving, with their Move
    // switch on) whose boxes the shape touches: the OR of the context's
    // scroll kernel answers.
    u32 walkScrollGeometryUnits(KzGeometry* geometry, QueryContext* context);
    // The owner-callback form: every overlapped triangle is reported to the
    // callback; the OR of its answers.
    u32 checkGeometryOriginal(KzGeometry* geometry, void* userData, KzObject* owner,
                              u32 (*hit)(KzObject*, SbcInfo*, u32, u32), u32 value);
    u32 checkGeometryOriginalEx(KzGeometry* geometry, void* userData, KzObject* owner,
                                u32 (*hit)(KzObject*, SbcInfo*, u32, u32), void (*node)(KzObject*, SbcInfo*, u32),
                                u32 value);
    // Area polygons: up to `maxCount` overlapped triangles (or their
    // corners, with an optional half-space filter on the world normal).
    u32 getAreaPolygons(KzGeometry* geometry, AreaTriangle* out, u32 maxCount, const Param* param);
    u32 getAreaPolygonCorners(KzGeometry* geometry, AreaCorners* out, u32 maxCount, const Param* param, bool filter,
                              const KzVector3& direction, f32 limit);
    // Hit preference of the sweeps: 2 prefers the candidate (a floor over a
    // non-floor within 0.001), 1 the kept hit, 0 neither; and whether the
    // candidate at fraction t replaces the kept hit.
    u32 preferFloorHit(const KzVector3& contactNormal, const SbcInfo* candidate,
                       const ScrCollisionInfoCastConvex* record, f32 gap) const;
    bool acceptBetterHit(f32 t, const KzVector3& contactNormal, const SbcInfo* candidate,
                         const ScrCollisionInfoCastConvex* record, const KzVector3& faceNormal, f32 skin) const;
    // The first-hit sweep core: walks with the record's swept bounds, then
    // moves `end` 0.1 off the contact and fills `out`; the class code.
    u32 sweepFirstHit(KzVector3* end, const KzVector3& start, TriangleInfo* out, const Param* param,
                      QueryContext* context, ScrCollisionInfoCastConvex* record, Walker walker);
    // The class of a hit: forced by its attribute word, else by the y of
    // its normal (mode 0).
    u32 classifyHit(const SbcInfo& hit, f32 normalY) const;
    // One more compact record at the list's end; false (list unchanged)
    // when the pool has no room.
    bool appendResult(HitList* list, const SbcInfoBase& hit);

    // Swept shapes (sCollisionSweep.cpp): the shape moves from start to
    // *end; on a hit *end becomes the stop 0.1 off the contact and the class
    // code comes back (+0x20 for a hit on a source object), else 0 and *end
    // stays. The context forms take a context set up by setup...Cast.
    enum : u32 { SPHERE_CAST_PLAIN, SPHERE_CAST_QUADS, SPHERE_CAST_RELATIVE };
    void setupSphereCast(QueryContext* context, const Param* param, u32 form);
    void setupCapsuleCast(QueryContext* context, const Param* param);
    void setupBoxCast(QueryContext* context, const Param* param);
    u32 sweepSphere(KzVector3* end, const KzVector3& start, const KzSphere& sphere, TriangleInfo* out,
                    const Param* param, QueryContext* context, Walker walker);
    u32 sweepCapsule(KzVector3* end, const KzVector3& start, const KzCapsule& capsule, TriangleInfo* out,
                     const Param* param, QueryContext* context, Walker walker);
    u32 sweepBox(KzVector3* end, const KzVector3& start, const KzAABB& box, TriangleInfo* out, const Param* param,
                 QueryContext* context, Walker walker);
    u32 castSphereParam(KzVector3* end, const KzVector3& start, const KzSphere& sphere, TriangleInfo* out,
                        const Param* param);
    // Start through a placed object's placement before its last move, end
    // through its current one: the object's own motion counts.
    u32 castSphereParamRelative(KzVector3* end, const KzVector3& start, const KzSphere& sphere, TriangleInfo* out,
                                const Param* param);
    u32 castSphereRelative(KzVector3* end, const KzVector3& start, const KzSphere& sphere, const Param* param);
    u32 castSphereList(KzVector3* end, const KzVector3& start, const KzSphere& sphere, HitList* list,
                       TriangleInfo* out, const Param* param);
    u32 castCapsuleParam(KzVector3* end, const KzVector3& start, const KzCapsule& capsule, TriangleInfo* out,
                         const Param* param);
    u32 castCapsuleParamList(KzVector3* end, const KzVector3& start, const KzCapsule& capsule, HitList* list,
                             TriangleInfo* out, const Param* param);
    u32 castBoxParam(KzVector3* end, const KzVector3& start, const KzAABB& box, TriangleInfo* out, const Param* param);
    // By the geometry's type (sphere, capsule, box); 0 for any other.
    u32 castGeometryParam(KzVector3* end, const KzVector3& start, const KzGeometry* geometry, TriangleInfo* out,
                          const Param* param);
    // The box of a sphere, capsule or box record over its whole motion, in
    // the calling thread's scratch box of the bank; null for other shapes.
    KzGeomAABB* getMovingQueryBounds(const ScrCollisionInfo* record, u32 bank, bool merge);
    void setSphereShapeBounds(const KzSphere& sphere, ScrCollisionInfo* record) const;
    // The calling thread's scratch object of the geometry's type and bank,
    // holding the geometry moved by position; null for other types.
    KzGeometry* getScratchGeometry(const KzGeometry* geometry, u32 bank, const KzVector3& position) const;
    // A scroll-geometry part against the context's swept query shape: true
    // when it became the best hit.
    bool queryScrollPart(QueryContext* context, SbcInfo* hit, KzGeometry* part, ScrCollisionInfo* info, void* unit,
                         u32 index);

    // Sliding moves (sCollisionSlide.cpp): the shape moves from start
    // towards *target, sliding along what it meets, until the motion is used
    // up, nothing more is hit or the Param's pass budget (mCount, 0 none) is
    // spent; *target becomes the reached point. The flags word: bits 0-4 the
    // surface classes met, 0x80/0x100/0x200 classes forced by attribute,
    // 0x20 a source-object hit, 0x400 a volume's first contact switched the
    // mode, from bit 20 the volume's contact kinds.
    u32 castSphere(KzVector3* target, const KzVector3& start, const KzSphere& sphere, const Param* param);
    u32 castSphereWithList(KzVector3* target, const KzVector3& start, const KzSphere& sphere, HitList* list,
                           const Param* param);
    u32 castCapsule(KzVector3* target, const KzVector3& start, const KzCapsule& capsule, const Param* param);
    u32 castCapsuleWithList(KzVector3* target, const KzVector3& start, const KzCapsule& capsule, HitList* list,
                            const Param* param);
    // Two moves split at `factor` of the way; the second gets at least
    // `limit` passes when the first hit something.
    u32 castSphereSplit(KzVector3* target, const KzVector3& start, const KzSphere& sphere, const Param* param,
                        u32 limit, f32 factor);
    // Every contact only projects the motion; the move stops when it would
    // turn back against the motion it started with.
    u32 castSphereHalf(KzVector3* target, const KzVector3& start, const KzSphere& sphere, const Param* param);
    void setupSlideContext(QueryContext* context, const Param* param, bool capsule);
    u32 slideMove(KzVector3* target, QueryContext* context, Walker walker, ScrCollisionInfoAdjustPosition* record);
    // The per-hit change of position and motion: 0 go on, 1 stop, 2 stop
    // and go back to the pass's start, 4 turned along an edge.
    u32 slideResponse(KzVector3* P, const KzVector3& Pe, const KzVector3& T, KzVector3* M, const KzVector3& Me,
                      const KzVector3& M0, const KzVector3& n, const Param& L, ScrCollisionInfoAdjustPosition* record);
    void applyLandingFix(KzVector3* P, const KzVector3& M, const KzVector3& n,
                         const ScrCollisionInfoAdjustPosition* record) const;
    // The most passes a move makes when its budget is 0.
    static constexpr u32 SLIDE_PASS_LIMIT = 1000;

    KzGeomOBB* getScratchOBB(u32 slot, u32 k) const;
    KzGeomSphere* getScratchSphere(u32 slot, u32 k) const;
    KzGeomCapsule* getScratchCapsule(u32 slot, u32 k) const;
    KzGeomTriangle* getScratchTriangle(u32 slot, u32 k) const;
    KzGeomLineSegment* getScratchSegment(u32 slot, u32 k) const;
    KzGeomAABB* getScratchAABB(u32 slot, u32 k) const;

    const KzVector3& getOrigin() const { return mOrigin; }
    bool isPreUpdated() const { return mPreUpdated != 0; }
    bool isMoved() const { return mMoved != 0; }

    u32 mNoAttribute = 0x3FFFFFFF;
    f32 mFloorAngle = 60.0f;
    f32 mWallAngle = 80.0f;
    f32 mCeilingAngle = -10.0f;
    f32 mFloorCos = 0.5f;
    f32 mWallCos = 0.17365f;
    f32 mCeilingSin = -0.17365f;
    u32 mFloorAttrMask = 0;
    u32 mSlopeAttrMask = 0x80000000u;
    u32 mWallAttrMask = 0;
    f32 mLandDistance = 0.0625f;
    f32 mMovingLandDistance = 0.001f;
    u32 mSlotIterations[THREAD_SLOT_NUM];
    u32 mSlotSecondPlacement[THREAD_SLOT_NUM];
    u32 mSlotFirstPlacement[THREAD_SLOT_NUM];
    f32 mFastMoveSpeed = 15.0f;
    f32 mStallMoveSq = 5.0f;
    f32 mStallDotSlow = 0.001f;
    f32 mStallDotFast = 0.00001f;
    u32 mSbcSlotCount = 256;
    u8 mColliderEnable = 1;
    f32 mLongSegmentSq = 9000000.0f;

private:
    // One kind of deferred request: a list per thread slot and the shared
    // count of appended records. Each thread appends only to its own slot's
    // list; move() drains them on the game thread.
    template <class T>
    struct Reserve {
        std::vector<T> mList[THREAD_SLOT_NUM];
        std::atomic<s32> mTotal{0};
        void push(const T& record) {
            mList[getThreadSlot()].push_back(record);
            mTotal.fetch_add(1, std::memory_order_acq_rel);
        }
        void reserveEach(u32 capacity) {
            for (auto& list : mList)
                if (capacity > list.capacity()) list.reserve(capacity);
        }
        void clear() {
            for (auto& list : mList) list.clear();
            mTotal.store(0);
        }
        u32 count() const {
            u32 n = 0;
            for (const auto& list : mList) n += static_cast<u32>(list.size());
            return n;
        }
        template <class Apply>
        void drain(Apply apply) {
            if (mTotal.load(std::memory_order_acquire) <= 0) return;
            for (auto& list : mList) {
                for (T& record : list) apply(record);
                list.clear();
            }
            mTotal.store(0, std::memory_order_release);
        }
    };

    void construct(const cSystemInitializeParam* param);
    // The two debug switches: always off, and setting them does nothing.
    bool getShowModel() const { return false; }
    void setShowModel(bool) {}
    void applyReserves();
    bool isValidSlot(u32 slot) const;
    static KzMatrix poseMatrix(const KzVector3& position, const f32 quaternion[4]);

    u8 mPreUpdated = 0;
    u8 mMoved = 0;
    u8 mFrameLock = 0;
    cSbcArrayBP* mpSbcArray = nullptr;
    cSbcHeightField* mpHeightField = nullptr;
    Collider* mpCollider = nullptr;
    cSbcSkinMesh* mpSkinMesh = nullptr;
    SbcObject* mpSbcObject = nullptr;
    KzGeomOBB* mpScratchOBB = nullptr;
    KzGeomSphere* mpScratchSphere = nullptr;
    KzGeomCapsule* mpScratchCapsule = nullptr;
    KzGeomTriangle* mpScratchTriangle = nullptr;
    KzGeomLineSegment* mpScratchSegment = nullptr;
    KzGeomAABB* mpScratchAABB = nullptr;
    Reserve<cSbcMoveReserveInfo>* mpMoveReserve = nullptr;
    Reserve<cSbcMoveReserveInfoAll>* mpMoveReserveAll = nullptr;
    Reserve<cSbcMoveResetReserveInfo>* mpMoveResetReserve = nullptr;
    Reserve<cSbcMoveResetReserveInfoAll>* mpMoveResetReserveAll = nullptr;
    Reserve<u32>* mpReleaseReserve = nullptr;
    Reserve<cSbcRegistReserveInfo>* mpRegistReserve = nullptr;
    BlockPool* mpBlockPool = nullptr;
    KzVector3 mOrigin{};
};
