#include "engine/collision_model/uGeometry2Collider.h"

#include "engine/collision/cColliderParam.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/ClosestPointResult.h"

KZ_DTI_DEFINE(uGeometry2Collider, uGeometry2Base, 0, 0);
KZ_DTI_DEFINE_NAMED(uGeometry2Collider::cContactInfo, "uGeometry2Collider::cContactInfo", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(uGeometry2Collider::cNodeGeometryInfo, "uGeometry2Collider::cNodeGeometryInfo", KzObject, 0, 0,
                    true);
KZ_DTI_DEFINE(uGeometry2GroupCollider, uGeometry2Base, 0, 0);

namespace {

// A per-pass list: one owning contact list per thread slot.
KzArray* makeGeometryColliderPassList() {
    auto* pass = new KzArray;
    pass->mAutoDelete = true;
    for (u32 s = 0; s < sCollision::THREAD_SLOT_NUM; ++s) {
        auto* thread = new KzArray;
        thread->mAutoDelete = true;
        pass->add(thread);
    }
    return pass;
}

bool geometryColliderUnitLive(const cUnit* unit) {
    const u32 state = unit->getState();
    return state == cUnit::STATE_NEW || state == cUnit::STATE_ACTIVE;
}

}  // namespace

// ---- records ----------------------------------------------------------------------------------

void uGeometry2Collider::cContactInfo::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::objectField("mpHitActiveNode", P::ATTR_REFERENCE, this, &mpHitActiveNode, &sCollision::Node::DTI));
    list->add(P::objectField("mpHitPassiveNode", P::ATTR_REFERENCE, this, &mpHitPassiveNode, &sCollision::Node::DTI));
    list->add(P::field("mHitActiveNodeGeometryIndex", P::ATTR_REFERENCE, this, &mHitActiveNodeGeometryIndex));
    list->add(P::field("mHitPassiveNodeGeometryIndex", P::ATTR_REFERENCE, this, &mHitPassiveNodeGeometryIndex));
    list->add(P::group("ContactInfo"));
    list->add(P::field("pos(X)       ", P::ATTR_NOSAVE, this, &mPos.x));
    list->add(P::field("pos(Y)       ", P::ATTR_NOSAVE, this, &mPos.y));
    list->add(P::field("pos(Z)       ", P::ATTR_NOSAVE, this, &mPos.z));
    list->add(P::field("normal(X)    ", P::ATTR_NOSAVE, this, &mNormal.x));
    list->add(P::field("normal(Y)    ", P::ATTR_NOSAVE, this, &mNormal.y));
    list->add(P::field("normal(Z)    ", P::ATTR_NOSAVE, this, &mNormal.z));
    list->add(P::field("distance     ", P::ATTR_NOSAVE, this, &mDistance));
    list->add(P::field("toi          ", P::ATTR_NOSAVE, this, &mToi));
    list->add(P::field("bFind        ", P::ATTR_NOSAVE, this, &mFind));
    list->add(P::groupEnd());
}

void uGeometry2Collider::cNodeGeometryInfo::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::objectField("mpRegistGeometry", P::ATTR_REFERENCE, this, &mpRegistGeometry,
                             &nCollision::cGeometry::DTI));
    list->add(P::objectField("mpRegistGeometryParam", P::ATTR_REFERENCE, this, &mpRegistGeometryParam,
                             &cColliderGeometryParam::DTI));
}

// ---- uGeometry2Collider ---------------------------------------------------------------------

uGeometry2Collider::uGeometry2Collider() {
    mHitNodeArrayArray.mAutoDelete = true;
    mUniqueGroup = mColliderNode.mGroup;
}

uGeometry2Collider::~uGeometry2Collider() { mHitNodeArrayArray.clear(true); }

