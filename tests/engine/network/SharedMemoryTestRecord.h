#pragma once
// The record the shared-memory tests share: one u32, big-endian, counting
// the reads that replaced it.
#include "engine/core/KzStream.h"
#include "engine/network/nNetworkSharedMemory.h"

namespace shm_test {

class ValueRecord : public nNetwork::nSharedMemory2::CRecord {
public:
    explicit ValueRecord(u32 value = 0) : mValue(value) {}
    void write(KzStream* stream) override {
        const u8 bytes[4] = {static_cast<u8>(mValue >> 24), static_cast<u8>(mValue >> 16), static_cast<u8>(mValue >> 8),
                             static_cast<u8>(mValue)};
        stream->write(bytes, 4);
    }
    void read(KzStream* stream) override {
        u8 bytes[4];
        if (stream->read(bytes, 4) != 4) return;
        mValue = static_cast<u32>(bytes[0]) << 24 | static_cast<u32>(bytes[1]) << 16 | static_cast<u32>(bytes[2]) << 8 |
                 bytes[3];
        ++mReads;
    }
    u32 mValue;
    int mReads = 0;
};

}  // namespace shm_test
