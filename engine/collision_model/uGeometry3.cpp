#include "engine/collision_model/uGeometry3.h"

#include "engine/collision_model/cGeometryJoint.h"
#include "engine/collision_model/rGeometry3.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzGeometry.h"
#include "engine/model/uModel.h"

KZ_DTI_DEFINE(uGeometry3, cUnit, 0, 0);

uGeometry3::uGeometry3() : mGeometryGroup(&nCollision::cGeometryJoint::DTI) {}

uGeometry3::~uGeometry3() {
    if (mpRGeometry) mpRGeometry->release();
    mpRGeometry = nullptr;
    delete mpColliderNode;
    mpColliderNode = nullptr;
}

void uGeometry3::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cUnit::createProperty(list);
    P model = P::accessor<P::TYPE_CLASS, &uGeometry3::getAttachModelObject, &uGeometry3::setAttachModelObject>(
        "AttachModel", 0x0082, this);
    model.mpClass = &uModel::DTI;
    list->add(model);
    P resource;
    resource.initCustomAccessor(this, "mpRGeometry", "resource",
                                P::getterOf<P::TYPE_CLASSREF, &uGeometry3::getResourceObject>(),
                                P::setterOf<P::TYPE_CLASSREF, &uGeometry3::setResourceObject>(), 0, nullptr, nullptr);
    list->add(resource);
    list->add(P::field("mGeometryGroup", 0, this, &mGeometryGroup));
    list->add(P::objectField("mpColliderNode", P::ATTR_REFERENCE, this, &mpColliderNode,
                             &nCollision::cCollisionNodeObject::DTI));
    list->add(P::field("mFlgUseGroupID", 0, this, &mFlgUseGroupID));
    list->add(P::field("mUserPtrUseMode", 0, this, &mUserPtrUseMode));
    list->add(P::accessor<P::TYPE_U32, &uGeometry3::getUseGroupIDProperty, &uGeometry3::setUseGroupIDProperty>(
        "mUseGroupID", 0x0080, this));
    list->add(P::accessor<P::TYPE_U32, &uGeometry3::getUseGroupIndexProperty, &uGeometry3::setUseGroupIndexProperty>(
        "mUseGroupIndex", 0x0080, this));
    list->add(P::event<&uGeometry3::restoreGeometry>("RestoreGeometry", this));
}

KzObject* uGeometry3::getAttachModelObject() const { return mGeometryGroup.getModel(); }

void uGeometry3::setAttachModelObject(KzObject* object) {
    attachModel(object && object->isKindOf(uModel::DTI) ? static_cast<uModel*>(object) : nullptr);
}

KzObject* uGeometry3::getResourceObject() const { return mpRGeometry; }

void uGeometry3::setResourceObject(KzObject* object) {
    setResource(object && object->isKindOf(rGeometry3::DTI) ? static_cast<rGeometry3*>(object) : nullptr);
}

bool uGeometry3::setResource(rGeometry3* resource) {
    if (resource == mpRGeometry) return true;
    if (mpRGeometry) mpRGeometry->release();
    mpRGeometry = resource;
    if (resource) resource->addRef();
    restoreGeometry();
    return true;
}

bool uGeometry3::setUseGroupID(u32 id) {
    if (id == mUseGroupID) return true;
    if (!mpRGeometry || !mpRGeometry->getGroupByUniqueID(id)) return false;
    mUseGroupID = id;
    if (mFlgUseGroupID) restoreGeometry();
    return true;
}

bool uGeometry3::setUseGroupIndex(u32 index) {
    if (index == mUseGroupIndex) return true;
    if (!mpRGeometry || !mpRGeometry->getGroup(index)) return false;
    mUseGroupIndex = index;
    if (!mFlgUseGroupID) restoreGeometry();
    return true;
}

nCollision::cGeometryJointGroup* uGeometry3::getGroup() const {
    if (!mpRGeometry) return nullptr;
    return mFlgUseGroupID ? mpRGeometry->getGroupByUniqueID(mUseGroupID) : mpRGeometry->getGroup(mUseGroupIndex);
}

void uGeometry3::restoreGeometry() {
    nCollision::cGeometryJointGroup* group = getGroup();
    if (!group) return;
    uModel* kept = mGeometryGroup.getModel();
    mGeometryGroup.copyFromGroup(group, true, true, true);
    // The copy took the source's model: bind every entry to the kept one.
    mGeometryGroup.setModel(nullptr);
    mGeometryGroup.setModel(kept);
}

void uGeometry3::setColliderNode(nCollision::cCollisionNodeObject* node) {
    if (node == mpColliderNode) return;
    delete mpColliderNode;
    mpColliderNode = node;
}

void uGeometry3::syncColliderNode() {
    nCollision::cCollisionNodeObject* node = mpColliderNode;
    const u32 n = mGeometryGroup.getGeometryNum();
    while (node->getGeometryNum() > n) node->removeGeometry(node->getGeometryNum() - 1, true);
    for (u32 i = 0; i < n; ++i) {
        nCollision::cGeometryJoint* entry = mGeometryGroup.getJointEntry(i);
        if (!entry || !entry->getGeometry()) continue;
        // The node shares the entry's world form, which the group keeps current.
        KzGeometry* shape = entry->getAttachGeometry() ? entry->getAttachGeometry() : entry->getGeometry();
        const u32 at = node->setGeometry(shape, i, false);
        if (at == 0xFFFFFFFFu) continue;
        nCollision::cGeometry* target = node->getGeometryEntry(at);
        if (!target || !target->isKindOf(nCollision::cGeometryExpansion::DTI)) continue;
        auto* expansion = static_cast<nCollision::cGeometryExpansion*>(target);
        if (mUserPtrUseMode == USER_PTR_ENTRY) {
            expansion->setUserPtr(entry);
        } else if (mUserPtrUseMode == USER_PTR_ENTRY_OBJECT) {
            expansion->setUserPtr(entry->getFreeObject());
        }
    }
    if (mUserPtrUseMode == USER_PTR_ENTRY) {
        node->setUserData(&mGeometryGroup);
    } else if (mUserPtrUseMode == USER_PTR_ENTRY_OBJECT) {
        node->setUserData(mGeometryGroup.getFreeObject());
    }
}

void uGeometry3::move() {
    mGeometryGroup.update();
    if (mpColliderNode) syncColliderNode();
}

void uGeometry3::shiftPosition(const KzVector3* offset, u32 word) {
    (void)word;
    if (mGeometryGroup.getModel() || !offset) return;
    for (u32 i = 0; i < mGeometryGroup.getGeometryNum(); ++i) {
        nCollision::cGeometryJoint* entry = mGeometryGroup.getJointEntry(i);
        KzGeometry* shape = entry ? entry->getAttachGeometry() : nullptr;
        if (shape && shape->isKindOf(KzGeomConvex::DTI)) static_cast<KzGeomConvex*>(shape)->translate(*offset);
    }
}
