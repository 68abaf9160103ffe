#pragma once
// Draw resources: objects the render thread may still use after the game
// thread let go of them. nDraw::Resource counts references with interlocked
// operations; the last release deletes at once unless a frame in flight used
// the object, which the render system then deletes later. nDraw::Buffer adds
// the usage type and the registration of device-memory objects, which the
// render system releases before and recreates after a device reset.
#include <atomic>

#include "engine/core/KzObject.h"

namespace nDraw {

class Resource : public KzObject {
    KZ_DTI_DECLARE(Resource)
public:
    Resource() = default;
    ~Resource() override;

    void createProperty(KzPropertyList* list) override;
    virtual void release();

    void addRef() { mRefCount.fetch_add(1); }
    // Lowers the count without deleting (for holders that manage the last reference themselves).
    void decRef() { mRefCount.fetch_sub(1); }
    s32 getRefCount() const { return mRefCount.load(); }
    // Marks the object as used by the frame being recorded.
    void markUsed();
    s32 getRefFrame() const { return mRefFrame; }
    u32 getCRC() const { return mCRC; }
    // CRC-32 (start 0xFFFFFFFF, no final inversion); a length that is a
    // multiple of 4 is fed word by word, each word's bytes from the most
    // significant down.
    void computeCRC(const void* data, u32 length);

protected:
    s32 mRefFrame = -1;
    std::atomic<s32> mRefCount{1};
    u32 mCRC = 0;

private:
    s32 getRefCountValue() const { return mRefCount.load(); }
};

class Buffer : public Resource {
    KZ_DTI_DECLARE(Buffer)
public:
    enum : s32 {
        USAGE_STATIC = 0,
        USAGE_DYNAMIC = 1,
        USAGE_RENDER_TARGET = 2,
        USAGE_STAGING = 3,
        USAGE_DEPTH_STENCIL = 5,
    };

    explicit Buffer(s32 usageType = USAGE_STATIC);
    ~Buffer() override;

    void createProperty(KzPropertyList* list) override;
    // Slot 6: releases the device objects before a reset.
    virtual void onDeviceLost();
    // Slot 7: makes them again after the reset.
    virtual s32 onDeviceReset();
    // The render system calls this on every buffer after the main present:
    // a buffer with a swap chain of its own (an external region) presents it
    // into its window. Plain buffers do nothing.
    virtual void present();

    s32 getUsageType() const { return mUsageType; }
    // In the render system's device-resource list.
    bool isRegistered() const { return mRegistered; }
    // Released for a reset and not yet restored.
    bool isLost() const { return mRegistered && mRestore == 0; }
    void markLost() { mRestore = 0; }

protected:
    s32 mUsageType;
    u32 mByteSize = 0;
    void* mpStaging = nullptr;
    u32 mRestore = 0;
    bool mRegistered = false;

private:
    static bool registers(s32 usage) {
        return usage == USAGE_DYNAMIC || usage == USAGE_RENDER_TARGET || usage == USAGE_DEPTH_STENCIL;
    }
};

}  // namespace nDraw