void uGeometry2Collider::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::group("Unit Basic Property", 0x0006));
    list->add(P::accessor<P::TYPE_BOOL, &uGeometry2Collider::getUnitMoveProperty,
                          &uGeometry2Collider::setUnitMoveProperty>("Move", 0, this));
    list->add(P::accessor<P::TYPE_BOOL, &uGeometry2Collider::getUnitDrawProperty,
                          &uGeometry2Collider::setUnitDrawProperty>("Draw", 0, this));
    list->add(P::groupEnd());
    list->add(P::objectField("mpOwner", P::ATTR_REFERENCE, this, &mpOwner, &cUnit::DTI));
    list->add(P::accessor<P::TYPE_CLASSREF, &uGeometry2Collider::getAttachGeometryObject,
                          &uGeometry2Collider::setAttachGeometryObject>("mpAttachGeometry", P::ATTR_REFERENCE, this));
    list->add(P::group("Default Setting"));
    list->add(P::field("mFlgForceRegistActive", 0, this, &mFlgForceRegistActive));
    list->add(P::field("mFlgForceRegistPassive", 0, this, &mFlgForceRegistPassive));
    list->add(P::field("mFlgUseResourceType", 0, this, &mFlgUseResourceType));
    list->add(P::field("mDefaultType", 0, this, &mDefaultType));
    list->add(P::field("mFlgUseResourceAttribute", 0, this, &mFlgUseResourceAttribute));
    list->add(P::field("mDefaultAttribute", 0, this, &mDefaultAttribute));
    list->add(P::field("mFlgUseResourceActiveUseFunctionID", 0, this, &mFlgUseResourceActiveUseFunctionID));
    list->add(P::field("mDefaultActiveUseFunctionID", 0, this, &mDefaultActiveUseFunctionID));
    list->add(P::groupEnd());
    list->add(P::field("mColliderNode", P::ATTR_NOSAVE, this, &mColliderNode));
    list->add(P::objectField("mpRegistNodeParam", P::ATTR_REFERENCE | P::ATTR_NOSAVE, this, &mpRegistNodeParam,
                             &cColliderNodeParam::DTI));
    list->add(P::group("HitArrayArray"));
    list->add(P::field("mHitNodeArrayArray", 0, this, &mHitNodeArrayArray));
    list->add(P::groupEnd());
    cUnit::createProperty(list);
}

void uGeometry2Collider::setAttachGeometryObject(KzObject* object) {
    setAttachGeometry(object && object->isKindOf(uGeometry2::DTI) ? static_cast<uGeometry2*>(object) : nullptr);
}

void uGeometry2Collider::setAttachGeometry(uGeometry2* geometry) {
    mpAttachGeometry = geometry;
    rebuildNode();
}

void uGeometry2Collider::rebuildNode() {
    if (!mpAttachGeometry) {
        mpRegistNodeParam = nullptr;
        mColliderNode.clearGeometry();
        return;
    }
    KzObject* nodeParam = mpAttachGeometry->getNodeParam();
    mpRegistNodeParam = nodeParam && nodeParam->isKindOf(cColliderNodeParam::DTI)
                            ? static_cast<cColliderNodeParam*>(nodeParam)
                            : nullptr;
    const u32 group = mpRegistNodeParam ? mpRegistNodeParam->getGroup() : cColliderNodeParam::GROUP_UNIQUE;
    const u32 attribute = mpRegistNodeParam ? mpRegistNodeParam->getAttribute() : 0xFFFFFFFFu;
    // The node's user data is this unit, not owned by the node.
    mColliderNode.mAutoDelete = 0;
    mColliderNode.setUserData(this);
    // A unit address does not fit the 32-bit key on 64-bit builds; the
    // node's own process-unique id keeps the key unique to this unit.
    mColliderNode.mGroup = group == cColliderNodeParam::GROUP_UNIQUE ? mUniqueGroup : group;
    mColliderNode.mAttribute = attribute;
    mColliderNode.mpOwner = this;
    mColliderNode.setSetupCallback(&uGeometry2Collider::onPrepare);

    const u32 count = mpAttachGeometry->getGeometryCount();
    for (u32 i = 0; i < count; ++i) {
        KzGeometry* shape = mpAttachGeometry->getGeometry(i);
        KzObject* param = mpAttachGeometry->getGeometryParam(i);
        if (param && param->isKindOf(cColliderGeometryParam::DTI)) {
            auto* geometryParam = static_cast<cColliderGeometryParam*>(param);
            nCollision::cGeometry* existing = mColliderNode.getGeometryEntry(i);
            KzObject* held = existing && existing->isKindOf(nCollision::cGeometryExpansion::DTI)
                                 ? static_cast<nCollision::cGeometryExpansion*>(existing)->getUserPtr()
                                 : nullptr;
            cNodeGeometryInfo* info = held && held->isKindOf(cNodeGeometryInfo::DTI)
                                          ? static_cast<cNodeGeometryInfo*>(held)
                                          : new cNodeGeometryInfo;
            const u32 at = mColliderNode.registGeometryAt(shape, i, geometryParam->getAttribute(), i, info, false, true);
            if (at == 0xFFFFFFFFu) {
                if (info != held) delete info;
                continue;
            }
            info->mpRegistGeometryParam = geometryParam;
            info->mpRegistGeometry = mColliderNode.getGeometryEntry(at);
        } else {
            mColliderNode.registGeometryAt(shape, i, 0xFFFFFFFFu, i, nullptr, false, false);
        }
    }
    // Entries past the unit's shapes would still point at shapes of an
    // earlier set, which their unit may already have freed.
    while (mColliderNode.getGeometryNum() > count) mColliderNode.removeGeometry(mColliderNode.getGeometryNum() - 1, true);
}

