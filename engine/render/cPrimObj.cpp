#include "engine/render/cPrimObj.h"

#include "engine/render/sPrimitive.h"

KZ_DTI_DEFINE(cPrimObj, KzObject, 0, 0);
KZ_DTI_DEFINE(cPrimBuffer, cPrimObj, 0, 0);
KZ_DTI_DEFINE(cPrimTexHandle, cPrimObj, 0, 0);

// ---- cPrimBuffer ----

u32 cPrimBuffer::reserve(u32 bytes) {
    u8* start = nullptr;
    sPrimitive* system = sPrimitive::getInstance();
    const u32 granted = system ? system->takeVertexMemory(&start, bytes) : 0;
    mCapacity = granted;
    mUsed = 0;
    mpStart = mpWrite = granted ? start : nullptr;
    return granted;
}

void cPrimBuffer::clear() {
    mCapacity = 0;
    mUsed = 0;
    mpStart = nullptr;
    mpWrite = nullptr;
}

u8* cPrimBuffer::beginWrite(u32 bytes) {
    mPending = 0;
    if (mCapacity - mUsed < bytes) {
        reserve(BLOCK_SIZE);
        // A short block cannot hold the geometry: it is given up.
        if (mCapacity < bytes) return nullptr;
    }
    mPending = bytes;
    return mpWrite;
}

void cPrimBuffer::commit() {
    if (mPending == 0) return;
    mpWrite += mPending;
    mUsed += mPending;
    mPending = 0;
}

// ---- cPrimTexHandle ----

void cPrimTexHandle::reserve() {
    Entry* entries = nullptr;
    u32 first = 0;
    sPrimitive* system = sPrimitive::getInstance();
    const u32 granted = system ? system->takeTextureHandles(&entries, &first, BLOCK_ENTRIES) : 0;
    mpEntries = granted ? entries : nullptr;
    mFirst = granted ? first : 0;
    mGranted = granted;
    mUsed = 0;
}

void cPrimTexHandle::reset() {
    mpEntries = nullptr;
    mUsed = mGranted = mFirst = 0;
}

u32 cPrimTexHandle::find(const Entry& entry) const {
    for (u32 i = 0; i < mUsed; ++i) {
        if (mpEntries[i] == entry) return mFirst + i;
    }
    return 0;
}

u32 cPrimTexHandle::add(const Entry& entry) {
    if (mUsed >= mGranted) {
        // A refused block leaves the full one in place: its textures keep
        // their handles for the rest of the frame.
        Entry* entries = nullptr;
        u32 first = 0;
        sPrimitive* system = sPrimitive::getInstance();
        const u32 granted = system ? system->takeTextureHandles(&entries, &first, BLOCK_ENTRIES) : 0;
        if (granted == 0) return 0;
        mpEntries = entries;
        mFirst = first;
        mGranted = granted;
        mUsed = 0;
    }
    mpEntries[mUsed] = entry;
    return mFirst + mUsed++;
}
