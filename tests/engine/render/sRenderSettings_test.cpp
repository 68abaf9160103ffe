#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzRegistry.h"
#include "engine/render/sRender.h"
#include "platform/d3d9/Direct3D9.h"
#include "tests/support/SettingsFolder.h"
#include "tests/support/PlainWindow.h"

namespace {

// The application's part, on the test's thread: device calls run at once and
// the settings items are only noted.
struct SettingsHost : sRender::Host {
    struct Item {
        std::string name;
        u16 section;
        const SettingValue* table;
        bool enable;
    };
    HWND main = nullptr;
    std::vector<Item> items;
    std::string sectionText;
    u16 sectionMask = 0;

    HRESULT createDevice(IDirect3D9* d3d, sRender::CreateDeviceParam* p) override {
        return d3d->CreateDevice(p->Adapter, p->DeviceType, p->hFocusWindow, p->BehaviorFlags,
                                 p->pPresentationParameters, p->ppReturnedDeviceInterface);
    }
    HRESULT resetDevice(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS* pp) override { return device->Reset(pp); }
    HRESULT testCooperativeLevel(IDirect3DDevice9* device) override { return device->TestCooperativeLevel(); }
    void serveRequest() override {}
    HWND getMainWindow() override { return main; }
    HWND getSecondWindow() override { return nullptr; }
    DWORD getWindowStyle() override { return 0x00CA0000; }
    u32 getLogicalProcessorCount() override { return 4; }
    void setSectionText(u16 mask, const char* text) override {
        sectionMask = mask;
        sectionText = text;
    }
    bool addEnumItem(u16 section, const KzProperty& property, const SettingValue* table, EnableFunc enable) override {
        items.push_back({property.mName, section, table, enable != nullptr});
        return true;
    }
    bool addSwitchItem(u16 section, const KzProperty& property, EnableFunc enable) override {
        items.push_back({property.mName, section, nullptr, enable != nullptr});
        return true;
    }
};

std::vector<std::string> names(const SettingValue* table) {
    std::vector<std::string> out;
    for (; table && table->name; ++table) out.push_back(table->name);
    return out;
}

class RenderSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        d3d9::headless::resetAdapterProfile();
        host.main = testsupport::createPlainWindow(WS_POPUP, 1280, 720);
        sRender::setHost(&host);
    }
    void TearDown() override {
        render.reset();
        sRender::setHost(nullptr);
        DestroyWindow(host.main);
        d3d9::headless::resetAdapterProfile();
    }
    // Made, then the first device check run, so that no flag is pending.
    void make(u32 hdr = 2) {
        render.reset();
        render.reset(new sRender(2, 2u << 20, 4u << 20, 1u << 20, hdr, 0, 0x23E));
        render->checkDevice();
        ASSERT_EQ(render->getResetFlags(), 0u);
    }
    void setModes(std::vector<D3DDISPLAYMODE> modes) {
        d3d9::AdapterProfile profile = d3d9::defaultAdapterProfile();
        profile.modes = std::move(modes);
        d3d9::headless::setAdapterProfile(profile);
    }

    SettingsHost host;
    std::unique_ptr<sRender> render;
    SettingsFolder mSettings;
    const std::string mFolder = mSettings.str();
};

TEST_F(RenderSettingsTest, ItemsRegisterInOrderUnderTheirSections) {
    make();
    EXPECT_EQ(host.sectionText, "Quenvar Headless Adapter");
    EXPECT_EQ(host.sectionMask, sRender::SECTION_GRAPHICS | sRender::SECTION_DISPLAY);
    constexpr u16 G = sRender::SECTION_GRAPHICS, D = sRender::SECTION_DISPLAY, C = sRender::SECTION_CPU;
    const std::vector<std::pair<std::string, u16>> want = {
        {"RenderingThread", C}, {"HDR", G},   {"AntiAlias", G},  {"AltAntiAlias", G},
        {"Resolution", D},      {"Aspect", D}, {"DeferredLightingLight", G}, {"DeferredLightingHDR", G},
        {"RefreshRate", D},     {"SLI", G},    {"Stereo", G},     {"FullScreen", D}, {"VSYNC", D}};
    ASSERT_EQ(host.items.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const SettingsHost::Item& item = host.items[i];
        EXPECT_EQ(item.name, want[i].first);
        EXPECT_EQ(item.section, want[i].second) << item.name;
        // Only the mode changes wait for a device.
        EXPECT_EQ(item.enable, item.name == "RefreshRate" || item.name == "FullScreen") << item.name;
    }
    // The items read the tables the render system rebuilds.
    EXPECT_EQ(host.items[2].table, render->getAntiAliasTable());
    EXPECT_EQ(host.items[4].table, render->getResolutionTable());
    EXPECT_EQ(host.items[8].table, render->getRefreshRateTable());
}

