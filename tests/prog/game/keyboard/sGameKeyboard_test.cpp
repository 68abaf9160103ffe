#include "prog/game/keyboard/sGameKeyboard.h"

#include <gtest/gtest.h>

#include "engine/app/sApp.h"
#include "engine/core/KzRegistry.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include "tests/prog/game/pad/GameInputFixture.h"

namespace dh = dinput::headless;
using KB = sGameKeyboard;

namespace {

class GameKeyboardTest : public gameinputtest::GameInputFixture {};

constexpr BYTE kScanW = 0x11, kScanA = 0x1E, kScanSpace = 0x39, kScanEscape = 0x01, kScanTab = 0x0F,
               kScanLeftShift = 0x2A;

}  // namespace

TEST_F(GameKeyboardTest, DefaultBindingsAnswerEachMode) {
    dh::setKey(kScanW, true);
    frame(1010);
    EXPECT_TRUE(keyboard->checkAction(KB::PRESSED, KB::FrontMove));
    EXPECT_TRUE(keyboard->checkAction(KB::HELD, KB::FrontMove));
    EXPECT_TRUE(keyboard->checkAction(KB::REPEAT, KB::FrontMove));
    EXPECT_TRUE(keyboard->isBindingActive(KB::FrontMove));
    frame(1020);
    EXPECT_FALSE(keyboard->checkAction(KB::PRESSED, KB::FrontMove));
    EXPECT_TRUE(keyboard->checkAction(KB::HELD, KB::FrontMove));
    EXPECT_TRUE(keyboard->checkAction(KB::PREVIOUS, KB::FrontMove));
    EXPECT_FALSE(keyboard->checkAction(7, KB::FrontMove));
    dh::setKey(kScanW, false);
    frame(1030);
    EXPECT_TRUE(keyboard->checkAction(KB::RELEASED, KB::FrontMove));
    EXPECT_TRUE(keyboard->checkAction(KB::CHANGED, KB::FrontMove));

    // Aim is the right mouse button and follows the mouse's repeat.
    dh::setMouseButton(1, true);
    std::vector<u64> repeats;
    for (u64 t = 1040; t <= 1640; t += 50) {
        frame(t);
        if (keyboard->checkAction(KB::REPEAT, KB::Aim)) repeats.push_back(t - 1040);
    }
    EXPECT_EQ(repeats, (std::vector<u64>{0, 500, 600}));
    EXPECT_TRUE(keyboard->isBindingActive(KB::Aim));

    // A wheel binding never repeats.
    keyboard->setBinding(KB::ZoomOut, 99);
    dh::moveMouse(0, 0, 120);
    frame(1700);
    EXPECT_TRUE(keyboard->checkAction(KB::PRESSED, KB::ZoomOut));
    EXPECT_FALSE(keyboard->checkAction(KB::REPEAT, KB::ZoomOut));

    keyboard->setBinding(KB::ZoomOut, 101);  // ignored
    EXPECT_EQ(keyboard->getBinding(KB::ZoomOut), 99);
    keyboard->cleanup();
    EXPECT_EQ(keyboard->getBinding(KB::ZoomOut), 0);
    EXPECT_FALSE(keyboard->checkAction(KB::HELD, 42));
}

TEST_F(GameKeyboardTest, TheFirstTriggeredCodeLooksAtTheWheelFirst) {
    EXPECT_EQ(keyboard->findTriggeredCode(), 0);
    dh::moveMouse(0, 0, 120);
    dh::setKey(kScanA, true);
    frame(1010);
    EXPECT_EQ(keyboard->findTriggeredCode(), 99);
    dh::setMouseButton(2, true);
    dh::setKey(kScanA, false);
    frame(1020);
    EXPECT_EQ(keyboard->findTriggeredCode(), 98);
    dh::setKey(kScanA, true);
    frame(1030);
    EXPECT_EQ(keyboard->findTriggeredCode(), 26);
    dh::setKey(0x46, true);  // Scroll Lock: no code of its own
    frame(1040);
    EXPECT_EQ(keyboard->findTriggeredCode(), 1);
}

TEST_F(GameKeyboardTest, AnyInputShiftTabAndTheLoneLowBit) {
    frame(1010);
    EXPECT_FALSE(keyboard->isAnyInput());
    dh::setKey(kScanSpace, true);
    frame(1020);
    EXPECT_TRUE(keyboard->isAnyInput());  // changed
    frame(1030);
    EXPECT_FALSE(keyboard->isAnyInput());  // Space alone, held and unchanged, is the lowest bit of its word
    dh::setKey(kScanA, true);
    frame(1040);
    frame(1050);
    EXPECT_TRUE(keyboard->isAnyInput());
    dh::clearKeys();
    frame(1060);
    frame(1070);
    dh::setKey(kScanEscape, true);
    frame(1080);
    frame(1090);
    EXPECT_TRUE(keyboard->isAnyInput());  // Escape always counts
    dh::setKey(kScanLeftShift, true);
    dh::setKey(kScanTab, true);
    frame(1100);
    EXPECT_TRUE(keyboard->isShiftTabHeld());
}

TEST_F(GameKeyboardTest, MoveKeysAreSettingsItems) {
    delete keyboard;
    sApp app;
    keyboard = new sGameKeyboard;
    const s32 item = app.findItem("CommonAction", sApp::SECTION_GAME);
    ASSERT_GE(item, 0);
    EXPECT_EQ(app.getItem(item)->getInt(), 31);
    app.getItem(item)->setInt(101);  // outside 0 .. 100
    EXPECT_EQ(keyboard->getBinding(KB::CommonAction), 31);
    app.getItem(item)->setInt(50);
    EXPECT_EQ(keyboard->getBinding(KB::CommonAction), 50);
    delete keyboard;
    keyboard = nullptr;
}

TEST_F(GameKeyboardTest, MoveKeysFromTheSettingsFileSurviveARun) {
    delete keyboard;
    keyboard = nullptr;
    char folder[] = "/tmp/kzkeysXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/config.ini";
    std::ofstream(file, std::ios::binary) << "[GAME]\r\nFrontMove=17\r\nCommonAction=42\r\n";
    KzRegistry& registry = KzRegistry::instance();
    const std::string savedPath = registry.getPath();
    registry.setLocation(KzRegistry::LOCATION_PATH, file.c_str(), 0);
    {
        sApp app;
        app.loadSettings(sApp::SECTION_ALL);
        keyboard = new sGameKeyboard;
        EXPECT_EQ(keyboard->getBinding(KB::FrontMove), 17);
        EXPECT_EQ(keyboard->getBinding(KB::CommonAction), 42);
        EXPECT_EQ(keyboard->getBinding(KB::BackMove), 44);  // not in the file: its default
        app.saveSettings();
        delete keyboard;
        keyboard = nullptr;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("FrontMove=17\r\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("CommonAction=42\r\n"), std::string::npos) << text.str();
    registry.setLocation(KzRegistry::LOCATION_PATH, savedPath.c_str(), 0);
    std::remove(file.c_str());
    std::remove((file + ".new").c_str());
    ::rmdir(folder);
}
