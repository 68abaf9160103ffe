#include "prog/game/game_config/sGameConfig.h"

#include <cstring>

#include "engine/app/sApp.h"
#include "engine/app/sMain.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/network/nNetworkVoiceChat.h"
#include "engine/network/sNetwork.h"
#include "engine/render/sRender.h"
#include "engine/scene/sScene.h"
#include "platform/store/Store.h"
#include "prog/game/keyboard/sGameKeyboard.h"
#include "prog/game/mouse/sGameMouse.h"
#include "prog/game/pad/sGamePad.h"
#include "prog/game/vibration/sGameVibration.h"
#include "prog/system/utility/check.h"

KZ_DTI_DEFINE(sGameConfig, cSystem, 0, 0);
KZ_DTI_DEFINE_NAMED(sGameConfig::cControl, "sGameConfig::cControl", KzObject_Game<KzMemoryAllocator::SYSTEM>, 0, 0,
                    true);
KZ_DTI_DEFINE_NAMED(sGameConfig::cSaveProc, "sGameConfig::cSaveProc", cSaveProcBase, 0, 0, true);

namespace {
constexpr const char* kGameConfigFile = "prog/game/game_config/sGameConfig";
// The settings groups: graphics holds "FrameRate" and "TextureDetail", game
// the mouse switches and the movement keys, display the screen.
constexpr u16 kConfigGroupMouseKeys = sApp::SECTION_GAME;
constexpr u16 kConfigGroupGame = sApp::SECTION_GRAPHICS;
constexpr u16 kConfigGroupDisplay = sApp::SECTION_DISPLAY;

sApp::Item* gameConfigItem(const char* name, u16 group) {
    sApp* app = sApp::getInstance();
    if (!app) return nullptr;
    const s32 index = app->findItem(name, group);
    return index < 0 ? nullptr : app->getItem(index);
}

void gameConfigSetVibrationSwitch(bool on) {
    if (sVibration* vibration = sVibration::getInstance()) vibration->mPadVibrationEnable = on;
}
}  // namespace

sGameConfig::sGameConfig() : mSaveProc(this) {
    mControl[0].mPadID = 0;
    mControl[1].mPadID = 1;
}

sGameConfig::~sGameConfig() = default;

void sGameConfig::createProperty(KzPropertyList* list) {
    list->add(KzProperty::field("mReticleColor", 0, this, &mReticleColor));
    list->add(KzProperty::field("mFlag", 0, this, &mFlag));
    list->add(KzProperty::field("mBgmVolume", 0, this, &mBgmVolume));
    list->add(KzProperty::field("mSeVolume", 0, this, &mSeVolume));
    list->add(KzProperty::field("mVoiceVolume", 0, this, &mVoiceVolume));
    list->add(KzProperty::field("mChatVolume", 0, this, &mChatVolume));
    list->add(KzProperty::field("mTextLanguage", 0, this, &mTextLanguage));
    list->add(KzProperty::field("mVoiceLanguage", 0, this, &mVoiceLanguage));
    list->add(KzProperty::field("mDisplayBrightness", 0, this, &mDisplayBrightness));
}

f32 sGameConfig::frameRateOfIndex(s32 index) {
    switch (index) {
    case 0:
        return 120.0f;
    case 1:
        return 60.0f;
    default:
        return 30.0f;
    }
}

f32 sGameConfig::getFrameRateValue() const {
    const sApp::Item* item = gameConfigItem("FrameRate", kConfigGroupGame);
    return frameRateOfIndex(item ? item->getInt() : 2);
}

void sGameConfig::applyConfig() {
    if (sApp* app = sApp::getInstance()) app->loadSettings(kConfigGroupGame | kConfigGroupMouseKeys | kConfigGroupDisplay);
    if (sMain* main = sMain::getInstance()) main->mFps = getFrameRateValue();
    if (sScene* scene = sScene::getInstance())
        if (const sApp::Item* item = gameConfigItem("TextureDetail", kConfigGroupGame))
            scene->setTextureDetail(item->getInt());
    if (sGameMouse* mouse = sGameMouse::getInstance()) {
        if (const sApp::Item* item = gameConfigItem("MouseButtonReverse", kConfigGroupMouseKeys))
            mouse->mMouseData.mButtonReverse = item->getBool();
        if (const sApp::Item* item = gameConfigItem("MouseAcceleration", kConfigGroupMouseKeys))
            mouse->mMouseData.mMouseAcceleration = item->getBool();
        if (const sApp::Item* item = gameConfigItem("AimAssist", kConfigGroupMouseKeys))
            mouse->mMouseData.mAimAssist = item->getBool();
    }
    if (sGameKeyboard* keyboard = sGameKeyboard::getInstance()) {
        static const struct {
            const char* name;
            s32 binding;
        } keys[] = {{"FrontMove", 0}, {"BackMove", 1}, {"LeftMove", 2}, {"RightMove", 3}, {"CommonAction", 18}};
        for (const auto& key : keys)
            if (const sApp::Item* item = gameConfigItem(key.name, kConfigGroupMouseKeys))
                keyboard->setBinding(key.binding, item->getInt());
    }
}

