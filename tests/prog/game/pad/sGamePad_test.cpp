#include "prog/game/pad/sGamePad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"
#include "prog/system/utility/cInputRepeat.h"
#include "tests/support/Sjis.h"
#include "tests/prog/game/pad/GameInputFixture.h"

namespace dh = dinput::headless;
namespace xh = xinput::headless;
using KB = sGameKeyboard;
using testsupport::sjis;

namespace {

constexpr BYTE kScanW = 0x11;

class GamePadTest : public gameinputtest::GameInputFixture {
protected:
    void SetUp() override {
        GameInputFixture::SetUp();
        xh::connect(0);
        createPad();
    }
    void press(WORD buttons, SHORT lx = 0, SHORT ly = 0, SHORT rx = 0, SHORT ry = 0, BYTE lt = 0, BYTE rt = 0) {
        xh::setState(0, XINPUT_GAMEPAD{buttons, lt, rt, lx, ly, rx, ry});
    }
    u64 now = 1000;
    void next(u64 ms = 33) { frame(now += ms); }
};

SHORT axis(f32 fraction) { return static_cast<SHORT>(std::lround(fraction * 32767.0f)); }

}  // namespace

TEST_F(GamePadTest, ButtonsRepeatEvery240MsInTheGame) {
    EXPECT_EQ(pad->getPad(0).getRepeatStartTime(), 240);
    EXPECT_EQ(pad->getPad(0).getRepeatRestart(), 0);
    next();
    press(XINPUT_GAMEPAD_A);
    std::vector<u64> fired;
    const u64 start = now;
    for (int i = 0; i < 30; ++i) {
        next(20);
        if (pad->getPad(0).Rep & sPad::PAD_RDOWN) fired.push_back(now - start);
    }
    EXPECT_EQ(fired, (std::vector<u64>{20, 240, 480}));
}

// The wheel repeat of the menus runs while the mouse drives them: keyboard
// and mouse are the device and the menus want the cursor.
TEST_F(GamePadTest, TheMouseDrivesTheMenusOnlyAfterKeyboardOrMouseInput) {
    const cInputRepeat::MouseModeQuery query = cInputRepeat::getMouseModeQuery();
    ASSERT_NE(query, nullptr);
    pad->cursorMode = true;
    next();
    EXPECT_FALSE(query());  // the pad is the device
    dh::moveMouse(4, 0, 0);
    next();
    ASSERT_EQ(pad->getInputDevice(), sGamePad::DEVICE_KEYBOARD_MOUSE);
    EXPECT_TRUE(query());
    pad->cursorMode = false;  // a screen that wants no cursor
    next();
    EXPECT_FALSE(query());
    delete pad;
    pad = nullptr;
    EXPECT_EQ(cInputRepeat::getMouseModeQuery(), nullptr);
}

TEST_F(GamePadTest, TheLastInputChoosesTheDeviceAndTheControlType) {
    pad->setControlType(2);
    dh::setKey(kScanW, true);
    next();
    EXPECT_EQ(pad->getInputDevice(), sGamePad::DEVICE_KEYBOARD_MOUSE);
    EXPECT_EQ(pad->getControlType(), 6);
    EXPECT_EQ(pad->getPadControlType(), 2);
    EXPECT_EQ(pad->getPCInputDevice(), 0);
    dh::clearKeys();
    next();
    next();
    press(XINPUT_GAMEPAD_B);
    next();
    EXPECT_EQ(pad->getInputDevice(), sGamePad::DEVICE_PAD);
    EXPECT_EQ(pad->getControlType(), 2);
    press(0);
    next();
    // The mouse alone: keyboard and mouse, PC device 1; then a key: 0.
    dh::moveMouse(4, 0, 0);
    next();
    EXPECT_EQ(pad->getControlType(), 6);
    EXPECT_EQ(pad->getPCInputDevice(), 1);
    dh::setKey(kScanW, true);
    next();
    EXPECT_EQ(pad->getPCInputDevice(), 0);
    EXPECT_EQ(pad->current().mControlTypeBak, 2);  // not overwritten by the second switch
    EXPECT_EQ(pad->getStickLayout(), 4);
    pad->setControlType(5);
    EXPECT_EQ(pad->current().mControlTypeBak, 6);
    EXPECT_EQ(pad->getStickLayout(), 2);
}

