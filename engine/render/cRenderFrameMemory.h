#pragma once
// cRenderFrameMemory: the render system's frame memory. Command memory and
// the sort lists come in two halves, one recorded while the render thread
// executes the other; vertices and 16-bit indices come from three temporary
// buffer slots that rotate with the frame number (one written by the game
// thread, one read by the render thread, one the GPU may still read). Each
// pool is a lock-free bump offset: a request that does not fit returns null,
// and so does every later one of the frame.
//
// sRender owns one and forwards its frame-memory operations to it.
#include <atomic>

#include "engine/core/KzTypes.h"
#include "engine/render/cDraw.h"

class KzDTI;
namespace nDraw {
class VertexBuffer;
class IndexBuffer;
}  // namespace nDraw

class cRenderFrameMemory {
public:
    cRenderFrameMemory() = default;
    cRenderFrameMemory(const cRenderFrameMemory&) = delete;
    cRenderFrameMemory& operator=(const cRenderFrameMemory&) = delete;

    // Command halves and sort lists from `owner`'s allocator (stops with
    // "ERR08 : Memory overrun." when one cannot be had); the temporary
    // buffers only with a device and both sizes.
    void init(const KzDTI& owner, u32 drawBufferBytes, u32 tempVertexBytes, u32 tempIndexBytes, bool withDevice,
              u32 sortListSize);
    void release(const KzDTI& owner);

    // Lock-free pools of the frame being recorded: null when exhausted.
    void* allocCommandMemory(u32 half, u32 bytes);
    void* allocVertexMemory(u32 bytes);
    u16* allocIndexMemory(u32 count);
    bool isInDrawBuffer(const void* pointer) const;

    // The frame's temporary buffers, locked for writing until unlocked.
    void lockTempBuffers(u32 frameNumber);
    void unlockTempBuffers();
    nDraw::VertexBuffer* getTempVertexBuffer(u32 frameNumber) const { return mTempVertexBuffer[frameNumber % 3]; }
    nDraw::IndexBuffer* getTempIndexBuffer(u32 frameNumber) const { return mTempIndexBuffer[frameNumber % 3]; }
    u8* getVertexPoolBase() const { return mpLockedVertex; }
    u16* getIndexPoolBase() const { return mpLockedIndex; }
    cDraw::SortEntry* getSortList(u32 half) const { return mSortList[half & 1]; }

    // The main pass keeps the last `reserve` of every pool for the overlay
    // steps and starts every pool at 0; the end of the main pass stops a
    // pool that overflowed at the reserve and gives the reserve back.
    void beginMainPass(u32 reserve);
    void endMainPass();

    s32 getDrawBufferPt() const { return mDrawBufferPt.load(); }
    u32 getDrawBufferSize() const { return mDrawBufferSize; }
    s32 getTempVertexBufPt() const { return mTempVertexBufPt.load(); }
    u32 getTempVertexBufSize() const { return mTempVertexBufSize; }
    s32 getTempIndexBufPt() const { return mTempIndexBufPt.load(); }
    u32 getTempIndexBufSize() const { return mTempIndexBufSize; }

private:
    u8* mDrawBuffer[2] = {};
    u32 mDrawBufferSize = 0;
    std::atomic<s32> mDrawBufferPt{0};
    cDraw::SortEntry* mSortList[2] = {};
    nDraw::VertexBuffer* mTempVertexBuffer[3] = {};
    nDraw::IndexBuffer* mTempIndexBuffer[3] = {};
    nDraw::VertexBuffer* mpLockedVertexBuffer = nullptr;
    nDraw::IndexBuffer* mpLockedIndexBuffer = nullptr;
    u8* mpLockedVertex = nullptr;
    u16* mpLockedIndex = nullptr;
    std::atomic<s32> mTempVertexBufPt{0};
    u32 mTempVertexBufSize = 0;
    std::atomic<s32> mTempIndexBufPt{0};
    u32 mTempIndexBufSize = 0;
    // What beginMainPass took from each pool: vertices, indices, commands.
    u32 mReserve[3] = {};
};
