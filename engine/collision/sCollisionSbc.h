#pragma once
// Static collision bodies: one placed instance of an "sbc" mesh each
// (sCollision::Sbc), with parts that may be placed on their own, the
// system's table of them with its broad phase (cSbcArrayBP), and the five
// request records through which threads ask for moves, resets and
// registrations that the system applies in its frame.
//
// The broad phase keeps one leaf per body, or per placed part, in five sets
// of 32 trees: the set by how the body or part moves, the tree by its group.
//
//   set            holds
//   static         bodies without a placement (resource box)
//   moving         bodies whose last placement moved
//   still          bodies placed and not moving
//   still part     placed parts, not moving
//   moving part    placed parts whose last placement moved
//
// A body whose every part is placed has no leaf of its own.
#include "engine/collision/cDynamicBVHCollision.h"
#include "engine/collision/cScrCollisionMoveMatrix.h"
#include "engine/collision/cScrCommonFilter.h"
#include "engine/collision/sCollision.h"
#include "engine/geometry/KzAABB.h"

#include <vector>

class rCollision;

class sCollision::Sbc : public KzObject {
    KZ_DTI_DECLARE(Sbc)
public:
    class Parts : public KzObject {
        KZ_DTI_DECLARE(Parts)
    public:
        Parts() = default;

        // Places the part (null clears): the move matrix's change code, or 7
        // for a matrix given to a disabled part.
        u32 setMatrix(const KzMatrix* matrix, bool forceStill);
        // The part's box in the mesh; false without a part record.
        bool getLocalBox(KzAABB* out) const;
        // Its placed box (both placements while it moves), grown by 1.
        bool getWorldBox(KzAABB* out) const;

        u32 mIndex = 0;
        Sbc* mpBody = nullptr;
        u8 mEnabled = 1;
        cDynamicBVHCollision::Node* mpLeaf = nullptr;
        s32 mTreeState = -1;
        cSbcMoveMatrix mMove;
    };
    static constexpr u32 PART_DISABLED = 7;

    Sbc() = default;
    ~Sbc() override;
    Sbc(const Sbc&) = delete;
    Sbc& operator=(const Sbc&) = delete;

    // The placed box (both placements while moving; with the placed parts'
    // boxes when asked and no part has a leaf). Without a placement: the
    // resource's box and false.
    bool getWorldBox(KzAABB* out, bool includeParts) const;
    // Rebuilds the parts (placed ones are taken out of their trees first).
    void setPartsCount(u32 count);
    // The lowest set bit becomes the group; the leaves follow.
    void setGroupMask(u32 mask);
    // Drops the resource, the parts and the leaf: the slot is free.
    void release();

    rCollision* getResource() const { return mpResource; }
    Parts* getPart(u32 i) const { return i < mPartCount ? &mpParts[i] : nullptr; }
    u32 getPartCount() const { return mPartCount; }
    u32 getGroupIndex() const { return mFilter.getGroupIndex(); }

    u8 mActive = 1;
    u32 mIndex = 0;
    nCollision::cScrCommonFilter mFilter;
    void* mpUser = nullptr;
    u32 mRegistCount = 0;
    s32 mTreeState = -1;
    cDynamicBVHCollision::Node* mpLeaf = nullptr;
    cSbcMoveMatrix mMove;
    rCollision* mpResource = nullptr;
    Parts* mpParts = nullptr;
    u32 mPartCount = 0;
    u8 mPartsMovable = 0;
    u32 mPartsPlaced = 0;
    // The table the body lives in.
    cSbcArrayBP* mpArray = nullptr;
    // A batch of moves keeps the body's new box here until the batch ends.
    KzAABB mBatchBox;
    u8 mBatchPending = 0;
};

// Move one part.
class sCollision::cSbcMoveReserveInfo : public KzObject {
    KZ_DTI_DECLARE(cSbcMoveReserveInfo)
public:
    cSbcMoveReserveInfo() = default;
    // Refused unless the body holds a resource and is active, and the part
    // is enabled and has its box.
    bool set(Sbc* body, Sbc::Parts* part, const KzMatrix& matrix, bool still);

    Sbc* mpSbc = nullptr;
    Sbc::Parts* mpPart = nullptr;
    u8 mStill = 0;
    KzMatrix mMatrix;
};

// Move the whole mesh.
class sCollision::cSbcMoveReserveInfoAll : public KzObject {
    KZ_DTI_DECLARE(cSbcMoveReserveInfoAll)
public:
    cSbcMoveReserveInfoAll() = default;
    // Refused unless the body holds a resource and is active.
    bool set(Sbc* body, const KzMatrix& matrix, bool still);

    Sbc* mpSbc = nullptr;
    u8 mStill = 0;
    KzMatrix mMatrix;
};

