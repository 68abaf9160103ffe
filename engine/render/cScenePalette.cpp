// The scene's joint palette: block allocation, the per-frame lock of the
// current texture, the previous-frame blend and the draw bindings.
#include <cstdint>
#include <cstring>

#include "engine/render/cDraw.h"
#include "engine/render/cSceneBase.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/sRender.h"
#include "engine/render/sShader2.h"
#include "engine/system/cFrameClock.h"

const char* const cSceneBase::kPaletteObjectNames[PALETTE_OBJ_NUM] = {
    "tJointPalette", "tJointPalettePrev", "CBJointPalette", "CBSkinMatrix0", "CBSkinMatrix1", "CBSkinMatrixPrev"};

namespace {

constexpr u32 FORMAT_FLOAT4 = 1;  // four 32-bit floats a texel

u32 rowOf(u32 handle) { return handle & 0xFFF; }
u32 blockOf(u32 handle) { return (handle >> 12) & 0xFFF; }
u32 countOf(u32 handle) { return handle >> 24; }

// The bits of `count` blocks from `first`.
u32 runBits(u32 first, u32 count) {
    const u64 bits = ((u64{1} << count) - 1) << first;
    return static_cast<u32>(bits);
}

// Whether a handle names blocks inside the palette.
bool validHandle(u32 handle) {
    const u32 c = countOf(handle), d = blockOf(handle);
    return handle != cSceneBase::PALETTE_NONE && rowOf(handle) < cSceneBase::PALETTE_ROWS && c >= 1 &&
           d + c <= cSceneBase::PALETTE_BLOCKS;
}

}  // namespace

void cSceneBase::createPalette() {
    // Without a device (a scene made for tests of its lists) there are no
    // palette textures: blocks are still handed out, nothing is locked.
    sRender* render = sRender::getInstance();
    if (render && render->getDevice()) {
        for (nDraw::Texture*& texture : mpPalette)
            texture = new nDraw::Texture(PALETTE_WIDTH, PALETTE_ROWS, 1, FORMAT_FLOAT4, nDraw::Buffer::USAGE_DYNAMIC);
    }
    if (const sShader2* shaders = sShader2::getInstance()) {
        for (u32 i = 0; i < PALETTE_OBJ_NUM; ++i) mPaletteObject[i] = shaders->findObjectByName(kPaletteObjectNames[i]);
    }
}

void cSceneBase::releasePalette() {
    if (mpPaletteLocked && mpPalette[PALETTE_CURRENT]) mpPalette[PALETTE_CURRENT]->unlock();
    mpPaletteLocked = nullptr;
    mpPalettePrevious = nullptr;
    mPalettePitch = 0;
    for (nDraw::Texture*& texture : mpPalette) {
        if (texture) texture->release();
        texture = nullptr;
    }
}

void cSceneBase::clearPaletteMasks() {
    lock();
    for (u32 row = 0; row < PALETTE_ROWS; ++row) mPaletteAlloc[row] = mPaletteWritten[row] = 0;
    unlock();
}

u32 cSceneBase::allocPalette(u32 matrices) {
    const u32 c = (matrices + PALETTE_BLOCK_MATRICES - 1) / PALETTE_BLOCK_MATRICES;
    if (c == 0 || c > PALETTE_BLOCKS) return PALETTE_NONE;
    u32 handle = PALETTE_NONE;
    lock();
    for (u32 row = 0; row < PALETTE_ROWS && handle == PALETTE_NONE; ++row) {
        if (mPaletteAlloc[row] == PALETTE_FULL_ROW) continue;
        for (u32 d = 0; d + c <= PALETTE_BLOCKS; ++d) {
            const u32 bits = runBits(d, c);
            if (mPaletteAlloc[row] & bits) continue;
            mPaletteAlloc[row] |= bits;
            handle = c << 24 | d << 12 | row;
            break;
        }
    }
    unlock();
    return handle;
}

void cSceneBase::freePalette(u32 handle) {
    if (!validHandle(handle)) return;
    lock();
    mPaletteAlloc[rowOf(handle)] &= ~runBits(blockOf(handle), countOf(handle));
    unlock();
}

void* cSceneBase::getPaletteWritePointer(u32 handle) {
    if (!validHandle(handle) || !mpPaletteLocked) return nullptr;
    const u32 row = rowOf(handle), bit = 1u << blockOf(handle);
    void* pointer = nullptr;
    lock();
    if (!(mPaletteWritten[row] & bit)) {
        mPaletteWritten[row] |= bit;
        pointer = static_cast<u8*>(mpPaletteLocked) + static_cast<size_t>(row) * mPalettePitch +
                  static_cast<size_t>(blockOf(handle)) * PALETTE_BLOCK_BYTES;
    }
    unlock();
    return pointer;
}

void cSceneBase::clearPaletteWrites() {
    for (u32& word : mPaletteWritten) word = 0;
}

