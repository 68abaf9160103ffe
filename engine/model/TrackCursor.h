#pragma once
// Play cursors over motion tracks. A cursor remembers the key it stands on
// and the frame at which that key starts, so playback that moves forward a
// little each frame decodes one key pair per sample; a backward jump nearer
// to frame 0 than to the current key restarts from the first key.
//
// TrackCursor samples the vector and quaternion tracks of a motion list
// (sixteen codecs); FloatTrackCursor samples single-value tracks (six
// codecs). A key lasts a whole number of frames; keyed tracks end with a key
// of duration 0 that holds its value from its start on. Per-frame tracks
// (codecs 8 and 9, float codec 1) hold one key per frame; sampled at or past
// their last key they hold it. The right boundary of a key is exclusive: at
// its start + duration the next key is returned on its own.
//
// Quantised components: an n-bit code c stands for (c - 8) / (2^n - 16), so
// 8 is 0 and 2^n - 8 is 1; the component is bias + scale * fraction.
// Quaternions are normalised after decoding and after mixing (the second key
// negated first when the two point apart); codec 9 returns a key exactly as
// stored when it is sampled at the key's start. Nothing here allocates.
#include <xmmintrin.h>

#include "engine/core/KzTypes.h"
#include "engine/core/KzVector3.h"
#include "engine/model/rMotionList.h"

class TrackCursor {
public:
    // track: null = no track. The motion gives per-frame tracks their key
    // count; the list resolves the key data and the bounds.
    void init(const rMotionList* list, const rMotionList::MotionInfo* motion, const rMotionList::MotionTrack* track);
    // (x, y, z, w) at the frame time x; moves the cursor. Constant tracks
    // answer inline: the joint evaluation samples every joint every frame.
    KzVector3 sample(f32 x) {
        if (mpTrack && (mCodec == 1 || mCodec == 2)) return mConstant;
        return sampleKeys(x);
    }

    const rMotionList::MotionTrack* getTrack() const { return mpTrack; }
    f32 getTime() const { return mTime; }
    f32 getWeight() const { return mWeight; }
    // The motion sets up chains of joints by handing their cursors a weight.
    void setWeight(f32 weight) { mWeight = weight; }
    u32 getKeyIndex() const { return mpKey && mKeySize ? static_cast<u32>((mpKey - mpFirstKey) / mKeySize) : 0; }

private:
    KzVector3 sampleKeys(f32 x);
    KzVector3 decode(const u8* key, f32 t) const;
    // One key as stored (quaternions not normalised).
    __m128 decodeKey(const u8* key) const;

    const rMotionList::MotionTrack* mpTrack = nullptr;
    f32 mTime = 0.0f;
    const u8* mpKey = nullptr;
    f32 mWeight = 0.0f;
    const u8* mpFirstKey = nullptr;
    const u8* mpLastKey = nullptr;  // per-frame tracks: the key they hold at the end
    alignas(16) f32 mScale[4] = {};
    alignas(16) f32 mBias[4] = {};
    KzVector3 mConstant{0.0f, 0.0f, 0.0f, 1.0f};
    u32 mCodec = 0;
    u32 mKeySize = 0;
};

// The fields a FloatTrackCursor reads of a single-value track; the camera
// data that embeds it owns the key data.
struct FloatTrack {
    u32 mCodec;  // low byte: codec 0 to 5
    u32 mReserved;
    f32 mBias;   // the constant (codec 2) or the bias
    f32 mScale;
    const u8* mpKeys;
};

class FloatTrackCursor {
public:
    static constexpr u32 CODEC_NUM = 6;

    void init(const FloatTrack* track);
    f32 sample(f32 x);

    f32 getTime() const { return mTime; }

private:
    f32 decode(const u8* key, f32 t) const;

    const FloatTrack* mpTrack = nullptr;
    f32 mTime = 0.0f;
    const u8* mpKey = nullptr;
};
