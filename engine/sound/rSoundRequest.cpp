#include "engine/sound/rSoundRequest.h"

#include <cstring>

#include "engine/core/KzBufferedWriter.h"
#include "engine/resource/sResource.h"
#include "engine/sound/SoundDataBytes.h"
#include "engine/sound/rSoundBank.h"

KZ_DTI_DEFINE(rSoundRequest, cResource, 0, 0);

namespace {

constexpr u8 kRequestTag[4] = {'S', 'R', 'Q', 'R'};

s16 requestBus(s16 bus) { return bus > 3 ? -1 : bus; }

// The bank path at an index of the path table: its offset word and the
// zero-terminated text must both lie inside the image.
bool readRequestPath(const std::vector<u8>& image, u32 pathTable, u32 index, std::string& out) {
    const u64 at = u64{pathTable} + u64{index} * 4;
    if (at + 4 > image.size()) return false;
    const u32 offset = nSoundData::getU32(image.data() + at);
    if (offset >= image.size()) return false;
    const void* end = std::memchr(image.data() + offset, 0, image.size() - offset);
    if (!end) return false;
    out.assign(reinterpret_cast<const char*>(image.data() + offset), static_cast<const char*>(end));
    return true;
}

}  // namespace

u16 rSoundRequest::Entry::getRequestNo() const { return nSoundData::getU16(mpBytes); }
u32 rSoundRequest::Entry::getCategory() const {
    const u32 category = nSoundData::getU32(mpBytes + 4);
    return category <= 3 ? category : 0;
}
u32 rSoundRequest::Entry::getKind() const { return nSoundData::getU32(mpBytes + 8); }
s16 rSoundRequest::Entry::getLinkId(u32 n) const { return n < 3 ? nSoundData::getS16(mpBytes + 14 + 2 * n) : -1; }
s16 rSoundRequest::Entry::getNextRequestNo() const { return nSoundData::getS16(mpBytes + 28); }
u16 rSoundRequest::Entry::getSoundNo() const { return nSoundData::getU16(mpBytes + 30); }
f32 rSoundRequest::Entry::getVolume() const { return nSoundData::getF32(mpBytes + 36); }
s32 rSoundRequest::Entry::getPitch() const { return nSoundData::getS32(mpBytes + 44); }
s32 rSoundRequest::Entry::getCurveA() const { return nSoundData::getS32(mpBytes + 56); }
s32 rSoundRequest::Entry::getCurveB() const { return nSoundData::getS32(mpBytes + 60); }
s32 rSoundRequest::Entry::getDirectionalCurve() const { return nSoundData::getS32(mpBytes + 64); }
s32 rSoundRequest::Entry::getBankPathIndex() const { return nSoundData::getS32(mpBytes + 84); }
u32 rSoundRequest::Entry::getWord92() const { return nSoundData::getU32(mpBytes + 92); }
s32 rSoundRequest::Entry::getCurveC() const { return nSoundData::getS32(mpBytes + 100); }
s16 rSoundRequest::Entry::getOutputBus() const { return requestBus(nSoundData::getS16(mpBytes + 108)); }
s16 rSoundRequest::Entry::getSendBus() const { return requestBus(nSoundData::getS16(mpBytes + 110)); }
s32 rSoundRequest::Entry::getSpeakerSetIndex() const { return nSoundData::getS32(mpBytes + 124); }

rSoundRequest::rSoundRequest() { mAttr = 0x12; }

void rSoundRequest::attachBank(u32 index, rSoundBank* bank) {
    if (index >= mEntries.size()) return;
    Entry& entry = mEntries[index];
    if (bank) bank->addRef();
    if (entry.mpBank) {
        if (sResource* manager = sResource::getInstance())
            manager->release(entry.mpBank);
        else
            entry.mpBank->release();
    }
    entry.mpBank = bank;
}

rSoundRequest::~rSoundRequest() { unload(); }

void rSoundRequest::unload() {
    for (Entry& entry : mEntries) {
        if (!entry.mpBank) continue;
        if (sResource* manager = sResource::getInstance())
            manager->release(entry.mpBank);
        else
            entry.mpBank->release();
        entry.mpBank = nullptr;
    }
    mEntries.clear();
    mTables.clear();
    mBankPaths.clear();
    mIdMap.clear();
    mImage.clear();
}

