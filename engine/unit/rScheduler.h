#pragma once
// rScheduler ("sdl"): a timeline of tracks, each with keys at frame numbers,
// that a scheduler unit (uScheduler) plays.
//
// File (little-endian): a 24-byte header (magic "SDL\0" 0x004C4453, u16
// version 19, u16 track count T, reserved, frame word: bits 0-23 frame count,
// bit 24 floor-frame flag, marker track index (0: none), file offset of the
// string pool), then T track records of 24 bytes: u8 kind (1-14), u8 field
// type, u16 key count K, u32 move line (kind 2) or owner track index (kinds
// 5-14), u32 pool offset of the name, u32 class id (kinds 2, 3) or element
// index (5-14), u32 file offsets of the key table (K words: frame in bits
// 0-23, interpolation code above) and of the value table (kinds 6-14).
//
// The image stays as it was read: the loader checks every offset, index and
// text against it once and builds its own track table (names and string
// values point into the image, class ids become descriptors, resource
// values become resources holding a reference). A file that does not hold
// together is refused.
#include "engine/resource/cResource.h"

class rScheduler : public cResource {
    KZ_DTI_DECLARE(rScheduler)
public:
    static constexpr u32 MAGIC = 0x004C4453;
    static constexpr u16 VERSION = 19;
    static constexpr u32 HEADER_SIZE = 24;
    static constexpr u32 TRACK_SIZE = 24;

    enum Kind : u8 {
        KIND_NAMED = 1,
        KIND_UNIT = 2,
        KIND_SYSTEM = 3,
        KIND_NONE = 4,
        KIND_OBJECT = 5,
        KIND_INTEGER = 6,
        KIND_VECTOR = 7,
        KIND_REAL = 8,
        KIND_FLAG = 9,
        KIND_UNITREF = 10,
        KIND_RESOURCE = 11,
        KIND_STRING = 12,
        KIND_EVENT = 13,
        KIND_MATRIX = 14,
    };
    // Interpolation codes of a key.
    enum : u8 {
        KEY_HOLD = 0,
        KEY_HOLD_ELAPSED = 1,
        KEY_TRIGGER = 2,
        KEY_LINEAR = 3,
        KEY_HOLD_ELAPSED2 = 4,
        KEY_CUBIC = 5,
    };

    // One track as loaded; the key and value tables are read from the image.
    struct Track {
        u8 kind = 0;
        u8 type = 0;
        u16 keyNum = 0;
        u32 word4 = 0;      // move line (kind 2) or owner track index (5-14)
        u32 word12 = 0;     // element index (5-14)
        const char* name = "";
        KzDTI* dti = nullptr;  // kinds 2 and 3
        const u8* keys = nullptr;
        const u8* values = nullptr;
        cResource** resources = nullptr;   // kind 11: one per key
        const char** strings = nullptr;    // kind 12: one per key, null for none

        bool hasKeys() const { return kind >= KIND_INTEGER && kind <= KIND_MATRIX; }
        u32 getKeyFrame(u32 k) const;
        u8 getKeyCode(u32 k) const;
        s32 getS32(u32 k) const;
        u32 getU32(u32 k) const;
        f32 getF32(u32 k) const;
        u8 getU8(u32 k) const;
        void getFloats(u32 k, f32* out, u32 n) const;
    };

    rScheduler();
    ~rScheduler() override;

    const char* getExtension() override { return "sdl"; }
    bool load(KzStream* stream) override;

    virtual u32 getTrackNum();
    virtual u32 getFrameNum();
    virtual bool isFloorFrame();
    // The marker track; null without an image or with marker index 0.
    const Track* getMarkerTrack() const;
    const Track* getTrack(u32 i) const { return i < mTrackNum ? &mpTracks[i] : nullptr; }
    const u8* getImage() const { return mpImage; }

    // Bytes per key of a kind's value table.
    static u32 valueSize(u8 kind);

private:
    void unloadImage();
    bool build(u32 size);

    u8* mpImage = nullptr;
    Track* mpTracks = nullptr;
    u32 mTrackNum = 0;
    u32 mFrameWord = 0;
    u32 mMarkerIndex = 0;
};
