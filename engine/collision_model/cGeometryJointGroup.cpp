#include "engine/collision_model/cGeometryJointGroup.h"

#include <cfloat>
#include <new>

#include "engine/collision/nCollisionCopy.h"
#include "engine/collision_model/cGeometryJoint.h"
#include "engine/collision_model/cGeometryOwnership.h"
#include "engine/collision_model/cMotionSequenceSupport.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzGeometry.h"
#include "engine/model/uModel.h"

KZ_DTI_DEFINE_NAMED(nCollision::cGeometryJointGroup, "nCollision::cGeometryJointGroup", nCollision::cCollisionNode, 0,
                    0, true);

namespace nCollision {

cGeometryJointGroup::cGeometryJointGroup() : cGeometryJointGroup(&cGeometryJoint::DTI) {}

cGeometryJointGroup::cGeometryJointGroup(KzDTI* entryClass) : cCollisionNode(entryClass) {}

cGeometryJointGroup::~cGeometryJointGroup() {
    delete mpFreeObject;
    mpFreeObject = nullptr;
    delete[] mpUniqueIdTable;
    mpUniqueIdTable = nullptr;
    delete mpMotionSequenceSupport;
    mpMotionSequenceSupport = nullptr;
}

void cGeometryJointGroup::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::objectField("mpMotionSequenceSupport", 0x0004, this, &mpMotionSequenceSupport,
                             &cMotionSequenceSupport::DTI));
    list->add(P::objectField("mpFreeObject", 0x0004, this, &mpFreeObject, &KzObject::DTI));
    list->add(P::pageBegin("DetailProperty"));
    list->add(P::field("ID ", 0x0001, this, &mID));
    list->add(P::pageBegin("FreeInfo", 0x0006));
    list->add(P::group("FreeFlag", 0x0006));
    list->add(P::field("Free0", 0, this, &mFree[0]));
    list->add(P::field("Free1", 0, this, &mFree[1]));
    list->add(P::field("Free2", 0, this, &mFree[2]));
    list->add(P::field("Free3", 0, this, &mFree[3]));
    list->add(P::groupEnd());
    list->add(P::pageEnd());
    list->add(P::pageBegin("UniqueIDTable"));
    list->add(P::accessorArray<P::TYPE_U32, &cGeometryJointGroup::getUniqueIdElement,
                               &cGeometryJointGroup::setUniqueIdElement, &cGeometryJointGroup::getUniqueIdCount,
                               &cGeometryJointGroup::setUniqueIdCount>("UniqueID", 0x00A0, this));
    list->add(P::pageEnd());
    list->add(P::field("mGeometryFreeObjectDTI", 0, this, &mGeometryFreeObjectDTI));
    cCollisionNode::createProperty(list);
    list->add(P::pageBegin("ListUI"));
    appendObjectRecords(list, mpFreeObject, 0x2002);
    list->add(P::pageEnd());
    list->add(P::pageEnd());
}

cGeometryJoint* cGeometryJointGroup::getJointEntry(u32 index) const {
    cGeometry* entry = getGeometryEntry(index);
    return entry && entry->isKindOf(cGeometryJoint::DTI) ? static_cast<cGeometryJoint*>(entry) : nullptr;
}

void cGeometryJointGroup::update() {
    if (mpModel) {
        const u32 state = mpModel->getState();
        if (state != cUnit::STATE_NEW && state != cUnit::STATE_ACTIVE) setModel(nullptr);
    }
    if (mpModel && mpMotionSequenceSupport) setActive(mpMotionSequenceSupport->update(mpModel));
    if (!mActive) return;
    // The node update (every entry's world form, then the union box), with
    // the entries ahead fetched early: each lives in objects of its own.
    KzVector3 mn(FLT_MAX, FLT_MAX, FLT_MAX, 0.0f), mx(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f);
    KzObject* const* entries = mGeometryArray.mpArray;
    const u32 n = mGeometryArray.mLength;
    for (u32 i = 0; i < n; ++i) {
        if (i + 4 < n && entries[i + 4]) __builtin_prefetch(entries[i + 4]);
        if (i + 2 < n && entries[i + 2]) __builtin_prefetch(static_cast<const cGeometry*>(entries[i + 2])->getGeometry());
        auto* entry = static_cast<cGeometry*>(entries[i]);
        if (!entry) continue;
        entry->update();
        const KzAABB& b = entry->getGeometryAABB();
        mn = KzVector3(b.minpos.x < mn.x ? b.minpos.x : mn.x, b.minpos.y < mn.y ? b.minpos.y : mn.y,
                       b.minpos.z < mn.z ? b.minpos.z : mn.z, b.minpos.w < mn.w ? b.minpos.w : mn.w);
        mx = KzVector3(b.maxpos.x > mx.x ? b.maxpos.x : mx.x, b.maxpos.y > mx.y ? b.maxpos.y : mx.y,
                       b.maxpos.z > mx.z ? b.maxpos.z : mx.z, b.maxpos.w > mx.w ? b.maxpos.w : mx.w);
    }
    mBoundingAABB = {mn, mx};
}

