#include "engine/render/cRenderSettingItems.h"

#include "engine/core/KzProperty.h"
#include "engine/render/sRender.h"

namespace {

const SettingValue kHDRValues[] = {{"NONE", 0}, {"DEFAULT", 1}, {"FLOAT", 2}, {nullptr, 0}};
const SettingValue kAltAntiAliasValues[] = {{"NONE", 0}, {"FXAA", 1}, {"FXAA3", 2}, {"FXAA3HQ", 3}, {nullptr, 0}};
const SettingValue kAspectValues[] = {{"DEFAULT", 0}, {"4:3", 1}, {"16:9", 2}, {"16:10", 3}, {nullptr, 0}};
const SettingValue kDeferredLightingLightValues[] = {
    {"MONOCHROME_SPECULAR", 0}, {"APPROXIMATE_SPECULAR", 1}, {"SEPARATE_SPECULAR", 2}, {nullptr, 0}};
const SettingValue kDeferredLightingHDRValues[] = {
    {"INTEGER", 0}, {"FLOAT", 1}, {"FLOAT_PRECISION", 2}, {"INTEGER_LOG", 3}, {nullptr, 0}};

// The enable condition of the items that change the display mode.
bool renderItemModeChangeAllowed(void* owner) { return static_cast<sRender*>(owner)->isModeChangeAllowed(); }

}  // namespace

void cRenderSettingItems::registerItems(sRender& render) {
    sRender::Host* host = sRender::getHost();
    if (!host) return;
    using P = KzProperty;
    constexpr u16 A = P::ATTR_ACCESSOR;
    constexpr u16 SECTION_GRAPHICS = sRender::SECTION_GRAPHICS;
    constexpr u16 SECTION_DISPLAY = sRender::SECTION_DISPLAY;
    constexpr u16 SECTION_CPU = sRender::SECTION_CPU;
    host->setSectionText(SECTION_GRAPHICS | SECTION_DISPLAY, render.mCaps.description);
    host->addSwitchItem(SECTION_CPU, P::field("RenderingThread", 0, &render, &render.mParallelRendering),
                        nullptr);
    host->addEnumItem(SECTION_GRAPHICS,
                      P::accessor<P::TYPE_U32, &sRender::getHDR, &sRender::setHDR>("HDR", A, &render), kHDRValues,
                      nullptr);
    host->addEnumItem(SECTION_GRAPHICS,
                      P::accessor<P::TYPE_U32, &sRender::getAntiAlias, &sRender::setAntiAlias>("AntiAlias", A, &render),
                      render.mAntiAliasTable, nullptr);
    host->addEnumItem(
        SECTION_GRAPHICS,
        P::accessor<P::TYPE_U32, &sRender::getAltAntiAlias, &sRender::setAltAntiAlias>("AltAntiAlias", A, &render),
        kAltAntiAliasValues, nullptr);
    host->addEnumItem(
        SECTION_DISPLAY,
        P::accessor<P::TYPE_S32, &sRender::getResolution, &sRender::setResolution>("Resolution", A, &render),
        render.mResolutionTable, nullptr);
    host->addEnumItem(SECTION_DISPLAY,
                      P::accessor<P::TYPE_U32, &sRender::getAspect, &sRender::setAspect>("Aspect", A, &render),
                      kAspectValues, nullptr);
    host->addEnumItem(SECTION_GRAPHICS,
                      P::accessor<P::TYPE_U32, &sRender::getDeferredLightingLight,
                                  &sRender::setDeferredLightingLight>("DeferredLightingLight", A, &render),
                      kDeferredLightingLightValues, nullptr);
    host->addEnumItem(SECTION_GRAPHICS,
                      P::accessor<P::TYPE_U32, &sRender::getDeferredLightingHDR, &sRender::setDeferredLightingHDR>(
                          "DeferredLightingHDR", A, &render),
                      kDeferredLightingHDRValues, nullptr);
    host->addEnumItem(
        SECTION_DISPLAY,
        P::accessor<P::TYPE_U32, &sRender::getRefreshRateIndex, &sRender::setRefreshRateIndex>("RefreshRate", A,
                                                                                                &render),
        render.mRefreshRateTable, &renderItemModeChangeAllowed);
    host->addSwitchItem(SECTION_GRAPHICS,
                        P::accessor<P::TYPE_BOOL, &sRender::getSLI, &sRender::setSLI>("SLI", A, &render), nullptr);
    host->addSwitchItem(SECTION_GRAPHICS,
                        P::accessor<P::TYPE_BOOL, &sRender::getStereo, &sRender::setStereo>("Stereo", A, &render),
                        nullptr);
    host->addSwitchItem(
        SECTION_DISPLAY,
        P::accessor<P::TYPE_BOOL, &sRender::getFullScreenSetting, &sRender::setFullScreen>("FullScreen", A, &render),
        &renderItemModeChangeAllowed);
    host->addSwitchItem(SECTION_DISPLAY,
                        P::accessor<P::TYPE_BOOL, &sRender::getVSync, &sRender::setVSync>("VSYNC", A, &render),
                        nullptr);
}