s32 sGameConfig::regionOfCountry(const char* country) {
    if (!country) return REGION_OTHER;
    if (std::strcmp(country, "JP") == 0) return REGION_JAPAN;
    static const char* const europe[] = {"AT", "BE", "BG", "CH", "CZ", "DE", "DK", "ES", "FI", "FR", "GB", "GR", "HR",
                                         "HU", "IE", "IS", "IT", "LU", "NL", "NO", "PL", "PT", "RO", "SE", "SI"};
    for (const char* code : europe)
        if (std::strcmp(country, code) == 0) return REGION_EUROPE;
    return REGION_OTHER;
}

s32 sGameConfig::getRegion() const {
    ISteamUtils* utils = SteamUtils();
    return utils ? regionOfCountry(utils->GetIPCountry()) : REGION_OTHER;
}

s32 sGameConfig::getVoiceLanguageForSound(const s32* language) {
    const s32 value = language ? *language : -1;
    switch (value) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 5:
        return value;
    default:
        return 1;
    }
}

void sGameConfig::setVibration(bool on) {
    if (on) mFlag |= 4u;
    else mFlag &= ~4u;
    gameConfigSetVibrationSwitch(on);
}

void sGameConfig::setChatVolume(u32 volume) {
    mChatVolume = volume;
    applyChatVolume();
}

void sGameConfig::applyChatVolume() {
    sNetwork* network = sNetwork::getInstance();
    if (nNetwork::VoiceChat* chat = network ? network->getVoiceChat() : nullptr)
        chat->setSpeakerVolume(static_cast<f32>(mChatVolume) * 0.05f);
}

void sGameConfig::setDisplayBrightness(s32 value) {
    UTILITY_CHECK(kGameConfigFile, 0, value >= 1 && value <= DisplayBrightnessMax,
                  "value >= 1 && value <= DisplayBrightnessMax");
    mDisplayBrightness = value;
    applyDisplayBrightness();
}

f32 sGameConfig::gammaOfBrightness(s32 b) {
    if (b >= DisplayBrightnessMax) return 1.16f;
    if (b == 10) return 1.0f;
    if (b > 10) return 1.0f + static_cast<f32>(b - 10) * 0.016f;
    return 0.84f + static_cast<f32>(b - 1) * (0.16f / 9.0f);
}

void sGameConfig::applyDisplayBrightness() {
    // setGamma marks the gamma as changed.
    if (sRender* render = sRender::getInstance()) render->setGamma(gammaOfBrightness(mDisplayBrightness));
}

void sGameConfig::refreshDisplayMirror() {
    if (const sApp::Item* item = gameConfigItem("Resolution", kConfigGroupDisplay)) mResolution[0] = item->getInt();
    if (const sApp::Item* item = gameConfigItem("FullScreen", kConfigGroupDisplay)) mbFullScreen[0] = item->getBool();
    if (const sApp::Item* item = gameConfigItem("RefreshRate", kConfigGroupDisplay)) mRefreshRate[0] = item->getInt();
    if (const sApp::Item* item = gameConfigItem("VSYNC", kConfigGroupDisplay)) mbSynchronization[0] = item->getBool();
    if (const sApp::Item* item = gameConfigItem("AltAntiAlias", kConfigGroupGame)) mAntiAlias[0] = item->getInt();
    if (const sApp::Item* item = gameConfigItem("MotionBlur", kConfigGroupGame)) mbMotionBlur[0] = item->getBool();
    if (const sApp::Item* item = gameConfigItem("Shadow", kConfigGroupGame)) mShadow[0] = item->getInt();
    if (const sApp::Item* item = gameConfigItem("FrameRate", kConfigGroupGame)) mFrameRate[0] = item->getInt();
    if (const sApp::Item* item = gameConfigItem("TextureDetail", kConfigGroupGame)) mTexture[0] = item->getInt();
}

// ---- the save procedure ---------------------------------------------------------------------

sGameConfig::cSaveProc::cSaveProc(sGameConfig* owner)
    : cSaveProcBase(owner, SaveFlag::System, Attr::Cache), mpConfig(owner) {}

