#pragma once
// sGameConfig: the player's options. It meets three places where options
// live: the application's settings items in config.ini (display, frame
// rate, texture detail, mouse switches and the movement keys, which only
// config.ini keeps), the save file (through its save procedure, 56 bytes:
// option flags, reticle colour, five pad values, 42 key bindings, two mouse
// values, four volumes, brightness) and the systems that use the options.
// It also answers the machine's region and the frame rate of the settings.
#include "prog/game/save/cSaveProcBase.h"
#include "prog/game/utility/cGameSystem.h"

class sGameConfig : public cGameSystem<sGameConfig> {
    KZ_DTI_DECLARE(sGameConfig)
public:
    static constexpr s32 DisplayBrightnessMax = 20;
    static constexpr u32 SAVE_SIZE = 56;
    enum : s32 { REGION_OTHER = 0, REGION_JAPAN = 1, REGION_EUROPE = 3 };

    class cControl : public KzObject_Game<KzMemoryAllocator::SYSTEM> {
        KZ_DTI_DECLARE(cControl)
    public:
        u32 mPadID = 0;
    };

    class cSaveProc : public cSaveProcBase {
        KZ_DTI_DECLARE(cSaveProc)
    public:
        explicit cSaveProc(sGameConfig* owner = nullptr);
        bool save(s32 kind, KzBufferedWriter* writer, u32 options) override;
        bool load(s32 kind, KzBufferedReader* reader, u32 options) override;
        void reset(s32 kind, u32 options) override;

    private:
        sGameConfig* mpConfig;
    };

    sGameConfig();
    ~sGameConfig() override;

    void createProperty(KzPropertyList* list) override;

    // Called once by the main object after it has made its systems.
    void applyConfig();
    // 120, 60 or 30 for the "FrameRate" setting's index 0, 1 or 2.
    f32 getFrameRateValue() const;
    static f32 frameRateOfIndex(s32 index);
    // From the store's country of the machine's address.
    s32 getRegion() const;
    static s32 regionOfCountry(const char* country);
    static s32 getVoiceLanguageForSound(const s32* language);

    bool isVibration() const { return (mFlag & 4u) != 0; }
    bool isFlag1() const { return (mFlag & 2u) != 0; }
    bool isFlag3() const { return (mFlag & 8u) != 0; }
    void setVibration(bool on);
    void setChatVolume(u32 volume);
    void applyChatVolume();
    void setDisplayBrightness(s32 value);
    s32 getDisplayBrightness() const { return mDisplayBrightness; }
    void applyDisplayBrightness();
    static f32 gammaOfBrightness(s32 brightness);

    cControl mControl[2];
    s32 mReticleColor = 0;
    u32 mFlag = 0xF;
    u32 mBgmVolume = 20;
    u32 mSeVolume = 20;
    u32 mVoiceVolume = 20;
    u32 mChatVolume = 20;
    s32 mTextLanguage = -1;
    s32 mVoiceLanguage = -1;
    s32 mDefaultTextLanguage = 1;
    s32 mDefaultVoiceLanguage = -1;
    s32 mResolution[2] = {};
    s32 mRefreshRate[2] = {};
    s32 mShadow[2] = {};
    s32 mTexture[2] = {};
    s32 mFrameRate[2] = {};
    bool mbFullScreen[2] = {true, true};
    bool mbSynchronization[2] = {true, true};
    bool mbMotionBlur[2] = {false, false};
    s32 mAntiAlias[2] = {};

private:
    // The display mirror from the settings items.
    void refreshDisplayMirror();

    s32 mDisplayBrightness = 10;
    cSaveProc mSaveProc;
};
