#pragma once
// The game's input systems on a main object with a test-driven timer: the
// game mouse, the game keyboard and a game pad whose cursor mode the test
// chooses (the systems that switch it do not exist yet).
#include "prog/game/keyboard/sGameKeyboard.h"
#include "prog/game/mouse/sGameMouse.h"
#include "prog/game/pad/sGamePad.h"
#include "tests/engine/app/InputTestSupport.h"

namespace gameinputtest {

class TestGamePad : public sGamePad {
public:
    bool cursorMode = false;

protected:
    bool computeCursorMode() override { return cursorMode; }
};

class GameInputFixture : public inputtest::InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        main->mDeltaTime = 1.0f;
        mouse = new sGameMouse;
        keyboard = new sGameKeyboard;
    }
    void TearDown() override {
        delete pad;
        delete keyboard;
        delete mouse;
        InputFixture::TearDown();
    }
    TestGamePad* createPad() {
        delete pad;
        pad = new TestGamePad;
        return pad;
    }
    // One frame of the input systems at `ms` (the game's order: keyboard,
    // mouse, pad).
    void frame(u64 ms) {
        at(ms);
        keyboard->move();
        mouse->move();
        if (pad) pad->move();
    }

    sGameMouse* mouse = nullptr;
    sGameKeyboard* keyboard = nullptr;
    TestGamePad* pad = nullptr;
};

}  // namespace gameinputtest
