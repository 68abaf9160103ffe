// The joint animator base.
#include "engine/constraint/uJointAnimator.h"

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE_NO_FACTORY(uJointAnimator, cUnit, 0, 0);

uJointAnimator::uJointAnimator() = default;

uJointAnimator::~uJointAnimator() { freeJointPoses(); }

void uJointAnimator::createProperty(KzPropertyList* list) {
    cUnit::createProperty(list);
    list->add(KzProperty::field("mBlendRatio", 0, this, &mBlendRatio));
}

void uJointAnimator::setTargetModel(uModel* model) {
    mpTargetModel = model;
    if (!mPoses.alloc(model, DTI.getAllocator())) mForcedInvalid = true;
}

void uJointAnimator::capturePoses() {
    mPoses.mReady = false;
    if (mForcedInvalid || !mpTargetModel) return;
    mPoses.capture(mpTargetModel);
}

void uJointAnimator::shiftPosition(const KzVector3* offset, u32 word) {
    cUnit::shiftPosition(offset, word);
    if (offset && mpTargetModel) mPoses.shift(*offset);
}