TEST_F(GamePadTest, LeftAndRightRepeatForMenus) {
    next();
    press(XINPUT_GAMEPAD_DPAD_LEFT);
    std::vector<u64> fired;
    const u64 start = now + 10;
    for (int i = 0; i < 60; ++i) {  // 10 ms frames: 1/3 of a 30 fps frame each
        main->mDeltaTime = 0.3f;
        next(10);
        if (pad->getDirectionRepeat()) {
            EXPECT_EQ(pad->getDirectionRepeat(), sPad::PAD_LLEFT);
            fired.push_back(now - start);
        }
    }
    EXPECT_EQ(fired, (std::vector<u64>{0, 300, 380, 460, 540}));  // 0.075 s in 10 ms frames
    // Frames of 0.0775 s: the first repeat after four frames, then every frame.
    press(0);
    next(10);
    press(XINPUT_GAMEPAD_DPAD_LEFT);
    std::vector<int> frames;
    for (int i = 0; i < 7; ++i) {
        main->mDeltaTime = 2.325f;
        next(77);
        if (pad->getDirectionRepeat()) frames.push_back(i);
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 4, 5, 6}));
    main->mDeltaTime = 0.3f;
    press(XINPUT_GAMEPAD_DPAD_RIGHT);
    next(10);
    EXPECT_EQ(pad->getDirectionRepeat(), sPad::PAD_LRIGHT);  // a new direction starts over
    next(10);
    EXPECT_EQ(pad->getDirectionRepeat(), 0u);
}

TEST_F(GamePadTest, ABlockedPadIsIdleAndAHeldButtonCountsAsPressedAfterwards) {
    next();
    pad->setInputBlocked(true);
    press(XINPUT_GAMEPAD_A);
    next();
    EXPECT_EQ(pad->getPad(0).On, 0u);
    EXPECT_EQ(pad->getCursor()[2], -10000);
    next();
    EXPECT_EQ(pad->getPad(0).On, 0u);
    pad->setInputBlocked(false);
    next();
    EXPECT_EQ(pad->getPad(0).On, sPad::PAD_RDOWN);
    EXPECT_EQ(pad->getPad(0).Trg, sPad::PAD_RDOWN);
}

TEST_F(GamePadTest, CurvesAccelerationZoomAndQuickTurn) {
    struct Case {
        f32 in, move;
    };
    for (const Case c : {Case{0.4f, 0.0f}, Case{0.55f, 0.5f}, Case{0.675f, 0.75f}, Case{1.0f, 1.0f}}) {
        press(0, 0, axis(c.in));
        next();
        EXPECT_NEAR(pad->current().mMoveAnalog.y, c.move, 1e-3f) << c.in;
    }
    press(0);
    next();

    // Aim: full right stick; the factor grows over 0.2 s (6 frames at 30 fps).
    press(0, 0, 0, axis(1.0f), 0);
    std::vector<f32> aims;
    for (int i = 0; i < 8; ++i) {
        next();
        aims.push_back(pad->current().mAimAnalog.x);
    }
    const f32 full = 0.576f * 1.0f;  // aim speed type 2
    EXPECT_NEAR(aims[0], full / 6.0f, 1e-4f);
    EXPECT_NEAR(aims[2], full / 2.0f, 1e-4f);
    EXPECT_NEAR(aims[5], full, 1e-4f);
    EXPECT_NEAR(aims[7], full, 1e-4f);
    pad->current().mZoomRate = 1.0f;
    next();
    EXPECT_NEAR(pad->current().mAimAnalog.x, 0.1f, 1e-5f);
    press(0, 0, 0, axis(0.04f), 0);  // back inside 0.05
    next();
    EXPECT_EQ(pad->current().mAccelTime, 0.0f);

    // Quick turn: fully back, 29 degrees off is inside the 60-degree cone, 40 is not.
    for (const auto& [deg, expected] : {std::pair{29.0f, true}, std::pair{40.0f, false}, std::pair{0.0f, true}}) {
        const f32 r = deg * 3.14159265f / 180.0f;
        press(0, axis(std::sin(r)), axis(-std::cos(r)));
        next();
        EXPECT_EQ(pad->current().mQuickTurnRequest, expected) << deg;
    }
}

TEST_F(GamePadTest, RapidSwimCountsPressesWithinHalfASecond) {
    for (int i = 0; i < 3; ++i) {
        press(XINPUT_GAMEPAD_A);
        next();
        press(0);
        for (int k = 0; k < 10; ++k) next();  // 0.33 s
    }
    EXPECT_EQ(pad->current().mSwimRapidCount, 3u);
    pad->setControlType(1);
    EXPECT_FALSE(pad->isFastSwim());
    press(XINPUT_GAMEPAD_A);
    next();
    EXPECT_TRUE(pad->isFastSwim());
    press(0);
    for (int k = 0; k < 16; ++k) next();  // more than 0.5 s
    EXPECT_EQ(pad->current().mSwimRapidCount, 0u);
}