void cSceneBase::beginPaletteFrame() {
    if (mpPaletteLocked) return;
    // Rotation. Paused, only current and spare trade places, so the previous
    // texture keeps the last frame that ran.
    const cFrameClock* clock = cFrameClock::getInstance();
    const bool paused = (clock && clock->isPaused()) || isCameraPaused();
    nDraw::Texture* current = mpPalette[PALETTE_CURRENT];
    nDraw::Texture* previous = mpPalette[PALETTE_PREVIOUS];
    nDraw::Texture* spare = mpPalette[PALETTE_SPARE];
    if (paused) {
        mpPalette[PALETTE_CURRENT] = spare;
        mpPalette[PALETTE_SPARE] = current;
    } else {
        mpPalette[PALETTE_CURRENT] = spare;
        mpPalette[PALETTE_PREVIOUS] = current;
        mpPalette[PALETTE_SPARE] = previous;
    }

    u32 rows = 0;
    for (u32 row = 0; row < PALETTE_ROWS; ++row)
        if (mPaletteAlloc[row]) rows = row + 1;
    mpPaletteLocked = nullptr;
    mPalettePitch = 0;
    if (rows && mpPalette[PALETTE_CURRENT]) {
        const RECT rect{0, 0, static_cast<LONG>(PALETTE_WIDTH), static_cast<LONG>(rows)};
        nDraw::Texture::LockInfo info{};
        if (mpPalette[PALETTE_CURRENT]->lock(&info, 0, 0, &rect)) {
            mpPaletteLocked = info.pBits;
            mPalettePitch = info.pitch;
        }
    }
    if (!mpPaletteLocked) mpPalettePrevious = nullptr;
    for (u32& word : mPaletteWritten) word = 0;
}

void cSceneBase::endPaletteFrame() {
    if (!mpPaletteLocked) return;
    const f32 w = getPreviousFrameWeight();
    nDraw::Texture* previous = mpPalette[PALETTE_PREVIOUS];
    if (w > 0.0f && previous) {
        u32 rows = 0;
        for (u32 row = 0; row < PALETTE_ROWS; ++row)
            if (mPaletteAlloc[row]) rows = row + 1;
        const RECT rect{0, 0, static_cast<LONG>(PALETTE_WIDTH), static_cast<LONG>(rows)};
        nDraw::Texture::LockInfo info{};
        if (rows && previous->lock(&info, 0, 0, &rect)) {
            for (u32 row = 0; row < rows; ++row) {
                if (!mPaletteAlloc[row]) continue;
                f32* out = reinterpret_cast<f32*>(static_cast<u8*>(mpPaletteLocked) +
                                                  static_cast<size_t>(row) * mPalettePitch);
                const f32* in = reinterpret_cast<const f32*>(static_cast<const u8*>(info.pBits) +
                                                             static_cast<size_t>(row) * info.pitch);
                for (u32 i = 0; i < PALETTE_WIDTH * 4; ++i) out[i] = w * in[i] + (1.0f - w) * out[i];
            }
            previous->unlock();
        }
    }
    if (mpPalette[PALETTE_CURRENT]) mpPalette[PALETTE_CURRENT]->unlock();
    mpPalettePrevious = mpPaletteLocked;
    mpPaletteLocked = nullptr;
    mPalettePitch = 0;
}

void cSceneBase::bindPalette(cDraw* draw, u32 handle) {
    if (!draw || !validHandle(handle)) return;
    const u32 row = rowOf(handle), first = blockOf(handle), c = countOf(handle);
    if (mPaletteObject[PALETTE_OBJ_TEXTURE])
        draw->setTexture(mPaletteObject[PALETTE_OBJ_TEXTURE], mpPalette[PALETTE_CURRENT]);
    if (mPaletteObject[PALETTE_OBJ_PREVIOUS_TEXTURE])
        draw->setTexture(mPaletteObject[PALETTE_OBJ_PREVIOUS_TEXTURE], mpPalette[PALETTE_PREVIOUS]);

    // The block's place in texture space: a matrix's width, the block's
    // horizontal start and the row's vertical position. Written only into
    // a constant the shader package describes with room for it.
    const sShader2* shaders = sShader2::getInstance();
    const u32 constant = mPaletteObject[PALETTE_OBJ_CONSTANT];
    const rShader2::Object* descriptor = shaders && constant ? shaders->getDescriptor(constant & 0xFFF) : nullptr;
    if (descriptor && descriptor->kind() == rShader2::KIND_CONSTANT_BUFFER && descriptor->dataWords >= 4) {
        if (u32* block = draw->writeConstant(constant)) {
            const f32 values[3] = {3.0f / PALETTE_WIDTH,
                                   static_cast<f32>(first * PALETTE_BLOCK_TEXELS) / PALETTE_WIDTH,
                                   static_cast<f32>(row) / PALETTE_ROWS};
            std::memcpy(block, values, sizeof(values));
        }
    }
    // Models of 7 blocks or more read their matrices from the texture only.
    if (c >= 7) return;
    // The constant sources take the block's address with its size in units
    // of 16 registers in the low four bits.
    const u32 k = (c * PALETTE_BLOCK_TEXELS + 15) / 16;
    const size_t offset = static_cast<size_t>(row) * mPalettePitch + static_cast<size_t>(first) * PALETTE_BLOCK_BYTES;
    auto source = [&](u32 which, void* data) {
        const u32 index = mPaletteObject[which];
        if (!index) return;
        if (data) {
            const uintptr_t address = reinterpret_cast<uintptr_t>(static_cast<u8*>(data) + offset) | k;
            draw->bindObject(index, reinterpret_cast<const void*>(address), draw->getConstant(index).extra);
        } else if (shaders) {
            const sShader2::RuntimeEntry& defaults = shaders->getObject(index);
            draw->bindObject(index, defaults.object, defaults.extra);
        } else {
            draw->bindObject(index, nullptr, draw->getConstant(index).extra);
        }
    };
    source(PALETTE_OBJ_SOURCE0, mpPaletteLocked);
    source(PALETTE_OBJ_SOURCE1, mpPaletteLocked);
    source(PALETTE_OBJ_PREVIOUS_SOURCE, mpPalettePrevious);
}
