#pragma once
// rFacialAnimation ("fca"): the keyed float tracks of a facial animation and
// the joint numbers of the two eyes. The facial unit keeps one key cursor a
// track: tracks 0 and 1 turn the right eye, 2 and 3 the left one, the rest
// weight the facial poses.
//
// FCA file (little-endian): a 60-byte header (u32 magic "FCA\0", u32
// version 0x77CEF6CC, u32 track count, u32 frame count, s32 right and left
// eye joint numbers, u8 eye-control-off flag, 35 reserved bytes), then per
// track a u32 key count, an f32 default value and the 36-byte keys in
// rising frame order. The header is kept as read and written back whole.
//
// A wrong magic or version zeroes the header and fails (tracks of an earlier
// load stay); a track or key count beyond the bytes left zeroes the header,
// frees every track and fails.
#include "engine/core/KzCurveKey.h"
#include "engine/core/KzTypes.h"
#include "engine/resource/cResource.h"

class rFacialAnimation : public cResource {
    KZ_DTI_DECLARE(rFacialAnimation)
public:
    static constexpr u32 MAGIC = 0x00414346;  // "FCA\0"
    static constexpr u32 VERSION = 0x77CEF6CC;
    static constexpr u32 HEADER_SIZE = 60;

    struct Track {
        u32 mKeyNum;
        f32 mDefault;  // the value of mode 0, and of a track without keys
        KzCurveKey* mpKeys;
    };

    rFacialAnimation();
    ~rFacialAnimation() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "fca"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;

    u32 getMagic() const { return mHeader[0]; }
    u32 getVersion() const { return mHeader[1]; }
    u32 getTrackNum() const { return mHeader[2]; }
    u32 getFrameNum() const { return mHeader[3]; }
    s32 getEyeJointNumRight() const { return static_cast<s32>(mHeader[4]); }
    s32 getEyeJointNumLeft() const { return static_cast<s32>(mHeader[5]); }
    u8 isEyeControlOff() const { return static_cast<u8>(mHeader[6]); }
    const u32* getHeaderWords() const { return mHeader; }

    const Track* getTrack(u32 track) const { return mpTracks && track < mTrackNum ? &mpTracks[track] : nullptr; }
    // Null when the key index is not below the track's key count.
    const KzCurveKey* getKey(u32 track, u32 key) const;
    // The last key at or before `frame` when the search starts at or before
    // it (four keys a step from `start`); 0 for a frame before the start key
    // of a search from 0; start - 1 when start is past the keys.
    u32 findKey(u32 track, f32 frame, u32 start) const;
    // The value at `frame` in the segment that starts at key `key`; the last
    // key's value from the last key on; the default value without keys.
    f32 evaluate(u32 track, f32 frame, u32 key) const;

private:
    void freeTracks();
    void zeroHeader();

    u32 mHeader[HEADER_SIZE / 4] = {};
    Track* mpTracks = nullptr;
    u32 mTrackNum = 0;  // tracks allocated (the header's count after a good load)
};
