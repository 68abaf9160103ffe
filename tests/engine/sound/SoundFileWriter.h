#pragma once
// Little-endian byte writer for the sound data files the tests build.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/core/KzTypes.h"

namespace soundtest {

class Bytes {
public:
    Bytes& u8v(u32 v) {
        mData.push_back(static_cast<u8>(v));
        return *this;
    }
    Bytes& u16v(u32 v) { return u8v(v).u8v(v >> 8); }
    Bytes& u32v(u32 v) { return u16v(v).u16v(v >> 16); }
    Bytes& s32v(s32 v) { return u32v(static_cast<u32>(v)); }
    Bytes& f32v(f32 v) {
        u32 bits;
        std::memcpy(&bits, &v, 4);
        return u32v(bits);
    }
    Bytes& tag(const char* t) {
        for (int i = 0; i < 4; ++i) u8v(static_cast<u8>(t[i]));
        return *this;
    }
    Bytes& text(const std::string& s) {
        for (char c : s) u8v(static_cast<u8>(c));
        return u8v(0);
    }
    Bytes& zeros(size_t n) {
        mData.insert(mData.end(), n, 0);
        return *this;
    }
    Bytes& raw(const std::vector<u8>& bytes) {
        mData.insert(mData.end(), bytes.begin(), bytes.end());
        return *this;
    }
    void putU32(size_t at, u32 v) {
        for (int i = 0; i < 4; ++i) mData[at + i] = static_cast<u8>(v >> (8 * i));
    }
    void putU16(size_t at, u32 v) {
        mData[at] = static_cast<u8>(v);
        mData[at + 1] = static_cast<u8>(v >> 8);
    }
    void putF32(size_t at, f32 v) {
        u32 bits;
        std::memcpy(&bits, &v, 4);
        putU32(at, bits);
    }
    size_t size() const { return mData.size(); }
    std::vector<u8>& data() { return mData; }

private:
    std::vector<u8> mData;
};

// Loads bytes into a resource through a memory stream.
template <class R>
bool loadBytes(R& resource, std::vector<u8> bytes) {
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return resource.load(&stream);
}

template <class R>
std::vector<u8> saveBytes(R& resource) {
    KzMemoryStream out(64, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!resource.save(&out)) return {};
    return std::vector<u8>(out.getBuffer(), out.getBuffer() + out.tell());
}

}  // namespace soundtest