TEST_F(RenderSettingsTest, ValueTablesHoldEachTextOnceAndTheGettersLookThemUp) {
    setModes({{1280, 720, 59, D3DFMT_X8R8G8B8},
              {1280, 720, 60, D3DFMT_X8R8G8B8},
              {1366, 768, 60, D3DFMT_X8R8G8B8},
              {1920, 1080, 60, D3DFMT_X8R8G8B8}});
    make();
    EXPECT_EQ(names(render->getResolutionTable()), (std::vector<std::string>{"1280x720", "1920x1080"}));
    EXPECT_EQ(render->getResolutionTable()[1].value, 1);
    EXPECT_EQ(names(render->getRefreshRateTable()), (std::vector<std::string>{"59.00Hz", "60.00Hz"}));
    EXPECT_EQ(render->getResolution(), 0);
    EXPECT_EQ(render->getRefreshRateIndex(), 1);

    const u32 odd[2] = {1000, 700};
    render->applyDisplayMode(false, odd, false);
    EXPECT_EQ(render->getResolution(), -1);  // no mode has that size
}

TEST_F(RenderSettingsTest, DisplaySettersRaiseOnlyTheResetsTheyNeed) {
    setModes({{1280, 720, 59, D3DFMT_X8R8G8B8},
              {1280, 720, 60, D3DFMT_X8R8G8B8},
              {1920, 1080, 60, D3DFMT_X8R8G8B8}});
    make();
    // The current size, and indices that name no row, do nothing.
    for (s32 index : {0, 2, -1}) {
        render->setResolution(index);
        EXPECT_EQ(render->getResetFlags(), 0u) << index;
    }
    render->setResolution(1);
    EXPECT_EQ(render->getResetFlags(), sRender::RESET_BACKBUFFER_SIZE);
    EXPECT_EQ(render->mBackBufferSize[0], 1920u);
    render->checkDevice();

    // Windowed a new rate is only stored.
    render->setRefreshRateIndex(0);
    EXPECT_EQ(render->getRefreshRate(), 59.0f);
    EXPECT_EQ(render->getResetFlags(), 0u);
    render->setFullScreen(true);
    EXPECT_EQ(render->getResetFlags(), sRender::RESET_FULLSCREEN | sRender::RESET_BACKBUFFER_SIZE);
    render->checkDevice();

    render->setRefreshRateIndex(1);
    EXPECT_EQ(render->getResetFlags(), sRender::RESET_REFRESH_RATE | sRender::RESET_BACKBUFFER_SIZE);
    // Going back to a window drops the refresh-rate reset.
    render->setFullScreen(false);
    EXPECT_EQ(render->getResetFlags(), sRender::RESET_FULLSCREEN | sRender::RESET_BACKBUFFER_SIZE);
    render->setFullScreen(false);
    render->checkDevice();
    EXPECT_FALSE(render->isFullScreen());
}

TEST_F(RenderSettingsTest, AspectFitsTheScreenIntoTheBackBuffer) {
    make();
    struct Case {
        u32 aspect, width, height, screenWidth, screenHeight;
    };
    const Case cases[] = {
        {2, 1280, 1024, 1280, 720}, {2, 1280, 600, 1064, 600},  // 1066 cut to a multiple of 8
        {1, 1024, 768, 1024, 768},  {1, 1280, 720, 960, 720},
        {3, 1920, 1080, 1728, 1080}, {0, 1000, 700, 1000, 700},
    };
    for (const Case& c : cases) {
        render->setAspect(c.aspect);
        const u32 size[2] = {c.width, c.height};
        render->applyDisplayMode(false, size, false);
        EXPECT_EQ(render->mScreenSize[0], static_cast<s32>(c.screenWidth)) << c.aspect << " " << c.width;
        EXPECT_EQ(render->mScreenSize[1], static_cast<s32>(c.screenHeight)) << c.aspect << " " << c.width;
    }
    // A new aspect refits the current back buffer at once.
    render->checkDevice();
    render->setAspect(2);
    EXPECT_EQ(render->mScreenSize[0], 1000);
    EXPECT_EQ(render->mScreenSize[1], 562);
    EXPECT_EQ(render->getResetFlags(), sRender::RESET_BACKBUFFER_SIZE);
    render->checkDevice();
    render->setAspect(2);
    EXPECT_EQ(render->getResetFlags(), 0u);
}