bool uGeometry2Collider::isUseActive() const {
    return mpRegistNodeParam ? mpRegistNodeParam->registersActive(mFlgForceRegistActive) : mFlgForceRegistActive;
}

bool uGeometry2Collider::isUsePassive() const {
    return mpRegistNodeParam ? mpRegistNodeParam->registersPassive(mFlgForceRegistPassive) : mFlgForceRegistPassive;
}

u32 uGeometry2Collider::getColliderType() const {
    return mpRegistNodeParam && !mFlgUseResourceType ? mpRegistNodeParam->getColliderType() : mDefaultType;
}

u32 uGeometry2Collider::getActiveUseFunctionID() const {
    return mpRegistNodeParam && !mFlgUseResourceActiveUseFunctionID ? mpRegistNodeParam->getActiveUseFunctionID()
                                                                      : mDefaultActiveUseFunctionID;
}

void uGeometry2Collider::clearHits() {
    for (u32 p = 0; p < mHitNodeArrayArray.mLength; ++p) {
        auto* pass = static_cast<KzArray*>(mHitNodeArrayArray.mpArray[p]);
        if (!pass) continue;
        for (u32 s = 0; s < pass->mLength; ++s) {
            if (auto* thread = static_cast<KzArray*>(pass->mpArray[s])) thread->clear(false);
        }
    }
}

KzArray* uGeometry2Collider::getHitList(u32 pass, u32 slot) const {
    if (pass >= mHitNodeArrayArray.mLength) return nullptr;
    auto* lists = static_cast<KzArray*>(mHitNodeArrayArray.mpArray[pass]);
    return lists && slot < lists->mLength ? static_cast<KzArray*>(lists->mpArray[slot]) : nullptr;
}

void uGeometry2Collider::move() {
    if (getMoveLine() != NO_LINE && mpOwner && !geometryColliderUnitLive(mpOwner)) {
        kill();
        mpOwner = nullptr;
        return;
    }
    const bool active = isUseActive();
    if (active) clearHits();
    if (!mpAttachGeometry || !mColliderNode.isActive() || !geometryColliderUnitLive(mpAttachGeometry) ||
        !mpAttachGeometry->isActive()) {
        return;
    }
    sCollision* system = sCollision::getInstance();
    sCollision::Collider* collider = system ? system->getCollider() : nullptr;
    if (!collider) return;
    if (active) {
        collider->registNode(&mColliderNode, getColliderType(), this, &uGeometry2Collider::onContact, 0,
                             getActiveUseFunctionID());
    }
    if (isUsePassive()) collider->registNodeForThread(&mColliderNode, getColliderType());
}

void uGeometry2Collider::notifyOwner() {
    if (mpOwner && mOwnerCallback) mOwnerCallback(mpOwner, &mColliderNode);
}

void uGeometry2Collider::onPrepare(KzObject* owner, nCollision::cCollisionNodeObject*) {
    auto* self = static_cast<uGeometry2Collider*>(owner);
    sCollision* system = sCollision::getInstance();
    const u32 index = system && system->getCollider() ? system->getCollider()->getPassIndex() : 0;
    while (self->mHitNodeArrayArray.mLength < index + 1) self->mHitNodeArrayArray.add(makeGeometryColliderPassList());
    self->notifyOwner();
}

void uGeometry2Collider::onContact(KzObject* owner, u32 event, sCollision::Node* node, sCollision::Node* other,
                                   ClosestPointResult* contact, u32, u32, u32 ownIndex, u32 otherIndex, u32) {
    auto* self = static_cast<uGeometry2Collider*>(owner);
    if (event == 3) {
        self->notifyOwner();
        return;
    }
    if (event != 0) return;
    sCollision* system = sCollision::getInstance();
    const u32 index = system && system->getCollider() ? system->getCollider()->getPassIndex() : 0;
    // The lists of a pass are made when the node is set up for it.
    KzArray* list = self->getHitList(index, sCollision::getThreadSlot());
    if (!list) return;
    auto* info = new cContactInfo;
    info->mpHitActiveNode = node;
    info->mpHitPassiveNode = other;
    info->mHitActiveNodeGeometryIndex = ownIndex;
    info->mHitPassiveNodeGeometryIndex = otherIndex;
    if (contact) {
        info->mPos = KzVector3(contact->point.x, contact->point.y, contact->point.z, 0.0f);
        info->mNormal = KzVector3(contact->normal.x, contact->normal.y, contact->normal.z, 0.0f);
        info->mDistance = contact->distance;
        info->mToi = contact->param;
        info->mFind = contact->hit != 0;
    }
    list->add(info);
}

