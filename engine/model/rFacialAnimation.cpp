#include "engine/model/rFacialAnimation.h"

#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"

KZ_DTI_DEFINE(rFacialAnimation, cResource, 0, 0);

namespace {

constexpr u32 kFcaBufferSize = 4096;

// The property names are code page 932 text.
constexpr const char kFcaNameMagic[] = "\x83\x7D\x83\x57\x83\x62\x83\x4E";                            // マジック
constexpr const char kFcaNameVersion[] = "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93";                  // バージョン
constexpr const char kFcaNameTracks[] = "\x83\x67\x83\x89\x83\x62\x83\x4E\x90\x94";                   // トラック数
constexpr const char kFcaNameFrames[] = "\x83\x74\x83\x8C\x81\x5B\x83\x80\x90\x94";                   // フレーム数
constexpr const char kFcaNameEyeRight[] = "\x96\xDA\x8A\xD6\x90\xDF\x94\xD4\x8D\x86\x28\x89\x45\x29";  // 目関節番号(右)
constexpr const char kFcaNameEyeLeft[] = "\x96\xDA\x8A\xD6\x90\xDF\x94\xD4\x8D\x86\x28\x8D\xB6\x29";   // 目関節番号(左)

void fcaReadKey(KzBufferedReader& reader, KzCurveKey& key) {
    key.frame = reader.readS32();
    key.mode = reader.readU32();
    key.value = reader.readF32();
    key.outTangent = reader.readF32();
    key.inTangent = reader.readF32();
    key.hermiteStart = reader.readF32();
    key.hermiteEnd = reader.readF32();
    key.outFrame = reader.readF32();
    key.inFrame = reader.readF32();
}

void fcaWriteKey(KzBufferedWriter& writer, const KzCurveKey& key) {
    writer.writeS32(key.frame);
    writer.writeU32(key.mode);
    for (f32 v : {key.value, key.outTangent, key.inTangent, key.hermiteStart, key.hermiteEnd, key.outFrame, key.inFrame})
        writer.writeF32(v);
}

}  // namespace

rFacialAnimation::rFacialAnimation() {
    mAttr = 0x12;
    mHeader[3] = 100;
}

rFacialAnimation::~rFacialAnimation() { freeTracks(); }

void rFacialAnimation::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    using P = KzProperty;
    list->add(P::pageBegin("HeaderInfo"));
    list->add(P::group("Header Group"));
    list->add(P::field(kFcaNameMagic, P::ATTR_READONLY, this, &mHeader[0]));
    list->add(P::field(kFcaNameVersion, P::ATTR_READONLY, this, &mHeader[1]));
    list->add(P::field(kFcaNameTracks, P::ATTR_READONLY, this, &mHeader[2]));
    list->add(P::field(kFcaNameFrames, P::ATTR_READONLY, this, &mHeader[3]));
    list->add(P::field(kFcaNameEyeRight, P::ATTR_READONLY, this, reinterpret_cast<s32*>(&mHeader[4])));
    list->add(P::field(kFcaNameEyeLeft, P::ATTR_READONLY, this, reinterpret_cast<s32*>(&mHeader[5])));
    list->add(P::groupEnd());
    list->add(P::pageEnd());
}

void rFacialAnimation::freeTracks() {
    if (!mpTracks) return;
    KzAllocator* allocator = DTI.getAllocator();
    for (u32 i = 0; i < mTrackNum; ++i)
        if (mpTracks[i].mpKeys) allocator->free(mpTracks[i].mpKeys);
    allocator->free(mpTracks);
    mpTracks = nullptr;
    mTrackNum = 0;
}

void rFacialAnimation::zeroHeader() { std::memset(mHeader, 0, sizeof(mHeader)); }

bool rFacialAnimation::load(KzStream* stream) {
    if (!stream) return false;
    KzBufferedReader reader(stream, kFcaBufferSize);
    const u32 total = stream->getSize();
    auto left = [&]() -> u64 {
        const u32 at = reader.tell();
        return total > at ? total - at : 0;
    };
    if (left() < HEADER_SIZE) {
        zeroHeader();
        return false;
    }
    for (u32& word : mHeader) word = reader.readU32();
    if (getMagic() != MAGIC || getVersion() != VERSION) {
        zeroHeader();
        return false;
    }
    freeTracks();
    auto fail = [this]() {
        zeroHeader();
        freeTracks();
        return false;
    };
    const u32 count = getTrackNum();
    // Every track takes at least its key count and default value.
    if (u64{count} * 8 > left()) return fail();
    KzAllocator* allocator = DTI.getAllocator();
    if (count) {
        mpTracks = static_cast<Track*>(allocator->alloc(sizeof(Track) * count, 16));
        if (!mpTracks) return fail();
        std::memset(mpTracks, 0, sizeof(Track) * count);
        mTrackNum = count;
    }
    for (u32 t = 0; t < count; ++t) {
        Track& track = mpTracks[t];
        if (left() < 8) return fail();
        const u32 keys = reader.readU32();
        track.mDefault = reader.readF32();
        if (u64{keys} * KzCurveKey::FILE_SIZE > left()) return fail();
        if (keys) {
            track.mpKeys = static_cast<KzCurveKey*>(allocator->alloc(sizeof(KzCurveKey) * keys, 16));
            if (!track.mpKeys) return fail();
            for (u32 k = 0; k < keys; ++k) fcaReadKey(reader, track.mpKeys[k]);
        }
        track.mKeyNum = keys;
    }
    return true;
}

bool rFacialAnimation::save(KzStream* stream) {
    if (!stream) return false;
    KzBufferedWriter writer(stream, kFcaBufferSize, 4096);
    for (u32 word : mHeader) writer.writeU32(word);
    for (u32 t = 0; t < mTrackNum && t < getTrackNum(); ++t) {
        const Track& track = mpTracks[t];
        writer.writeU32(track.mKeyNum);
        writer.writeF32(track.mDefault);
        for (u32 k = 0; k < track.mKeyNum; ++k) fcaWriteKey(writer, track.mpKeys[k]);
    }
    writer.flush();
    return true;
}

const KzCurveKey* rFacialAnimation::getKey(u32 track, u32 key) const {
    const Track* t = getTrack(track);
    return t && key < t->mKeyNum ? &t->mpKeys[key] : nullptr;
}

u32 rFacialAnimation::findKey(u32 track, f32 frame, u32 start) const {
    const Track* t = getTrack(track);
    if (!t) return 0;
    const u32 n = t->mKeyNum;
    const KzCurveKey* keys = t->mpKeys;
    auto before = [](u32 k) { return k ? k - 1 : 0; };
    if (start >= n) return before(start);
    u32 k = start;
    for (; n - k >= 4; k += 4) {
        if (static_cast<f32>(keys[k].frame) > frame) return before(k);
        if (static_cast<f32>(keys[k + 1].frame) > frame) return k;
        if (static_cast<f32>(keys[k + 2].frame) > frame) return k + 1;
        if (static_cast<f32>(keys[k + 3].frame) > frame) return k + 2;
    }
    for (; k < n; ++k)
        if (static_cast<f32>(keys[k].frame) > frame) return before(k);
    return n - 1;
}

f32 rFacialAnimation::evaluate(u32 track, f32 frame, u32 key) const {
    const Track* t = getTrack(track);
    if (!t) return 0.0f;
    const u32 n = t->mKeyNum;
    if (n == 0) return t->mDefault;
    if (key >= n - 1) return t->mpKeys[n - 1].value;
    return interpolateCurveKey(frame, t->mpKeys[key], t->mpKeys[key + 1], t->mDefault);
}
