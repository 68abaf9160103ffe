#pragma once
// Writes motion list files ("lmt") from a plain description, for the tests
// and the fuzz seeds. Records are laid out one after another behind the
// motion table; `write` returns the bytes and, through `offsets`, where the
// parts of each motion landed so that tests can break them.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

namespace lmttest {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void putF(Bytes& b, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    put32(b, u);
}
inline void set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
inline uint32_t floatBits(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

// Keys of the common codecs.
inline Bytes key3(float x, float y, float z, uint32_t duration) {
    Bytes b;
    putF(b, x), putF(b, y), putF(b, z), put32(b, duration);
    return b;
}
inline Bytes key8(float x, float y, float z) {
    Bytes b;
    putF(b, x), putF(b, y), putF(b, z);
    return b;
}
inline Bytes key9(float x, float y, float z, float w) {
    Bytes b;
    putF(b, x), putF(b, y), putF(b, z), putF(b, w);
    return b;
}
inline Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct Track {
    uint8_t codec = 3;
    uint8_t usage = 0;
    uint8_t jointType = 2;
    uint8_t jointNo = 0;
    float weight = 1.0f;
    Bytes keys;  // none: key offset 0
    float constant[4] = {0, 0, 0, 1};
    bool bounds = false;
    float scale[4] = {1, 1, 1, 1};
    float bias[4] = {0, 0, 0, 0};
};

struct KeyFrameKey {
    uint8_t mode = 1;
    uint16_t frame = 0;
    uint32_t value = 0;  // s32 or the bits of an f32
    float slopeOut = 0, slopeIn = 0;
};
struct KeyFrameTrack {
    uint8_t kind = 0;
    uint16_t work = 0;
    std::vector<KeyFrameKey> keys;
};

struct Segment {
    uint32_t bits;
    int32_t length;
};

struct Motion {
    uint32_t frames = 10;
    int32_t loop = -1;
    float rootTranslation[3] = {0, 0, 0};
    float rootRotation[4] = {0, 0, 0, 1};
    uint8_t flags = 0;
    std::vector<Track> tracks;
    bool sequences = false;
    std::vector<Segment> sequence[4];
    std::vector<KeyFrameTrack> keyFrames;
};

struct File {
    uint16_t version = 0x43;
    std::vector<std::optional<Motion>> motions;
};

// Where the parts of one motion were written.
struct MotionOffsets {
    uint32_t info = 0;
    std::vector<uint32_t> trackRecords, trackKeys;
    uint32_t sequence = 0;
    uint32_t keyFrameRecords = 0;
};

inline Bytes write(const File& file, std::vector<MotionOffsets>* offsets = nullptr) {
    Bytes b;
    put32(b, 0x00544D4C);
    put16(b, file.version);
    put16(b, uint16_t(file.motions.size()));
    const size_t table = b.size();
    for (size_t i = 0; i < file.motions.size(); ++i) put32(b, 0);
    if (offsets) offsets->assign(file.motions.size(), {});
    for (size_t m = 0; m < file.motions.size(); ++m) {
        if (!file.motions[m]) continue;
        const Motion& mo = *file.motions[m];
        MotionOffsets where;
        const size_t info = b.size();
        where.info = uint32_t(info);
        set32(b, table + 4 * m, uint32_t(info));
        b.resize(info + 60, 0);
        set32(b, info + 0x04, uint32_t(mo.tracks.size()));
        set32(b, info + 0x08, mo.frames);
        set32(b, info + 0x0C, uint32_t(mo.loop));
        for (int i = 0; i < 3; ++i) set32(b, info + 0x10 + 4 * i, floatBits(mo.rootTranslation[i]));
        for (int i = 0; i < 4; ++i) set32(b, info + 0x20 + 4 * i, floatBits(mo.rootRotation[i]));
        b[info + 0x30] = mo.flags;
        b[info + 0x32] = uint8_t(mo.keyFrames.size());
        const size_t tracks = b.size();
        set32(b, info + 0x00, uint32_t(tracks));
        b.resize(tracks + 36 * mo.tracks.size(), 0);
        for (size_t t = 0; t < mo.tracks.size(); ++t) {
            const Track& tr = mo.tracks[t];
            const size_t at = tracks + 36 * t;
            where.trackRecords.push_back(uint32_t(at));
            b[at] = tr.codec, b[at + 1] = tr.usage, b[at + 2] = tr.jointType, b[at + 3] = tr.jointNo;
            set32(b, at + 4, floatBits(tr.weight));
            for (int i = 0; i < 4; ++i) set32(b, at + 0x10 + 4 * i, floatBits(tr.constant[i]));
            uint32_t keys = 0;
            if (!tr.keys.empty()) {
                keys = uint32_t(b.size());
                b.insert(b.end(), tr.keys.begin(), tr.keys.end());
                set32(b, at + 0x0C, keys);
            }
            where.trackKeys.push_back(keys);
            if (tr.bounds) {
                set32(b, at + 0x20, uint32_t(b.size()));
                for (float s : tr.scale) putF(b, s);
                for (float s : tr.bias) putF(b, s);
            }
        }
        if (mo.sequences) {
            const size_t seq = b.size();
            where.sequence = uint32_t(seq);
            set32(b, info + 0x34, uint32_t(seq));
            b.resize(seq + 72 * 4, 0);
            for (int s = 0; s < 4; ++s) {
                set32(b, seq + 72 * s + 0x40, uint32_t(mo.sequence[s].size()));
                if (mo.sequence[s].empty()) continue;
                set32(b, seq + 72 * s + 0x44, uint32_t(b.size()));
                for (const Segment& g : mo.sequence[s]) put32(b, g.bits), put32(b, uint32_t(g.length));
            }
        }
        if (!mo.keyFrames.empty()) {
            const size_t kf = b.size();
            where.keyFrameRecords = uint32_t(kf);
            set32(b, info + 0x38, uint32_t(kf));
            b.resize(kf + 12 * mo.keyFrames.size(), 0);
            for (size_t k = 0; k < mo.keyFrames.size(); ++k) {
                const KeyFrameTrack& track = mo.keyFrames[k];
                const size_t at = kf + 12 * k;
                b[at] = track.kind;
                b[at + 1] = uint8_t(track.work), b[at + 2] = uint8_t(track.work >> 8);
                set32(b, at + 4, uint32_t(track.keys.size()));
                if (track.keys.empty()) continue;
                set32(b, at + 8, uint32_t(b.size()));
                for (const KeyFrameKey& key : track.keys) {
                    put32(b, uint32_t(key.mode) | uint32_t(key.frame) << 8);
                    put32(b, key.value);
                    putF(b, key.slopeOut), putF(b, key.slopeIn);
                }
            }
        }
        if (offsets) (*offsets)[m] = where;
    }
    return b;
}

}  // namespace lmttest
