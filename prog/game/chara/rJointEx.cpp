#include "prog/game/chara/rJointEx.h"

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzStream.h"

KZ_DTI_DEFINE(cJointExBase, KzObject, 0, 0);
KZ_DTI_DEFINE(cJointTwist, cJointExBase, 0, 0);
KZ_DTI_DEFINE(rJointEx, cResource, 0, 0);

namespace {
void jexPutU32(KzStream* stream, u32 v, bool* ok) {
    const u8 b[4] = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)};
    if (stream->write(b, 4) != 4) *ok = false;
}
}  // namespace

rJointEx::~rJointEx() { unload(); }

void rJointEx::unload() { mEntries.clear(); }

cJointExBase* rJointEx::getEntry(u32 group, u32 index) const {
    return group == 0 && index < mEntries.size() ? mEntries[index].get() : nullptr;
}

const cJointTwist* rJointEx::getTwist(u32 index) const {
    return index < mEntries.size() ? mEntries[index].get() : nullptr;
}

void rJointEx::addTwist(const cJointTwist& twist) {
    auto entry = std::make_unique<cJointTwist>();
    entry->mTwistJointNo = twist.mTwistJointNo;
    entry->mSourceJointNo = twist.mSourceJointNo;
    entry->mAxis = twist.mAxis;
    entry->mRatio = twist.mRatio;
    entry->mReserved[0] = twist.mReserved[0];
    entry->mReserved[1] = twist.mReserved[1];
    mEntries.push_back(std::move(entry));
}

bool rJointEx::load(KzStream* stream) {
    unload();
    if (!stream) return false;
    const u64 size = stream->getSize();
    KzBufferedReader reader(stream);
    const u64 start = reader.tell();
    if (size < start + 16) return false;
    const u32 tag = reader.readU32();
    const u32 version = reader.readU32();
    const u32 count = reader.readU32();
    const u32 dataSize = reader.readU32();
    if (tag != TAG || version != VERSION) return false;
    // The records must fit both the announced block and the stream.
    const u64 need = u64{count} * RECORD_SIZE;
    if (dataSize < need || size - start - 16 < need) return false;
    std::vector<std::unique_ptr<cJointTwist>> entries;
    entries.reserve(count);
    for (u32 i = 0; i < count; ++i) {
        auto entry = std::make_unique<cJointTwist>();
        entry->mTwistJointNo = reader.readU32();
        entry->mSourceJointNo = reader.readU32();
        entry->mAxis = reader.readU32();
        entry->mRatio = reader.readF32();
        entry->mReserved[0] = reader.readU32();
        entry->mReserved[1] = reader.readU32();
        entries.push_back(std::move(entry));
    }
    mEntries = std::move(entries);
    return true;
}

bool rJointEx::save(KzStream* stream) {
    if (!stream) return false;
    bool ok = true;
    const u32 count = static_cast<u32>(mEntries.size());
    jexPutU32(stream, TAG, &ok);
    jexPutU32(stream, VERSION, &ok);
    jexPutU32(stream, count, &ok);
    jexPutU32(stream, (count * ENTRY_SIZE + 15u) & ~15u, &ok);
    for (const auto& e : mEntries) {
        jexPutU32(stream, e->mTwistJointNo, &ok);
        jexPutU32(stream, e->mSourceJointNo, &ok);
        jexPutU32(stream, e->mAxis, &ok);
        u32 bits;
        static_assert(sizeof bits == sizeof e->mRatio);
        __builtin_memcpy(&bits, &e->mRatio, 4);
        jexPutU32(stream, bits, &ok);
        jexPutU32(stream, e->mReserved[0], &ok);
        jexPutU32(stream, e->mReserved[1], &ok);
    }
    return ok;
}
