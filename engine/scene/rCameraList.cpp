#include "engine/scene/rCameraList.h"

#include <cstring>

#include "engine/core/KzStream.h"

KZ_DTI_DEFINE(rCameraList, cResource, 0, 0);

namespace {

f32 cameraListF32(const u8* p) {
    u32 bits = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24);
    f32 value;
    std::memcpy(&value, &bits, 4);
    return value;
}

}  // namespace

bool rCameraList::Track::sample(f32 frame, f32* out) const {
    if (!keys || count == 0 || width == 0 || width > 4) return false;
    const u32 stride = (1 + width) * 4;
    auto frameOf = [&](u32 i) { return cameraListF32(keys + i * stride); };
    auto valueOf = [&](u32 i, u32 c) { return cameraListF32(keys + i * stride + 4 + c * 4); };
    u32 next = 0;
    while (next < count && frameOf(next) <= frame) ++next;
    if (next == 0 || next == count) {
        const u32 at = next == 0 ? 0 : count - 1;
        for (u32 c = 0; c < width; ++c) out[c] = valueOf(at, c);
        return true;
    }
    const u32 prev = next - 1;
    const f32 span = frameOf(next) - frameOf(prev);
    const f32 t = span > 0.0f ? (frame - frameOf(prev)) / span : 0.0f;
    for (u32 c = 0; c < width; ++c) out[c] = valueOf(prev, c) + (valueOf(next, c) - valueOf(prev, c)) * t;
    return true;
}

rCameraList::rCameraList() { mAttr = 0x12; }

rCameraList::~rCameraList() { unload(); }

u32 rCameraList::readU32At(u32 offset) const {
    if (offset > mBlock.size() || mBlock.size() - offset < 4) return 0;
    const u8* p = mBlock.data() + offset;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24);
}

bool rCameraList::checkTrack(u32 offset) const {
    const u64 size = mBlock.size();
    if (offset < 8 || offset + 8ull > size) return false;
    const u64 count = readU32At(offset);
    const u64 width = readU32At(offset + 4);
    if (width < 1 || width > 4) return false;
    return count * (1 + width) * 4 <= size - offset - 8;
}

bool rCameraList::load(KzStream* stream) {
    unload();
    if (!stream) return false;
    const u32 size = stream->getSize();
    const u32 at = stream->tell();
    const u32 n = size > at ? size - at : 0;
    mBlock.resize(n);
    if (n && stream->read(mBlock.data(), n) != n) return false;
    if (n < 8 || readU32At(0) != TAG) return false;
    if ((mBlock[4] | (mBlock[5] << 8)) != VERSION) return false;
    const u32 entries = mBlock[6] | (mBlock[7] << 8);
    if (8ull + 4ull * entries > n) return false;
    for (u32 i = 0; i < entries; ++i) {
        const u32 entry = readU32At(8 + 4 * i);
        if (entry == 0) continue;
        if (entry + static_cast<u64>(ENTRY_SIZE) > n) return false;
        for (u32 t = 0; t < TRACK_NUM; ++t) {
            const u32 track = readU32At(entry + TRACK_POSITION[t]);
            if (track != 0 && !checkTrack(track)) return false;
        }
    }
    mLoaded = true;
    return true;
}

void rCameraList::unload() {
    mBlock.clear();
    mBlock.shrink_to_fit();
    mLoaded = false;
}

u32 rCameraList::getEntryCount() const { return mLoaded ? (mBlock[6] | (mBlock[7] << 8)) : 0; }

const u8* rCameraList::getEntry(u32 index) const {
    if (index >= getEntryCount()) return nullptr;
    const u32 entry = readU32At(8 + 4 * index);
    return entry ? mBlock.data() + entry : nullptr;
}

u32 rCameraList::getFrameCount(u32 index) const {
    const u8* entry = getEntry(index);
    return entry ? readU32At(static_cast<u32>(entry - mBlock.data()) + 16) : 0;
}

u32 rCameraList::getFovKind(u32 index) const {
    const u8* entry = getEntry(index);
    return entry ? readU32At(static_cast<u32>(entry - mBlock.data()) + 20) : 0;
}

u32 rCameraList::getTrackOffset(u32 index, u32 track) const {
    const u8* entry = getEntry(index);
    if (!entry || track >= TRACK_NUM) return 0;
    return readU32At(static_cast<u32>(entry - mBlock.data()) + TRACK_POSITION[track]);
}

bool rCameraList::getTrack(u32 index, u32 track, Track* out) const {
    const u32 offset = getTrackOffset(index, track);
    if (offset == 0) return false;
    out->count = readU32At(offset);
    out->width = readU32At(offset + 4);
    out->keys = mBlock.data() + offset + 8;
    return true;
}
