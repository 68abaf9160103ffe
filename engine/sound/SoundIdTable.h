#pragma once
// The loading shared by the sound EQ and reverb resources: a 12-byte header
// (tag, version byte 1, a reserved byte, u16 entry count, a kept word) and
// the packed entries, each copied into an entry object; the entries are
// found by id through a u16 id map (-1 is left out).
#include <cstring>
#include <memory>
#include <vector>

#include "engine/sound/SoundDataBytes.h"

namespace nSoundData {

struct TableHeader {
    u8 tag[4] = {};
    u8 version = 1;
    u8 reserved = 0;
    u16 entryNum = 0;
    u32 word = 0;
};

template <class T>
class IdTable {
public:
    // Reads a table file whose entries are `entrySize` bytes. A refused file
    // (empty, short, another tag or version, entries past its end, an id
    // above 0xFFFE other than -1) leaves
    // the table as it was.
    bool load(KzStream* stream, TableHeader& header, u32 entrySize) {
        std::vector<u8> file;
        if (!readWhole(stream, file) || file.size() < 12) return false;
        const u8* data = file.data();
        if (std::memcmp(data, header.tag, 4) != 0 || data[4] != 1) return false;
        const u16 count = getU16(data + 6);
        if (12 + u64{count} * entrySize > file.size()) return false;
        std::vector<std::unique_ptr<T>> entries;
        entries.reserve(count);
        for (u32 i = 0; i < count; ++i) {
            entries.emplace_back(new T());
            entries.back()->setFromFile(data + 12 + u64{i} * entrySize);
            // An id the map's 16 bits cannot hold refuses the file.
            const u32 id = entries.back()->mId;
            if (id != 0xFFFFFFFFu && id >= 0xFFFFu) return false;
        }
        std::vector<u16> map = buildIdMap(count, [&](u32 i) {
            const u32 id = entries[i]->mId;
            return id == 0xFFFFFFFFu ? 0xFFFFu : id;
        });
        std::memcpy(header.tag, data, 4);
        header.version = data[4];
        header.reserved = data[5];
        header.entryNum = count;
        header.word = getU32(data + 8);
        mEntries.swap(entries);
        mIdMap.swap(map);
        return true;
    }

    T* find(s32 id) const {
        if (mIdMap.empty()) {
            for (const auto& entry : mEntries)
                if (entry->mId == static_cast<u32>(id)) return entry.get();
            return nullptr;
        }
        const s32 index = id < 0 ? -1 : lookUpIdMap(mIdMap, static_cast<u32>(id));
        return index >= 0 && static_cast<u32>(index) < mEntries.size() ? mEntries[index].get() : nullptr;
    }

    u32 size() const { return static_cast<u32>(mEntries.size()); }
    T* at(u32 index) const { return index < mEntries.size() ? mEntries[index].get() : nullptr; }
    u32 getIdMapLength() const { return static_cast<u32>(mIdMap.size()); }

private:
    std::vector<std::unique_ptr<T>> mEntries;
    std::vector<u16> mIdMap;
};

}  // namespace nSoundData
