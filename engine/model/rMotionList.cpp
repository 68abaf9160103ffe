#include "engine/model/rMotionList.h"

#include <cmath>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzStream.h"

KZ_DTI_DEFINE(rMotionList, cResource, 0, 0);

namespace {

// A float added to an integer value, truncated toward zero; NaN adds nothing
// and values beyond the s32 range stop at its ends.
s32 lmtTruncate(f32 v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return 0x7FFFFFFF;
    if (v <= -2147483648.0f) return static_cast<s32>(0x80000000u);
    return static_cast<s32>(v);
}

}  // namespace

rMotionList::rMotionList() { mAttr = 0x10; }

rMotionList::~rMotionList() { unload(); }

void rMotionList::unload() {
    if (mpImage) DTI.getAllocator()->free(mpImage);
    mpImage = nullptr;
    mImageSize = 0;
}

bool rMotionList::load(KzStream* stream) {
    unload();
    if (!stream) return false;
    const u32 size = stream->getSize();
    if (size == 0) return false;
    u8* image = static_cast<u8*>(DTI.getAllocator()->alloc(size, 16));
    if (!image) return false;
    const bool whole = stream->read(image, size) == size;
    mpImage = image;
    mImageSize = size;
    if (!whole || !checkImage()) {
        unload();
        return false;
    }
    return true;
}

u32 rMotionList::keySize(u32 codec) {
    static constexpr u8 kLmtKeySizes[CODEC_NUM] = {0, 0, 0, 16, 8, 4, 8, 4, 12, 16, 0, 4, 4, 4, 6, 5};
    return codec < CODEC_NUM ? kLmtKeySizes[codec] : 0;
}

bool rMotionList::checkImage() const {
    if (mImageSize < HEADER_SIZE) return false;
    if (lmt::le32(mpImage) != TAG || lmt::le16(mpImage + 4) != VERSION) return false;
    const u32 count = lmt::le16(mpImage + 6);
    if (!inside(HEADER_SIZE, u64{count} * 4)) return false;
    for (u32 i = 0; i < count; ++i) {
        const u32 offset = lmt::le32(mpImage + HEADER_SIZE + 4 * i);
        if (offset == 0) continue;
        if (!inside(offset, MOTION_INFO_SIZE)) return false;
        if (!checkMotion(reinterpret_cast<const MotionInfo*>(mpImage + offset))) return false;
    }
    return true;
}

bool rMotionList::checkMotion(const MotionInfo* motion) const {
    const u32 frames = motion->frameNum();
    if (!inside(motion->trackOffset(), u64{motion->trackNum()} * TRACK_SIZE)) return false;
    for (u32 t = 0; t < motion->trackNum(); ++t) {
        const auto* track = reinterpret_cast<const MotionTrack*>(mpImage + motion->trackOffset() + u64{t} * TRACK_SIZE);
        const u32 codec = track->codec();
        if (codec >= CODEC_NUM) return false;
        if (hasBoundsCodec(codec) && (track->boundsOffset() == 0 || !inside(track->boundsOffset(), BOUNDS_SIZE)))
            return false;
        const u32 step = keySize(codec);
        if (step == 0) continue;
        const u32 keys = track->keyOffset();
        if (keys == 0) return false;
        if (isPerFrameCodec(codec)) {
            if (frames == 0 || !inside(keys, u64{frames} * step)) return false;
            continue;
        }
        // Keyed: the walk must meet a key of duration 0 inside the image.
        u64 at = keys;
        for (;;) {
            if (!inside(at, step)) return false;
            if (keyDuration(codec, mpImage + at) == 0) break;
            at += step;
        }
    }
    if (motion->sequenceOffset() != 0) {
        if (!inside(motion->sequenceOffset(), u64{SEQUENCE_TRACK_NUM} * SEQUENCE_TRACK_SIZE)) return false;
        for (u32 s = 0; s < SEQUENCE_TRACK_NUM; ++s) {
            const SequenceTrack* sequence = getSequenceTrack(motion, s);
            if (sequence->segmentNum() < 0) return false;
            if (sequence->segmentNum() > 0 &&
                !inside(sequence->segmentOffset(), u64(sequence->segmentNum()) * SEQUENCE_SEGMENT_SIZE))
                return false;
        }
    }
    const u32 keyFrameNum = motion->keyFrameTrackNum();
    if (keyFrameNum != 0) {
        if (!inside(motion->keyFrameOffset(), u64{keyFrameNum} * KEYFRAME_TRACK_SIZE)) return false;
        for (u32 k = 0; k < keyFrameNum; ++k) {
            const KeyFrameTrack* track = getKeyFrameTrack(motion, k);
            if (track->keyNum() != 0 && !inside(track->keyOffset(), u64{track->keyNum()} * KEYFRAME_KEY_SIZE))
                return false;
        }
    }
    return true;
}

const rMotionList::MotionInfo* rMotionList::getMotion(u32 no) const {
    if (!mpImage || no >= getMotionNum()) return nullptr;
    const u32 offset = lmt::le32(mpImage + HEADER_SIZE + 4 * no);
    return offset ? reinterpret_cast<const MotionInfo*>(mpImage + offset) : nullptr;
}

