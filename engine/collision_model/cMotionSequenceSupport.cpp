#include "engine/collision_model/cMotionSequenceSupport.h"

#include <cmath>

#include "engine/core/KzPropertyList.h"
#include "engine/model/uModel.h"

KZ_DTI_DEFINE_NAMED(nCollision::cMotionSequenceSupport, "nCollision::cMotionSequenceSupport", KzObject, 0, 0, true);

namespace nCollision {

namespace {

// A frame truncated toward zero, held inside the s32 range.
s32 sequenceFrame(f32 frame) {
    if (!(frame == frame)) return 0;
    if (frame >= 2147483520.0f) return 0x7FFFFF80;
    if (frame <= -2147483520.0f) return -0x7FFFFF80;
    return static_cast<s32>(std::trunc(frame));
}

}  // namespace

void cMotionSequenceSupport::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("mFlgActive", P::TYPE_BOOL, 0, this, &mFlgActive));
    list->add(P::group("SequenceSyncSetting", 0x0006));
    list->add(P::field("Rule", 0, this, &mRule));
    list->add(P::field("MotionListNo", 0, this, &mMotionListNo));
    list->add(P::field("SequencePageNo", 0, this, &mSequencePageNo));
    list->add(P::field("mTargetSequenceBit[Hex]", 0, this, &mTargetSequenceBit));
    list->add(P::groupEnd());
    list->add(P::field("mTargetSequenceBit[Bit]", P::ATTR_NOSAVE, this, &mTargetSequenceBit));
    list->add(P::pageBegin("WorkParam"));
    list->add(P::field("mNowSequenceBit", P::ATTR_NOSAVE, this, &mNowSequenceBit));
    list->add(P::field("mTargetBeforeMotionNo", P::ATTR_NOSAVE, this, &mTargetBeforeMotionNo));
    list->add(P::field("mTargetBeforeMotionFrame", P::ATTR_NOSAVE, this, &mTargetBeforeMotionFrame));
    list->add(P::pageEnd());
}

bool cMotionSequenceSupport::check() const {
    if (!mFlgActive) return true;
    switch (mRule) {
        case RULE_EQUAL: return mNowSequenceBit == mTargetSequenceBit;
        case RULE_ANY: return (mNowSequenceBit & mTargetSequenceBit) != 0;
        case RULE_DIFFERENT: return mNowSequenceBit != mTargetSequenceBit;
        case RULE_NONE: return (mNowSequenceBit & mTargetSequenceBit) == 0;
        default: return true;
    }
}

bool cMotionSequenceSupport::update(uModel* model) {
    mNowSequenceBit = 0;
    if (!mFlgActive) return true;
    if (!model || !model->getMotionList(0)) return false;
    if (mMotionListNo >= uModel::LAYER_NUM || mSequencePageNo >= 4) return false;
    const uModel::Motion* layer = model->getMotion(mMotionListNo);
    if (!layer) return false;
    const s32 from = sequenceFrame(mTargetBeforeMotionFrame);
    const s32 to = sequenceFrame(layer->mFrame);
    mNowSequenceBit = layer->mSequence[mSequencePageNo] | layer->getSequence(mSequencePageNo, from, to);
    mTargetBeforeMotionFrame = layer->mFrame;
    return check();
}

}  // namespace nCollision