TEST_F(GamePadTest, QueriesFollowTheControlType) {
    struct Case {
        s32 type;
        WORD buttons;
        BYTE rt;
        bool attack, aim, decide, cancel;
    };
    const Case cases[] = {
        {0, 0, 255, true, false, false, false},
        {0, XINPUT_GAMEPAD_A, 0, false, false, true, false},
        {0, XINPUT_GAMEPAD_B, 0, false, false, false, true},
        {1, XINPUT_GAMEPAD_X, 0, true, false, true, false},
        {2, XINPUT_GAMEPAD_RIGHT_SHOULDER, 0, false, true, false, false},
        {2, XINPUT_GAMEPAD_A, 0, false, false, false, true},
        {4, XINPUT_GAMEPAD_RIGHT_SHOULDER, 0, true, false, true, false},
        {5, 0, 255, true, false, true, false},
    };
    for (const Case& c : cases) {
        pad->setControlType(c.type);
        press(0);
        next();
        press(c.buttons, 0, 0, 0, 0, 0, c.rt);
        next();
        EXPECT_EQ(pad->isAttackTrigger(), c.attack) << (&c - cases);
        EXPECT_EQ(pad->isAimHold(), c.aim) << (&c - cases);
        EXPECT_EQ(pad->isDecideTrigger(), c.decide) << (&c - cases);
        EXPECT_EQ(pad->isCancelTrigger(), c.cancel) << (&c - cases);
    }

    // Type 0: Rdown pressed while aiming reloads.
    pad->setControlType(0);
    press(0, 0, 0, 0, 0, 255);
    next();
    press(XINPUT_GAMEPAD_A, 0, 0, 0, 0, 255);
    next();
    EXPECT_TRUE(pad->isAiming());
    EXPECT_TRUE(pad->isReloadTrigger());
    // Sub weapon down is not asked when a main-weapon change is pressed in the same frame.
    press(0);
    next();
    press(XINPUT_GAMEPAD_DPAD_DOWN | XINPUT_GAMEPAD_DPAD_RIGHT);
    next();
    EXPECT_TRUE(pad->isMainWeaponNext());
    EXPECT_FALSE(pad->isSubWeaponDown());
    press(0);
    next();
    press(XINPUT_GAMEPAD_DPAD_DOWN);
    next();
    EXPECT_TRUE(pad->isSubWeaponDown());
    // Player pad disabled: gated queries answer false, getters zero.
    pad->setPlayerPadEnabled(false);
    EXPECT_FALSE(pad->isSubWeaponDown());
    EXPECT_FALSE(pad->isAdvance());
    EXPECT_EQ(pad->getMoveAnalog().y, 0.0f);
}

TEST_F(GamePadTest, KeyboardZoomAndMouseCamera) {
    keyboard->setBinding(KB::ZoomOut, 43);  // R
    dh::setMouseButton(2, true);            // ZoomIn: middle button
    next();
    ASSERT_EQ(pad->getControlType(), 6);
    EXPECT_EQ(pad->current().mZoomAnalog, 1.0f);
    dh::setKey(0x13, true);  // R as well
    next();
    EXPECT_EQ(pad->current().mZoomAnalog, 0.0f);
    dh::setMouseButton(2, false);
    next();
    EXPECT_EQ(pad->current().mZoomAnalog, -1.0f);

    // Game mode: W drives the left stick; mouse motion the right stick.
    dh::clearKeys();
    dh::setKey(kScanW, true);
    dh::moveMouse(50, 0, 0);  // 100 after the base speed, sensitivity divisor 100
    next();
    EXPECT_EQ(pad->getPad(0).Ly, 32767);
    EXPECT_TRUE(pad->getPad(0).On & sPad::PAD_LUP);
    EXPECT_EQ(pad->getPad(0).Rx, 32767);
    EXPECT_TRUE(pad->getPad(0).On & sPad::PAD_RSTICK_RIGHT);
    // Cursor mode: keys become menu buttons and the position is kept.
    pad->cursorMode = true;
    dh::setKey(0x1C, true);  // Enter
    next();
    EXPECT_TRUE(pad->getPad(0).Trg & pad->mDecideButton);
    EXPECT_EQ(pad->getPad(0).Ly, 0);
}