const rMotionList::MotionTrack* rMotionList::getTrack(const MotionInfo* motion, u32 index) const {
    if (!motion || index >= motion->trackNum()) return nullptr;
    return reinterpret_cast<const MotionTrack*>(mpImage + motion->trackOffset() + u64{index} * TRACK_SIZE);
}

const u8* rMotionList::getKeys(const MotionTrack* track) const {
    return track && track->keyOffset() && keySize(track->codec()) ? mpImage + track->keyOffset() : nullptr;
}

const rMotionList::TrackBounds* rMotionList::getBounds(const MotionTrack* track) const {
    if (!track || !hasBoundsCodec(track->codec()) || track->boundsOffset() == 0) return nullptr;
    return reinterpret_cast<const TrackBounds*>(mpImage + track->boundsOffset());
}

const rMotionList::SequenceTrack* rMotionList::getSequenceTrack(const MotionInfo* motion, u32 index) const {
    if (!motion || index >= SEQUENCE_TRACK_NUM || motion->sequenceOffset() == 0) return nullptr;
    return reinterpret_cast<const SequenceTrack*>(mpImage + motion->sequenceOffset() + index * SEQUENCE_TRACK_SIZE);
}

const rMotionList::SequenceSegment* rMotionList::getSegments(const SequenceTrack* sequence) const {
    if (!sequence || sequence->segmentNum() <= 0) return nullptr;
    return reinterpret_cast<const SequenceSegment*>(mpImage + sequence->segmentOffset());
}

const rMotionList::KeyFrameTrack* rMotionList::getKeyFrameTrack(const MotionInfo* motion, u32 index) const {
    if (!motion || index >= motion->keyFrameTrackNum()) return nullptr;
    return reinterpret_cast<const KeyFrameTrack*>(mpImage + motion->keyFrameOffset() + index * KEYFRAME_TRACK_SIZE);
}

const rMotionList::KeyFrameKey* rMotionList::getKeyFrameKeys(const KeyFrameTrack* track) const {
    if (!track || track->keyNum() == 0) return nullptr;
    return reinterpret_cast<const KeyFrameKey*>(mpImage + track->keyOffset());
}

u32 rMotionList::getSequenceBits(const SequenceTrack* sequence, s32 from, s32 to) const {
    const SequenceSegment* segments = getSegments(sequence);
    if (!segments) return 0;
    u32 bits = 0;
    s64 end = 0;
    for (s32 i = 0; i < sequence->segmentNum(); ++i) {
        end += segments[i].length();
        if (end > from) bits |= segments[i].bits();
        if (end > to) break;
    }
    return bits;
}

rMotionList::KeyFrameValue rMotionList::evaluateKeyFrame(const KeyFrameTrack* track, f32 frame, u32* keyIndex) const {
    KeyFrameValue value{track ? track->kind() : u8{0xFF}, 0, 0.0f};
    const KeyFrameKey* keys = getKeyFrameKeys(track);
    if (!keys || value.kind > KeyFrameTrack::KIND_F32) return value;
    const bool isInt = value.kind == KeyFrameTrack::KIND_S32;
    const u32 n = track->keyNum();
    auto valueOf = [&](const KeyFrameKey& key, KeyFrameValue& out) {
        if (isInt)
            out.i = key.intValue();
        else
            out.f = key.floatValue();
    };
    u32 k = keyIndex && *keyIndex < n ? *keyIndex : 0;
    while (k > 0 && frame < static_cast<f32>(keys[k].frame())) --k;
    while (k + 1 < n && static_cast<f32>(keys[k + 1].frame()) <= frame) ++k;
    if (keyIndex) *keyIndex = k;
    if (frame < static_cast<f32>(keys[0].frame()) || k + 1 >= n) {
        valueOf(frame < static_cast<f32>(keys[0].frame()) ? keys[0] : keys[k], value);
        return value;
    }
    const KeyFrameKey& k0 = keys[k];
    const KeyFrameKey& k1 = keys[k + 1];
    const f32 span = static_cast<f32>(k1.frame()) - static_cast<f32>(k0.frame());
    // Two keys on one frame have no span between them: stay on the first.
    const f32 l = span > 0.0f ? (frame - static_cast<f32>(k0.frame())) / span : 0.0f;
    const f32 y0 = isInt ? static_cast<f32>(k0.intValue()) : k0.floatValue();
    const f32 y1 = isInt ? static_cast<f32>(k1.intValue()) : k1.floatValue();
    f32 added;
    switch (k0.mode()) {
        case KeyFrameKey::MODE_HOLD: added = 0.0f; break;
        case KeyFrameKey::MODE_LINEAR: added = (y1 - y0) * l; break;
        case KeyFrameKey::MODE_HERMITE: {
            const f32 s0 = k0.slopeOut();
            const f32 s1 = k0.slopeIn();
            added = (((2.0f * y0 + s0 - 2.0f * y1 + s1) * l + (3.0f * y1 - 3.0f * y0 - 2.0f * s0 - s1)) * l + s0) * l;
            break;
        }
        default: return value;  // an unknown mode is 0
    }
    if (isInt)
        value.i = static_cast<s32>(static_cast<u32>(k0.intValue()) + static_cast<u32>(lmtTruncate(added)));
    else
        value.f = y0 + added;
    return value;
}
