// sRender: the reflected properties and the setters behind them and behind
// the settings items (registered by cRenderSettingItems). A setter only stores its value and, where the device or the
// primary scene must change, raises a reset request; the device check before
// the next frame applies it.
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/render/nDrawScene.h"
#include "engine/render/cRenderSettingItems.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/sRender.h"

namespace {

// Rows of a value table before its null row.
u32 rowCount(const SettingValue* table) {
    u32 n = 0;
    while (table[n].name) ++n;
    return n;
}

}  // namespace

// ---- the settings items -----------------------------------------------------------

void sRender::registerSettings() { cRenderSettingItems::registerItems(*this); }

// ---- the reflected properties -------------------------------------------------------

void sRender::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    using P = KzProperty;
    constexpr u16 A = P::ATTR_ACCESSOR;
    constexpr u16 RO = P::ATTR_READONLY | P::ATTR_NOSAVE;
    list->add(P::accessor<P::TYPE_F32, &sRender::getRenderFps, nullptr>("RenderFps", RO | A, this));
    list->add(P::group("Presentation"));
    list->add(P::accessor<P::TYPE_U32, &sRender::getPresentInterval, &sRender::setPresentInterval>("PresentInterval",
                                                                                                  A, this));
    list->add(P::accessor<P::TYPE_U32, &sRender::getPresentThreshold, &sRender::setPresentThreshold>(
        "PresentThreshold", A, this));
    list->add(P::accessor<P::TYPE_U32, &sRender::getPresentWidth, &sRender::setPresentWidth>("PresentWidth", A, this));
    list->add(
        P::accessor<P::TYPE_U32, &sRender::getPresentHeight, &sRender::setPresentHeight>("PresentHeight", A, this));
    list->add(P::field("mPresentRect", P::TYPE_RECT, RO, this, &mPresentRect));
    list->add(P::accessor<P::TYPE_U32, &sRender::getScaleMode, &sRender::setScaleMode>(
        "ScaleMode", static_cast<u16>(A | P::ATTR_CONFIG), this));
    list->add(P::accessor<P::TYPE_F32, &sRender::getGamma, &sRender::setGamma>("Gamma", A, this));
    list->add(P::field("mDisplaySize", P::TYPE_SIZE, RO, this, &mDisplaySize));
    list->add(P::field("mBackBufferSize", P::TYPE_SIZE, RO, this, &mBackBufferSize));
    list->add(P::field("mFrameSkip", 0, this, &mFrameSkip));
    list->add(P::groupEnd());

    list->add(P::group("Scene"));
    list->add(P::field("mScreenSize", P::TYPE_SIZE, RO, this, &mScreenSize));
    list->add(P::accessor<P::TYPE_F32, &sRender::getHDREmphasis, &sRender::setHDREmphasis>("HDREmphasis", A, this));
    list->add(
        P::accessor<P::TYPE_U32, &sRender::getSceneAttribute, &sRender::setSceneAttribute>("SceneAttribute", A, this));
    list->add(P::groupEnd());

    list->add(P::group("DeferredLighting"));
    list->add(P::field("mDeferredLightingHybridLighting", 0, this, &mDeferredLightingHybridLighting));
    list->add(P::field("mDeferredLightingForcedForwardRendering", 0, this, &mDeferredLightingForcedForwardRendering));
    list->add(P::accessor<P::TYPE_U32, &sRender::getDeferredLightingNormalType,
                          &sRender::setDeferredLightingNormalType>("DeferredLightingNormalType", A, this));
    list->add(P::accessor<P::TYPE_U32, &sRender::getDeferredLightingTransparentType,
                          &sRender::setDeferredLightingTransparentType>("DeferredLightingTransparentType", A, this));
    list->add(P::field("mDeferredLightingDiffuseLuminanceThreshold", 0, this,
                       &mDeferredLightingDiffuseLuminanceThreshold));
    list->add(P::field("mDeferredLightingFadeOutLighting", 0, this, &mDeferredLightingFadeOutLighting));
    list->add(P::accessor<P::TYPE_F32, &sRender::getDeferredLightingFadeOutLightinDistance,
                          &sRender::setDeferredLightingFadeOutLightinDistance>(
        "DeferredLightingFadeOutLightinDistance", A, this));
    list->add(P::field("mDeferredLightingLodThreshold", 0, this, &mDeferredLightingLodThreshold));
    list->add(P::groupEnd());

    // The frame's draw context, shown with its own properties.
    list->add(P::group("DrawProfile"));
    if (mpDraw) list->add(P::field("mDraw", P::ATTR_NOSAVE, this, mpDraw));
    list->add(P::groupEnd());

    list->add(P::group("DrawBuffer"));
    list->add(P::accessor<P::TYPE_S32, &sRender::getDrawBufferPt, nullptr>("mDrawBufferPt", RO | A, this));
    list->add(P::accessor<P::TYPE_U32, &sRender::getDrawBufferSize, nullptr>("mDrawBufferSize", RO | A, this));
    list->add(P::accessor<P::TYPE_S32, &sRender::getTempVertexBufPt, nullptr>("mTempVertexBufPt", RO | A, this));
    list->add(P::accessor<P::TYPE_U32, &sRender::getTempVertexBufSize, nullptr>("mTempVertexBufSize", RO | A, this));
    list->add(P::accessor<P::TYPE_S32, &sRender::getTempIndexBufPt, nullptr>("mTempIndexBufPt", RO | A, this));
    list->add(P::accessor<P::TYPE_U32, &sRender::getTempIndexBufSize, nullptr>("mTempIndexBufSize", RO | A, this));
    list->add(P::groupEnd());

    list->add(P::group("RenderingMode"));
    list->add(P::field("mDynamicTrans", 0, this, &mDynamicTrans));
    list->add(P::field("mParallelTrans", 0, this, &mParallelTrans));
    list->add(P::field("mParallelRendering", 0, this, &mParallelRendering));
    list->add(P::field("mDisableRendering", 0, this, &mDisableRendering));
    list->add(P::field("mConnectDrawCall", 0, this, &mConnectDrawCall));
    list->add(P::field("mPersRate", 0, this, &mPersRate));
    list->add(P::field("mSkinningBorder", 0, this, &mSkinningBorder));
    list->add(P::field("mFeatureLevel", RO, this, &mFeatureLevel));
    list->add(P::field("mMipLODBias", 0, this, &mMipLODBias));
    list->add(P::field("mpPrimaryScene", RO, this, &mpPrimaryScene));
    list->add(P::groupEnd());

    list->add(P::group("FrameCache"));
    list->add(P::field("mpFrameCacheBuffer", RO, this, &mpFrameCacheBuffer));
    list->add(P::event<&sRender::beginFrameCache>("Begin Cache", this));
    list->add(P::event<&sRender::endFrameCache>("End Cache", this));
    list->add(P::groupEnd());
}