TEST_F(RenderSettingsTest, GammaRampDividesBy256) {
    make();
    struct Case {
        f32 exponent;
        WORD at0, at128, at255;
    };
    const Case cases[] = {
        {1.0f, 0, 32767, 65279},  // the top entry stays below full scale
        {2.0f, 0, 16383, 65024},
        {0.0f, 65535, 65535, 65535},
    };
    for (const Case& c : cases) {
        render->setGammaRamp(c.exponent);
        D3DGAMMARAMP ramp{};
        render->getDevice()->GetGammaRamp(0, &ramp);
        EXPECT_EQ(ramp.red[0], c.at0) << c.exponent;
        EXPECT_EQ(ramp.green[128], c.at128) << c.exponent;
        EXPECT_EQ(ramp.blue[255], c.at255) << c.exponent;
    }
}

TEST_F(RenderSettingsTest, AntiAliasTableFollowsTheFormatOfTheHDRSetting) {
    struct Case {
        const char* what;
        u32 hdr;
        DWORD vendor;
        bool float16Blends;
        std::vector<std::string> table;
    };
    const Case cases[] = {
        {"8-bit", 0, 0x1002, true, {"NONE", "MSAA2X", "MSAA4X"}},
        {"float16 blends", 2, 0x1002, true, {"NONE", "MSAA2X"}},
        {"float16 does not blend", 2, 0x1002, false, {"NONE", "MSAA2X", "MSAA4X"}},
        // The 8-sample pairs fail in full screen, so only the 4-sample ones count.
        {"coverage sampling", 0, 0x10DE, true, {"NONE", "MSAA2X", "MSAA4X", "CSAA8X", "CSAA16X"}},
    };
    for (const Case& c : cases) {
        d3d9::AdapterProfile profile = d3d9::defaultAdapterProfile();
        profile.vendorId = c.vendor;
        profile.multiSamples.clear();
        // 8-bit colour: 2 and 4 samples, with quality levels for the
        // coverage pairs; float16: 2 samples only.
        for (D3DFORMAT f : {D3DFMT_A8R8G8B8, D3DFMT_D24S8}) {
            profile.multiSamples.push_back({f, D3DMULTISAMPLE_2_SAMPLES, 1, 1});
            profile.multiSamples.push_back({f, D3DMULTISAMPLE_4_SAMPLES, 5, 5});
            profile.multiSamples.push_back({f, D3DMULTISAMPLE_8_SAMPLES, 3, f == D3DFMT_D24S8 ? 3u : 0u});
        }
        profile.multiSamples.push_back({D3DFMT_A16B16G16R16F, D3DMULTISAMPLE_2_SAMPLES, 1, 1});
        for (auto& format : profile.formats) {
            if (format.format == D3DFMT_A16B16G16R16F && !c.float16Blends)
                format.usage &= ~static_cast<DWORD>(D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING);
        }
        d3d9::headless::setAdapterProfile(profile);
        make(c.hdr);
        EXPECT_EQ(names(render->getAntiAliasTable()), c.table) << c.what;
    }

    // A value the table does not hold changes nothing; one it holds asks for
    // a new scene.
    render->setAntiAlias(3);
    render->setAntiAlias(12);
    EXPECT_EQ(render->getAntiAlias(), 0u);
    EXPECT_EQ(render->getResetFlags(), 0u);
    render->setAntiAlias(4);
    EXPECT_EQ(render->getAntiAlias(), 4u);
    EXPECT_EQ(render->getResetFlags(), sRender::RESET_ANTIALIAS);

    // A new HDR setting rebuilds the table for its format.
    render->setHDR(2);
    EXPECT_EQ(names(render->getAntiAliasTable()), (std::vector<std::string>{"NONE", "MSAA2X"}));
    EXPECT_EQ(render->getResetFlags(), sRender::RESET_ANTIALIAS | sRender::RESET_SCENE);
}

