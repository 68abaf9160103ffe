#include "engine/sound/rSoundPhysicsList.h"

#include <cstring>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzStream.h"
#include "engine/resource/sResource.h"
#include "engine/sound/rSoundPhysicsRigidBody.h"

KZ_DTI_DEFINE(rSoundPhysicsList, cResource, 0, 0);

rSoundPhysicsList::rSoundPhysicsList() {
    mAttr = 16;
    std::memset(mTable, 0xFF, sizeof(mTable));
}

rSoundPhysicsList::~rSoundPhysicsList() { unload(); }

void rSoundPhysicsList::unload() {
    for (rSoundPhysicsRigidBody*& entry : mpEntries) {
        if (entry) entry->release();
        entry = nullptr;
    }
    std::memset(mTable, 0xFF, sizeof(mTable));
}

bool rSoundPhysicsList::load(KzStream* stream) {
    if (!stream) return false;
    const u32 size = stream->getSize();
    if (size == 0) return false;
    unload();
    KzBufferedReader reader(stream, 4096);
    const u32 start = reader.tell();
    if (size - start < 16 + TABLE_SIZE) {
        mEntryNum = 0;
        return false;
    }
    mMagic = reader.readU32();
    mVersion = reader.readU32();
    mEntryNum = reader.readU32();
    mReserved = reader.readU32();
    // More entries than the list has slots refuse the file like a wrong tag.
    if (mMagic != MAGIC || mVersion != VERSION || mEntryNum > ENTRY_MAX) {
        mEntryNum = 0;
        return false;
    }
    reader.read(mTable, TABLE_SIZE);
    sResource* manager = sResource::getInstance();
    for (u32 i = 0; i < mEntryNum; ++i) {
        // A file that ends before its last path is refused.
        if (reader.tell() >= size) {
            unload();
            mEntryNum = 0;
            return false;
        }
        char path[PATH_LENGTH_MAX + 1];
        reader.readString(path, sizeof(path));
        if (path[0] == '\0' || !manager) continue;
        cResource* entry = manager->create(&rSoundPhysicsRigidBody::DTI, path, sResource::FLAG_LOAD);
        mpEntries[i] = static_cast<rSoundPhysicsRigidBody*>(entry);
    }
    return true;
}

bool rSoundPhysicsList::save(KzStream* stream) {
    if (!stream) return false;
    KzBufferedWriter writer(stream, 4096);
    writer.writeU32(mMagic);
    writer.writeU32(mVersion);
    writer.writeU32(mEntryNum);
    writer.writeU32(mReserved);
    writer.write(mTable, TABLE_SIZE);
    for (u32 i = 0; i < mEntryNum && i < ENTRY_MAX; ++i) writer.writeString(mpEntries[i] ? mpEntries[i]->getPath() : "");
    writer.flush();
    return true;
}