TEST_F(GamePadTest, TunablesAndOptionsAreReflected) {
    KzPropertyList list;
    pad->createProperty(&list);
    KzProperty* angle = list.findByName(sjis("180度ターン有効角度").c_str());
    ASSERT_NE(angle, nullptr);
    angle->setF32(90.0f);
    EXPECT_NEAR(pad->getQuickTurnCosine(), std::cos(45.0f * 3.14159265f / 180.0f), 1e-6f);
    ASSERT_NE(list.findByName(sjis("最高速度").c_str()), nullptr);
    EXPECT_FLOAT_EQ(list.findByName(sjis("最高速度").c_str())->getF32(), 0.576f);
    angle->setF32(60.0f);
    KzPropertyList options;
    pad->setControlType(3);
    pad->createOptionsProperty(&options);
    ASSERT_EQ(options.getCount(), 5u);
    EXPECT_EQ(options.findByName(sjis("操作タイプ").c_str())->getU32(), 3u);
    options.findByName(sjis("エイム速度").c_str())->setU32(4);
    EXPECT_EQ(pad->current().mAimSpeedType, 4);
    pad->cleanup();
    EXPECT_EQ(pad->current().mAimSpeedType, 2);
}

// Written by the program and read back, every tunable under a Japanese key
// finds its own entry again: the XML form carries keys as UTF-8 and converts
// them back to the program's code page on reading.
TEST_F(GamePadTest, EveryJapaneseTunableRoundTripsThroughXml) {
    auto valueOf = [](const KzProperty* p) -> f64 {
        return p->mType == KzProperty::TYPE_F32 ? p->getF32() : static_cast<f64>(p->getU32());
    };
    KzPropertyList list;
    pad->createProperty(&list);
    struct Value {
        KzProperty* p;
        u32 index;
        f64 original;
        f64 written;
    };
    std::vector<Value> values;
    for (u32 i = 0; i < list.getCount(); ++i) {
        KzProperty* p = list.getByIndex(i);
        const bool japanese = p->mName && !isAsciiText(p->mName, -1);
        const bool scalar = p->mType == KzProperty::TYPE_BOOL || p->mType == KzProperty::TYPE_S32 ||
                            p->mType == KzProperty::TYPE_U32 || p->mType == KzProperty::TYPE_F32;
        if (!japanese || !scalar || (p->mAttr & KzProperty::ATTR_NOSAVE)) continue;
        // A key used twice (the curves' "カーブ種類") is read into the newest
        // entry under it; only keys that name one entry are followed.
        if (list.findTyped(p->mType, p->mName) != p) continue;
        const u32 count = p->isArray() ? p->getCount() : 1;
        for (u32 e = 0; e < count; ++e) {
            p->mIndex = e;
            const f64 written = p->mType == KzProperty::TYPE_BOOL ? (values.size() & 1)
                                : p->mType == KzProperty::TYPE_F32 ? 10.0 + 0.25 * static_cast<f64>(values.size())
                                                                   : 1.0 + static_cast<f64>(values.size() % 3);
            values.push_back({p, e, valueOf(p), written});
            if (p->mType == KzProperty::TYPE_F32) {
                p->setF32(static_cast<f32>(written));
            } else {
                p->setU32(static_cast<u32>(written));
            }
        }
    }
    ASSERT_GE(values.size(), 20u);

    std::string bytes(1 << 20, '\0');
    KzMemoryStream out(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_WRITE);
    KzSerializer writer;
    ASSERT_TRUE(writer.saveXml(&out, "pad", pad, 0, false));
    for (const Value& v : values) {  // anything else than what was written
        v.p->mIndex = v.index;
        if (v.p->mType == KzProperty::TYPE_F32) {
            v.p->setF32(0.0f);
        } else {
            v.p->setU32(0);
        }
    }
    KzMemoryStream in(bytes.data(), out.tell(), KzMemoryStream::MODE_READ);
    KzDeserializer reader;
    ASSERT_EQ(reader.loadXml(&in, "", pad, 0, false), pad);
    for (const Value& v : values) {
        v.p->mIndex = v.index;
        EXPECT_NEAR(valueOf(v.p), v.written, 1e-4) << v.p->mName << "[" << v.index << "]";
        if (v.p->mType == KzProperty::TYPE_F32) {
            v.p->setF32(static_cast<f32>(v.original));
        } else {
            v.p->setU32(static_cast<u32>(v.original));
        }
    }
}