bool rSoundRequest::load(KzStream* stream) {
    std::vector<u8> image;
    if (!nSoundData::readWhole(stream, image) || image.size() < HEADER_SIZE) return false;
    const u8* data = image.data();
    if (std::memcmp(data, kRequestTag, 4) != 0 || nSoundData::getU32(data + 4) != VERSION) return false;
    const u32 entryNum = nSoundData::getU32(data + 8);
    // The id map holds entry indices in 16 bits, 0xFFFF meaning none.
    if (entryNum >= 0xFFFFu || HEADER_SIZE + u64{entryNum} * ENTRY_SIZE > image.size()) return false;
    u32 counts[cSoundSpeakerTables::TABLE_NUM];
    u32 offsets[cSoundSpeakerTables::TABLE_NUM];
    for (u32 t = 0; t < cSoundSpeakerTables::TABLE_NUM; ++t) {
        counts[t] = nSoundData::getU32(data + 12 + 4 * t);
        offsets[t] = nSoundData::getU32(data + 32 + 4 * t);
    }
    const u32 pathTable = nSoundData::getU32(data + 28);
    cSoundSpeakerTables tables;
    if (!tables.read(data, image.size(), counts, offsets)) return false;

    std::vector<Entry> entries(entryNum);
    s32 highestPath = -1;
    for (u32 i = 0; i < entryNum; ++i) {
        Entry& entry = entries[i];
        entry.mpBytes = data + HEADER_SIZE + u64{i} * ENTRY_SIZE;
        const s32 path = entry.getBankPathIndex();
        if (path < -1) return false;
        if (path > highestPath) highestPath = path;
        const s32 set = entry.getSpeakerSetIndex();
        if (set != -1) {
            entry.mpSpeakerSet = tables.getRecord(cSoundSpeakerTables::TABLE_A, set);
            if (!entry.mpSpeakerSet) return false;
        }
    }
    std::vector<std::string> paths(static_cast<size_t>(highestPath + 1));
    for (u32 p = 0; p < paths.size(); ++p)
        if (!readRequestPath(image, pathTable, p, paths[p])) return false;
    std::vector<u16> idMap =
        nSoundData::buildIdMap(entryNum, [&](u32 i) { return u32{entries[i].getRequestNo()}; });

    unload();
    sResource* manager = sResource::getInstance();
    for (Entry& entry : entries) {
        const s32 path = entry.getBankPathIndex();
        if (path < 0 || !manager) continue;
        cResource* bank = manager->create(&rSoundBank::DTI, paths[path].c_str(), sResource::FLAG_LOAD);
        entry.mpBank = static_cast<rSoundBank*>(bank);
    }
    mImage.swap(image);
    mEntries.swap(entries);
    mTables = tables;
    mBankPaths.swap(paths);
    mIdMap.swap(idMap);
    return true;
}

const rSoundRequest::Entry* rSoundRequest::getEntry(u32 requestNo) const {
    if (mIdMap.empty()) {
        for (const Entry& entry : mEntries)
            if (entry.getRequestNo() == requestNo) return &entry;
        return nullptr;
    }
    const s32 index = nSoundData::lookUpIdMap(mIdMap, requestNo);
    return index >= 0 && static_cast<u32>(index) < mEntries.size() ? &mEntries[index] : nullptr;
}

bool rSoundRequest::save(KzStream* stream) {
    if (!stream || mIdMap.empty()) return false;
    const u32 entryNum = getEntryNum();
    // Layout: header, entries, path table, paths, padding, tables A to D.
    u32 at = HEADER_SIZE + entryNum * ENTRY_SIZE;
    const u32 pathTable = at;
    at += static_cast<u32>(mBankPaths.size()) * 4;
    std::vector<u32> pathOffsets;
    for (const std::string& path : mBankPaths) {
        pathOffsets.push_back(at);
        at += static_cast<u32>(path.size()) + 1;
    }
    const u32 padding = (16 - at % 16) % 16;
    at += padding;
    u32 offsets[cSoundSpeakerTables::TABLE_NUM];
    for (u32 t = 0; t < cSoundSpeakerTables::TABLE_NUM; ++t) {
        offsets[t] = at;
        at += mTables.getCount(t) * cSoundSpeakerTables::RECORD_SIZE[t];
    }

    KzBufferedWriter writer(stream, 4096);
    writer.write(kRequestTag, 4);
    writer.writeU32(VERSION);
    writer.writeU32(entryNum);
    for (u32 t = 0; t < cSoundSpeakerTables::TABLE_NUM; ++t) writer.writeU32(mTables.getCount(t));
    writer.writeU32(pathTable);
    for (u32 t = 0; t < cSoundSpeakerTables::TABLE_NUM; ++t) writer.writeU32(offsets[t]);
    for (const Entry& entry : mEntries) writer.write(entry.mpBytes, ENTRY_SIZE);
    for (u32 offset : pathOffsets) writer.writeU32(offset);
    for (const std::string& path : mBankPaths) writer.writeString(path.c_str());
    for (u32 i = 0; i < padding; ++i) writer.writeU8(0);
    for (u32 t = 0; t < cSoundSpeakerTables::TABLE_NUM; ++t)
        if (mTables.getCount(t)) writer.write(mTables.getTable(t), mTables.getCount(t) * cSoundSpeakerTables::RECORD_SIZE[t]);
    writer.flush();
    return true;
}
