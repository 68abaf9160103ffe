#pragma once
// Builds vibration files ("vib") in memory for tests: a header, a list table
// and pad and camera records laid out after it.
#include <cstring>
#include <vector>

#include "engine/app/rVibration.h"
#include "engine/core/KzStream.h"
#include "engine/core/KzTypes.h"

namespace vibtest {

struct PadRamp {
    bool byDistance = false;
    f32 nearDist = 0.0f, farDist = 0.0f;
    f32 lowStart = 0.0f, lowEnd = 0.0f;
    u32 lowTime = 0;
    f32 highStart = 0.0f, highEnd = 0.0f;
    u32 highTime = 0;
};

struct CameraShake {
    bool byDistance = false;
    f32 nearDist = 0.0f, farDist = 0.0f;
    f32 amplitude[3] = {0.0f, 0.0f, 0.0f};
    f32 ratio = 0.0f;
    u32 period = 0, duration = 0, fadeOut = 0;
};

struct List {
    u32 padType = 0;  // 1 ramp
    const PadRamp* pad = nullptr;
    u32 cameraType = 0;  // 1 shake
    const CameraShake* camera = nullptr;
};

class VibFile {
public:
    explicit VibFile(u16 baseFps = 30) : mBaseFps(baseFps) {}

    VibFile& add(const List& list) {
        mLists.push_back(list);
        return *this;
    }

    // The file bytes: header, list table, then every record.
    std::vector<u8> bytes() const {
        const u32 table = static_cast<u32>(mLists.size()) * 16;
        std::vector<u8> body(table, 0);
        for (size_t i = 0; i < mLists.size(); ++i) {
            const List& l = mLists[i];
            u32 padRef = l.padType, camRef = l.cameraType;
            if (l.pad) padRef |= appendPad(body, *l.pad) << 8;
            if (l.camera) camRef |= appendCamera(body, *l.camera) << 8;
            put32(body, i * 16, padRef);
            put32(body, i * 16 + 4, camRef);
        }
        std::vector<u8> file(16, 0);
        std::memcpy(file.data(), "VIB\0", 4);
        put32(file, 4, rVibration::VERSION);
        put32(file, 8, static_cast<u32>(body.size()));
        file[12] = static_cast<u8>(mBaseFps);
        file[13] = static_cast<u8>(mBaseFps >> 8);
        file[14] = static_cast<u8>(mLists.size());
        file[15] = static_cast<u8>(mLists.size() >> 8);
        file.insert(file.end(), body.begin(), body.end());
        return file;
    }

    static void put32(std::vector<u8>& v, size_t at, u32 x) {
        for (int i = 0; i < 4; ++i) v[at + i] = static_cast<u8>(x >> (8 * i));
    }
    static void putF(std::vector<u8>& v, size_t at, f32 f) {
        u32 x;
        std::memcpy(&x, &f, 4);
        put32(v, at, x);
    }

private:
    static u32 appendPad(std::vector<u8>& body, const PadRamp& p) {
        const u32 at = static_cast<u32>(body.size());
        body.resize(at + 44, 0);
        put32(body, at, p.byDistance ? 0x80000000u : 0);
        putF(body, at + 8, p.nearDist);
        putF(body, at + 12, p.farDist);
        putF(body, at + 16, p.lowStart);
        putF(body, at + 20, p.lowEnd);
        put32(body, at + 24, p.lowTime);
        putF(body, at + 32, p.highStart);
        putF(body, at + 36, p.highEnd);
        put32(body, at + 40, p.highTime);
        return at;
    }
    static u32 appendCamera(std::vector<u8>& body, const CameraShake& c) {
        const u32 at = static_cast<u32>(body.size());
        body.resize(at + 44, 0);
        put32(body, at, c.byDistance ? 0x80000000u : 0);
        putF(body, at + 8, c.nearDist);
        putF(body, at + 12, c.farDist);
        for (int i = 0; i < 3; ++i) putF(body, at + 16 + 4 * i, c.amplitude[i]);
        putF(body, at + 28, c.ratio);
        put32(body, at + 32, c.period);
        put32(body, at + 36, c.duration);
        put32(body, at + 40, c.fadeOut);
        return at;
    }

    u16 mBaseFps;
    std::vector<List> mLists;
};

// A resource loaded from the bytes (one reference for the caller), or null.
inline rVibration* loadVib(const std::vector<u8>& bytes) {
    rVibration* r = new rVibration;
    KzMemoryStream in(const_cast<u8*>(bytes.data()), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    if (!r->load(&in)) {
        r->release();
        return nullptr;
    }
    r->setState(cResource::STATE_LOADED);
    return r;
}

}  // namespace vibtest
