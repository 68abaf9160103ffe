#pragma once
// rCameraList: the "lcm" resource, a list of recorded camera cuts that the
// motion camera unit (and the game's camera motion blends) play.
//
// File, little-endian, offsets from the start of the file:
//   0  "LCM\0"          4  u16 version 4          6  u16 entry count N
//   8  N u32 entry offsets (0 = no entry at that index)
// A cut entry is 156 bytes:
//   0..15  cut header (u16 flags, u16 return margin, u8 flags, u8, u8 blend-in
//          element, u8 blend-out element, u16 blend-in ms, u16 blend-out ms, u32)
//   16     u32 frame count        20  u32 field-of-view kind (0 vertical)
//   40, 60, 76, 96, 112, 132, 152  u32 offsets of the cut's seven key tracks
//          (0 = absent): eye, look-at point, up rotation, field of view, and
//          three the motion camera unit does not read.
// A key track is u32 key count K, u32 values per key C (1..4), then K keys
// of an f32 frame and C f32 values, frames ascending.
//
// The file is kept as read; offsets stay offsets and are resolved on access.
// Loading checks that every entry and every key track lies inside the file.
#include <vector>

#include "engine/core/KzTypes.h"
#include "engine/resource/cResource.h"

class rCameraList : public cResource {
    KZ_DTI_DECLARE(rCameraList)
public:
    static constexpr u32 TAG = 0x004D434C;  // "LCM\0"
    static constexpr u16 VERSION = 4;
    static constexpr u32 ENTRY_SIZE = 156;
    static constexpr u32 TRACK_NUM = 7;
    static constexpr u32 TRACK_POSITION[TRACK_NUM] = {40, 60, 76, 96, 112, 132, 152};
    enum : u32 { TRACK_EYE = 0, TRACK_TARGET = 1, TRACK_UP = 2, TRACK_FOV = 3 };

    // A key track inside the list's data.
    struct Track {
        const u8* keys = nullptr;
        u32 count = 0;
        u32 width = 0;  // values per key
        // The values at a fractional frame, linear between keys and held
        // past both ends; `out` takes `width` values. False without keys.
        bool sample(f32 frame, f32* out) const;
    };

    rCameraList();
    ~rCameraList() override;

    const char* getExtension() override { return "lcm"; }
    bool load(KzStream* stream) override;
    bool postLoad() override { return true; }
    void unload() override;

    // The entry count (0 when nothing is loaded).
    u32 getEntryCount() const;
    // The 156 bytes of cut `index`; null when out of range or absent.
    const u8* getEntry(u32 index) const;
    // The frame count and field-of-view kind of a cut (0 when absent).
    u32 getFrameCount(u32 index) const;
    u32 getFovKind(u32 index) const;
    // Track `track` of cut `index`; false when absent.
    bool getTrack(u32 index, u32 track, Track* out) const;
    // The raw key-data offset of a cut's track (0 when absent).
    u32 getTrackOffset(u32 index, u32 track) const;
    bool isReady() const { return mLoaded; }

private:
    u32 readU32At(u32 offset) const;
    bool checkTrack(u32 offset) const;

    std::vector<u8> mBlock;
    bool mLoaded = false;
};
