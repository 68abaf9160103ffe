#pragma once
// cAdjustProc: the chain's collision adjuster. It picks a look point near the
// followed character's head, keeps that point and the eye out of the stage by
// sweeping a sphere between them, pulls the eye in front of object models
// that block it, lifts a pushed motion camera, keeps the eye above or below a
// water surface and the target in front of the eye, and tells the manager
// (its hold flag) when it moved the view while a hold is counted down. It
// keeps no state between frames: every frame starts from the working view.
//
// The stage queries go to the collision system; the game collision's water
// height, the object models' camera shapes and the stage rule that raises
// the motion camera's look point come through hooks their owners install,
// and answer nothing while absent.
#include "engine/geometry/KzAABB.h"
#include "engine/geometry/KzCapsule.h"
#include "prog/game/camera/cCameraProc.h"

class uCoord;

class cAdjustProc : public cCameraProc {
    KZ_DTI_DECLARE(cAdjustProc)
public:
    // A camera-blocking shape of an awake, moving object model with camera
    // collision on: a capsule (a sphere when both ends meet) or a box.
    struct Blocker {
        enum : u32 { CAPSULE, BOX };
        u32 mType = CAPSULE;
        KzCapsule mCapsule{};
        KzAABB mBox{};
    };
    // The blocking shapes of this frame (count, array valid until the next call).
    using BlockerSource = u32 (*)(const Blocker** out);
    // The water surface height at a character; false when it is not in water.
    using WaterSource = bool (*)(const uCoord* chara, f32* surface);
    // Whether the stage the character stands in keeps the motion camera's
    // look point at least 20 above the character.
    using RaiseSource = bool (*)(const uCoord* chara);
    static void setBlockerSource(BlockerSource source);
    static void setWaterSource(WaterSource source);
    static void setRaiseSource(RaiseSource source);

    // Sphere radius of the stage sweeps between the look point and the eye.
    static constexpr f32 SWEEP_RADIUS = 18.0f;

    explicit cAdjustProc(uCameraManage* owner = nullptr) : cCameraProc(ID_ADJUST, owner) {}
    void createProperty(KzPropertyList* list) override;
    void prepare() override;
    bool update(f32 seconds) override;
    // The eye pulled in front of the nearest blocking shape between the look
    // point and the eye; false (eye untouched) when none blocks it.
    bool pushFromObjectModels(KzVector3* eye, const KzVector3& look);

    u32 mFlag = 0;
    f32 mScrAdjustRadius = 18.0f;
};
