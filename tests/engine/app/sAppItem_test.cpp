#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/app/sApp.h"
#include "engine/core/KzPropertyList.h"
#include "tests/engine/app/AppTestSupport.h"

namespace {

// The fields that the items of these tests make settings of.
struct Options {
    s32 count = 2;
    f32 speed = 1.0f;
    bool flag = false;
    s32 mode = 0;
    bool allowChanges = true;
    u32 availableModes = 0xFFFFFFFF;
};

const sApp::ValueEntry kModes[] = {{"LOW", 0}, {"MIDDLE", 1}, {"HIGH", 2}, {nullptr, 0}};

u32 availableModes(void* owner) { return static_cast<Options*>(owner)->availableModes; }
bool changesAllowed(void* owner) { return static_cast<Options*>(owner)->allowChanges; }

KzProperty intField(const char* key, Options& o) {
    return KzProperty::field(key, 0, &o, &o.count);
}
KzProperty floatField(const char* key, Options& o) {
    return KzProperty::field(key, 0, &o, &o.speed);
}
KzProperty switchField(const char* key, Options& o) {
    return KzProperty::field(key, 0, &o, &o.flag);
}
KzProperty enumField(const char* key, Options& o) {
    return KzProperty::field(key, 0, &o, &o.mode);
}

class SettingsTest : public apptest::AppFixture {
protected:
    Options opt;
};

TEST_F(SettingsTest, IntegerItemKeepsItsValueWhenTheFileIsOutOfRange) {
    struct Case {
        const char* stored;
        s32 expected;
    } cases[] = {{"7", 2}, {"3", 3}, {"abc", 2}, {"0", 2}, {"4", 4}, {"1", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        opt.count = 2;
        sApp app;
        ASSERT_TRUE(app.addIntItem(sApp::SECTION_GAME, intField("Count", opt), 1, 4, nullptr));
        writeConfig(std::string("[GAME]\nCount=") + c.stored + "\n");
        app.loadSettings(sApp::SECTION_ALL);
        EXPECT_EQ(opt.count, c.expected);
    }
}

TEST_F(SettingsTest, SwitchTextsReadAsOnOrOff) {
    struct Case {
        const char* stored;
        bool expected;
    } cases[] = {{"on", true}, {"TRUE", true}, {"false", false}, {"OFF", false}, {"2", true}, {"0", false},
                 {"words", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        opt.flag = !c.expected;
        sApp app;
        ASSERT_TRUE(app.addSwitchItem(sApp::SECTION_GRAPHICS, switchField("Blur", opt), nullptr));
        writeConfig(std::string("[GRAPHICS]\nBlur=") + c.stored + "\n");
        app.loadSettings(sApp::SECTION_GRAPHICS);
        EXPECT_EQ(opt.flag, c.expected);
    }
}

TEST_F(SettingsTest, EnumerationTakesRowNamesAndHonoursAvailability) {
    sApp app;
    ASSERT_TRUE(app.addEnumItem(sApp::SECTION_GRAPHICS, enumField("Shadow", opt), kModes, availableModes, nullptr));
    sApp::Item* item = app.getItem(0);
    ASSERT_NE(item, nullptr);

    item->fromString("high");  // names compare without regard to case
    EXPECT_EQ(opt.mode, 2);
    item->fromString("ULTRA");  // no such row
    EXPECT_EQ(opt.mode, 2);

    opt.availableModes = 0x1;  // only LOW allowed now
    EXPECT_FALSE(item->canSet(1));
    item->fromString("MIDDLE");
    EXPECT_EQ(opt.mode, 2);
    EXPECT_TRUE(item->canSet(0));
    EXPECT_FALSE(item->canSet(5));  // not in the table at all

    opt.mode = 9;
    char text[sApp::Item::TEXT_SIZE];
    item->toString(text);
    EXPECT_STREQ(text, "Unknown");
    EXPECT_STREQ(item->getValueName(), "Unknown");
    EXPECT_EQ(item->getValueCount(), 3u);
    EXPECT_STREQ(item->getValueEntry(2)->name, "HIGH");
    EXPECT_EQ(item->getValueEntry(3), nullptr);
}

TEST_F(SettingsTest, TextFormsOfEachKind) {
    sApp app;
    opt.count = -3;
    opt.speed = 1.5f;
    opt.flag = true;
    opt.mode = 1;
    ASSERT_TRUE(app.addIntItem(sApp::SECTION_GAME, intField("A", opt), -10, 10, nullptr));
    ASSERT_TRUE(app.addFloatItem(sApp::SECTION_GAME, floatField("B", opt), 0.5f, 2.0f, nullptr));
    ASSERT_TRUE(app.addSwitchItem(sApp::SECTION_GAME, switchField("C", opt), nullptr));
    ASSERT_TRUE(app.addEnumItem(sApp::SECTION_GAME, enumField("D", opt), kModes, nullptr, nullptr));
    const char* expected[] = {"-3", "1.500000", "ON", "MIDDLE"};
    char text[sApp::Item::TEXT_SIZE];
    for (s32 i = 0; i < 4; ++i) {
        app.getItem(i)->toString(text);
        EXPECT_STREQ(text, expected[i]);
    }
    app.getItem(1)->fromString("3.0");  // above the maximum
    EXPECT_EQ(opt.speed, 1.5f);
    app.getItem(1)->fromString("0.75");
    EXPECT_EQ(opt.speed, 0.75f);
    opt.flag = false;
    app.getItem(2)->toString(text);
    EXPECT_STREQ(text, "OFF");
}

TEST_F(SettingsTest, EnableCallbackRefusesEveryChange) {
    sApp app;
    opt.allowChanges = false;
    ASSERT_TRUE(app.addIntItem(sApp::SECTION_GAME, intField("A", opt), 0, 10, changesAllowed));
    ASSERT_TRUE(app.addFloatItem(sApp::SECTION_GAME, floatField("B", opt), 0.0f, 10.0f, changesAllowed));
    ASSERT_TRUE(app.addSwitchItem(sApp::SECTION_GAME, switchField("C", opt), changesAllowed));
    ASSERT_TRUE(app.addEnumItem(sApp::SECTION_GAME, enumField("D", opt), kModes, nullptr, changesAllowed));
    app.getItem(0)->setInt(5);
    app.getItem(1)->setFloat(5.0f);
    app.getItem(2)->setBool(true);
    app.getItem(3)->setInt(2);
    EXPECT_EQ(opt.count, 2);
    EXPECT_EQ(opt.speed, 1.0f);
    EXPECT_FALSE(opt.flag);
    EXPECT_EQ(opt.mode, 0);
    opt.allowChanges = true;
    app.getItem(0)->setInt(5);
    EXPECT_EQ(opt.count, 5);
}

TEST_F(SettingsTest, MissingKeyKeepsTheValueAndSaveWritesIt) {
    sApp app;
    opt.count = 3;
    ASSERT_TRUE(app.addIntItem(sApp::SECTION_GAME, intField("Count", opt), 1, 4, nullptr));
    writeConfig("[GAME]\nOther=1\n");
    app.loadSettings(sApp::SECTION_ALL);
    EXPECT_EQ(opt.count, 3);
    app.saveSettings();
    EXPECT_EQ(readConfig(), "[GAME]\nOther=1\nCount=3\n");
}

TEST_F(SettingsTest, ItemOfTwoSectionsLoadsFromBothAndSavesToBoth) {
    sApp app;
    ASSERT_TRUE(app.addIntItem(sApp::SECTION_GAME | sApp::SECTION_DISPLAY, intField("Count", opt), 1, 4, nullptr));
    writeConfig("[DISPLAY]\nCount=4\n[GAME]\nCount=1\n");
    app.loadSettings(sApp::SECTION_ALL);
    EXPECT_EQ(opt.count, 4);  // GAME is read first, DISPLAY later
    writeConfig("");
    app.saveSettings();
    EXPECT_EQ(readConfig(), "[GAME]\nCount=4\n[DISPLAY]\nCount=4\n");
}

TEST_F(SettingsTest, SectionsAreSavedInTheirTableOrder) {
    sApp app;
    // Registered in the opposite order of the sections.
    const u16 sections[] = {sApp::SECTION_JOYPAD,  sApp::SECTION_CPU,     sApp::SECTION_SOUNDS,
                            sApp::SECTION_DEVELOP, sApp::SECTION_ETC,     sApp::SECTION_DISPLAY,
                            sApp::SECTION_GRAPHICS, sApp::SECTION_GAME};
    for (u16 s : sections) ASSERT_TRUE(app.addIntItem(s, intField("K", opt), 0, 9, nullptr));
    app.saveSettings();
    const std::string text = readConfig();
    const char* order[] = {"[GAME]", "[GRAPHICS]", "[DISPLAY]", "[ETC]", "[DEVELOP]", "[SOUNDS]", "[CPU]", "[JOYPAD]"};
    size_t at = 0;
    for (const char* header : order) {
        size_t found = text.find(header);
        ASSERT_NE(found, std::string::npos) << header;
        EXPECT_GE(found, at) << header;
        at = found;
    }
}

TEST_F(SettingsTest, ItemRegisteredAfterTheFirstLoadTakesItsStoredValue) {
    // A pad mapping registered once the window exists must not write its
    // start value over the user's choice.
    writeConfig("[JOYPAD]\nButtonA=3\n[GRAPHICS]\nBlur=ON\n");
    sApp app;
    app.loadSettings(sApp::SECTION_ALL);
    app.saveSettings();
    opt.count = 1;
    ASSERT_TRUE(app.addIntItem(sApp::SECTION_JOYPAD, intField("ButtonA", opt), 0, 9, nullptr));
    EXPECT_EQ(opt.count, 3);
    ASSERT_TRUE(app.addSwitchItem(sApp::SECTION_GRAPHICS, switchField("Blur", opt), nullptr));
    EXPECT_TRUE(opt.flag);
    app.saveSettings();
    EXPECT_EQ(readConfig(), "[JOYPAD]\nButtonA=3\n[GRAPHICS]\nBlur=ON\n");
}

TEST_F(SettingsTest, TableHoldsAtMost256Items) {
    sApp app;
    for (u32 i = 0; i < sApp::MAX_ITEMS; ++i) ASSERT_TRUE(app.addSwitchItem(sApp::SECTION_ETC, switchField("S", opt), nullptr));
    EXPECT_FALSE(app.addSwitchItem(sApp::SECTION_ETC, switchField("S", opt), nullptr));
    EXPECT_EQ(app.getItemCount(), sApp::MAX_ITEMS);
    EXPECT_EQ(app.getItem(static_cast<s32>(sApp::MAX_ITEMS)), nullptr);
    EXPECT_EQ(app.getItem(-1), nullptr);
}

TEST_F(SettingsTest, FindItemMatchesNameWithoutCaseWithinTheMask) {
    sApp app;
    ASSERT_TRUE(app.addIntItem(sApp::SECTION_GAME, intField("FrontMove", opt), 0, 9, nullptr));
    ASSERT_TRUE(app.addIntItem(sApp::SECTION_GRAPHICS | sApp::SECTION_DISPLAY, intField("FrameRate", opt), 0, 9, nullptr));
    EXPECT_EQ(app.findItem("frontmove", sApp::SECTION_GAME), 0);
    EXPECT_EQ(app.findItem("FRAMERATE", sApp::SECTION_DISPLAY), 1);
    EXPECT_EQ(app.findItem("FrameRate", sApp::SECTION_GAME), -1);
    EXPECT_EQ(app.findItem("Missing", sApp::SECTION_ALL), -1);
}

TEST_F(SettingsTest, PropertyListChangesPassTheItemsChecks) {
    sApp app;
    ASSERT_TRUE(app.addIntItem(sApp::SECTION_GAME, intField("Count", opt), 1, 4, nullptr));
    ASSERT_TRUE(app.addEnumItem(sApp::SECTION_CPU, enumField("Mode", opt), kModes, nullptr, nullptr));
    KzPropertyList list;
    app.createProperty(&list);

    std::vector<std::string> names;
    for (KzProperty* p = list.getOldest(); p; p = p->mpNext) names.push_back(p->mName);
    const std::vector<std::string> expected = {"Settings", "GAME", "Count", "", "CPU", "Mode", "", "",
                                               "Windows", "mLanguage", "mBackgroundMove", "mFullScreenSwitchEnable", ""};
    EXPECT_EQ(names, expected);

    KzProperty* count = list.findByName("Count");
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(count->mAttr & KzProperty::ATTR_NOSAVE);
    count->setInteger(9);
    EXPECT_EQ(opt.count, 2);
    count->setInteger(4);
    EXPECT_EQ(opt.count, 4);
    EXPECT_EQ(count->getInteger(), 4);

    KzProperty* background = list.findByName("mBackgroundMove");
    ASSERT_NE(background, nullptr);
    background->setInteger(1);
    EXPECT_TRUE(app.getBackgroundMove());
}

TEST_F(SettingsTest, MenuButtonsSetTheirRowsValue) {
    sApp app;
    ASSERT_TRUE(app.addEnumItem(sApp::SECTION_GRAPHICS, enumField("Shadow", opt), kModes, availableModes, nullptr));
    ASSERT_TRUE(app.addSwitchItem(sApp::SECTION_GRAPHICS, switchField("Blur", opt), nullptr));
    KzPropertyList list;
    app.createMenu(&list);
    KzProperty* value = list.findByName("Value");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value->getString(), "LOW");
    KzProperty* high = list.findByName("HIGH");
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(high->mType, KzProperty::TYPE_EVENT32);
    high->fireEvent();
    EXPECT_EQ(opt.mode, 2);
    EXPECT_STREQ(value->getString(), "HIGH");
    opt.availableModes = 0x1;
    list.findByName("MIDDLE")->fireEvent();  // not available now
    EXPECT_EQ(opt.mode, 2);
    KzProperty* blur = list.findByName("Blur");
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->mType, KzProperty::TYPE_BOOL);
}

}  // namespace
