#pragma once
// sGameRender: the render system the game creates. It is sRender with the
// game's list of offered screen resolutions (those the adapter has of 33
// fixed sizes) and its default, three graphics settings the game's own
// systems read (motion blur, frame rate, shadow size), early reads of the
// display settings from config.ini, and the accessors the option screens
// and the game configuration use:
//
//   sGameRender* render = sGameRender::getInstance();
//   for (u32 i = 0; i < render->getResolutionCount(); ++i) {
//       SettingValue entry;
//       render->getResolutionEntry(&entry, i);   // {"1280x720", Resolution value}
//   }
//   render->setResolution(chosen);               // a reset at the next check
#include "engine/render/sRender.h"

class sGameRender : public sRender {
    KZ_DTI_DECLARE(sGameRender)
public:
    static constexpr u32 LIST_MAX = 256;
    static constexpr u32 OFFERED_COUNT = 33;
    // The offered resolutions, in the order they are listed.
    static const char* const OFFERED[OFFERED_COUNT];

    // The FrameRate and Shadow items' value tables.
    enum : s32 { FRAMERATE_VARIABLE = 0, FRAMERATE_60 = 2, FRAMERATE_30 = 3 };
    enum : s32 { SHADOW_HIGH = 0, SHADOW_NORMAL = 1, SHADOW_LOW = 2 };
    static const SettingValue FRAMERATE_VALUES[];
    static const SettingValue SHADOW_VALUES[];

    // sRender's arguments (flags, draw-buffer bytes, temporary vertex and
    // index bytes, HDR, AntiAlias, SceneAttribute).
    sGameRender(u32 flags, u32 drawBufferBytes, u32 tempVertexBytes, u32 tempIndexBytes, u32 hdr, u32 antiAlias,
                u32 sceneAttribute);
    // The class's factory: flags 2, 2 MiB, 4 MiB, 1 MiB, HDR 2, AntiAlias 0, 0x23E.
    sGameRender();
    ~sGameRender() override;

    // The render system when it is the game's; null otherwise.
    static sGameRender* getInstance();

    void createProperty(KzPropertyList* list) override;
    void move() override;

    // ---- the option screens and the game configuration ----
    u32 getResolutionCount() const { return mResolutionCount; }
    // Entry i {text, Resolution value}; false (out untouched) past the list.
    bool getResolutionEntry(SettingValue* out, u32 index) const;
    // The Resolution setting of entry i.
    void setResolution(u32 index);
    // The first listed entry with the text of that Resolution value; 0 when
    // none.
    u32 findResolution(s32 resolutionValue) const;
    // The refresh variants of entry i among the adapter's modes.
    u32 countModes(u32 index) const;
    // The RefreshRate table's rows into consecutive slots of out (33 slots);
    // answers how many.
    u32 getRefreshRates(SettingValue* out) const;
    bool getRefreshRateEntry(SettingValue* out, u32 index) const;
    // The RefreshRate row with that text; 0 when none.
    u32 findRefreshRate(const char* text) const;
    // (setFullScreen, setVSync and setAltAntiAlias are sRender's own.)
    void setRefreshRate(u32 index) { setRefreshRateIndex(static_cast<s32>(index)); }
    // True while a change waits for the device check.
    bool isResetPending() const { return getResetFlags() != 0; }
    u32 getDefaultResolution() const { return mDefaultResolution; }
    u32 getFilteredModeCount() const { return mFilteredModeCount; }

    bool getMotionBlur() const { return mMotionBlur; }
    void setMotionBlur(bool on) { mMotionBlur = on; }
    s32 getFrameRate() const { return mFrameRate; }
    void setFrameRate(s32 value) { mFrameRate = value; }
    s32 getShadow() const { return mShadow; }
    void setShadow(s32 value) { mShadow = value; }

private:
    void buildResolutionList();
    void readEarlySettings();

    u32 mDefaultResolution = 0;
    SettingValue mResolutionList[LIST_MAX] = {};
    u32 mResolutionCount = 0;
    Mode mFilteredModes[MODE_MAX] = {};
    u32 mFilteredModeCount = 0;
    s32 mFrameRate = 0;
    s32 mShadow = 0;
    bool mMotionBlur = false;
};
