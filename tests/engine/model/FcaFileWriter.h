#pragma once
// Writes facial animation files ("fca") for the tests and the fuzz seeds.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fcatest {

using Bytes = std::vector<uint8_t>;

struct Key {
    int32_t frame = 0;
    uint32_t mode = 2;
    float value = 0, outTangent = 0, inTangent = 0, hermiteStart = 0, hermiteEnd = 0, outFrame = 0, inFrame = 0;
};
inline Key key(int32_t frame, uint32_t mode, float value) {
    Key k;
    k.frame = frame, k.mode = mode, k.value = value;
    return k;
}

struct Track {
    float defaultValue = 0;
    std::vector<Key> keys;
};

struct File {
    uint32_t magic = 0x00414346;
    uint32_t version = 0x77CEF6CC;
    uint32_t frames = 30;
    int32_t eyeRight = 0, eyeLeft = 0;
    uint8_t eyeOff = 0;
    std::array<uint8_t, 35> reserved{};
    std::vector<Track> tracks;
};

inline void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void putF(Bytes& b, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    put32(b, u);
}

inline Bytes write(const File& f) {
    Bytes b;
    put32(b, f.magic), put32(b, f.version), put32(b, uint32_t(f.tracks.size())), put32(b, f.frames);
    put32(b, uint32_t(f.eyeRight)), put32(b, uint32_t(f.eyeLeft));
    b.push_back(f.eyeOff);
    b.insert(b.end(), f.reserved.begin(), f.reserved.end());
    for (const Track& t : f.tracks) {
        put32(b, uint32_t(t.keys.size()));
        putF(b, t.defaultValue);
        for (const Key& k : t.keys) {
            put32(b, uint32_t(k.frame)), put32(b, k.mode);
            for (float v : {k.value, k.outTangent, k.inTangent, k.hermiteStart, k.hermiteEnd, k.outFrame, k.inFrame})
                putF(b, v);
        }
    }
    return b;
}

}  // namespace fcatest
