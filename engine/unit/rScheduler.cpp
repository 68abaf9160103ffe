#include "engine/unit/rScheduler.h"

#include <cstring>
#include <new>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzStream.h"
#include "engine/resource/sResource.h"

KZ_DTI_DEFINE(rScheduler, cResource, 0, 0);

namespace {

u32 word(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

u16 half(const u8* p) {
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}

void* allocate(size_t bytes) {
    KzAllocator* allocator = rScheduler::DTI.getAllocator();
    void* block = allocator ? allocator->alloc(bytes ? bytes : 1, 16) : nullptr;
    if (block) std::memset(block, 0, bytes ? bytes : 1);
    return block;
}

void freeBlock(void* block) {
    if (!block) return;
    if (KzAllocator* allocator = rScheduler::DTI.getAllocator()) allocator->free(block);
}

}  // namespace

// ---- tracks ----------------------------------------------------------------------

u32 rScheduler::Track::getKeyFrame(u32 k) const { return word(keys + k * 4) & 0xFFFFFF; }
u8 rScheduler::Track::getKeyCode(u32 k) const { return static_cast<u8>(word(keys + k * 4) >> 24); }
s32 rScheduler::Track::getS32(u32 k) const { return static_cast<s32>(word(values + k * 4)); }
u32 rScheduler::Track::getU32(u32 k) const { return word(values + k * 4); }
u8 rScheduler::Track::getU8(u32 k) const { return values[k]; }

f32 rScheduler::Track::getF32(u32 k) const {
    f32 v;
    std::memcpy(&v, values + k * 4, 4);
    return v;
}

void rScheduler::Track::getFloats(u32 k, f32* out, u32 n) const { std::memcpy(out, values + k * n * 4, n * 4); }

u32 rScheduler::valueSize(u8 kind) {
    switch (kind) {
        case KIND_INTEGER:
        case KIND_REAL:
        case KIND_UNITREF:
        case KIND_RESOURCE:
        case KIND_STRING:
        case KIND_EVENT:
            return 4;
        case KIND_VECTOR:
            return 16;
        case KIND_FLAG:
            return 1;
        case KIND_MATRIX:
            return 64;
        default:
            return 0;
    }
}

// ---- the resource --------------------------------------------------------------------

rScheduler::rScheduler() { mAttr = 16; }

rScheduler::~rScheduler() { unloadImage(); }

void rScheduler::unloadImage() {
    for (u32 i = 0; mpTracks && i < mTrackNum; ++i) {
        Track& t = mpTracks[i];
        if (t.resources) {
            for (u32 k = 0; k < t.keyNum; ++k) {
                if (t.resources[k]) t.resources[k]->release();
            }
        }
        freeBlock(t.resources);
        freeBlock(t.strings);
    }
    freeBlock(mpTracks);
    freeBlock(mpImage);
    mpTracks = nullptr;
    mpImage = nullptr;
    mTrackNum = 0;
    mFrameWord = 0;
    mMarkerIndex = 0;
}

u32 rScheduler::getTrackNum() { return mpImage ? mTrackNum : 0; }
u32 rScheduler::getFrameNum() { return mpImage ? (mFrameWord & 0xFFFFFF) : 0; }
bool rScheduler::isFloorFrame() { return mpImage && (mFrameWord & 0x1000000) != 0; }

const rScheduler::Track* rScheduler::getMarkerTrack() const {
    return mpImage && mMarkerIndex != 0 ? getTrack(mMarkerIndex) : nullptr;
}

bool rScheduler::load(KzStream* stream) {
    unloadImage();
    if (!stream) return false;
    const u32 size = stream->getSize();
    if (size < HEADER_SIZE) return false;
    KzAllocator* allocator = DTI.getAllocator();
    mpImage = allocator ? static_cast<u8*>(allocator->alloc(size, 16)) : nullptr;
    if (!mpImage) return false;
    u32 got = 0;
    while (got < size) {
        const u32 n = stream->read(mpImage + got, size - got);
        if (n == 0) break;
        got += n;
    }
    if (got != size || !build(size)) {
        unloadImage();
        return false;
    }
    return true;
}

bool rScheduler::build(u32 size) {
    const u8* image = mpImage;
    if (word(image) != MAGIC || half(image + 4) != VERSION) return false;
    const u32 trackNum = half(image + 6);
    if ((size - HEADER_SIZE) / TRACK_SIZE < trackNum) return false;
    mFrameWord = word(image + 12);
    mMarkerIndex = word(image + 16);
    const u32 pool = word(image + 20);
    if (pool > size) return false;
    // A text of the pool: inside the image and terminated there.
    auto text = [&](u32 offset, const char** out) {
        const u64 at = static_cast<u64>(pool) + offset;
        if (at >= size) return false;
        const void* end = std::memchr(image + at, 0, size - at);
        if (!end) return false;
        *out = reinterpret_cast<const char*>(image + at);
        return true;
    };
    auto fits = [&](u32 offset, u64 bytes) { return offset <= size && bytes <= size - offset; };

    mpTracks = static_cast<Track*>(allocate(sizeof(Track) * trackNum));
    if (!mpTracks) return false;
    for (u32 i = 0; i < trackNum; ++i) new (&mpTracks[i]) Track();
    mTrackNum = trackNum;

    for (u32 i = 0; i < trackNum; ++i) {
        const u8* r = image + HEADER_SIZE + i * TRACK_SIZE;
        Track& t = mpTracks[i];
        t.kind = r[0];
        t.type = r[1];
        t.keyNum = half(r + 2);
        t.word4 = word(r + 4);
        t.word12 = word(r + 12);
        if (t.kind < KIND_NAMED || t.kind > KIND_MATRIX) return false;
        if (t.kind != KIND_NONE && !text(word(r + 8), &t.name)) return false;
        if (t.kind == KIND_UNIT || t.kind == KIND_SYSTEM) t.dti = KzDTI::findById(t.word12);
        if (t.kind >= KIND_OBJECT && t.word4 >= trackNum) return false;  // the owner must be a track
        if (!t.hasKeys()) continue;
        const u32 keys = word(r + 16);
        const u32 values = word(r + 20);
        if ((keys & 3) != 0 || !fits(keys, static_cast<u64>(t.keyNum) * 4)) return false;
        if (!fits(values, static_cast<u64>(t.keyNum) * valueSize(t.kind))) return false;
        t.keys = image + keys;
        t.values = image + values;
    }
    if (mMarkerIndex != 0 && (mMarkerIndex >= trackNum || !mpTracks[mMarkerIndex].hasKeys())) return false;

    // Values that name something: checked, then resolved.
    for (u32 i = 0; i < trackNum; ++i) {
        Track& t = mpTracks[i];
        if (t.kind == KIND_UNITREF) {
            for (u32 k = 0; k < t.keyNum; ++k) {
                if (t.getU32(k) >= trackNum) return false;
            }
        } else if (t.kind == KIND_STRING && t.keyNum) {
            t.strings = static_cast<const char**>(allocate(sizeof(const char*) * t.keyNum));
            if (!t.strings) return false;
            for (u32 k = 0; k < t.keyNum; ++k) {
                const u32 offset = t.getU32(k);
                if (offset != 0 && !text(offset, &t.strings[k])) return false;
            }
        } else if (t.kind == KIND_RESOURCE && t.keyNum) {
            t.resources = static_cast<cResource**>(allocate(sizeof(cResource*) * t.keyNum));
            if (!t.resources) return false;
            for (u32 k = 0; k < t.keyNum; ++k) {
                const u32 offset = t.getU32(k);
                if (offset == 0) continue;
                const u64 at = static_cast<u64>(pool) + offset;
                const char* path = nullptr;
                if (at > size || size - at < 4 || !text(offset + 4, &path)) return false;
                KzDTI* dti = KzDTI::findById(word(image + at));
                sResource* manager = sResource::getInstance();
                if (dti && manager && dti->isKindOf(&cResource::DTI)) {
                    t.resources[k] = manager->create(dti, path, sResource::FLAG_LOAD);
                }
            }
        }
    }
    return true;
}
