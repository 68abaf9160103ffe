#include "engine/render/cDrawScenePreparation.h"

#include <cmath>
#include <cstring>

#include "engine/render/cDraw.h"
#include "engine/render/cSceneBase.h"
#include "engine/render/nDrawScene.h"
#include "engine/render/nDrawState.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/sRender.h"

namespace {

// The built-in screen technique.
constexpr u32 kDrawSceneScreenTechnique = 0xA583BA55u;
// The screen technique of the anti-aliasing resolve.
constexpr u32 kDrawSceneResolveTechnique = 0x47BF2A57u;

bool drawSceneSRGBRead() {
    const sRender* render = sRender::getInstance();
    return render && render->isSRGBRead();
}

bool drawSceneHasColorView(const nDraw::Texture* texture) { return texture && texture->getColorView(0); }

}  // namespace

void cDrawScenePreparation::setSceneEntries(cDraw& draw, const nDraw::Scene* scene) {
    const sRender* render = sRender::getInstance();
    const bool srgb = drawSceneSRGBRead();
    if (scene->getSceneAttribute() & 0x400) {
        const nDraw::Texture* distortion = scene->getPassTexture(21);
        draw.chooseEntry(982, distortion && distortion->getFormat() == nDraw::Scene::FORMAT_RGB10A2 ? 983 : 984);
    } else {
        draw.chooseEntry(982, 982);
    }
    draw.chooseEntry(976, srgb ? 977 : 976);
    draw.chooseEntry(1257, srgb ? 1258 : 1257);
    // The built-in lookup textures come with the scene system.
    if (const cSceneBase* sceneSystem = cSceneBase::get()) {
        draw.setTexture(834, sceneSystem->getNormalDecodeTexture());
        draw.setTexture(876, sceneSystem->getAxisColorCube());
        draw.setTexture(877, sceneSystem->getFaceIndexCube());
        draw.setTexture(878, sceneSystem->getFaceCoordCube());
    }
    const bool lowPrecision = scene->getDeferredLightingHDR() == 3;
    draw.chooseEntry(1264, lowPrecision ? 1267 : 1264);
    draw.chooseEntry(1265, lowPrecision ? 1268 : 1265);
    draw.chooseEntry(1262, lowPrecision ? 1263 : 1262);
    draw.chooseEntry(1736, 1736);
    draw.chooseEntry(1269, 1269);
    draw.chooseEntry(1270, render && render->getDeferredLightingNormalType() == 1 ? 1271 : 1270);
    draw.chooseEntry(1717, render && render->mDeferredLightingFadeOutLighting ? 1718 : 1717);
}

