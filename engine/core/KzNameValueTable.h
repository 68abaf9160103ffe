#pragma once
// A small table of (name, int value) pairs used at start-up to give class
// names their allocator categories. Its array, entries and name copies come
// from allocator 0 (the heaps do not exist yet when it is used).
#include "engine/core/KzTypes.h"

class KzNameValueTable {
public:
    static constexpr s32 NOT_FOUND = 0x7FFFFFFF;

    explicit KzNameValueTable(s32 capacity);
    virtual ~KzNameValueTable();

    // Adds an entry whose name buffer holds `length` characters (left unset)
    // and a terminating NUL; index, or -1 when the table is full.
    virtual s32 addBlank(u32 length, s32 value);
    // Adds a private copy of the name; index, or -1 when the table is full.
    virtual s32 add(const char* name, s32 value);
    // The value of the first entry with exactly this name; NOT_FOUND otherwise.
    virtual s32 find(const char* name) const;

    s32 getCapacity() const { return mCapacity; }
    s32 getCount() const { return mCount; }
    const char* getName(s32 index) const;
    char* getNameBuffer(s32 index);
    s32 getValue(s32 index) const;

private:
    struct Entry {
        char* name;
        u32 length;
        s32 value;
    };
    KzNameValueTable(const KzNameValueTable&) = delete;
    KzNameValueTable& operator=(const KzNameValueTable&) = delete;
    s32 append(u32 length, s32 value, const char* name);

    s32 mCapacity;
    s32 mCount;
    Entry** mEntries;
};
