#include "engine/sound_unit/uSoundZoneBase.h"

#include "engine/core/KzPropertyList.h"
#include "engine/sound_unit/SoundUnitCommon.h"
#include "engine/unit/uCoord.h"
#include "engine/zone/ShapeInfoBase.h"
#include "engine/zone/cLayoutElement.h"
#include "engine/zone/rZone.h"
#include "engine/zone/sZone.h"

KZ_DTI_DEFINE(cSoundZoneListener, cZoneListener, 0, 0);
KZ_DTI_DEFINE(cSoundHitListener, cSoundZoneListener, 0, 0);
KZ_DTI_DEFINE(cSoundLayoutInfo, cZoneExtendObject, 0, 0);
KZ_DTI_DEFINE_NAMED(nSoundZoneBase::cSoundZoneContents, "nSoundZoneBase::cSoundZoneContents", cZoneContents, 0, 0,
                    true);
KZ_DTI_DEFINE(uSoundZoneBase, cUnit, 0, 0);
KZ_DTI_DEFINE_NAMED(uSoundZoneBase::cGroupManager, "uSoundZoneBase::cGroupManager",
                    cZoneLayout::cInGameGroupManager, 0, 0, true);

// ---- Listener ----

void cSoundZoneListener::createProperty(KzPropertyList* list) {
    list->add(KzProperty::field("mMyPos", 0, this, &mMyPos));
    cZoneListener::createProperty(list);
}

void cSoundHitListener::addHit(nZone::cLayoutElement* element) {
    if (element == nullptr || element->mpExtendObj == nullptr) return;
    if (element->mpExtendObj->isKindOf(cSoundLayoutInfo::DTI))
        static_cast<cSoundLayoutInfo*>(element->mpExtendObj)->mZoneHit |= cSoundLayoutInfo::HIT_NOW;
}

// ---- Layout info ----

void cSoundLayoutInfo::createProperty(KzPropertyList* list) {
    cZoneExtendObject::createProperty(list);
    list->add(KzProperty::field("mZoneHit", KzProperty::ATTR_NOSAVE, this, &mZoneHit));
}

void cSoundLayoutInfo::bindContents(nZone::cLayoutElement*) {}

s32 cSoundLayoutInfo::getContentsIndex(u32) const { return -1; }

const KzDTI* cSoundLayoutInfo::getContentsClass(u32) const { return nullptr; }

void cSoundLayoutInfo::bindTable(nZone::cLayoutElement* element, s32* table, u32 n, const cSoundLayoutInfo* info) {
    for (u32 k = 0; k < n; ++k) {
        const KzDTI* dti = info->getContentsClass(k);
        table[k] = element != nullptr && dti != nullptr ? element->findContentsIndex(dti, 0) : -1;
    }
}

void nSoundZoneBase::cSoundZoneContents::createProperty(KzPropertyList* list) { cZoneContents::createProperty(list); }

// ---- Unit ----

uSoundZoneBase::uSoundZoneBase() = default;

uSoundZoneBase::~uSoundZoneBase() {
    if (mZoneSlot != NONE_SLOT) {
        if (sZone* zone = sZone::getInstance()) zone->removeLayout(mZoneSlot);
    }
}

void uSoundZoneBase::releaseListener() {
    cSoundZoneListener* listener = getListener();
    if (listener == nullptr) return;
    if (sZone* zone = sZone::getInstance())
        zone->resetHandle(listener);
    else
        listener->mpZoneLayout = nullptr;
}

void uSoundZoneBase::createProperty(KzPropertyList* list) {
    list->add(KzProperty::field("ParentModel", KzProperty::ATTR_REFERENCE, this, &mpParentModel));
    list->add(KzProperty::field("mParentJntNo", 0, this, &mParentJntNo));
    cUnit::createProperty(list);
}

void uSoundZoneBase::lateMove() {
    if (mpParentModel != nullptr && !nSoundUnit::isAlive(mpParentModel)) mpParentModel = nullptr;
}

void uSoundZoneBase::setZone(rZone* zone) {
    if (zone == nullptr) return;
    sZone* system = sZone::getInstance();
    if (system == nullptr) return;
    if (mZoneSlot != NONE_SLOT) system->removeLayout(mZoneSlot);
    mZoneSlot = system->addLayout(zone, getGroupManagerDTI());
    if (cSoundZoneListener* listener = getListener()) system->bindListener(listener, mZoneSlot);
}

KzVector3 uSoundZoneBase::getListenerPosition() {
    cSoundZoneListener* listener = getListener();
    return listener != nullptr ? listener->getPosition() : KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
}

void uSoundZoneBase::setListenerPosition(const KzVector3& pos) {
    if (cSoundZoneListener* listener = getListener()) listener->setPosition(pos);
}

cZoneLayout* uSoundZoneBase::getZoneLayout() {
    cSoundZoneListener* listener = getListener();
    return listener != nullptr ? listener->mpZoneLayout : nullptr;
}