TEST_F(RenderSettingsTest, PropertiesStoreThroughTheirSetters) {
    make();
    KzPropertyList list;
    render->createProperty(&list);
    auto property = [&](const char* name) {
        KzProperty* p = list.findByName(name);
        EXPECT_NE(p, nullptr) << name;
        return p;
    };

    render->setVSync(true);
    EXPECT_EQ(render->getPresentInterval(), 1u);
    EXPECT_EQ(render->getResetFlags(), sRender::RESET_PRESENT_INTERVAL);
    render->checkDevice();
    property("PresentInterval")->setU32(7);
    EXPECT_EQ(render->getPresentInterval(), 0u);
    EXPECT_FALSE(render->getVSync());

    const RECT before = render->getPresentRect();
    for (u32 refused : {0u, 0x80000000u, 0xFFFFFFFFu}) {
        property("PresentWidth")->setU32(refused);
        property("PresentHeight")->setU32(refused);
        EXPECT_EQ(render->getPresentRect().left, before.left) << refused;
        EXPECT_EQ(render->getPresentRect().bottom, before.bottom) << refused;
    }
    property("PresentWidth")->setU32(1000);
    EXPECT_EQ(render->getPresentRect().left, 140);
    EXPECT_EQ(render->getPresentRect().right, 1140);
    EXPECT_EQ(property("PresentWidth")->getU32(), 1000u);

    const f32 distance = render->getDeferredLightingFadeOutLightinDistance();
    property("DeferredLightingFadeOutLightinDistance")->setF32(0.0f);
    property("DeferredLightingFadeOutLightinDistance")->setF32(-5.0f);
    EXPECT_EQ(render->getDeferredLightingFadeOutLightinDistance(), distance);
    property("DeferredLightingFadeOutLightinDistance")->setF32(10.0f);
    EXPECT_EQ(render->getDeferredLightingFadeOutLightinDistance(), 10.0f);

    render->checkDevice();
    property("SceneAttribute")->setU32(0x23E);
    EXPECT_EQ(render->getResetFlags(), 0u);
    property("SceneAttribute")->setU32(0x2BE);
    EXPECT_EQ(render->getResetFlags(), sRender::RESET_SCENE);

    property("Gamma")->setF32(2.0f);
    EXPECT_TRUE(render->isGammaDirty());
    EXPECT_EQ(render->getGamma(), 2.0f);
    // The next frame start sets the ramp with the inverse exponent, once.
    render->beginFrame();
    render->endFrame();
    EXPECT_FALSE(render->isGammaDirty());
    D3DGAMMARAMP ramp{};
    render->getDevice()->GetGammaRamp(0, &ramp);
    EXPECT_EQ(ramp.green[64], static_cast<WORD>(std::sqrt(64.0 / 256.0) * 65535.0));

    property("Begin Cache")->fireEvent();
    EXPECT_EQ(render->getFrameCacheState(), 1u);
    property("End Cache")->fireEvent();
    EXPECT_EQ(render->getFrameCacheState(), 0u);
    // Sizes are shown, not written.
    EXPECT_TRUE(property("mScreenSize")->mAttr & KzProperty::ATTR_READONLY);
    // The frame memory pools show their sizes and positions, read-only.
    EXPECT_EQ(property("mDrawBufferSize")->getU32(), render->getDrawBufferSize());
    EXPECT_GT(render->getDrawBufferSize(), 0u);
    EXPECT_EQ(static_cast<s32>(property("mDrawBufferPt")->getU32()), render->getDrawBufferPt());
    EXPECT_TRUE(property("RenderFps")->mAttr & KzProperty::ATTR_READONLY);
    EXPECT_EQ(property("RenderFps")->getF32(), render->getRenderFps());
    // The frame's draw context is the embedded object itself, never saved.
    const KzProperty* draw = property("mDraw");
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->getObject(), render->getDraw());
    EXPECT_TRUE(draw->mAttr & KzProperty::ATTR_NOSAVE);
}

}  // namespace
