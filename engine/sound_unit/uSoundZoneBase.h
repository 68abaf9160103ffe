#pragma once
// uSoundZoneBase: the base of the sound zone units (occlusion, trigger,
// generator). Each holds one zone resource as a layout of the zone system,
// keeps a listener at the local player's position, follows a parent model's
// joint by rebuilding its shapes, and keeps per element the hit state of the
// last two frames in the element's layout info.
//
// Also here: the listener (cSoundZoneListener), the per-element extension
// object (cSoundLayoutInfo), the base of the sound contents and the base
// group manager. The zone file names the class of every extension object; a
// unit reads only layout infos of its own class, and a contents object only
// when it is of the class its kind names.
#include "engine/core/KzMatrix.h"
#include "engine/core/KzVector3.h"
#include "engine/unit/cUnit.h"
#include "engine/zone/cZoneContents.h"
#include "engine/zone/cZoneExtendObject.h"
#include "engine/zone/cZoneLayout.h"
#include "engine/zone/cZoneListener.h"

class rZone;
class uCoord;
namespace nZone {
class ShapeInfoBase;
}

class cSoundZoneListener : public cZoneListener {
    KZ_DTI_DECLARE(cSoundZoneListener)
public:
    void createProperty(KzPropertyList* list) override;
    KzVector3 getPosition() const override { return KzVector3(mMyPos.x, mMyPos.y, mMyPos.z, 0.0f); }
    void addHit(nZone::cLayoutElement*) override {}
    virtual void setPosition(const KzVector3& pos) { mMyPos = KzVector3(pos.x, pos.y, pos.z, 0.0f); }

    KzVector3 mMyPos{0.0f, 0.0f, 0.0f, 0.0f};
};

// A listener that marks the elements it hits (bit 0 of their layout info's
// mZoneHit).
class cSoundHitListener : public cSoundZoneListener {
    KZ_DTI_DECLARE(cSoundHitListener)
public:
    void addHit(nZone::cLayoutElement* element) override;
};

class cSoundLayoutInfo : public cZoneExtendObject {
    KZ_DTI_DECLARE(cSoundLayoutInfo)
public:
    enum : u32 {
        HIT_NOW = 1u << 0,
        HIT_BEFORE = 1u << 1,
        CROSS_A = 1u << 2,
        CROSS_B = 1u << 3,
    };

    void createProperty(KzPropertyList* list) override;
    // Fills the contents index table from the element's contents list.
    virtual void bindContents(nZone::cLayoutElement* element);
    // The index of the contents of a kind in the element's list, -1 for none.
    virtual s32 getContentsIndex(u32 kind) const;
    // The class of a contents kind (null past the kinds).
    virtual const KzDTI* getContentsClass(u32 kind) const;

    u32 mZoneHit = 0;

protected:
    // The shared table walk of the subclasses.
    static void bindTable(nZone::cLayoutElement* element, s32* table, u32 n, const cSoundLayoutInfo* info);
};

namespace nSoundZoneBase {

class cSoundZoneContents : public cZoneContents {
    KZ_DTI_DECLARE(cSoundZoneContents)
public:
    void createProperty(KzPropertyList* list) override;
};

}  // namespace nSoundZoneBase

class uSoundZoneBase : public cUnit {
    KZ_DTI_DECLARE(uSoundZoneBase)
public:
    static constexpr u32 NONE_SLOT = 0x7fffffff;

    class cGroupManager : public cZoneLayout::cInGameGroupManager {
        KZ_DTI_DECLARE(cGroupManager)
    };

    uSoundZoneBase();
    ~uSoundZoneBase() override;

    void createProperty(KzPropertyList* list) override;
    void lateMove() override;

    virtual void setZone(rZone* zone);
    virtual const KzDTI* getGroupManagerDTI() const { return &cGroupManager::DTI; }
    virtual cSoundZoneListener* getListener() { return nullptr; }
    virtual KzVector3 getListenerPosition();
    virtual void setListenerPosition(const KzVector3& pos);
    virtual bool reservedQuery() { return false; }
    virtual void reservedHook() {}
    virtual void onGroupDisabled(cZoneLayout::cInGameGroupManager*) {}
    // The class of this unit's layout infos.
    virtual const KzDTI* getLayoutInfoDTI() const { return &cSoundLayoutInfo::DTI; }

    cZoneLayout* getZoneLayout();
    cZoneLayout::cInGameGroupManager* findGroupManagerOf(const nZone::cLayoutElement* element);
    cZoneLayout::cInGameGroupManager* findGroupManager(s32 groupId);
    // The element's layout info when it is of this unit's class, else null.
    cSoundLayoutInfo* getLayoutInfo(const nZone::cLayoutElement* element) const;
    cSoundLayoutInfo* getLayoutInfo(cZoneLayout* layout, u32 index) const;
    cZoneContents* getContentsOfKind(const nZone::cLayoutElement* element, u32 kind) const;
    nZone::ShapeInfoBase* getElementShape(cZoneLayout* layout, u32 index) const;

    // Group helpers: element count, element i in group order, group id.
    static u32 groupElementNum(const cZoneLayout::cInGameGroupManager* group);
    static nZone::cLayoutElement* groupElement(const cZoneLayout::cInGameGroupManager* group, u32 i);
    static s32 groupId(const cZoneLayout::cInGameGroupManager* group);
    // Whether two matrices differ in any float (a NaN differs from itself).
    static bool matrixChanged(const KzMatrix& a, const KzMatrix& b);

    u32 getZoneSlot() const { return mZoneSlot; }

    uCoord* mpParentModel = nullptr;
    u8 mParentJntNo = 255;
    KzMatrix mWorldMatrix = KzMatrix::identity();
    KzMatrix mPrevWorldMatrix = KzMatrix::identity();

protected:
    void followParent();
    void resetHitFlags();
    void moveShapes();
    // Rebuilds an element's shape from its resource shape under the world
    // matrix and marks it dynamic; false when it lacks what that needs.
    bool rebuildShape(nZone::cLayoutElement* element);
    // The zone test of the listener (skipped without the zone system).
    void checkListener();
    // Subclasses call this first in their destructors.
    void releaseListener();

    u32 mZoneSlot = NONE_SLOT;
};