bool sGameConfig::cSaveProc::save(s32, KzBufferedWriter* writer, u32) {
    sGameConfig* c = mpConfig;
    writer->writeU8(static_cast<u8>(c->mFlag));
    writer->writeU8(static_cast<u8>(c->mReticleColor));
    sGamePad* pad = sGamePad::getInstance();
    const sGamePad::PadData* data = pad ? &pad->current() : nullptr;
    writer->writeU8(data ? static_cast<u8>(data->mAimStickType) : 0);
    writer->writeU8(data ? static_cast<u8>(data->mAimSpeedType) : 0);
    writer->writeU8(data ? static_cast<u8>(data->mControlType) : 0);
    writer->writeU8(data ? static_cast<u8>(data->mSwimStickType) : 0);
    writer->writeU8(data ? static_cast<u8>(data->mSurveyStickType) : 0);
    sGameKeyboard* keyboard = sGameKeyboard::getInstance();
    for (u32 i = 0; i < sGameKeyboard::BINDING_NUM; ++i)
        writer->writeU8(keyboard ? static_cast<u8>(keyboard->getBinding(static_cast<s32>(i))) : 0);
    sGameMouse* mouse = sGameMouse::getInstance();
    writer->writeU8(mouse ? static_cast<u8>(mouse->mMouseData.mMouseSensitivity) : 0);
    writer->writeU8(mouse ? static_cast<u8>(mouse->mMouseData.mMouseReverse) : 0);
    writer->writeU8(static_cast<u8>(c->mBgmVolume));
    writer->writeU8(static_cast<u8>(c->mSeVolume));
    writer->writeU8(static_cast<u8>(c->mVoiceVolume));
    writer->writeU8(static_cast<u8>(c->mChatVolume));
    writer->writeU8(static_cast<u8>(c->mDisplayBrightness));
    // The option menu's stored parameter set follows once the menus exist.
    return true;
}

bool sGameConfig::cSaveProc::load(s32, KzBufferedReader* reader, u32 options) {
    UTILITY_CHECK(kGameConfigFile, 0, (options & Attr::Cache) == Attr::None, "(attr&Attr::Cache) == Attr::None");
    sGameConfig* c = mpConfig;
    c->mFlag = reader->readU8();
    gameConfigSetVibrationSwitch(c->isVibration());
    c->mReticleColor = reader->readU8();
    u8 padValues[5];
    for (u8& v : padValues) v = reader->readU8();
    if (sGamePad* pad = sGamePad::getInstance()) {
        sGamePad::PadData& data = pad->current();
        data.mAimStickType = padValues[0];
        data.mAimSpeedType = padValues[1];
        pad->setControlType(padValues[2]);
        data.mSwimStickType = padValues[3];
        data.mSurveyStickType = padValues[4];
    }
    sGameKeyboard* keyboard = sGameKeyboard::getInstance();
    for (u32 i = 0; i < sGameKeyboard::BINDING_NUM; ++i) {
        const u8 code = reader->readU8();
        if (keyboard) keyboard->setBinding(static_cast<s32>(i), code);
    }
    const u8 sensitivity = reader->readU8();
    const u8 reverse = reader->readU8();
    if (sGameMouse* mouse = sGameMouse::getInstance()) {
        mouse->mMouseData.mMouseSensitivity = sensitivity;
        mouse->mMouseData.mMouseReverse = reverse;
    }
    c->mBgmVolume = reader->readU8();
    c->mSeVolume = reader->readU8();
    c->mVoiceVolume = reader->readU8();
    c->mChatVolume = reader->readU8();
    const s32 brightness = reader->readU8();
    // A stored brightness outside the range is outside input, not a fault
    // of the program: it falls back to the default.
    c->mDisplayBrightness = brightness >= 1 && brightness <= DisplayBrightnessMax ? brightness : 10;
    c->applyDisplayBrightness();
    c->applyChatVolume();
    c->refreshDisplayMirror();
    return true;
}

void sGameConfig::cSaveProc::reset(s32, u32 options) {
    if (!(options & Attr::NewData)) return;
    sGameConfig* c = mpConfig;
    c->mReticleColor = 0;
    c->mBgmVolume = c->mSeVolume = c->mVoiceVolume = c->mChatVolume = 20;
    c->mDisplayBrightness = 10;
    c->mControl[0].mPadID = 0;
    c->mControl[1].mPadID = 1;
    c->mFlag = 0xF;
    gameConfigSetVibrationSwitch(true);
    c->applyDisplayBrightness();
}
