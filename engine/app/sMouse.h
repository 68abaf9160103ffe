#pragma once
// sMouse: the mouse system. Once per frame it reads the cursor position from
// the window, in the game's screen units, and the relative motion, wheel and
// eight buttons from DirectInput; it derives pressed, released, changed and
// auto-repeat button sets like the keyboard, keeps the cursor clipped to the
// game while the window is active, and asks for the system cursor only while
// the pointer is outside the client area.
//
//   const sMouse::State& m = sMouse::getInstance()->mState;
//   if (m.pressed & 0x1) ... click at (m.x, m.y) ...
#include <atomic>

#include "engine/system/cSystem.h"
#include "platform/input/DirectInput.h"
#include "platform/win32/Types.h"

class sMouse : public cSystem {
    KZ_DTI_DECLARE(sMouse)
public:
    static constexpr u32 BUTTON_NUM = 8;

    struct State {
        s32 x;
        s32 y;
        u8 outside;      // the cursor was found outside the client area
        u8 clipEnabled;  // clip the cursor while the window is active
        s32 dx;
        s32 dy;
        s32 wheel;
        u32 held;
        u32 previous;
        u32 pressed;
        u32 released;
        u32 changed;
        u32 repeat;
        u64 repeatTimer[BUTTON_NUM];
    };

    // Where the render system shows the picture: its place in the client
    // area, the game's screen size in its own units and the back buffer.
    struct RenderArea {
        RECT present;
        s32 screenWidth;
        s32 screenHeight;
        s32 backBufferWidth;
        s32 backBufferHeight;
        bool fullScreen;
    };

    enum : s32 { CLIP_CLIENT = 0, CLIP_PICTURE = 1 };

    sMouse();
    ~sMouse() override;

    // The mouse system alive now, or null.
    static sMouse* getInstance();

    void createProperty(KzPropertyList* list) override;
    void move() override;
    // Fills position, motion, wheel and held buttons.
    void readState(State& state);
    // Drops this frame's motion, wheel and presses (focus changes).
    void setDiscard() { std::atomic_ref<bool>(mDiscard).store(true); }
    bool hasDevice() const { return mpDevice != nullptr; }

    // A cursor position in client coordinates in the game's screen units:
    // scaled from the picture's place to the screen size; the client
    // coordinates themselves when the picture or the client area is empty.
    static void toScreenUnits(const POINT& client, const RenderArea& area, const RECT& clientRect, s32* x, s32* y);
    // The clip rectangle in client coordinates: the client area, or the
    // picture's size centred in it (in full screen the client area is first
    // centred in the back buffer).
    static RECT clipRect(s32 mode, const RECT& clientRect, const RenderArea* area);

    State mState{};
    bool mReportedOutside = true;
    bool mActive = true;
    u32 mRepeatStartTime = 500;
    u32 mRepeatTime = 100;
    f32 mBaseSpeed = 2.0f;
    s32 mClipMode = CLIP_CLIENT;

protected:
    // The render system's placement of the picture; false while there is no
    // render system.
    virtual bool getRenderArea(RenderArea* area);

private:
    bool mDiscard = false;
    IDirectInput8A* mpDirectInput = nullptr;
    IDirectInputDevice8A* mpDevice = nullptr;
};
