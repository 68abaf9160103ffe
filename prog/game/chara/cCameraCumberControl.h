#pragma once
// cCameraCumberControl: fades a character out while it comes too close to
// the camera (between the camera and the view) and back in once it is far
// enough again, by the model's transparency. Each view (normal, aiming in
// first person, under water) has its own fade-out and fade-in distances,
// scaled by the character's scale; under water the vertical distance counts
// too. The fade state lives in the flag bits: idle (no 0x4), fading in
// (0x4|0x8), fading out (0x4|0x10), faded out (0x10 alone).
//
// The camera is the one on viewport 0 while the game camera is absent, and
// the view is then the normal one.
#include "engine/core/KzObject.h"

class uCharaBase;

class cCameraCumberControl : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cCameraCumberControl)
public:
    enum : s32 {
        FLAG_ENABLE = 0x1,
        FLAG_HOLD = 0x2,
        FLAG_FADING = 0x4,
        FLAG_IN = 0x8,
        FLAG_OUT = 0x10,
        FLAG_FORCE_VISIBLE = 0x20,
        FLAG_FORCE_HIDDEN = 0x40,
        FLAG_IMMEDIATE = 0x80,
        FLAG_ON_MODEL = 0x100,
    };
    enum : u32 { VIEW_NORMAL, VIEW_AIM, VIEW_WATER, VIEW_NUM };
    static bool IsAllDraw;
    static f32 FadeInSecond;
    static f32 FadeOutSecond;

    void createProperty(KzPropertyList* list) override;
    // The owner must not be null.
    void setup(uCharaBase* owner);
    void setEnable(bool on) { setBit(FLAG_ENABLE, on); }
    void setHold(bool on) { setBit(FLAG_HOLD, on); }
    void setForceVisible(bool on);
    void setForceHidden(bool on);
    void setImmediate(bool on) { setBit(FLAG_IMMEDIATE, on); }
    void setFadeInLength(f32 length, u32 view);
    void setFadeOutLength(f32 length, u32 view);
    f32 getFadeLength(u32 view, bool fadeOut) const { return view < VIEW_NUM ? mLength[view][fadeOut ? 1 : 0] : 0.0f; }
    void restoreAlpha();
    void update();
    bool isFadeTarget() const;
    // The view the distances are taken from.
    u32 viewIndex() const;

    s32 mFlag = 0;
    f32 mModelAlpha = 1.0f;
    f32 mAlpha = 1.0f;
    bool mIsDraw = false;

private:
    void setBit(s32 bit, bool on) { mFlag = on ? (mFlag | bit) : (mFlag & ~bit); }

    uCharaBase* mOwner = nullptr;
    f32 mLength[VIEW_NUM][2] = {{90.0f, 70.0f}, {38.0f, 35.0f}, {90.0f, 70.0f}};  // fade in, fade out
};
