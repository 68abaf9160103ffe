#include "prog/game/system/sGameRender.h"

#include <cstdlib>
#include <cstring>

#include "engine/app/sApp.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzRegistry.h"

KZ_DTI_DEFINE(sGameRender, sRender, 0, 0);

const char* const sGameRender::OFFERED[OFFERED_COUNT] = {
    "640x480",   "720x480",   "720x576",   "800x600",   "960x600",   "1024x640",  "1024x768",  "1125x864",
    "1152x648",  "1152x720",  "1152x864",  "1280x720",  "1280x768",  "1280x800",  "1280x960",  "1280x1024",
    "1360x766",  "1360x768",  "1440x900",  "1600x900",  "1600x1000", "1600x1024", "1600x1200", "1680x946",
    "1680x1050", "1920x1080", "1920x1200", "1920x1440", "2048x1152", "2048x1536", "2560x1080", "2560x1440",
    "2560x1600",
};

const SettingValue sGameRender::FRAMERATE_VALUES[] = {
    {"FrameRate::Variableness", FRAMERATE_VARIABLE}, {"FrameRate::Frame60", FRAMERATE_60},
    {"FrameRate::Frame30", FRAMERATE_30},           {nullptr, 0}};
const SettingValue sGameRender::SHADOW_VALUES[] = {
    {"ShadowSize::High", SHADOW_HIGH}, {"ShadowSize::Normal", SHADOW_NORMAL}, {"ShadowSize::Low", SHADOW_LOW},
    {nullptr, 0}};

namespace {

const SettingValue kAltAntiAlias[] = {{"NONE", 0}, {"FXAA", 1}, {"FXAA3", 2}, {"FXAA3HQ", 3}};

}  // namespace

sGameRender::sGameRender(u32 flags, u32 drawBufferBytes, u32 tempVertexBytes, u32 tempIndexBytes, u32 hdr,
                         u32 antiAlias, u32 sceneAttribute)
    : sRender(flags, drawBufferBytes, tempVertexBytes, tempIndexBytes, hdr, antiAlias, sceneAttribute) {
    buildResolutionList();
    setScaleMode(0);
    setAspect(2);

    mFrameRate = 0;
    mShadow = 0;
    mMotionBlur = false;
    if (sApp* app = sApp::getInstance()) {
        using P = KzProperty;
        constexpr u16 A = P::ATTR_ACCESSOR;
        app->addSwitchItem(sApp::SECTION_GRAPHICS,
                           P::accessor<P::TYPE_BOOL, &sGameRender::getMotionBlur, &sGameRender::setMotionBlur>(
                               "MotionBlur", A, this),
                           nullptr);
        app->addEnumItem(sApp::SECTION_GRAPHICS,
                         P::accessor<P::TYPE_S32, &sGameRender::getFrameRate, &sGameRender::setFrameRate>("FrameRate",
                                                                                                          A, this),
                         FRAMERATE_VALUES, nullptr, nullptr);
        app->addEnumItem(
            sApp::SECTION_GRAPHICS,
            P::accessor<P::TYPE_S32, &sGameRender::getShadow, &sGameRender::setShadow>("Shadow", A, this),
            SHADOW_VALUES, nullptr, nullptr);
    }
    readEarlySettings();
}

sGameRender::sGameRender() : sGameRender(2, 2u << 20, 4u << 20, 1u << 20, 2, 0, 0x23E) {}

sGameRender::~sGameRender() = default;

sGameRender* sGameRender::getInstance() {
    sRender* render = sRender::getInstance();
    return render && render->isKindOf(sGameRender::DTI) ? static_cast<sGameRender*>(render) : nullptr;
}

void sGameRender::createProperty(KzPropertyList* list) { sRender::createProperty(list); }

void sGameRender::move() { sRender::move(); }

void sGameRender::buildResolutionList() {
    mResolutionCount = 0;
    mDefaultResolution = 0;
    mFilteredModeCount = 0;
    for (SettingValue& e : mResolutionList) e = SettingValue{nullptr, 0};

    // The adapter's modes of the offered sizes, in offered order.
    for (const char* offered : OFFERED) {
        for (u32 i = 0; i < getModeCount() && mFilteredModeCount < MODE_MAX; ++i) {
            if (std::strcmp(getMode(i)->resolution, offered) == 0) mFilteredModes[mFilteredModeCount++] = *getMode(i);
        }
    }
    for (const char* offered : OFFERED) {
        for (const SettingValue* e = getResolutionTable(); e->name; ++e) {
            if (std::strcmp(e->name, offered) == 0 && mResolutionCount < LIST_MAX) mResolutionList[mResolutionCount++] = *e;
        }
    }

    // 1920 x 1080 when the adapter has it; else the size whose width is
    // nearest 1280, the first such in offered order.
    for (u32 i = 0; i < mResolutionCount; ++i) {
        if (std::strcmp(mResolutionList[i].name, "1920x1080") == 0) {
            mDefaultResolution = i;
            return;
        }
    }
    const char* nearest = nullptr;
    s64 nearestDistance = 0;
    for (u32 i = 0; i < mFilteredModeCount; ++i) {
        const Mode& m = mFilteredModes[i];
        if (nearest && std::strcmp(nearest, m.resolution) == 0) continue;
        const s64 distance = std::llabs(static_cast<s64>(m.width) - 1280);
        if (!nearest || distance < nearestDistance) {
            nearest = m.resolution;
            nearestDistance = distance;
        }
    }
    for (u32 i = 0; nearest && i < mResolutionCount; ++i) {
        if (std::strcmp(mResolutionList[i].name, nearest) == 0) {
            mDefaultResolution = i;
            return;
        }
    }
}

