#pragma once
// rMotionList ("lmt"): a set of skeletal motions, read whole into one buffer
// and played by the motion layers of model units. The records are read in
// place in the file image, which stays read-only after loading: every file
// offset is resolved from the first byte of the image when it is read, so a
// track array, sequence block or key-frame array that several motions share
// needs no relocation bookkeeping (the file's relocation flags are carried
// and ignored).
//
// LMT file (little-endian): tag "LMT\0", u16 version 0x43, u16 motion count,
// then one u32 MotionInfo offset per motion number (0 = none). Records:
// MotionInfo 60 bytes, MotionTrack 36, TrackBounds 32, SequenceTrack 72
// (four per motion) with 8-byte segments, KeyFrameTrack 12 with 16-byte keys.
//
// The file is outside input: load checks every offset and count against the
// image, that every keyed track ends with a duration-0 key inside it, that
// every per-frame track holds the motion's frame count of keys (at least
// one), that codecs are below 16 and that a track that needs key data or
// bounds has them. A file that fails keeps nothing.
#include <cstring>

#include "engine/core/KzTypes.h"
#include "engine/core/KzVector3.h"
#include "engine/resource/cResource.h"

namespace lmt {
inline u16 le16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
inline u32 le32(const u8* p) { return u32{p[0]} | u32{p[1]} << 8 | u32{p[2]} << 16 | u32{p[3]} << 24; }
inline f32 leF32(const u8* p) {
    const u32 bits = le32(p);
    f32 v;
    std::memcpy(&v, &bits, 4);
    return v;
}
}  // namespace lmt

class rMotionList : public cResource {
    KZ_DTI_DECLARE(rMotionList)
public:
    static constexpr u32 TAG = 0x00544D4C;  // "LMT\0"
    static constexpr u16 VERSION = 0x43;
    static constexpr u32 HEADER_SIZE = 8;
    static constexpr u32 MOTION_INFO_SIZE = 60;
    static constexpr u32 TRACK_SIZE = 36;
    static constexpr u32 BOUNDS_SIZE = 32;
    static constexpr u32 SEQUENCE_TRACK_SIZE = 72;
    static constexpr u32 SEQUENCE_TRACK_NUM = 4;
    static constexpr u32 SEQUENCE_SEGMENT_SIZE = 8;
    static constexpr u32 KEYFRAME_TRACK_SIZE = 12;
    static constexpr u32 KEYFRAME_KEY_SIZE = 16;
    static constexpr u32 CODEC_NUM = 16;

    // Track usages.
    enum : u8 {
        USAGE_JOINT_ROTATION = 0,
        USAGE_JOINT_TRANSLATION = 1,
        USAGE_JOINT_SCALE = 2,
        USAGE_ROOT_ROTATION = 3,
        USAGE_ROOT_TRANSLATION = 4,
    };

    // The records are views of bytes in the image (alignment 1).
    struct MotionInfo {
        u8 raw[MOTION_INFO_SIZE];
        u32 trackOffset() const { return lmt::le32(raw + 0x00); }
        u32 trackNum() const { return lmt::le32(raw + 0x04); }
        u32 frameNum() const { return lmt::le32(raw + 0x08); }
        s32 loopFrame() const { return static_cast<s32>(lmt::le32(raw + 0x0C)); }
        KzVector3 rootTranslation() const {
            return {lmt::leF32(raw + 0x10), lmt::leF32(raw + 0x14), lmt::leF32(raw + 0x18), 0.0f};
        }
        KzVector3 rootRotation() const {
            return {lmt::leF32(raw + 0x20), lmt::leF32(raw + 0x24), lmt::leF32(raw + 0x28), lmt::leF32(raw + 0x2C)};
        }
        u8 flags() const { return raw[0x30]; }
        u32 keyFrameTrackNum() const { return raw[0x32] & 0x1Fu; }
        u8 relocationFlags() const { return raw[0x33]; }
        u32 sequenceOffset() const { return lmt::le32(raw + 0x34); }
        u32 keyFrameOffset() const { return lmt::le32(raw + 0x38); }
    };
    struct MotionTrack {
        u8 raw[TRACK_SIZE];
        u8 codec() const { return raw[0]; }
        u8 usage() const { return raw[1]; }
        u8 jointType() const { return raw[2]; }
        u8 jointNo() const { return raw[3]; }
        f32 weight() const { return lmt::leF32(raw + 0x04); }
        u32 keyOffset() const { return lmt::le32(raw + 0x0C); }
        KzVector3 constant() const {
            return {lmt::leF32(raw + 0x10), lmt::leF32(raw + 0x14), lmt::leF32(raw + 0x18), lmt::leF32(raw + 0x1C)};
        }
        u32 boundsOffset() const { return lmt::le32(raw + 0x20); }
    };
    // Scale x, y, z, w then bias x, y, z, w.
    struct TrackBounds {
        u8 raw[BOUNDS_SIZE];
        f32 scale(u32 i) const { return lmt::leF32(raw + 4 * i); }
        f32 bias(u32 i) const { return lmt::leF32(raw + 16 + 4 * i); }
    };
    struct SequenceTrack {
        u8 raw[SEQUENCE_TRACK_SIZE];
        s32 segmentNum() const { return static_cast<s32>(lmt::le32(raw + 0x40)); }
        u32 segmentOffset() const { return lmt::le32(raw + 0x44); }
    };
    struct SequenceSegment {
        u8 raw[SEQUENCE_SEGMENT_SIZE];
        u32 bits() const { return lmt::le32(raw); }
        s32 length() const { return static_cast<s32>(lmt::le32(raw + 4)); }
    };
    struct KeyFrameTrack {
        u8 raw[KEYFRAME_TRACK_SIZE];
        enum : u8 { KIND_S32 = 0, KIND_F32 = 1 };
        u8 kind() const { return raw[0]; }
        u16 work() const { return lmt::le16(raw + 1); }
        u32 keyNum() const { return lmt::le32(raw + 4); }
        u32 keyOffset() const { return lmt::le32(raw + 8); }
    };
    struct KeyFrameKey {
        u8 raw[KEYFRAME_KEY_SIZE];
        enum : u8 { MODE_HOLD = 0, MODE_LINEAR = 1, MODE_HERMITE = 2 };
        u8 mode() const { return raw[0]; }
        u32 frame() const { return lmt::le16(raw + 1); }
        s32 intValue() const { return static_cast<s32>(lmt::le32(raw + 4)); }
        f32 floatValue() const { return lmt::leF32(raw + 4); }
        f32 slopeOut() const { return lmt::leF32(raw + 8); }
        f32 slopeIn() const { return lmt::leF32(raw + 12); }
    };
    // A key-frame track's value: an integer or a float by the track's kind.
    struct KeyFrameValue {
        u8 kind;
        s32 i;
        f32 f;
    };

