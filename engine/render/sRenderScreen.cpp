// sRender: the final image. The screen quad every screen pass records, the
// copy of the primary scene's image onto each display, the frame cache that
// filters show as a frozen frame, and mip chains drawn with a shader.
//
// All of it is recorded into a draw context like any draw; the technique
// and its bindings are the caller's, except where a step names them.
#include <algorithm>
#include <cstring>

#include "engine/render/nDrawScene.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/sRender.h"

namespace {

// The built-in screen technique and the screen-vertex layout (x, y, u, v).
constexpr u32 kRenderScreenTechnique = 0xA583BA55u;
constexpr u32 kScreenVertexLayout = 0xABEE5001u;
constexpr u32 kScreenVertexStride = 16;
// Constant-table entries of the screen passes.
constexpr u32 kEntryPresentSampler = 449;
constexpr u32 kEntryGamma = 443;
constexpr u32 kEntrySourceLevel = 348;
constexpr u32 kEntryCopyBlend = 363;
constexpr u32 kEntryImage = 784;
constexpr u32 kEntryDecode = 990;
constexpr u32 kEntryDecodeSRGB = 991;

// Four vertices, top-left, bottom-left, top-right, bottom-right, then the
// draw.
void recordQuad(cDraw* draw, f32 left, f32 top, f32 right, f32 bottom, f32 u0, f32 v0, f32 u1, f32 v1) {
    draw->commitState();
    if (f32* v = static_cast<f32*>(draw->allocVertices(4, kScreenVertexStride))) {
        const f32 quad[16] = {left, top, u0, v0, left, bottom, u0, v1, right, top, u1, v0, right, bottom, u1, v1};
        std::memcpy(v, quad, sizeof(quad));
    }
    draw->draw();
}

// The setup the display copy, the frame cache and the mip chain share.
void screenCopySetup(cDraw* draw) {
    draw->setTechnique(kRenderScreenTechnique, 0);
    draw->setBlendEntry(kEntryCopyBlend);
}

f32 ratio(s32 value, s32 size) { return size ? static_cast<f32>(value) / static_cast<f32>(size) : 0.0f; }

}  // namespace

void sRender::drawToScreen(cDraw* draw, const s32 viewport[4], const s32 source[4], const s32 sourceSize[2],
                           bool usePresentRect) {
    if (!draw) return;
    f32 left = -1.0f, top = 1.0f, right = 1.0f, bottom = -1.0f;
    if (usePresentRect) {
        const s32 bw = static_cast<s32>(mBackBufferSize[0]), bh = static_cast<s32>(mBackBufferSize[1]);
        const s32 whole[4] = {0, 0, bw, bh};
        draw->setViewport(whole);
        draw->chooseEntry(kEntryPresentSampler, 353);
        static constexpr f32 kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // Colour views 0-3 only: a display or texture target carries no
        // depth view, and the device refuses to clear a depth it lacks.
        draw->clear(0xF, kBlack, 1.0f, 0);
        left = -1.0f + 2.0f * ratio(mPresentRect.left, bw);
        right = -1.0f + 2.0f * ratio(mPresentRect.right, bw);
        top = 1.0f - 2.0f * ratio(mPresentRect.top, bh);
        bottom = 1.0f - 2.0f * ratio(mPresentRect.bottom, bh);
    } else {
        draw->setViewport(viewport);
    }
    draw->setInputLayout(0, kScreenVertexLayout);
    draw->setPrimitiveKind(cDraw::PRIMITIVE_TRIANGLE_STRIP);
    recordQuad(draw, left, top, right, bottom, ratio(source[0], sourceSize[0]), ratio(source[1], sourceSize[1]),
               ratio(source[2], sourceSize[0]), ratio(source[3], sourceSize[1]));
    if (usePresentRect) draw->chooseEntry(kEntryPresentSampler, 352);
}

