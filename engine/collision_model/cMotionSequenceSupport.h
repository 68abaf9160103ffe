#pragma once
// nCollision::cMotionSequenceSupport: the condition that switches a joint
// geometry group on while the watched motion layer of its model shows the
// wanted sequence bits. update reads the layer's bits of this frame and
// every bit set since the last update, so a bit set only between two frames
// is not missed.
//
//   Rule 1 now == target   2 now & target != 0 (default)
//   Rule 3 now != target   4 now & target == 0   any other: always
#include "engine/core/KzObject.h"

class uModel;

namespace nCollision {

class cMotionSequenceSupport : public KzObject {
    KZ_DTI_DECLARE(cMotionSequenceSupport)
public:
    static constexpr u32 RULE_EQUAL = 1;
    static constexpr u32 RULE_ANY = 2;
    static constexpr u32 RULE_DIFFERENT = 3;
    static constexpr u32 RULE_NONE = 4;

    void createProperty(KzPropertyList* list) override;

    // The condition for this frame. Fails without a motion list in the
    // model's first slot and for a layer above 7 or a page above 3.
    bool update(uModel* model);
    // The rule on the stored bits; true while the condition is switched off.
    bool check() const;

    u8 mFlgActive = 1;
    u32 mRule = RULE_ANY;
    u32 mMotionListNo = 0;
    u32 mSequencePageNo = 0;
    u32 mTargetSequenceBit = 0;
    u32 mNowSequenceBit = 0;
    u32 mTargetBeforeMotionNo = 0;
    f32 mTargetBeforeMotionFrame = 0.0f;
};

}  // namespace nCollision
