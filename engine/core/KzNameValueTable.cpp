#include "engine/core/KzNameValueTable.h"

#include <cstring>

#include "engine/core/KzAllocator.h"

namespace {
KzAllocator* a0() { return getAllocator(KzMemoryAllocator::DEFAULT); }
}  // namespace

KzNameValueTable::KzNameValueTable(s32 capacity) : mCapacity(capacity > 0 ? capacity : 0), mCount(0), mEntries(nullptr) {
    if (mCapacity > 0) {
        mEntries = static_cast<Entry**>(a0()->alloc(sizeof(Entry*) * static_cast<size_t>(mCapacity), 16));
        if (!mEntries) mCapacity = 0;
    }
}

KzNameValueTable::~KzNameValueTable() {
    for (s32 i = 0; i < mCount; ++i) {
        a0()->free(mEntries[i]->name);
        a0()->free(mEntries[i]);
    }
    a0()->free(mEntries);
}

s32 KzNameValueTable::append(u32 length, s32 value, const char* name) {
    if (mCount >= mCapacity) return -1;
    Entry* e = static_cast<Entry*>(a0()->alloc(sizeof(Entry), 16));
    if (!e) return -1;
    e->name = static_cast<char*>(a0()->alloc(static_cast<size_t>(length) + 1, 16));
    if (!e->name) {
        a0()->free(e);
        return -1;
    }
    if (name) std::memcpy(e->name, name, length);
    e->name[length] = '\0';
    e->length = length;
    e->value = value;
    mEntries[mCount] = e;
    return mCount++;
}

s32 KzNameValueTable::addBlank(u32 length, s32 value) { return append(length, value, nullptr); }

s32 KzNameValueTable::add(const char* name, s32 value) {
    if (!name) return -1;
    return append(static_cast<u32>(std::strlen(name)), value, name);
}

s32 KzNameValueTable::find(const char* name) const {
    if (!name) return NOT_FOUND;
    for (s32 i = 0; i < mCount; ++i) {
        if (std::strcmp(mEntries[i]->name, name) == 0) return mEntries[i]->value;
    }
    return NOT_FOUND;
}

const char* KzNameValueTable::getName(s32 index) const {
    return index >= 0 && index < mCount ? mEntries[index]->name : nullptr;
}

char* KzNameValueTable::getNameBuffer(s32 index) { return index >= 0 && index < mCount ? mEntries[index]->name : nullptr; }

s32 KzNameValueTable::getValue(s32 index) const {
    return index >= 0 && index < mCount ? mEntries[index]->value : NOT_FOUND;
}
