#include "engine/zone/cZoneListener.h"

#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzPropertyList.h"
#include "engine/zone/cLayoutElement.h"
#include "engine/zone/cZoneLayout.h"

KZ_DTI_DEFINE(cZoneListener, KzObject, 0, 0);
KZ_DTI_DEFINE(cZoneListenerEx, cZoneListener, 0, 0);

void cZoneListener::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject::createProperty(list);
    list->add(P::group("[ZoneLayout Infomation]", 0x0006));
    list->add(P::field("mpZoneLayout", 0x0003 | P::ATTR_REFERENCE, this, &mpZoneLayout));
    list->add(P::field("mTargetZoneLayoutIndex", 0x0003, this, &mTargetZoneLayoutIndex));
    list->add(P::field("mTargetShapeType", 0x0003, this, &mTargetShapeType));
    list->add(P::groupEnd());
    list->add(P::group("[Filtering Infomation]", 0x0006));
    list->add(P::field("mpGroupManager", 0x0003 | P::ATTR_REFERENCE, this, &mpGroupManager));
    list->add(P::field("mPriorityRuleType", P::ATTR_NOSAVE, this, &mPriorityRuleType));
    list->add(P::field("mTargetShapeType", 0x0003, this, &mTargetShapeType));
    list->add(P::groupEnd());
    list->add(P::group("[Callback Infomation]", 0x0006));
    list->add(P::field("Call notified", 0x0003, this, &mCallNotified));
    list->add(P::field("Call Contents Callback", 0x0003, this, &mCallContentsCallback));
    list->add(P::field("Call Single On Contents Group", 0x0003, this, &mCallSingleOnContentsGroup));
    list->add(P::groupEnd());
}

void cZoneListener::addHit(nZone::cLayoutElement*) {}

KzVector3 cZoneListener::getPosition() const { return KzVector3(0.0f, 0.0f, 0.0f, 0.0f); }

cZoneListener::Posture cZoneListener::getPosture() const {
    return {KzVector3(0.0f, 0.0f, 0.0f, 0.0f), KzVector3(1.0f, 0.0f, 0.0f, 0.0f)};
}

KzVector3 cZoneListener::getLayoutOffset() const {
    return mpZoneLayout != nullptr ? mpZoneLayout->mWorldOffset : KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
}

cZoneListenerEx::~cZoneListenerEx() {
    if (mpHits != nullptr) {
        if (KzAllocator* allocator = DTI.getAllocator()) allocator->free(mpHits);
    }
    mpHits = nullptr;
}

void cZoneListenerEx::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject::createProperty(list);
    list->add(P::field("mFlgAutoExpandBuffer", 0x0003, this, &mFlgAutoExpandBuffer));
    list->add(P::field("mLayoutElementArrayNum", 0x0003, this, &mLayoutElementArrayNum));
    list->add(P::field("mLayoutElementArrayMax", 0x0003, this, &mLayoutElementArrayMax));
    list->add(P::group("HitLayoutArrayList", 0x0006));
    list->add(P::accessorArray<P::TYPE_CLASSREF, &cZoneListenerEx::getHitObject, nullptr, &cZoneListenerEx::getHitNum,
                               nullptr>("HitLayoutArray", 0x00a3, this));
    list->add(P::groupEnd());
}

KzObject* cZoneListenerEx::getHitObject(u32 i) const { return getHit(i); }

nZone::cLayoutElement* cZoneListenerEx::getHit(u32 i) const {
    return i < mLayoutElementArrayNum && mpHits != nullptr ? mpHits[i] : nullptr;
}

void cZoneListenerEx::reserve(u32 n) {
    KzAllocator* allocator = DTI.getAllocator();
    auto* grown = n != 0 && allocator != nullptr
                      ? static_cast<nZone::cLayoutElement**>(allocator->alloc(sizeof(nZone::cLayoutElement*) * n, 16))
                      : nullptr;
    if (n != 0 && grown == nullptr) return;  // the old buffer and its hits stay
    const u32 kept = mLayoutElementArrayNum < n ? mLayoutElementArrayNum : n;
    if (kept != 0) std::memcpy(grown, mpHits, sizeof(nZone::cLayoutElement*) * kept);
    if (mpHits != nullptr && allocator != nullptr) allocator->free(mpHits);
    mpHits = grown;
    mLayoutElementArrayNum = kept;
    mLayoutElementArrayMax = n;
}

void cZoneListenerEx::addHit(nZone::cLayoutElement* element) {
    if (mLayoutElementArrayNum >= mLayoutElementArrayMax) {
        if (!mFlgAutoExpandBuffer) return;
        reserve(mLayoutElementArrayMax + 2);
        if (mLayoutElementArrayNum >= mLayoutElementArrayMax) return;
    }
    mpHits[mLayoutElementArrayNum++] = element;
}

KzVector3 cZoneListenerEx::getPosition() const {
    if (mPositionProperty.mType != KzProperty::TYPE_VECTOR3) return KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    KzVector3 v(0.0f, 0.0f, 0.0f, 0.0f);
    mPositionProperty.getVector3(&v);
    v.w = 0.0f;
    return v;
}
