#pragma once
// AboutFaceState: the player's half turn in place (lower-body index 6).
//
// Args: what the lower-body thinks hand the about-face: whether the upper
// body is reloading (and must not be interrupted) and the upper layer's
// motion at the time of the request, so that the turn can carry it on.
// Stream form (17 bytes, little-endian): busy byte (any non-zero reads as
// true), motion id u32, frame f32, speed f32, attribute u32. A short read
// leaves the record as it was made (false and zeros).
#include "prog/game/chara/player/LowerStateBase.h"

class AboutFaceState : public LowerStateBase {
    KZ_DTI_DECLARE(AboutFaceState)
public:
    class Args : public cCharaStateBase::PointerArgs {
        KZ_DTI_DECLARE(Args)
    public:
        static constexpr u32 STREAM_SIZE = 17;
        void createProperty(KzPropertyList* list) override;
        void write(KzStream* stream) const override;
        void read(KzStream* stream) override;

        bool mIsUpperBusy = false;
        u32 mUpperMotionID = 0;
        f32 mUpperMotionFrame = 0.0f;
        f32 mUpperMotionSpeed = 0.0f;
        u32 mUpperMotionAttr = 0;
    };

    AboutFaceState() : LowerStateBase(3, 0) {}

    // The turn is in the motion's root rotation; the state ends with the motion.
    void start(uCharaBase* owner, s32 argument, PointerArgs* args) override;
    void thinkNet(uCharaBase* owner) override;
    void move(uCharaBase* owner) override;
    void end(uCharaBase* owner) override;
};
