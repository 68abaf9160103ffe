#include "prog/game/chara/cCharaStateBase.h"

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/chara/cCharaStateManager.h"

KZ_DTI_DEFINE(cCharaStateBase, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);
KZ_DTI_DEFINE_NAMED(cCharaStateBase::PointerArgs, "cCharaStateBase::PointerArgs",
                    KzObject_Game<KzMemoryAllocator::UNIT>, 0, KzDTI::FLAG_ABSTRACT, false);

void cCharaStateBase::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mPriority", KzProperty::ATTR_READONLY, this, &mPriority));
    list->add(KzProperty::field("mStateNo", KzProperty::ATTR_READONLY, this, &mStateNo));
}

s32 cCharaStateBase::getProcess() const { return mpHolder ? mpHolder->mProcess : 0; }
void cCharaStateBase::setProcess(s32 n) {
    if (mpHolder) mpHolder->mProcess = n;
}
s32 cCharaStateBase::getBranch() const { return mpHolder ? mpHolder->mBranch : -1; }
void cCharaStateBase::setBranch(s32 n) {
    if (mpHolder) mpHolder->mBranch = n;
}
void cCharaStateBase::setStateEnd() {
    if (mpHolder) mpHolder->mIsStateEnd = true;
}
bool cCharaStateBase::isStateEnd() const { return mpHolder && mpHolder->mIsStateEnd; }