// ---- display settings -------------------------------------------------------------------

s32 sRender::getResolution() const {
    char text[64];
    std::snprintf(text, sizeof(text), "%ux%u", mBackBufferSize[0], mBackBufferSize[1]);
    for (const SettingValue* e = mResolutionTable; e->name; ++e) {
        if (std::strcmp(e->name, text) == 0) return e->value;
    }
    return -1;
}

void sRender::setResolution(s32 index) {
    if (!testDevice()) return;
    if (index < 0 || static_cast<u32>(index) >= rowCount(mResolutionTable)) return;
    const char* text = mResolutionTable[index].name;
    const Mode* last = nullptr;
    for (u32 i = 0; i < mModeCount; ++i) {
        if (std::strcmp(mModes[i].resolution, text) == 0) last = &mModes[i];
    }
    if (!last || (last->width == mBackBufferSize[0] && last->height == mBackBufferSize[1])) return;
    const u32 size[2] = {last->width, last->height};
    applyDisplayMode(mFullScreen, size, false);
}

s32 sRender::getRefreshRateIndex() const {
    char text[16];
    std::snprintf(text, sizeof(text), "%.2fHz", static_cast<double>(mRefreshRate));
    for (const SettingValue* e = mRefreshRateTable; e->name; ++e) {
        if (std::strcmp(e->name, text) == 0) return e->value;
    }
    return -1;
}

void sRender::setRefreshRateIndex(s32 index) {
    if (!mModeChangeAllowed || !testDevice()) return;
    if (index < 0 || static_cast<u32>(index) >= rowCount(mRefreshRateTable)) return;
    const char* text = mRefreshRateTable[index].name;
    const Mode* last = nullptr;
    for (u32 i = 0; i < mModeCount; ++i) {
        if (std::strcmp(mModes[i].refresh, text) == 0) last = &mModes[i];
    }
    if (!last || last->rate == mRefreshRate) return;
    mRefreshRate = last->rate;
    // Windowed the desktop's rate holds: the rate waits for full screen.
    if (!mFullScreen) return;
    mResetFlags |= RESET_REFRESH_RATE;
    const u32 size[2] = {mBackBufferSize[0], mBackBufferSize[1]};
    applyDisplayMode(true, size, false);
}

void sRender::setFullScreen(bool on) {
    if (on == mFullScreen) return;
    const u32 size[2] = {mBackBufferSize[0], mBackBufferSize[1]};
    applyDisplayMode(on, size, false);
}

void sRender::setAspect(u32 aspect) {
    if (aspect == mAspect) return;
    mAspect = aspect;
    const u32 size[2] = {mBackBufferSize[0], mBackBufferSize[1]};
    applyDisplayMode(mFullScreen, size, false);
}

