#pragma once
// The two smoothing processes of the chain. cHCurveProc blends from the view
// shown last into a newly chosen camera's view along the new element's
// Hermite curve over its transition time. cLAG1Proc trails the view behind
// its input by a first-order lag whose factor depends only on elapsed time
// (gamma per base frame). Both read the manager's mInterp.
#include "engine/core/KzCurve.h"
#include "prog/game/camera/cCameraProc.h"

// The view carried from a followed character's old mount-joint matrix to
// its current one (shared by both processes).
struct CameraMountCarry {
    bool valid = false;
    KzMatrix matrix = KzMatrix::identity();
    // Moves the points (w 1) and direction (w 0) from the stored matrix to
    // `current` and stores it; the first call only stores.
    void carry(const KzMatrix* current, KzVector3* points[], u32 pointCount, KzVector3* direction);
};

class cHCurveProc : public cCameraProc {
    KZ_DTI_DECLARE(cHCurveProc)
public:
    explicit cHCurveProc(uCameraManage* owner = nullptr);
    void prepare() override;
    bool update(f32 seconds) override;

    f32 mStartFov = 40.0f;
    KzVector3 mStartPos{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mStartUp{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mStartTarget{0.0f, 0.0f, 0.0f, 0.0f};
    f32 mStartDepth[3] = {0.0f, 0.0f, 0.0f};
    KzVector3 mCharaPos{0.0f, 0.0f, 0.0f, 0.0f};
    KzHermiteCurve mCurve;
    CameraMountCarry mMount;
    f32 mDuration = 0.0f;
    f32 mElapsed = 0.0f;
};

class cLAG1Proc : public cCameraProc {
    KZ_DTI_DECLARE(cLAG1Proc)
public:
    explicit cLAG1Proc(uCameraManage* owner = nullptr) : cCameraProc(ID_LAG1, owner) {}
    void prepare() override;
    bool update(f32 seconds) override;

    f32 mBlendFactor = 0.0f;
    f32 mFactorPerSecond = 0.0f;
    f32 mGamma = 0.0f;
    bool mRan = false;
    bool mMoving = false;
    CameraMountCarry mMount;
    KzMatrix mCharaMatrix = KzMatrix::identity();
};
