#include "engine/collision/cColliderParam.h"

#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(cColliderNodeParam, nCollision::cAllocaterIntermediate, 0, 0);
KZ_DTI_DEFINE(cColliderGeometryParam, nCollision::cAllocaterIntermediate, 0, 0);

cColliderNodeParam::~cColliderNodeParam() {
    if (mFlgAutoDeleteUserDataPtr && mpUserDataPtr) delete mpUserDataPtr;
    mpUserDataPtr = nullptr;
}

void cColliderNodeParam::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    constexpr u16 display = P::ATTR_NOSAVE;
    list->add(P::accessor<P::TYPE_U16, &cColliderNodeParam::getVersion>("ver", display | P::ATTR_ACCESSOR, this));
    list->add(P::pageBegin("ColliderTypeGroupPage", 0x6));
    list->add(P::group("ColliderTypeGroup", 0x6));
    list->add(P::field("ColliderType", display, this, &mColliderType));
    list->add(P::field("mColliderType", 0, this, &mColliderType));
    list->add(P::groupEnd());
    list->add(P::pageEnd());
    list->add(P::pageBegin("ColliderUseSettingPage", 0x6));
    list->add(P::group("ColliderUseSetting", 0x6));
    list->add(P::field("mFlgUseActive", 0, this, &mFlgUseActive));
    list->add(P::field("mFlgUsePassive", 0, this, &mFlgUsePassive));
    list->add(P::field("mActiveUseFunctionID", 0, this, &mActiveUseFunctionID));
    list->add(P::field("mFlgUsePush", 0, this, &mFlgUsePush));
    list->add(P::groupEnd());
    list->add(P::pageEnd());
    list->add(P::pageBegin("FilteringParamPage", 0x6));
    list->add(P::group("FilteringParam", 0x6));
    list->add(P::field("Attribute", display, this, &mAttribute));
    list->add(P::field("mGroup", 0, this, &mGroup));
    list->add(P::field("mAttribute", 0, this, &mAttribute));
    list->add(P::groupEnd());
    list->add(P::pageEnd());
    list->add(P::pageBegin("UserDataForRunTime Page", 0x6));
    list->add(P::objectField("mpUserDataPtr", display, this, &mpUserDataPtr, &KzObject::DTI));
    list->add(P::field("mFlgAutoDeleteUserDataPtr", display, this, &mFlgAutoDeleteUserDataPtr));
    list->add(P::pageEnd());
    list->add(P::pageBegin("AddonListUI", display));
    list->add(P::field("ColliderType", display, this, &mColliderType));
    list->add(P::field("ColliderActive", display, this, &mFlgUseActive));
    list->add(P::field("ColliderPassive", display, this, &mFlgUsePassive));
    list->add(P::field("ColliderPush", display, this, &mFlgUsePush));
    list->add(P::field("Group    ", display, this, &mGroup));
    list->add(P::field("Attribute", display, this, &mAttribute));
    list->add(P::field("ActiveFunc", display, this, &mActiveUseFunctionID));
    list->add(P::pageEnd());
}

void cColliderGeometryParam::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    constexpr u16 display = P::ATTR_NOSAVE;
    list->add(P::accessor<P::TYPE_U16, &cColliderGeometryParam::getVersion>("ver", display | P::ATTR_ACCESSOR, this));
    list->add(P::group("FilteringParam", 0x6));
    list->add(P::field("Attribute", display, this, &mAttribute));
    list->add(P::field("mAttribute", 0, this, &mAttribute));
    list->add(P::groupEnd());
    list->add(P::pageBegin("AddonListUI", display));
    list->add(P::field("Attribute", display, this, &mAttribute));
    list->add(P::pageEnd());
}
