#include "engine/app/rVibration.h"

#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"

KZ_DTI_DEFINE(rVibration, cResource, 0, 0);

namespace {

constexpr u8 kTag[4] = {'V', 'I', 'B', 0};

u32 getLE32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

u16 getLE16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }

void putLE32(u8* p, u32 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v >> 16);
    p[3] = static_cast<u8>(v >> 24);
}

void putLE16(u8* p, u16 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}

// A record reference (offset in bits 8-31, 0 for none) must leave room for
// the whole record inside the body.
bool recordFits(u32 reference, u32 bodySize) {
    const u64 offset = reference >> 8;
    return offset == 0 || offset + rVibration::RECORD_SIZE <= bodySize;
}

// Temporary blocks of load and save.
struct TempBlock {
    explicit TempBlock(u32 size) : allocator(getAllocator(KzMemoryAllocator::TEMPORARY)) {
        if (allocator && size) data = static_cast<u8*>(allocator->alloc(size, 16));
    }
    ~TempBlock() {
        if (data) allocator->free(data);
    }
    KzAllocator* allocator;
    u8* data = nullptr;
};

}  // namespace

rVibration::rVibration() { mAttr = ATTRIBUTES; }

rVibration::~rVibration() { unload(); }

void rVibration::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    list->add(KzProperty::accessor<KzProperty::TYPE_U32, &rVibration::getResourceSize, &rVibration::setResourceSize>(
        "mResourceSize", 0, this));
    list->add(KzProperty::field("mBaseFps", 0, this, &mBaseFps));
    list->add(KzProperty::field("mListNum", 0, this, &mListNum));
}

void rVibration::unload() {
    if (mpBody) DTI.getAllocator()->free(mpBody);
    mpBody = nullptr;
    mBodySize = 0;
    mBaseFps = 0.0f;
    mListNum = 0;
    mAttr = ATTRIBUTES;
}

bool rVibration::load(KzStream* stream) {
    if (!stream) return false;
    const u32 size = stream->getSize();
    if (size < HEADER_SIZE) return false;
    TempBlock file(size);
    if (!file.data) return false;
    if (stream->read(file.data, size) < size) return false;
    const u8* header = file.data;
    if (std::memcmp(header, kTag, 4) != 0 || getLE32(header + 4) != VERSION) return false;

    const u32 bodySize = getLE32(header + 8);
    const u32 listNum = getLE16(header + 14);
    // The body must lie inside the file, hold the whole list table, and
    // every record a list names must lie inside the body.
    if (bodySize == 0 || bodySize > size - HEADER_SIZE) return false;
    const u8* body = header + HEADER_SIZE;
    if (static_cast<u64>(listNum) * LIST_ENTRY_SIZE > bodySize) return false;
    for (u32 i = 0; i < listNum; ++i) {
        const u8* entry = body + i * LIST_ENTRY_SIZE;
        if (!recordFits(getLE32(entry), bodySize) || !recordFits(getLE32(entry + 4), bodySize)) return false;
    }

    u8* block = static_cast<u8*>(DTI.getAllocator()->alloc(bodySize, 16));
    if (!block) return false;
    unload();
    std::memcpy(block, body, bodySize);
    mpBody = block;
    mBodySize = bodySize;
    mBaseFps = static_cast<f32>(getLE16(header + 12));
    mListNum = listNum;
    return true;
}

bool rVibration::save(KzStream* stream) {
    if (!stream || !mpBody) return false;
    const u32 total = HEADER_SIZE + mBodySize;
    TempBlock file(total);
    if (!file.data) return false;
    std::memcpy(file.data, kTag, 4);
    putLE32(file.data + 4, VERSION);
    putLE32(file.data + 8, mBodySize);
    // The rate is kept as a float; the file holds it truncated to 16 bits.
    const f32 fps = mBaseFps >= 0.0f ? (mBaseFps < 65535.0f ? mBaseFps : 65535.0f) : 0.0f;
    putLE16(file.data + 12, static_cast<u16>(fps));
    putLE16(file.data + 14, static_cast<u16>(mListNum));
    std::memcpy(file.data + HEADER_SIZE, mpBody, mBodySize);
    return stream->write(file.data, total) == total;
}

u32 rVibration::readU32(u32 offset) const {
    if (!mpBody || static_cast<u64>(offset) + 4 > mBodySize) return 0;
    return getLE32(mpBody + offset);
}

f32 rVibration::readF32(u32 offset) const {
    const u32 bits = readU32(offset);
    f32 value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void rVibration::writeF32(u32 offset, f32 value) {
    if (!mpBody || static_cast<u64>(offset) + 4 > mBodySize) return;
    u32 bits;
    std::memcpy(&bits, &value, 4);
    putLE32(mpBody + offset, bits);
}