// ---- uGeometry2GroupCollider ----------------------------------------------------------------

uGeometry2GroupCollider::uGeometry2GroupCollider() : mElementClass(&uGeometry2Collider::DTI) {
    mNodeArray.mAutoDelete = true;
}

uGeometry2GroupCollider::~uGeometry2GroupCollider() { mNodeArray.clear(true); }

void uGeometry2GroupCollider::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cUnit::createProperty(list);
    list->add(P::field("mOwnerSystem", 0x0004, this, &mOwnerSystem));
    list->add(P::accessor<P::TYPE_CLASSREF, &uGeometry2GroupCollider::getGroupUnitObject,
                          &uGeometry2GroupCollider::setGroupUnitObject>("mpGeometryGroupUnit", P::ATTR_REFERENCE,
                                                                        this));
    list->add(P::field("mFlgRegistCollider", 0, this, &mFlgRegistCollider));
    list->add(P::pageBegin("NodeListPage", 0x0006));
    list->add(P::group("NodeListGroup", 0x0006));
    list->add(P::field("mNodeArray", P::ATTR_NOSAVE, this, &mNodeArray));
    list->add(P::groupEnd());
    list->add(P::pageEnd());
}

void uGeometry2GroupCollider::setGroupUnitObject(KzObject* object) {
    setGroupUnit(object && object->isKindOf(uGeometry2Group::DTI) ? static_cast<uGeometry2Group*>(object) : nullptr);
}

uGeometry2Collider* uGeometry2GroupCollider::getCollider(u32 i) const {
    return i < mNodeArray.mLength ? static_cast<uGeometry2Collider*>(mNodeArray.mpArray[i]) : nullptr;
}

void uGeometry2GroupCollider::setGroupUnit(uGeometry2Group* group) {
    if (group == mpGeometryGroupUnit) return;
    mpGeometryGroupUnit = group;
    rebuildNodes();
    KzObject* owner = mOwnerSystem.getOwner();
    cUnit* ownerUnit = owner && owner->isKindOf(cUnit::DTI) ? static_cast<cUnit*>(owner) : nullptr;
    for (u32 i = 0; i < mNodeArray.mLength; ++i) {
        if (uGeometry2Collider* collider = getCollider(i)) collider->setOwner(ownerUnit);
    }
}

void uGeometry2GroupCollider::rebuildNodes() {
    if (!mpGeometryGroupUnit) {
        mNodeArray.clear(false);
        return;
    }
    const u32 n = mpGeometryGroupUnit->getGeometryUnitNum();
    while (mNodeArray.mLength > n) mNodeArray.eraseAt(mNodeArray.mLength - 1);
    while (mNodeArray.mLength < n) {
        KzDTI* dti = mElementClass.getDti();
        KzObject* made = dti ? dti->newInstance() : nullptr;
        if (!made || !made->isKindOf(uGeometry2Collider::DTI)) {
            delete made;
            break;
        }
        mNodeArray.add(made);
    }
    for (u32 i = 0; i < mNodeArray.mLength; ++i) {
        uGeometry2Collider* collider = getCollider(i);
        uGeometry2* unit = mpGeometryGroupUnit->getGeometryUnit(i);
        if (collider && unit) collider->setAttachGeometry(unit);
    }
}

void uGeometry2GroupCollider::move() {
    if (!mOwnerSystem.isOwnerAlive()) {
        mOwnerSystem.mpOwner = nullptr;
        kill();
        return;
    }
    if (!mpGeometryGroupUnit || !mFlgRegistCollider) return;
    const u32 n = mpGeometryGroupUnit->getGeometryUnitNum();
    for (u32 i = 0; i < n && i < mNodeArray.mLength; ++i) {
        if (uGeometry2Collider* collider = getCollider(i)) collider->move();
    }
}

void uGeometry2GroupCollider::draw(cDraw* draw) {
    for (u32 i = 0; i < mNodeArray.mLength; ++i) {
        if (uGeometry2Collider* collider = getCollider(i)) collider->draw(draw);
    }
}
