#pragma once
// cInputRepeat: the menus' wheel repeat. While the mouse drives the menus a
// wheel turn adds its movement to a signed value (positive up, within
// -2400..2400, restarting from zero when the direction reverses); while the
// wheel rests the value steps towards zero by 240 x delta time each time the
// interval of its stage has passed. Flags read 0x10 while the value is
// positive and 0x20 while it is negative: one repeat step up or down.
#include "engine/core/KzTypes.h"
#include "prog/system/utility/array.h"

class cInputRepeat {
public:
    enum : u32 {
        REPEAT_UP = 0x10,
        REPEAT_DOWN = 0x20,
    };
    struct Stage {
        u32 steps;
        f32 interval;
    };

    // Whether the pad system has the mouse driving the menus. The game pad
    // installs it; without it the repeat stays cleared.
    using MouseModeQuery = bool (*)();
    static void setMouseModeQuery(MouseModeQuery query);
    static MouseModeQuery getMouseModeQuery();

    // Once a frame: reads the mouse mode, the mouse's wheel and the main
    // object's delta time.
    void update();
    // The same with the inputs given.
    void update(bool mouseMode, s32 wheel, f32 deltaTime);
    // Whole multiples of 240 in the value's magnitude.
    s32 getHoldSteps() const;

    u32 mFlags = 0;
    f32 mValue = 0.0f;
    f32 mLimit = 2400.0f;
    f32 mTimer = 0.0f;
    utility::array<Stage, 4> mStages = {{{0, 1.0f}, {1, 3.0f}, {3, 1.5f}, {6, 0.5f}}};

private:
    void clearAll() {
        mFlags = 0;
        mValue = 0.0f;
        mTimer = 0.0f;
    }
};
