#include "engine/sound/rSoundDirectionalSet.h"

#include <cstring>

#include "engine/core/KzBufferedWriter.h"
#include "engine/sound/SoundDataBytes.h"

KZ_DTI_DEFINE(rSoundDirectionalSet, cResource, 0, 0);

namespace {

constexpr u8 kDirectionalTag[4] = {'S', 'D', 'S', 'R'};

}  // namespace

rSoundDirectionalSet::rSoundDirectionalSet() { mAttr = 0x12; }

bool rSoundDirectionalSet::load(KzStream* stream) {
    std::vector<u8> file;
    if (!nSoundData::readWhole(stream, file) || file.size() < 16) return false;
    const u8* data = file.data();
    const u64 size = file.size();
    if (std::memcmp(data, kDirectionalTag, 4) != 0 || nSoundData::getU32(data + 4) != VERSION) return false;
    const u32 entryNum = nSoundData::getU32(data + 8);
    const u32 curveNum = nSoundData::getU32(data + 12);
    const u64 curveStart = 16 + u64{entryNum} * 8;
    if (entryNum >= 0xFFFFu || curveStart + u64{curveNum} * 16 > size) return false;

    std::vector<Curve> curves(curveNum);
    for (u32 i = 0; i < curveNum; ++i) {
        const u8* record = data + curveStart + u64{i} * 16;
        const u32 count = nSoundData::getU32(record);
        const u32 offset = nSoundData::getU32(record + 12);
        Curve& curve = curves[i];
        curve.value0 = nSoundData::getF32(record + 4);
        curve.value1 = nSoundData::getF32(record + 8);
        if (offset == 0xFFFFFFFFu) {
            if (count != 0) return false;
            continue;
        }
        if (u64{offset} + u64{count} * 8 > size) return false;
        curve.hasPoints = true;
        curve.points.resize(count);
        for (u32 p = 0; p < count; ++p) {
            curve.points[p].position = nSoundData::getF32(data + offset + u64{p} * 8);
            curve.points[p].value = nSoundData::getF32(data + offset + u64{p} * 8 + 4);
        }
    }
    std::vector<Entry> entries(entryNum);
    for (u32 i = 0; i < entryNum; ++i) {
        const u8* record = data + 16 + u64{i} * 8;
        entries[i].id = nSoundData::getU32(record);
        // 0xFFFF is the unmapped id; anything above cannot be mapped.
        if (entries[i].id > 0xFFFFu) return false;
        const u32 offset = nSoundData::getU32(record + 4);
        if (offset == 0xFFFFFFFFu) continue;
        // An entry's offset must land on a curve record.
        if (offset < curveStart || (offset - curveStart) % 16 != 0 || (offset - curveStart) / 16 >= curveNum)
            return false;
        entries[i].curve = static_cast<s32>((offset - curveStart) / 16);
    }
    std::vector<u16> idMap = nSoundData::buildIdMap(entryNum, [&](u32 i) { return entries[i].id; });
    mEntries.swap(entries);
    mCurves.swap(curves);
    mIdMap.swap(idMap);
    return true;
}

bool rSoundDirectionalSet::save(KzStream* stream) {
    if (!stream) return false;
    KzBufferedWriter writer(stream, 4096);
    const u32 curveStart = 16 + getEntryNum() * 8;
    writer.write(kDirectionalTag, 4);
    writer.writeU32(VERSION);
    writer.writeU32(getEntryNum());
    writer.writeU32(static_cast<u32>(mCurves.size()));
    for (const Entry& entry : mEntries) {
        writer.writeU32(entry.id);
        writer.writeU32(entry.curve < 0 ? 0xFFFFFFFFu : curveStart + static_cast<u32>(entry.curve) * 16);
    }
    u32 at = curveStart + static_cast<u32>(mCurves.size()) * 16;
    for (const Curve& curve : mCurves) {
        writer.writeU32(static_cast<u32>(curve.points.size()));
        writer.writeF32(curve.value0);
        writer.writeF32(curve.value1);
        writer.writeU32(curve.hasPoints ? at : 0xFFFFFFFFu);
        if (curve.hasPoints) at += static_cast<u32>(curve.points.size()) * 8;
    }
    for (const Curve& curve : mCurves)
        for (const Point& p : curve.points) {
            writer.writeF32(p.position);
            writer.writeF32(p.value);
        }
    writer.flush();
    return true;
}

f32 rSoundDirectionalSet::getValue(u32 id, f32 x) const {
    const s32 index = nSoundData::lookUpIdMap(mIdMap, id);
    if (index < 0 || static_cast<u32>(index) >= mEntries.size() || mEntries[index].curve < 0) return 1.0f;
    const Curve& curve = mCurves[mEntries[index].curve];
    if (x <= 0.0f) return curve.value0;
    if (x >= 1.0f) return curve.value1;
    Point lower{0.0f, curve.value0};
    Point upper{1.0f, curve.value1};
    for (const Point& p : curve.points) {
        if (p.position > x) {
            upper = p;
            break;
        }
        lower = p;
    }
    if (!(upper.position != lower.position)) return lower.value;
    return lower.value + (x - lower.position) / (upper.position - lower.position) * (upper.value - lower.value);
}
