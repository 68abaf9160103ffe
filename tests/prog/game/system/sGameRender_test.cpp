#include "prog/game/system/sGameRender.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/sApp.h"
#include "engine/core/KzRegistry.h"
#include "platform/d3d9/Direct3D9.h"
#include "prog/game/system/sAccountManager.h"
#include "tests/support/SettingsFolder.h"

namespace {

// Without the application the render system has no window and makes no
// device: the mode table, the value tables and the settings still come from
// the adapter and config.ini, which is what the game's list is built from.
class GameRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        d3d9::headless::resetAdapterProfile();
    }
    void TearDown() override {
        render.reset();
        d3d9::headless::resetAdapterProfile();
    }
    void setModes(const std::vector<std::vector<UINT>>& modes) {
        d3d9::AdapterProfile profile = d3d9::defaultAdapterProfile();
        profile.modes.clear();
        for (const auto& m : modes) profile.modes.push_back({m[0], m[1], m[2], D3DFMT_X8R8G8B8});
        d3d9::headless::setAdapterProfile(profile);
    }
    // A settings file of its own for the next case.
    void freshFile() {
        const std::string path = mFolder + "\\config" + std::to_string(++mFiles) + ".ini";
        KzRegistry::instance().setLocation(KzRegistry::LOCATION_PATH, path.c_str(), 0);
    }
    // Stores a setting; a null text leaves the key out.
    void store(const char* section, const char* key, const char* text) {
        if (text) KzRegistry::instance().writeString(section, key, text);
    }
    void make() {
        render.reset();
        render.reset(new sGameRender(0x302, 0x600000, 0x200000, 0x80000, 1, 0, 0x2BE));
    }
    s32 resolutionValue(const char* text) const {
        for (const SettingValue* e = render->getResolutionTable(); e->name; ++e) {
            if (std::string(e->name) == text) return e->value;
        }
        return -1;
    }
    std::vector<std::string> listed() const {
        std::vector<std::string> out;
        SettingValue entry{};
        for (u32 i = 0; render->getResolutionEntry(&entry, i); ++i) out.push_back(entry.name);
        return out;
    }

    std::unique_ptr<sGameRender> render;
    SettingsFolder mSettings;
    const std::string mFolder = mSettings.str();
    int mFiles = 0;
};

TEST_F(GameRenderTest, ListHoldsTheAdapterModesOfTheOfferedSizesInOfferedOrder) {
    setModes({{1600, 900, 60},
              {1280, 720, 60},
              {1024, 600, 60},  // not offered
              {1366, 768, 60},  // dropped by the mode table
              {1360, 768, 60},
              {1280, 720, 75},
              {640, 480, 60},
              {1280, 768, 60}});
    make();
    EXPECT_STREQ(sGameRender::OFFERED[0], "640x480");
    EXPECT_EQ(listed(), (std::vector<std::string>{"640x480", "1280x720", "1280x768", "1360x768", "1600x900"}));
    EXPECT_EQ(render->getFilteredModeCount(), 6u);
    EXPECT_EQ(render->countModes(1), 2u);  // 60 and 75 Hz
    EXPECT_EQ(render->countModes(9), 0u);

    // Without 1920 x 1080 the default is the first size nearest 1280 wide,
    // and a fresh file ("NONE") applies it.
    EXPECT_EQ(render->getDefaultResolution(), 1u);
    EXPECT_EQ(render->mBackBufferSize[0], 1280u);
    EXPECT_EQ(render->mBackBufferSize[1], 720u);
    // 16:9 from the start.
    EXPECT_EQ(render->getAspect(), 2u);

    EXPECT_EQ(render->findResolution(resolutionValue("1360x768")), 3u);
    EXPECT_EQ(render->findResolution(resolutionValue("1024x600")), 0u);  // not offered
    SettingValue entry{"untouched", 7};
    EXPECT_FALSE(render->getResolutionEntry(&entry, 5));
    EXPECT_STREQ(entry.name, "untouched");

    SettingValue rates[sRender::REFRESH_MAX + 1] = {};
    EXPECT_EQ(render->getRefreshRates(rates), 2u);
    EXPECT_STREQ(rates[1].name, "75.00Hz");
    EXPECT_EQ(render->findRefreshRate("75.00Hz"), 1u);
    EXPECT_EQ(render->findRefreshRate("50.00Hz"), 0u);
    EXPECT_FALSE(render->getRefreshRateEntry(&entry, 2));

    // Choosing an entry goes through the Resolution setting.
    render->setResolution(4u);
    EXPECT_EQ(render->mBackBufferSize[0], 1600u);
    EXPECT_TRUE(render->isResetPending());
    render->setResolution(40u);  // no such entry
    EXPECT_EQ(render->mBackBufferSize[0], 1600u);
}

