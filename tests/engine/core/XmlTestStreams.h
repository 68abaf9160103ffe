#pragma once
// Streams for the XML and object-form tests: a reader that hands out its bytes
// in small chunks, and a writer that records every write and can refuse bytes.
#include "engine/core/KzStream.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

class TestReadStream : public KzStream {
public:
    // chunk 0: as much as asked for.
    TestReadStream(std::string data, u32 chunk) : mData(std::move(data)), mChunk(chunk) {}
    bool isReadable() override { return true; }
    u32 tell() override { return static_cast<u32>(mPos); }
    u32 read(void* buffer, u32 size) override {
        size_t n = std::min<size_t>(size, mData.size() - mPos);
        if (mChunk) n = std::min<size_t>(n, mChunk);
        std::memcpy(buffer, mData.data() + mPos, n);
        mPos += n;
        return static_cast<u32>(n);
    }

private:
    std::string mData;
    size_t mPos = 0;
    u32 mChunk;
};

class TestWriteStream : public KzStream {
public:
    explicit TestWriteStream(size_t limit = ~size_t(0)) : mLimit(limit) {}
    bool isWritable() override { return true; }
    u32 write(const void* buffer, u32 size) override {
        if (data.size() + size > mLimit) return 0;
        data.append(static_cast<const char*>(buffer), size);
        writes.push_back(size);
        return size;
    }
    std::string data;
    std::vector<u32> writes;

private:
    size_t mLimit;
};
