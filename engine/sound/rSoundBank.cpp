#include "engine/sound/rSoundBank.h"

#include <cstring>
#include <string>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzRandom.h"
#include "engine/resource/sResource.h"
#include "engine/sound/SoundDataBytes.h"
#include "engine/sound/sSound.h"

KZ_DTI_DEFINE(rSoundBank, cResource, 0, 0);

namespace {

constexpr u8 kBankTag[4] = {'S', 'B', 'K', 'R'};

// The engine's generator for the banks' random picks; each thread that
// picks notes draws from its own.
KzRandom& bankRandom() {
    thread_local KzRandom random;
    return random;
}

// A source named by class id and path, through the resource manager; null
// when the class or the manager is absent or the source cannot be made.
cResource* createBankSource(u32 classId, const char* path) {
    sResource* manager = sResource::getInstance();
    KzDTI* dti = KzDTI::findById(classId);
    if (!manager || !dti || !dti->isKindOf(&cResource::DTI)) return nullptr;
    return manager->create(dti, path, sResource::FLAG_LOAD);
}

void releaseBankSource(cResource*& source) {
    if (!source) return;
    if (sResource* manager = sResource::getInstance())
        manager->release(source);
    else
        source->release();
    source = nullptr;
}

}  // namespace

u32 rSoundBank::Entry::getClassId() const { return nSoundData::getU32(bytes + 4); }
s16 rSoundBank::Entry::getPitch() const { return nSoundData::getS16(bytes + 20); }
u16 rSoundBank::Entry::getWindowLow() const { return nSoundData::getU16(bytes + 66); }
u16 rSoundBank::Entry::getWindowHigh() const { return nSoundData::getU16(bytes + 68); }
u16 rSoundBank::Entry::getGroupNumber() const { return nSoundData::getU16(bytes + 82) & 0x0FFFu; }
f32 rSoundBank::Group::getGain() const { return nSoundData::getF32(bytes); }
s16 rSoundBank::Group::getPitch() const { return nSoundData::getS16(bytes + 6); }

rSoundBank::rSoundBank() { mAttr = 0x10; }

rSoundBank::~rSoundBank() { clear(); }

void rSoundBank::clear() {
    for (Entry& entry : mEntries) releaseBankSource(entry.source);
    mSounds.clear();
    mEntries.clear();
    mGroups.clear();
}

bool rSoundBank::load(KzStream* stream) {
    if (!stream) return false;
    const u64 size = stream->getSize();
    KzBufferedReader reader(stream, 4096);
    u8 header[HEADER_SIZE];
    if (reader.read(header, HEADER_SIZE) != HEADER_SIZE) return false;
    if (std::memcmp(header, kBankTag, 4) != 0 || nSoundData::getU32(header + 4) != VERSION) return false;
    const u32 soundNum = nSoundData::getU32(header + 8);
    const u32 entryNum = nSoundData::getU32(header + 12);
    const u32 groupNum = nSoundData::getU32(header + 16);
    // The smallest file these counts need (an entry is at least its
    // terminator and 80 bytes) must fit before anything is allocated.
    if (HEADER_SIZE + u64{soundNum} * 12 + u64{entryNum} * 81 + u64{groupNum} * 8 > size) return false;

    std::vector<Sound> sounds(soundNum);
    for (Sound& sound : sounds) {
        u8 record[12];
        if (reader.read(record, 12) != 12) return false;
        sound.word = nSoundData::getU32(record);
        sound.firstEntry = nSoundData::getU32(record + 4);
        sound.totalWeight = nSoundData::getU32(record + 8);
        // A sound's entries must lie inside the entry table.
        if (u64{sound.firstEntry} + sound.getEntryCount() > entryNum) return false;
    }
    std::vector<Entry> entries(entryNum);
    // The non-empty paths, one after another with their terminators, and
    // where each entry's starts (-1 for none).
    std::string paths;
    std::vector<s64> pathAt(entryNum, -1);
    for (u32 i = 0; i < entryNum; ++i) {
        // One byte more than the 64-byte buffer shows a path that would not
        // fit it and would misread the entry that follows.
        char path[PATH_BUFFER + 1];
        const u32 length = reader.readString(path, sizeof(path));
        if (length >= PATH_BUFFER) return false;
        if (length != 0) {
            pathAt[i] = static_cast<s64>(paths.size());
            paths.append(path, length + 1);
        }
        if (reader.read(entries[i].bytes + 4, 80) != 80) return false;
    }
    std::vector<Group> groups(groupNum);
    for (Group& group : groups)
        if (reader.read(group.bytes, 8) != 8) return false;

    clear();
    for (u32 i = 0; i < entryNum; ++i)
        if (pathAt[i] >= 0) entries[i].source = createBankSource(entries[i].getClassId(), paths.c_str() + pathAt[i]);
    mSounds.swap(sounds);
    mEntries.swap(entries);
    mGroups.swap(groups);
    return true;
}

