#pragma once
// rAdjustProc: the adjust process's settings ("acp"): escape height, ear
// offsets per weapon and hand, cell heights and radii. A flat record, no
// element array. File: u32 "ACP\0", f32, six 16-byte vectors, four f32 cell
// heights, then four f32.
#include "prog/game/camera/rCameraBase.h"

class rAdjustProc : public rCameraBase {
    KZ_DTI_DECLARE(rAdjustProc)
public:
    static constexpr u32 TAG = 0x00504341;  // "ACP\0"
    rAdjustProc() { mMagic = TAG; }
    void createFileProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "acp"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override { mMagic = TAG; }

    f32 mEscToTop = 0.0f;
    // Gun, knife and thrown weapon, right hand then left hand.
    KzVector3 mEscToEar[6] = {};
    f32 mAboveBehind = 0.0f, mBelowBehind = 0.0f;
    f32 mAboveAim = 0.0f, mBelowAim = 0.0f;
    f32 mAdjScrRadius = 0.0f, mAdjScrAbov = 0.0f, mAdjObjRadius = 0.0f, mAdjDir = 0.0f;
};