cZoneLayout::cInGameGroupManager* uSoundZoneBase::findGroupManagerOf(const nZone::cLayoutElement* element) {
    cZoneLayout* layout = getZoneLayout();
    return layout != nullptr && element != nullptr ? layout->findGroupManagerOf(element) : nullptr;
}

cZoneLayout::cInGameGroupManager* uSoundZoneBase::findGroupManager(s32 id) {
    cZoneLayout* layout = getZoneLayout();
    return layout != nullptr ? layout->findGroupManager(id) : nullptr;
}

cSoundLayoutInfo* uSoundZoneBase::getLayoutInfo(const nZone::cLayoutElement* element) const {
    if (element == nullptr || element->mpExtendObj == nullptr) return nullptr;
    if (!element->mpExtendObj->isKindOf(*getLayoutInfoDTI())) return nullptr;
    return static_cast<cSoundLayoutInfo*>(element->mpExtendObj);
}

cSoundLayoutInfo* uSoundZoneBase::getLayoutInfo(cZoneLayout* layout, u32 index) const {
    return layout != nullptr ? getLayoutInfo(layout->getElement(index)) : nullptr;
}

cZoneContents* uSoundZoneBase::getContentsOfKind(const nZone::cLayoutElement* element, u32 kind) const {
    const cSoundLayoutInfo* info = getLayoutInfo(element);
    if (info == nullptr) return nullptr;
    const s32 index = info->getContentsIndex(kind);
    const KzDTI* dti = info->getContentsClass(kind);
    if (index < 0 || dti == nullptr) return nullptr;
    cZoneContents* contents = element->getContents(static_cast<u32>(index));
    return contents != nullptr && contents->isKindOf(*dti) ? contents : nullptr;
}

nZone::ShapeInfoBase* uSoundZoneBase::getElementShape(cZoneLayout* layout, u32 index) const {
    if (layout == nullptr) return nullptr;
    const nZone::cLayoutElement* element = layout->getElement(index);
    return element != nullptr ? element->getShape() : nullptr;
}

u32 uSoundZoneBase::groupElementNum(const cZoneLayout::cInGameGroupManager* group) {
    return group != nullptr && group->mpResourceGroupManager != nullptr ? group->mpResourceGroupManager->mElementNum
                                                                        : 0;
}

nZone::cLayoutElement* uSoundZoneBase::groupElement(const cZoneLayout::cInGameGroupManager* group, u32 i) {
    return group != nullptr && i < groupElementNum(group) ? group->getElement(i) : nullptr;
}

s32 uSoundZoneBase::groupId(const cZoneLayout::cInGameGroupManager* group) {
    return group != nullptr && group->mpResourceGroupManager != nullptr ? group->mpResourceGroupManager->mGroupID : -1;
}

bool uSoundZoneBase::matrixChanged(const KzMatrix& a, const KzMatrix& b) {
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            if (!(a.m[r][c] == b.m[r][c])) return true;
    return false;
}

void uSoundZoneBase::followParent() {
    if (mpParentModel == nullptr) return;
    mWorldMatrix = cSoundModelAccess::get()->getJointMatrix(mpParentModel, mParentJntNo);
}

void uSoundZoneBase::resetHitFlags() {
    cZoneLayout* layout = getZoneLayout();
    if (layout == nullptr) return;
    for (u32 i = 0; i < layout->getElementNum(); ++i) {
        cSoundLayoutInfo* info = getLayoutInfo(layout->getElement(i));
        if (info == nullptr) continue;
        const u32 hit = info->mZoneHit;
        u32 next = hit & ~(cSoundLayoutInfo::HIT_NOW | cSoundLayoutInfo::CROSS_A | cSoundLayoutInfo::CROSS_B |
                           cSoundLayoutInfo::HIT_BEFORE);
        if (hit & (cSoundLayoutInfo::HIT_NOW | cSoundLayoutInfo::CROSS_A | cSoundLayoutInfo::CROSS_B))
            next |= cSoundLayoutInfo::HIT_BEFORE;
        info->mZoneHit = next;
    }
}

bool uSoundZoneBase::rebuildShape(nZone::cLayoutElement* element) {
    if (element == nullptr || element->getShape() == nullptr) return false;
    const cSoundLayoutInfo* info = getLayoutInfo(element);
    if (info == nullptr || info->mpOwner == nullptr) return false;
    const nZone::ShapeInfoBase* source = info->mpOwner->getResourceShape();
    if (source == nullptr || source == element->getShape()) return false;
    element->setDynamic(true);
    source->transformTo(element->getShape(), mWorldMatrix);
    return true;
}

void uSoundZoneBase::moveShapes() {
    if (mpParentModel == nullptr || !matrixChanged(mWorldMatrix, mPrevWorldMatrix)) return;
    cZoneLayout* layout = getZoneLayout();
    if (layout == nullptr) return;
    for (u32 i = 0; i < layout->getElementNum(); ++i) rebuildShape(layout->getElement(i));
}

void uSoundZoneBase::checkListener() {
    cSoundZoneListener* listener = getListener();
    sZone* zone = sZone::getInstance();
    if (listener != nullptr && zone != nullptr && listener->mpZoneLayout != nullptr) zone->checkListener(listener);
}