// Reset one part's placement.
class sCollision::cSbcMoveResetReserveInfo : public KzObject {
    KZ_DTI_DECLARE(cSbcMoveResetReserveInfo)
public:
    cSbcMoveResetReserveInfo() = default;
    // Refused for a part that has no placement.
    bool set(Sbc* body, Sbc::Parts* part);

    Sbc* mpSbc = nullptr;
    Sbc::Parts* mpPart = nullptr;
};

// Reset every placement of the mesh.
class sCollision::cSbcMoveResetReserveInfoAll : public KzObject {
    KZ_DTI_DECLARE(cSbcMoveResetReserveInfoAll)
public:
    cSbcMoveResetReserveInfoAll() = default;
    bool set(Sbc* body) {
        mpSbc = body;
        return true;
    }

    Sbc* mpSbc = nullptr;
};

// Register a mesh; the record holds a reference to the resource while it
// lives (every copy one more).
class sCollision::cSbcRegistReserveInfo : public KzObject {
    KZ_DTI_DECLARE(cSbcRegistReserveInfo)
public:
    cSbcRegistReserveInfo() = default;
    cSbcRegistReserveInfo(const cSbcRegistReserveInfo& other);
    cSbcRegistReserveInfo& operator=(const cSbcRegistReserveInfo& other);
    ~cSbcRegistReserveInfo() override;
    // Refused for a null resource.
    bool set(rCollision* resource, u32* outIndex, u32 scrType, u32 group);
    // Drops the reference.
    void releaseResource();

    rCollision* mpResource = nullptr;
    u32* mpOutIndex = nullptr;
    s32 mScrType = -1;
    u8 mGroup = 0;
};

// An array that owns its collision objects.
class sCollision::cColArray : public KzCollisionUtil::KzArrayEx {
    KZ_DTI_DECLARE(cColArray)
public:
    cColArray() { mAutoDelete = true; }
};

class sCollision::cSbcArrayBP : public sCollision::cColArray {
    KZ_DTI_DECLARE(cSbcArrayBP)
public:
    enum : u32 { SET_STATIC, SET_MOVING, SET_STILL, SET_STILL_PART, SET_MOVING_PART, SET_NUM };
    enum : s32 { STATE_STATIC = -1, STATE_STILL = 0, STATE_MOVING = 1 };

    cSbcArrayBP() = default;
    ~cSbcArrayBP() override;

    // The slot of the mesh; NO_SBC for a group above 31.
    u32 regist(rCollision* resource, u32 scrType, u32 group, bool forceNew, bool partsMovable);
    // A leaf with the resource box in the set named by state (0 still, 1
    // moving, -1 static) for a body without one.
    void insertSbcLeaf(Sbc* body, s32 state);
    void removeSbcLeaf(Sbc* body);
    void changeGroup(Sbc* body, u32 oldGroup, u32 newGroup);
    void updateSbc(const cSbcMoveReserveInfoAll& request);
    void resetSbc(const cSbcMoveResetReserveInfoAll& request);
    // The part's change code (7: disabled part, nothing changed).
    u32 updatePart(const cSbcMoveReserveInfo& request);
    void unregisterPart(const cSbcMoveResetReserveInfo& request);
    void partStateChanged(Sbc* body, s32 newState, s32 oldState);
    void reserve(const cSystemInitializeParam& param);
    // Empties the static and the two part sets.
    void clearTrees();
    void setSlot(Sbc* body, u32 index);
    // Registers with a new slot and no movable parts; writes the index.
    u32 executeRegistRequest(cSbcRegistReserveInfo& request);
    // Releases every body once, deletes them and frees the table.
    void clearAll();
    // Between these two, whole-body moves that keep a body in its set only
    // note its new box; the end refits each touched tree, rebuilding it in
    // one go when most of its leaves moved. Queries see the same leaves and
    // boxes either way; a frame of many moving meshes gets much cheaper.
    void beginMoveBatch();
    void endMoveBatch();

    Sbc* getSbc(u32 slot) const { return slot < mLength ? static_cast<Sbc*>(mpArray[slot]) : nullptr; }
    cDynamicBVHCollision& getTree(u32 set, u32 group) { return mTrees[set][group]; }
    const cDynamicBVHCollision& getTree(u32 set, u32 group) const { return mTrees[set][group]; }
    // The set holding a body's leaf for its state.
    static u32 bodySet(s32 state) {
        return state == STATE_MOVING ? SET_MOVING : state == STATE_STILL ? SET_STILL : SET_STATIC;
    }
    static u32 partSet(s32 state) { return state == STATE_MOVING ? SET_MOVING_PART : SET_STILL_PART; }

private:
    cDynamicBVHCollision mTrees[SET_NUM][GROUP_NUM];
    bool mBatch = false;
    std::vector<Sbc*> mBatchBodies;
    std::vector<void*> mBatchUsers;
};