void sGameRender::readEarlySettings() {
    KzRegistry& registry = KzRegistry::instance();

    // Exactly "ON" or "OFF"; any other text leaves the state as it is.
    const KzString fullScreen = registry.readString("DISPLAY", "FullScreen", "ON");
    if (std::strcmp(fullScreen.c_str(), "ON") == 0) {
        setFullScreen(true);
    } else if (std::strcmp(fullScreen.c_str(), "OFF") == 0) {
        setFullScreen(false);
    }

    const KzString vsync = registry.readString("DISPLAY", "VSYNC", "ON");
    if (std::strcmp(vsync.c_str(), "ON") == 0) {
        setPresentInterval(1);
    } else if (std::strcmp(vsync.c_str(), "OFF") == 0) {
        setPresentInterval(0);
    }

    const KzString alt = registry.readString("GRAPHICS", "AltAntiAlias", "NONE");
    u32 altAntiAlias = 0;
    for (const SettingValue& e : kAltAntiAlias) {
        if (std::strcmp(alt.c_str(), e.name) == 0) altAntiAlias = static_cast<u32>(e.value);
    }
    setAltAntiAlias(altAntiAlias);

    // A stored resolution the list offers is applied with the other items;
    // anything else gives way to the default.
    const KzString resolution = registry.readString("DISPLAY", "Resolution", "NONE");
    if (mResolutionCount != 0) {
        for (u32 i = 0; i < mResolutionCount; ++i) {
            if (std::strcmp(mResolutionList[i].name, resolution.c_str()) == 0) return;
        }
    }
    if (mResolutionList[mDefaultResolution].name) sRender::setResolution(mResolutionList[mDefaultResolution].value);
}

bool sGameRender::getResolutionEntry(SettingValue* out, u32 index) const {
    if (!out || index >= mResolutionCount) return false;
    *out = mResolutionList[index];
    return true;
}

void sGameRender::setResolution(u32 index) {
    if (index < mResolutionCount && mResolutionList[index].name) sRender::setResolution(mResolutionList[index].value);
}

u32 sGameRender::findResolution(s32 resolutionValue) const {
    const SettingValue* table = getResolutionTable();
    const char* text = nullptr;
    for (const SettingValue* e = table; e->name; ++e) {
        if (e->value == resolutionValue) {
            text = e->name;
            break;
        }
    }
    if (!text) return 0;
    for (u32 i = 0; i < mResolutionCount && i < OFFERED_COUNT; ++i) {
        if (std::strcmp(mResolutionList[i].name, text) == 0) return i;
    }
    return 0;
}

u32 sGameRender::countModes(u32 index) const {
    if (index >= mResolutionCount) return 0;
    u32 n = 0;
    for (u32 i = 0; i < mFilteredModeCount; ++i) {
        if (std::strcmp(mFilteredModes[i].resolution, mResolutionList[index].name) == 0) ++n;
    }
    return n;
}

u32 sGameRender::getRefreshRates(SettingValue* out) const {
    if (!out) return 0;
    u32 n = 0;
    for (const SettingValue* e = getRefreshRateTable(); e->name && n <= REFRESH_MAX; ++e) out[n++] = *e;
    return n;
}

bool sGameRender::getRefreshRateEntry(SettingValue* out, u32 index) const {
    if (!out) return false;
    u32 n = 0;
    for (const SettingValue* e = getRefreshRateTable(); e->name; ++e, ++n) {
        if (n == index) {
            *out = *e;
            return true;
        }
    }
    return false;
}

u32 sGameRender::findRefreshRate(const char* text) const {
    if (!text) return 0;
    for (const SettingValue* e = getRefreshRateTable(); e->name; ++e) {
        if (std::strcmp(e->name, text) == 0) return static_cast<u32>(e->value);
    }
    return 0;
}
