#pragma once
// cOffsetProc: the chain's scripted offset. It adds a translation and a
// rotation (degrees, negated before use) to the view, weighted by mBias,
// which fades out when a cut scene asks for it and back in afterwards. In
// the scope view it only rolls the picture about the line of sight, less as
// the player zooms in. Timelines drive it through its reflected fields.
#include "prog/game/camera/cCameraProc.h"

class cOffsetProc : public cCameraProc {
    KZ_DTI_DECLARE(cOffsetProc)
public:
    // The current player's analog zoom (0..1); the pad system installs it.
    using ZoomSource = f32 (*)();
    static void setZoomSource(ZoomSource source);
    // The episode's and the cut's flag 2 (the first holds the fade, the
    // second fades out); the flag systems install them. False while absent.
    using FlagSource = bool (*)();
    static void setFlagSources(FlagSource episodeHold, FlagSource cutFadeOut);

    explicit cOffsetProc(uCameraManage* owner = nullptr) : cCameraProc(ID_OFFSET, owner) {}
    void createProperty(KzPropertyList* list) override;
    void prepare() override;
    bool update(f32 seconds) override;

    KzVector3 mTrans{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mRotate{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mAppliedTrans{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mAppliedRotate{0.0f, 0.0f, 0.0f, 0.0f};
    f32 mBias = 1.0f;
    f32 mBiasRate = 1.0f;
};