bool rSoundBank::postLoad() {
    for (Entry& entry : mEntries) {
        if (!entry.source) continue;
        // A source that is not loaded is given back. A loaded one stays as
        // the note's data; the source classes decode in-memory data when
        // they load.
        if ((entry.source->getState() & STATE_LOADED) == 0) releaseBankSource(entry.source);
    }
    return true;
}

bool rSoundBank::save(KzStream* stream) {
    if (!stream) return false;
    KzBufferedWriter writer(stream, 4096);
    writer.write(kBankTag, 4);
    writer.writeU32(VERSION);
    writer.writeU32(getSoundNum());
    writer.writeU32(getEntryNum());
    writer.writeU32(getGroupNum());
    for (const Sound& sound : mSounds) {
        writer.writeU32(sound.word);
        writer.writeU32(sound.firstEntry);
        writer.writeU32(sound.totalWeight);
    }
    for (const Entry& entry : mEntries) {
        u32 classId = 0;
        if (entry.source) {
            const KzDTI* dti = entry.source->getDTI();
            if (entry.source->getAttr() & ATTR_SOURCE) dti = dti->getParent();
            classId = dti ? dti->getID() : 0;
            writer.writeString(entry.source->getPath());
        } else {
            writer.writeString("");
        }
        writer.writeU32(classId);
        writer.write(entry.bytes + 8, ENTRY_SIZE - 8);
    }
    for (const Group& group : mGroups) writer.write(group.bytes, 8);
    writer.flush();
    return true;
}

const rSoundBank::Sound* rSoundBank::findSound(u32 soundNo) const {
    for (const Sound& sound : mSounds)
        if (sound.getNumber() == (soundNo & 0xFFFFu)) return &sound;
    return nullptr;
}

s32 rSoundBank::getEntryIndex(const Entry* entry) const {
    if (mEntries.empty() || entry < mEntries.data() || entry >= mEntries.data() + mEntries.size()) return -1;
    return static_cast<s32>(entry - mEntries.data());
}

const rSoundBank::Group* rSoundBank::findGroup(u8 groupIndex) const {
    for (const Group& group : mGroups)
        if (group.getIndex() == groupIndex) return &group;
    return nullptr;
}

u32 rSoundBank::forEachNote(NoteFunc func, void* user, u16 soundNo, u8 key, u8 velocity) const {
    return forEachNoteDrawn(func, user, soundNo, key, velocity, bankRandom().next());
}

u32 rSoundBank::forEachNoteDrawn(NoteFunc func, void* user, u16 soundNo, u8 key, u8 velocity, u32 draw) const {
    const Sound* sound = findSound(soundNo);
    if (!sound || !func) return 0;
    const Entry* first = &mEntries[sound->firstEntry];
    const u32 count = sound->getEntryCount();

    // The last pick of a no-repeat sound leaves the draw: R runs over the
    // rest of the weight and steps over the last pick's window.
    const Entry* last = nullptr;
    u64 weight = sound->totalWeight;
    if (weight != 0 && sound->isNoRepeat()) {
        u32 variation = 0;
        sSound* system = sSound::getInstance();
        if (system && system->findLastVariation(this, soundNo, &variation) && variation < count) {
            last = first + variation;
            weight = weight >= last->getWeight() ? weight - last->getWeight() : 0;
        }
    }
    u64 r = weight != 0 ? draw % weight : 0;

    u32 handed = 0;
    for (u32 j = 0; j < count; ++j) {
        const Entry* entry = first + j;
        if (entry->isLinked()) continue;
        if (entry == last) {
            r += last->getWeight();
            continue;
        }
        if (key != 255 && (key < entry->getKeyLow() || key > entry->getKeyHigh())) continue;
        if (velocity < entry->getVelocityLow() || velocity > entry->getVelocityHigh()) continue;
        if (entry->getWeight() != 0 && (r < entry->getWindowLow() || r > entry->getWindowHigh())) continue;
        if (!func(entry, user, j)) return handed;
        ++handed;
        const u8 link = entry->getLinkByte();
        if (link == 0) continue;
        for (u32 k = 0; k < count; ++k) {
            const Entry* linked = first + k;
            if (!linked->isLinked() || linked->getLinkByte() != link) continue;
            if (!func(linked, user, j)) return handed;
            ++handed;
        }
    }
    return handed;
}