// ---- graphics settings ------------------------------------------------------------------

void sRender::buildAntiAliasTable() {
    // The colour format the HDR setting renders to, when the adapter renders
    // and blends it; the plain 8-bit format otherwise.
    enum { FORMAT_A8R8G8B8, FORMAT_A2R10G10B10, FORMAT_A16B16G16R16F };
    int format = FORMAT_A8R8G8B8;
    if (mHDR == 1 && (mCaps.blendableTargets & 0x4)) format = FORMAT_A2R10G10B10;
    if (mHDR == 2 && (mCaps.blendableTargets & 0x2)) format = FORMAT_A16B16G16R16F;
    const u32 samples = mCaps.multiSample[format];
    const u32 coverage = format == FORMAT_A16B16G16R16F ? mCaps.coverageSampleFloat16 : mCaps.coverageSample[format];

    u32 n = 0;
    auto add = [&](const char* name, s32 value) {
        if (n < ANTIALIAS_MAX) mAntiAliasTable[n++] = SettingValue{name, value};
    };
    add("NONE", 0);
    if (coverage != 0) {
        if (samples & 2) add("MSAA2X", 1);
        if (samples & 4) add("MSAA4X", 2);
        if (coverage & 1) add("CSAA8X", 4);
        if (coverage & 2) add("CSAA8XQ", 5);
        if (coverage & 4) add("CSAA16X", 6);
        if (coverage & 8) add("CSAA16XQ", 7);
    } else {
        if (samples & 2) add("MSAA2X", 1);
        if (samples & 4) add("MSAA4X", 2);
        if (samples & 8) add("MSAA8X", 3);
    }
    mAntiAliasTable[n] = SettingValue{nullptr, 0};
}

void sRender::setHDR(u32 hdr) {
    if (hdr == mHDR) return;
    mResetFlags |= RESET_SCENE;
    mHDR = hdr;
    buildAntiAliasTable();
}

void sRender::setAntiAlias(u32 antiAlias) {
    if (antiAlias == mAntiAlias || antiAlias >= ANTIALIAS_MAX) return;
    for (const SettingValue* e = mAntiAliasTable; e->name; ++e) {
        if (static_cast<u32>(e->value) == antiAlias) {
            mResetFlags |= RESET_ANTIALIAS;
            mAntiAlias = antiAlias;
            return;
        }
    }
}

void sRender::setDeferredLightingLight(u32 value) {
    if (value == mDeferredLightingLight) return;
    mResetFlags |= RESET_SCENE;
    mDeferredLightingLight = value;
}

void sRender::setDeferredLightingHDR(u32 value) {
    if (value == mDeferredLightingHDR) return;
    mResetFlags |= RESET_SCENE;
    mDeferredLightingHDR = value;
}

void sRender::setDeferredLightingTransparentType(u32 value) {
    if (value == mDeferredLightingTransparentType) return;
    mResetFlags |= RESET_SCENE;
    mDeferredLightingTransparentType = value;
}

void sRender::setDeferredLightingFadeOutLightinDistance(f32 distance) {
    if (distance > 0.0f) mDeferredLightingFadeOutLightinDistance = distance;
}

void sRender::setSLI(bool on) {
    if (on == mSLI) return;
    mResetFlags |= RESET_MULTI_GPU;
    mSLI = on;
}

void sRender::setStereo(bool on) {
    if (on == mStereo) return;
    mResetFlags |= RESET_MULTI_GPU;
    mStereo = on;
}

// ---- presentation -----------------------------------------------------------------------

void sRender::setPresentInterval(u32 interval) {
    if (interval >= 4) interval = 0;
    if (interval == mPresentInterval) return;
    mResetFlags |= RESET_PRESENT_INTERVAL;
    mPresentInterval = interval;
}

// A width past the largest signed value would put the rectangle's edges
// beyond what a RECT holds: such a value is refused like 0.
void sRender::setPresentWidth(u32 width) {
    if (width == 0 || width > static_cast<u32>(std::numeric_limits<s32>::max())) return;
    const s64 left = (static_cast<s64>(mScreenSize[0]) - width) / 2;
    mPresentRect.left = static_cast<LONG>(left);
    mPresentRect.right = static_cast<LONG>(left + width);
}

void sRender::setPresentHeight(u32 height) {
    if (height == 0 || height > static_cast<u32>(std::numeric_limits<s32>::max())) return;
    const s64 top = (static_cast<s64>(mScreenSize[1]) - height) / 2;
    mPresentRect.top = static_cast<LONG>(top);
    mPresentRect.bottom = static_cast<LONG>(top + height);
}

void sRender::setGamma(f32 gamma) {
    mGamma = gamma;
    mGammaDirty = true;
}