TEST_F(GameRenderTest, StoredResolutionThatTheListHoldsIsLeftToTheSettings) {
    struct Case {
        const char* stored;
        u32 width;  // of the back buffer after construction; 0: untouched
    };
    // The default adapter has 1920 x 1080.
    const Case cases[] = {{nullptr, 1920}, {"NONE", 1920}, {"1366x768", 1920}, {"1280x720", 0}};
    for (const Case& c : cases) {
        freshFile();
        store("DISPLAY", "Resolution", c.stored);
        make();
        SettingValue entry{};
        ASSERT_TRUE(render->getResolutionEntry(&entry, render->getDefaultResolution()));
        EXPECT_STREQ(entry.name, "1920x1080");
        EXPECT_EQ(render->mBackBufferSize[0], c.width) << (c.stored ? c.stored : "(none)");
    }
}

TEST_F(GameRenderTest, EarlyReadsTakeOnlyTheExactTexts) {
    struct Case {
        const char* fullScreen;
        const char* vsync;
        const char* altAntiAlias;
        bool wantFullScreen;
        u32 wantInterval;
        u32 wantAltAntiAlias;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, true, 1, 0},  // a fresh file
        {"ON", "OFF", "FXAA3HQ", true, 0, 3},
        {"on", "ON", "FXAA", false, 1, 1},  // lower case is neither ON nor OFF
        {"OFF", "off", "fxaa3", false, 0, 0},
    };
    for (const Case& c : cases) {
        freshFile();
        store("DISPLAY", "FullScreen", c.fullScreen);
        store("DISPLAY", "VSYNC", c.vsync);
        store("GRAPHICS", "AltAntiAlias", c.altAntiAlias);
        make();
        const std::string what = std::string(c.fullScreen ? c.fullScreen : "-") + " " + (c.vsync ? c.vsync : "-");
        EXPECT_EQ(render->isFullScreen(), c.wantFullScreen) << what;
        EXPECT_EQ(render->getPresentInterval(), c.wantInterval) << what;
        EXPECT_EQ(render->getAltAntiAlias(), c.wantAltAntiAlias) << what;
    }
}

// The account manager's frame-rate limit, reached from outside.
class RateAccount : public sAccountManager {
public:
    f32 maxFps() { return getConfiguredMaxFps(); }
};

TEST_F(GameRenderTest, FrameRateItemGivesTheHighestFrameRate) {
    RateAccount account;
    EXPECT_EQ(account.maxFps(), 120.0f);  // no application: the first row holds
    sApp app;
    make();
    const s32 index = app.findItem("FrameRate", sApp::SECTION_GRAPHICS);
    ASSERT_GE(index, 0);
    ASSERT_GE(app.findItem("MotionBlur", sApp::SECTION_GRAPHICS), 0);
    ASSERT_GE(app.findItem("Shadow", sApp::SECTION_GRAPHICS), 0);
    sApp::Item* item = app.getItem(index);
    struct Case {
        const char* text;
        s32 value;
        f32 rate;
    };
    const Case cases[] = {{"FrameRate::Frame30", 3, 30.0f},
                          {"FrameRate::Frame60", 2, 60.0f},
                          {"FrameRate::Variableness", 0, 120.0f}};
    for (const Case& c : cases) {
        item->fromString(c.text);
        EXPECT_EQ(render->getFrameRate(), c.value) << c.text;
        EXPECT_EQ(account.maxFps(), c.rate) << c.text;
    }
    render.reset();
    app.deleteItems();
}

}  // namespace