    rMotionList();
    ~rMotionList() override;

    const char* getExtension() override { return "lmt"; }
    bool load(KzStream* stream) override;
    void unload() override;

    // Null when nothing is loaded, at or past the motion count, or for a
    // table entry of 0.
    const MotionInfo* getMotion(u32 no) const;
    u32 getMotionNum() const { return mpImage ? lmt::le16(mpImage + 6) : 0; }

    // Look-ups inside a loaded motion (checked at load): null past the counts.
    const MotionTrack* getTrack(const MotionInfo* motion, u32 index) const;
    const u8* getKeys(const MotionTrack* track) const;
    const TrackBounds* getBounds(const MotionTrack* track) const;
    // Sequence track 0 to 3; null when the motion has none.
    const SequenceTrack* getSequenceTrack(const MotionInfo* motion, u32 index) const;
    const SequenceSegment* getSegments(const SequenceTrack* sequence) const;
    const KeyFrameTrack* getKeyFrameTrack(const MotionInfo* motion, u32 index) const;
    const KeyFrameKey* getKeyFrameKeys(const KeyFrameTrack* track) const;

    // The OR of the bits of the segments that touch frames from..to: a
    // segment counts when its end is past `from`; the scan stops after the
    // first segment that ends past `to`.
    u32 getSequenceBits(const SequenceTrack* sequence, s32 from, s32 to) const;

    // The value of a key-frame track at a frame. `keyIndex` is the caller's
    // remembered key (any value; it is corrected and updated).
    KeyFrameValue evaluateKeyFrame(const KeyFrameTrack* track, f32 frame, u32* keyIndex = nullptr) const;

    const u8* getImage() const { return mpImage; }
    u32 getImageSize() const { return mImageSize; }

    // Key size and duration of a MotionTrack key by codec (0 for the codecs
    // without keys).
    static u32 keySize(u32 codec);
    static u32 keyDuration(u32 codec, const u8* key);
    static bool isPerFrameCodec(u32 codec) { return codec == 8 || codec == 9; }
    static bool isKeyedCodec(u32 codec) { return (codec >= 3 && codec <= 7) || (codec >= 11 && codec <= 15); }
    static bool hasBoundsCodec(u32 codec) { return codec == 4 || codec == 5 || codec == 7 || codec >= 11; }

private:
    bool checkImage() const;
    bool checkMotion(const MotionInfo* motion) const;
    // True when [offset, offset + bytes) lies inside the image.
    bool inside(u64 offset, u64 bytes) const { return offset <= mImageSize && bytes <= mImageSize - offset; }

    u8* mpImage = nullptr;
    u32 mImageSize = 0;
};

inline u32 rMotionList::keyDuration(u32 codec, const u8* key) {
    switch (codec) {
        case 3: return lmt::le32(key + 12);
        case 4: return lmt::le16(key + 6);
        case 5: return key[3];
        case 6: return key[7];
        case 7:
        case 11:
        case 12:
        case 13: return key[3] >> 4;
        case 14: return key[5] >> 4;
        case 15: return key[4] >> 4;
        case 8:
        case 9: return 1;
        default: return 0;
    }
}