void cDrawScenePreparation::prepareScene(cDraw& draw, nDraw::Scene* scene) {
    sRender* render = sRender::getInstance();
    s32 viewport[4];
    std::memcpy(viewport, draw.mState.target.viewport, sizeof(viewport));
    const nDraw::Texture* main = scene->getRTMainTarget();
    const nDraw::RenderTargetView* mainView = main ? main->getColorView(0) : nullptr;
    const s32 sceneSize[2] = {mainView ? static_cast<s32>(mainView->getWidth()) : 0,
                              mainView ? static_cast<s32>(mainView->getHeight()) : 0};
    const bool reduced = scene->getMainTargetReduction() && scene->getReductionDepth();
    nDraw::Texture* reducedResult = nullptr;
    const f32 one = scene->getDeferredLightingHDR() == 3 ? 1.0f : 0.0f;
    const f32 accumulation[4] = {one, one, one, one};
    static constexpr f32 kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    static constexpr f32 kWhiteClear[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    static constexpr f32 kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};

    auto beginPass = [&](u32 pass) {
        draw.selectRenderTarget(pass);
        draw.setPriority(0);
    };
    auto fullScreen = [&](u32 passIndex, const s32* destination, const s32* source, const s32* size) {
        draw.setTechnique(kDrawSceneScreenTechnique, passIndex);
        if (render) render->drawToScreen(&draw, destination, source, size, false);
    };
    auto alone = [&](nDraw::Texture* texture) {
        draw.setRenderTarget(texture ? texture->getColorView(0) : nullptr, nullptr, 0);
    };
    auto firstWord = [&](u32 index, f32 value) {
        if (u32* block = draw.writeConstant(index)) std::memcpy(block, &value, 4);
    };
    const s32 corner[2] = {viewport[0], viewport[1]};

    // Back-face depth and the depth-only pass.
    if (scene->getBackFaceDepthStencil()) {
        beginPass(2);
        draw.clear(0x3F, kWhiteClear, 1.0f, 0);
    }
    beginPass(3);
    draw.clear(0x3F, kWhiteClear, 1.0f, 0);
    if (scene->getPassTexture(6)) {
        beginPass(6);
        draw.clear(0xF, kZero, 1.0f, 0);
    }

    // G-buffer, light accumulation and the transparent set.
    if (!render || !render->mDeferredLightingForcedForwardRendering) {
        for (u32 pass : {4u, 7u, 8u, 9u}) {
            if (!drawSceneHasColorView(scene->getPassColorTarget(pass, 0))) continue;
            beginPass(pass);
            switch (pass) {
                case 4: draw.clear(0xF, kZero, 1.0f, 0); break;
                case 7:
                    draw.clear(0xF, accumulation, 1.0f, 0);
                    draw.setPriority(cDraw::PRIORITY_LAST);
                    draw.clear(cDraw::CLEAR_STENCIL, kZero, 1.0f, 0);
                    break;
                case 8:
                    draw.clear(0x3F, kZero, 1.0f, 1);
                    firstWord(446, 0.0f);
                    draw.setTexture(786, scene->getDepthStencilRef());
                    fullScreen(5, viewport, viewport, sceneSize);
                    if (scene->getDeferredLightingTransparentType() == 0) {
                        static constexpr f32 kMasks[3][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
                        for (u32 i = 0; i < 3; ++i) {
                            if (u32* block = draw.writeConstant(448)) std::memcpy(block, kMasks[i], 8);
                            draw.setDepthStencilEntry(422);
                            draw.setStencilReference(2 + i);
                            fullScreen(24, viewport, viewport, sceneSize);
                        }
                    }
                    break;
                default: draw.clear(0xF, accumulation, 1.0f, 0); break;
            }
        }
    }
    if (nDraw::Texture* target = scene->getPassColorTarget(10, 0); drawSceneHasColorView(target)) {
        beginPass(10);
        alone(target);
        draw.clear(0xF, kZero, 1.0f, 0);
    }

    // The main target, in the scene's clear colour.
    beginPass(11);
    {
        const u32 packed = scene->getClearColor();
        f32 color[4];
        for (u32 i = 0; i < 4; ++i) color[i] = static_cast<f32>((packed >> (8 * i)) & 0xFF) / 255.0f;
        const nDraw::RenderTargetView* view0 = draw.mState.target.color[0];
        if (drawSceneSRGBRead() && !(view0 && view0->isSRGB()))
            for (u32 i = 0; i < 3; ++i) color[i] = std::pow(color[i], 2.2f);
        const nDraw::Texture* texture = scene->getPassTexture(11);
        const u32 decode = texture ? texture->getDecodeMode() : 0;
        const f32* scale = static_cast<const f32*>(draw.mConstants[cDraw::CONST_VIEW_349].object);
        const u32 word = decode == 1 || decode == 6 ? 0 : decode == 2 || decode == 7 ? 2 : 4;
        if (scale && word < 4)
            for (u32 i = 0; i < 3; ++i) color[i] *= scale[word];
        draw.clear(scene->getAntiAlias() ? 0x3F : 0xF, color, 1.0f, 0);
    }

    // The reduced pass: depth into the half-size buffer, then composed back.
    nDraw::Texture* mainTexture = scene->getPassTexture(16);
    if (reduced) {
        beginPass(17);
        nDraw::Texture* color16 = scene->getPassColorTarget(16, 0);
        nDraw::Texture* depth16 = scene->getPassDepthTarget(16);
        draw.setRenderTarget(color16 ? color16->getColorView(0) : nullptr, depth16 ? depth16->getDepthView(0) : nullptr,
                        0);
        if (scene->getHDRType() != 0 || scene->getHDRTarget()) draw.copyTexture(viewport, corner, mainTexture, 0, 0);
        beginPass(18);
        draw.clear(0x3F, kBlack, 1.0f, 0);
        firstWord(446, 0.0f);
        draw.setTexture(786, scene->getDepthStencilRef());
        fullScreen(5, viewport, viewport, sceneSize);
        reducedResult = scene->getPassTexture(18);
    } else {
        beginPass(18);
        draw.setPriority(cDraw::PRIORITY_LAST);
        draw.copyWholeTexture(scene->getPassTexture(18), 0, 0);
    }

    // HDR: the reduced result composed into the main texture, then the
    // downsample chain.
    beginPass(19);
    if (reduced && scene->getHDRType() != 2) {
        alone(mainTexture);
        draw.setBlendEntry(368);
        draw.setTexture(784, reducedResult);
        fullScreen(0, viewport, viewport, sceneSize);
        reducedResult = nullptr;
    }
    firstWord(447, scene->getHDREmphasis());
    draw.setTexture(790, reducedResult);
    draw.setTexture(784, mainTexture);
    draw.setTexture(789, nullptr);
    if (nDraw::Texture* hdr = scene->getHDRTarget()) {
        const s32 half[4] = {viewport[0] / 2, viewport[1] / 2, viewport[2] / 2, viewport[3] / 2};
        const s32 quarter[4] = {viewport[0] / 4, viewport[1] / 4, viewport[2] / 4, viewport[3] / 4};
        const s32 halfSize[2] = {sceneSize[0] / 2, sceneSize[1] / 2};
        alone(hdr);
        draw.setBlendEntry(363);
        fullScreen(scene->getHDREmphasis() == 0.0f ? 2 : 22, half, viewport, sceneSize);
        alone(scene->getHDRTargetQuarter());
        draw.setBlendEntry(363);
        draw.setTexture(784, hdr);
        draw.setTexture(789, nullptr);
        fullScreen(23, quarter, half, halfSize);
    }

    // Pass 20: the resolve, with the screen-space anti-aliasing chosen.
    beginPass(20);
    const u32 alt = render ? render->getAltAntiAlias() : 0;
    const bool antiAliased = alt >= 1 && alt <= 3;
    nDraw::Texture* resolveTexture = scene->getPassTexture(20);
    if (antiAliased) alone(resolveTexture);
    if (reducedResult || scene->getHDRType() != 0) {
        draw.setTexture(790, reducedResult);
        draw.setTexture(784, mainTexture);
        draw.setTexture(789, nullptr);
        draw.chooseEntry(988, alt < 2 ? 988 : 989);
        draw.setBlendEntry(363);
        fullScreen(4, viewport, viewport, sceneSize);
    } else {
        draw.setTexture(790, nullptr);
        draw.setTexture(789, nullptr);
    }
    if (scene->getSceneAttribute() & nDraw::Scene::ATTR_DISTORTION) {
        if (!antiAliased) draw.copyTexture(viewport, corner, resolveTexture, 0, 0);
        draw.setTexture(861, resolveTexture);
    } else {
        draw.setTexture(861, nullptr);
    }
    if (antiAliased) {
        draw.selectRenderTarget(20, true);
        draw.setPriority(0);
        draw.setTexture(784, resolveTexture);
        draw.setTechnique(kDrawSceneResolveTechnique, alt - 1);
        if (render) render->drawToScreen(&draw, viewport, viewport, sceneSize, false);
    }

    // Pass 22: the picture so far, unless it is the whole of the primary scene.
    draw.setViewport(viewport);
    const bool whole = viewport[0] == 0 && viewport[1] == 0 && viewport[2] == sceneSize[0] && viewport[3] == sceneSize[1];
    if (!((scene->getSceneAttribute() & nDraw::Scene::ATTR_PRIMARY) && whole)) {
        draw.selectRenderTarget(22);
        draw.setPriority(cDraw::PRIORITY_LAST);
        draw.copyTexture(viewport, corner, scene->getPassTexture(22), 0, 0);
    }
}