void cGeometryJointGroup::setModel(uModel* model) {
    if (model == mpModel) return;
    mpModel = model;
    for (u32 i = 0; i < getGeometryNum(); ++i) {
        if (cGeometryJoint* entry = getJointEntry(i)) {
            entry->setModel(model);
            entry->updateAttachGeometry();
        }
    }
    for (u32 i = 0; i < getGeometryNum(); ++i) {
        if (cGeometryJoint* entry = getJointEntry(i)) entry->resetSweptSphere();
    }
}

void cGeometryJointGroup::setActive(bool active) {
    if ((mActive != 0) == active) return;
    if (active) {
        for (u32 i = 0; i < getGeometryNum(); ++i) {
            if (cGeometryJoint* entry = getJointEntry(i)) {
                entry->resetSweptSphere();
                entry->updateAttachGeometry();
            }
        }
    }
    mActive = active ? 1 : 0;
}

void cGeometryJointGroup::claimOwned(nGeometryOwnership::OwnedSet& owned) {
    owned.claim(mpFreeObject);
    owned.claim(mpMotionSequenceSupport);
    for (u32 i = 0; i < mGeometryArray.mLength; ++i) {
        if (owned.claimKind(mGeometryArray.mpArray[i], cGeometryJoint::DTI)) {
            static_cast<cGeometryJoint*>(mGeometryArray.mpArray[i])->claimOwned(owned);
        }
    }
}

void cGeometryJointGroup::applyFreeObject(u32 index) {
    cGeometryJoint* entry = getJointEntry(index);
    if (!entry) return;
    entry->setModel(mpModel);
    entry->setFreeObjectClass(mGeometryFreeObjectDTI.getDti());
}

KzObject* cGeometryJointGroup::getGeometryFreeObject(u32 index) const {
    const cGeometryJoint* entry = getJointEntry(index);
    return entry ? entry->getFreeObject() : nullptr;
}

void cGeometryJointGroup::setUniqueIdCount(u32 n) {
    if (n == mUniqueIdCount) return;
    delete[] mpUniqueIdTable;
    mpUniqueIdTable = nullptr;
    mUniqueIdCount = 0;
    if (n == 0) return;
    // A count from a file is outside input: a table that cannot be had is
    // left empty rather than ending the program.
    mpUniqueIdTable = new (std::nothrow) u32[n];
    if (!mpUniqueIdTable) return;
    for (u32 i = 0; i < n; ++i) mpUniqueIdTable[i] = NO_UNIQUE_ID;
    mUniqueIdCount = n;
}

void cGeometryJointGroup::setUniqueId(u32 value, u32 index) {
    if (index < mUniqueIdCount) mpUniqueIdTable[index] = value;
}

void cGeometryJointGroup::setMotionSequenceSupport(cMotionSequenceSupport* support) {
    if (support == mpMotionSequenceSupport) return;
    delete mpMotionSequenceSupport;
    mpMotionSequenceSupport = support;
}

void cGeometryJointGroup::setFreeObject(KzObject* object) {
    if (object == mpFreeObject) return;
    delete mpFreeObject;
    mpFreeObject = object;
}

u32 cGeometryJointGroup::copyFromGroup(const cObjectBase* other, bool copyEntries, bool copyFree,
                                       bool copyFreeObject) {
    if (!other || other == this || !other->isKindOf(cGeometryJointGroup::DTI)) return 0;
    const auto* src = static_cast<const cGeometryJointGroup*>(other);
    cCollisionNode::copyFrom(other, true, false);
    mpModel = src->mpModel;
    if (copyFreeObject) {
        if (mpFreeObject && src->mpFreeObject &&
            mpFreeObject->getDTI()->getID() == src->mpFreeObject->getDTI()->getID()) {
            copyObject(src->mpFreeObject, mpFreeObject, false, 0);
        } else {
            delete mpFreeObject;
            mpFreeObject = src->mpFreeObject ? cloneObject(src->mpFreeObject, false, 0) : nullptr;
        }
    }
    if (copyEntries) {
        for (u32 i = 0; i < getGeometryNum(); ++i) {
            const cGeometryJoint* source = src->getJointEntry(i);
            if (!source) continue;
            cGeometryJoint* entry = getJointEntry(i);
            if (!entry) {
                cGeometry* made = makeEntry();
                if (!made || !made->isKindOf(cGeometryJoint::DTI)) {
                    delete made;
                    continue;
                }
                delete mGeometryArray.mpArray[i];
                mGeometryArray.mpArray[i] = made;
                entry = static_cast<cGeometryJoint*>(made);
            }
            entry->copyJointFrom(source, copyFree, copyFreeObject);
        }
    }
    setUniqueIdCount(src->mUniqueIdCount);
    for (u32 i = 0; i < mUniqueIdCount; ++i) mpUniqueIdTable[i] = src->getUniqueId(i);
    return 1;
}

}  // namespace nCollision
