#include "engine/render/cRenderFrameMemory.h"

#include <algorithm>

#include "engine/core/KzDTI.h"
#include "engine/core/KzFatalError.h"
#include "engine/render/nDrawBuffers.h"

namespace {

// Interlocked bump: the old offset when `size` more fits below `limit`, else -1.
s64 frameMemoryBump(std::atomic<s32>& offset, u32 size, u32 limit) {
    const s64 old = offset.fetch_add(static_cast<s32>(size));
    return old >= 0 && old + static_cast<s64>(size) < static_cast<s64>(limit) ? old : -1;
}

}  // namespace

void cRenderFrameMemory::init(const KzDTI& owner, u32 drawBufferBytes, u32 tempVertexBytes, u32 tempIndexBytes,
                              bool withDevice, u32 sortListSize) {
    if (drawBufferBytes) {
        mDrawBufferSize = drawBufferBytes / 2;
        for (u8*& block : mDrawBuffer) block = static_cast<u8*>(kzDtiAllocate(owner, mDrawBufferSize));
        for (cDraw::SortEntry*& list : mSortList)
            list = static_cast<cDraw::SortEntry*>(kzDtiAllocate(owner, sizeof(cDraw::SortEntry) * sortListSize));
        if (!mDrawBuffer[0] || !mDrawBuffer[1] || !mSortList[0] || !mSortList[1]) fatalError("ERR08 : Memory overrun.");
    }
    mTempVertexBufSize = tempVertexBytes;
    mTempIndexBufSize = tempIndexBytes / 2;
    if (withDevice && tempVertexBytes && tempIndexBytes) {
        for (u32 i = 0; i < 3; ++i) {
            mTempVertexBuffer[i] = new nDraw::VertexBuffer(mTempVertexBufSize, nDraw::Buffer::USAGE_DYNAMIC);
            mTempIndexBuffer[i] = new nDraw::IndexBuffer(2 * mTempIndexBufSize, nDraw::Buffer::USAGE_DYNAMIC);
        }
    }
}

void cRenderFrameMemory::release(const KzDTI& owner) {
    unlockTempBuffers();
    for (u32 i = 0; i < 3; ++i) {
        if (mTempVertexBuffer[i]) mTempVertexBuffer[i]->release();
        if (mTempIndexBuffer[i]) mTempIndexBuffer[i]->release();
        mTempVertexBuffer[i] = nullptr;
        mTempIndexBuffer[i] = nullptr;
    }
    for (u8*& block : mDrawBuffer) {
        kzDtiFree(owner, block);
        block = nullptr;
    }
    for (cDraw::SortEntry*& list : mSortList) {
        kzDtiFree(owner, list);
        list = nullptr;
    }
}

void* cRenderFrameMemory::allocCommandMemory(u32 half, u32 bytes) {
    if (!mDrawBuffer[half]) return nullptr;
    const s64 old = frameMemoryBump(mDrawBufferPt, bytes, mDrawBufferSize);
    return old < 0 ? nullptr : mDrawBuffer[half] + old;
}

void* cRenderFrameMemory::allocVertexMemory(u32 bytes) {
    if (!mpLockedVertex) return nullptr;
    const s64 old = frameMemoryBump(mTempVertexBufPt, bytes, mTempVertexBufSize);
    return old < 0 ? nullptr : mpLockedVertex + old;
}

u16* cRenderFrameMemory::allocIndexMemory(u32 count) {
    if (!mpLockedIndex) return nullptr;
    const s64 old = frameMemoryBump(mTempIndexBufPt, count, mTempIndexBufSize);
    return old < 0 ? nullptr : mpLockedIndex + old;
}

bool cRenderFrameMemory::isInDrawBuffer(const void* pointer) const {
    const u8* p = static_cast<const u8*>(pointer);
    for (u8* block : mDrawBuffer)
        if (block && p >= block && p < block + mDrawBufferSize) return true;
    return false;
}

void cRenderFrameMemory::lockTempBuffers(u32 frameNumber) {
    unlockTempBuffers();
    const u32 slot = frameNumber % 3;
    mpLockedVertexBuffer = mTempVertexBuffer[slot];
    mpLockedIndexBuffer = mTempIndexBuffer[slot];
    mpLockedVertex = mpLockedVertexBuffer ? static_cast<u8*>(mpLockedVertexBuffer->lock(3)) : nullptr;
    mpLockedIndex = mpLockedIndexBuffer ? static_cast<u16*>(mpLockedIndexBuffer->lock(3)) : nullptr;
}

void cRenderFrameMemory::unlockTempBuffers() {
    if (mpLockedVertex && mpLockedVertexBuffer) mpLockedVertexBuffer->unlock();
    if (mpLockedIndex && mpLockedIndexBuffer) mpLockedIndexBuffer->unlock();
    mpLockedVertex = nullptr;
    mpLockedIndex = nullptr;
    mpLockedVertexBuffer = nullptr;
    mpLockedIndexBuffer = nullptr;
}

void cRenderFrameMemory::beginMainPass(u32 reserveBytes) {
    const u32 reserve[3] = {std::min(mTempVertexBufSize, reserveBytes), std::min(mTempIndexBufSize, reserveBytes),
                            std::min(mDrawBufferSize, reserveBytes)};
    mTempVertexBufSize -= reserve[0];
    mTempIndexBufSize -= reserve[1];
    mDrawBufferSize -= reserve[2];
    mTempVertexBufPt = 0;
    mTempIndexBufPt = 0;
    mDrawBufferPt = 0;
    std::copy(reserve, reserve + 3, mReserve);
}

void cRenderFrameMemory::endMainPass() {
    const u32* reserve = mReserve;
    // A pool that overflowed stops at the reserve.
    auto clamp = [](std::atomic<s32>& offset, u32 size) {
        if (offset.load() > static_cast<s32>(size)) offset = static_cast<s32>(size);
    };
    clamp(mTempVertexBufPt, mTempVertexBufSize);
    clamp(mTempIndexBufPt, mTempIndexBufSize);
    clamp(mDrawBufferPt, mDrawBufferSize);
    mTempVertexBufSize += reserve[0];
    mTempIndexBufSize += reserve[1];
    mDrawBufferSize += reserve[2];
    std::fill(mReserve, mReserve + 3, 0u);
}
