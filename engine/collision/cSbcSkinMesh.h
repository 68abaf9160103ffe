#pragma once
// sCollision::cSbcSkinMesh: the collision system's registry of skinned
// meshes that act as static collision (the dynamic static-collision units of
// the model floor). Any thread registers or unregisters through its thread
// slot's queue; update() applies the queues once per frame on the game
// thread, drives every eligible unit in three phases (skin, refit, bounds)
// so that all units' skinning runs as one job batch and all refits as a
// second, and keeps each unit's world box as a leaf of its own tree, which
// the static-collision walk visits.
//
//   handle = col->registSkinMesh(unit);      // any thread
//   col->move();                              // applies it, updates the unit
//   col->unregistSkinMesh(handle);            // the unit forgets the handle
#include <atomic>
#include <vector>

#include "engine/collision/cBVHCollision.h"
#include "engine/collision/cDynamicBVHCollision.h"
#include "engine/collision/rCollision.h"
#include "engine/collision/sCollision.h"
#include "engine/geometry/KzAABB.h"

class cUnit;
class KzDTI;

class sCollision::cSbcSkinMesh : public KzObject {
    KZ_DTI_DECLARE(cSbcSkinMesh)
public:
    // What the registry asks of a registered unit; the unit class of the
    // model floor implements it beside its cUnit base.
    class Client {
    public:
        virtual cUnit* getSkinUnit() = 0;
        // The frame step in phases; kick runs the job batch the step queued.
        virtual void updateSkin(bool skin, bool refit, bool bounds, bool kick) = 0;
        virtual void setSkinMultiThread(bool on) = 0;
        virtual const KzAABB& getSkinWorldBox() const = 0;
        // What the static-collision walk reads: whether queries see the
        // mesh, its scroll type and group mask, its owner (a query may
        // ignore it), the trees of its shown parts (each with the triangle
        // indices of its leaves), the skinned vertices and the triangles in
        // the form of static mesh triangles (corner indices, face normal).
        virtual bool isSkinActive() const = 0;
        virtual u32 getSkinScrType() const = 0;
        virtual u32 getSkinGroupMask() const = 0;
        virtual const void* getSkinOwner() const = 0;
        virtual u32 getSkinTreeNum() const = 0;
        virtual cBVHCollision* getSkinTree(u32 i, const u32** triangles, const void** part) const = 0;
        virtual const KzVector3* getSkinVertices() const = 0;
        virtual const rCollision::Triangle* getSkinTriangle(u32 triangle) const = 0;

    protected:
        ~Client() = default;
    };

    class cRegisterInfo : public KzObject {
        KZ_DTI_DECLARE(cRegisterInfo)
    public:
        cRegisterInfo() = default;
        u8 mActive = 0;
        Client* mpUnit = nullptr;
        cDynamicBVHCollision::Node* mpLeaf = nullptr;
    };

    // The only unit class accepted ("uDynamicSbc"): its descendants are refused.
    static constexpr const char* UNIT_CLASS = "uDynamicSbc";

    cSbcSkinMesh() = default;
    ~cSbcSkinMesh() override;
    cSbcSkinMesh(const cSbcSkinMesh&) = delete;
    cSbcSkinMesh& operator=(const cSbcSkinMesh&) = delete;

    // Null unless the unit's class is exactly UNIT_CLASS.
    cRegisterInfo* regist(Client* unit);
    // The handle stays valid until the removal is applied; unregister once.
    void unregist(cRegisterInfo* handle);
    void flushRegistrations();
    void flushRemovals();
    void update();
    cDynamicBVHCollision* getTree() { return &mTree; }
    const cDynamicBVHCollision* getTree() const { return &mTree; }
    void releaseUnusedNodes();

    u32 getRegisteredNum() const { return static_cast<u32>(mRegistered.size()); }
    cRegisterInfo* getRegistered(u32 i) const { return i < mRegistered.size() ? mRegistered[i] : nullptr; }

private:
    void storeBox(cRegisterInfo* handle);

    std::vector<cRegisterInfo*> mRegistered;
    std::atomic<s32> mPendingRegist{0};
    std::atomic<s32> mPendingRemove{0};
    std::vector<cRegisterInfo*> mRegistQueue[THREAD_SLOT_NUM];
    std::vector<cRegisterInfo*> mRemoveQueue[THREAD_SLOT_NUM];
    cDynamicBVHCollision mTree;
};