void sRender::drawToDisplay(cDraw* draw, u32 index) {
    if (!draw || index >= mDisplayCount || !mDisplay[index].pView) return;
    draw->setRenderTarget(mDisplay[index].pView, nullptr, 0);
    draw->setPriority(cDraw::PRIORITY_LAST);
    draw->setTexture(kEntryImage, mpPrimaryScene ? mpPrimaryScene->getPassTexture(23) : nullptr);
    if (mFullScreen) {
        // The device gamma ramp applies the gamma.
        draw->chooseEntry(kEntryDecode, kEntryDecode);
    } else {
        if (u32* block = draw->writeConstant(kEntryGamma)) {
            const f32 inverse = mGamma != 0.0f ? 1.0f / mGamma : 1.0f;
            std::memcpy(block, &inverse, 4);
        }
        draw->chooseEntry(kEntryDecode, mSRGBRead ? kEntryDecodeSRGB : kEntryDecode);
    }
    screenCopySetup(draw);
    const s32 viewport[4] = {mPresentRect.left, mPresentRect.top, mPresentRect.right, mPresentRect.bottom};
    const s32 source[4] = {0, 0, mScreenSize[0], mScreenSize[1]};
    drawToScreen(draw, viewport, source, mScreenSize, true);
}

void sRender::captureFrameCache(cDraw* draw) {
    if (!draw || mFrameCacheState != 1) return;
    mFrameCacheState = 2;
    if (!mpFrameCacheBuffer) return;
    draw->copyWholeTexture(mpFrameCacheBuffer, 0, 0);
    if (!draw->pushState(true)) return;
    draw->setRenderTarget(mpFrameCacheBuffer->getColorView(0), nullptr, 0);
    draw->setTexture(kEntryImage, mpPrimaryScene ? mpPrimaryScene->getPassTexture(23) : nullptr);
    screenCopySetup(draw);
    draw->chooseEntry(kEntryDecode, kEntryDecode);
    const s32 screen[4] = {0, 0, mScreenSize[0], mScreenSize[1]};
    drawToScreen(draw, screen, screen, mScreenSize, false);
    draw->popState(true);
}

void sRender::drawFrameCache(cDraw* draw, const s32* destination, const s32* source) {
    if (!draw || mFrameCacheState != 2) return;
    draw->setTechnique(kRenderScreenTechnique, 0);
    draw->chooseEntry(kEntryDecode, kEntryDecode);
    draw->setTexture(kEntryImage, mpFrameCacheBuffer);
    const s32 screen[4] = {0, 0, mScreenSize[0], mScreenSize[1]};
    drawToScreen(draw, destination ? destination : screen, source ? source : screen, mScreenSize, false);
}

void sRender::generateMipmaps(cDraw* draw, nDraw::Texture* texture, nDraw::Texture* work, u32 optionId,
                              bool clearLast) {
    if (!draw || !texture) return;
    screenCopySetup(draw);
    draw->setInputLayout(0, kScreenVertexLayout);
    draw->setPrimitiveKind(cDraw::PRIMITIVE_TRIANGLE_STRIP);
    const u32 levels = texture->getLevelCount();
    for (u32 i = 1; i < levels; ++i) {
        const u32 w = std::max(texture->getWidth() >> i, 1u), h = std::max(texture->getHeight() >> i, 1u);
        nDraw::RenderTargetView* level = texture->getColorView(i);
        draw->setRenderTarget(work ? work->getColorView(0) : level, nullptr, 0);
        const s32 viewport[4] = {0, 0, static_cast<s32>(w), static_cast<s32>(h)};
        draw->setViewport(viewport);
        if (clearLast && w == 1 && h == 1) {
            static constexpr f32 kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            draw->clear(0xF, kWhite, 1.0f, 0);  // a level has no depth view
            continue;
        }
        if (u32* block = draw->writeConstant(kEntrySourceLevel)) {
            const f32 sourceLevel = static_cast<f32>(i - 1);
            std::memcpy(block, &sourceLevel, 4);
        }
        draw->chooseEntry(kEntryDecode, optionId & 0xFFF);
        draw->setTexture(kEntryImage, texture);
        recordQuad(draw, -1.0f, 1.0f, 1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 1.0f);
        if (work) {
            // The corner rendered into the work texture goes into the level.
            draw->setRenderTarget(level, nullptr, 0);
            draw->chooseEntry(kEntryDecode, kEntryDecode);
            draw->setTexture(kEntryImage, work);
            const f32 u = work->getWidth() ? static_cast<f32>(w) / static_cast<f32>(work->getWidth()) : 0.0f;
            const f32 v = work->getHeight() ? static_cast<f32>(h) / static_cast<f32>(work->getHeight()) : 0.0f;
            recordQuad(draw, -1.0f, 1.0f, 1.0f, -1.0f, 0.0f, 0.0f, u, v);
        }
    }
}
