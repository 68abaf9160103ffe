#pragma once
// rVibration: a vibration resource ("vib" file). It holds numbered lists;
// each list entry names an optional pad record (a ramp per pad motor) and an
// optional camera record (a sine shake with a fade-out). sVibration plays
// them.
//
// File (little-endian, read whole):
//   0  "VIB\0"   4  version 0x20110824   8  body size (u32, not 0)
//   12 base frame rate (u16)   14 list count (u16)   16 body
// The body starts with the list table (16 bytes per entry); records lie
// anywhere in the body, addressed by byte offsets from its start. load()
// checks that the body, the list table and every record lie inside the
// file, so reading a record never leaves the block.
#include "engine/resource/cResource.h"

class rVibration : public cResource {
    KZ_DTI_DECLARE(rVibration)
public:
    static constexpr u32 VERSION = 0x20110824;
    static constexpr u32 HEADER_SIZE = 16;
    static constexpr u32 LIST_ENTRY_SIZE = 16;
    // Both record kinds are read up to byte 44.
    static constexpr u32 RECORD_SIZE = 44;
    static constexpr u32 ATTRIBUTES = 22;

    // Record kinds of a list entry (bits 0-7 of its reference words).
    enum : u32 {
        TYPE_NONE = 0,
        TYPE_RAMP = 1,   // pad part
        TYPE_SHAKE = 1,  // camera part
    };

    // Byte offsets inside a pad record.
    enum : u32 {
        PAD_FLAGS = 0,
        PAD_NEAR = 8,
        PAD_FAR = 12,
        PAD_LOW_START = 16,
        PAD_LOW_END = 20,
        PAD_LOW_TIME = 24,
        PAD_HIGH_START = 32,
        PAD_HIGH_END = 36,
        PAD_HIGH_TIME = 40,
    };
    // Byte offsets inside a camera record.
    enum : u32 {
        CAMERA_FLAGS = 0,
        CAMERA_NEAR = 8,
        CAMERA_FAR = 12,
        CAMERA_AMPLITUDE = 16,  // x, y, z
        CAMERA_RATIO = 28,
        CAMERA_PERIOD = 32,
        CAMERA_DURATION = 36,
        CAMERA_FADE_OUT = 40,
    };
    // Bit 31 of a record's first word: weaken by distance.
    static constexpr u32 FLAG_DISTANCE = 0x80000000u;

    rVibration();
    ~rVibration() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "vib"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;

    u32 getResourceSize() const { return mBodySize; }
    void setResourceSize(u32) {}
    f32 getBaseFps() const { return mBaseFps; }
    u32 getListNum() const { return mListNum; }
    const u8* getBody() const { return mpBody; }

    // List entry fields; 0 for a list number at or past the count.
    u32 getPadType(u32 list) const { return entryWord(list, 0) & 0xFFu; }
    u32 getPadRecord(u32 list) const { return entryWord(list, 0) >> 8; }
    u32 getCameraType(u32 list) const { return entryWord(list, 4) & 0xFFu; }
    u32 getCameraRecord(u32 list) const { return entryWord(list, 4) >> 8; }

    // Words of the body by byte offset; a read outside the body answers 0
    // and a write outside it does nothing.
    u32 readU32(u32 offset) const;
    f32 readF32(u32 offset) const;
    void writeF32(u32 offset, f32 value);

private:
    u32 entryWord(u32 list, u32 at) const {
        return list < mListNum ? readU32(list * LIST_ENTRY_SIZE + at) : 0;
    }

    u8* mpBody = nullptr;
    u32 mBodySize = 0;
    f32 mBaseFps = 0.0f;
    u32 mListNum = 0;
};
