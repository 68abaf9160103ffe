#pragma once
// cAreaJumpData: where the flow jumps next: a cut id (none when there is no
// jump), a stage and a stage point. The game's system data holds two, the
// next jump and the one being played.
#include "engine/core/KzObject.h"

class cAreaJumpData : public KzObject_Game<KzMemoryAllocator::SYSTEM> {
    KZ_DTI_DECLARE(cAreaJumpData)
public:
    static constexpr s32 CUT_NONE = static_cast<s32>(0x92FF0000u);

    cAreaJumpData() = default;
    void createProperty(KzPropertyList* list) override;
    void clear() {
        mCutId = CUT_NONE;
        mStageNo = 0;
        mPointNo = 0;
    }

    s32 getCutId() const { return mCutId; }
    void setCutId(s32 v) { mCutId = v; }
    s32 getStageNo() const { return mStageNo; }
    void setStageNo(s32 v) { mStageNo = v; }
    s32 getPointNo() const { return mPointNo; }
    void setPointNo(s32 v) { mPointNo = v; }

private:
    s32 mCutId = CUT_NONE;
    s32 mStageNo = 0;
    s32 mPointNo = 0;
};
