#pragma once
// A list of KzProperty records, filled by an object's createProperty.
//
// Lists are short-lived: build one (usually on the stack), let an object fill
// it, read or write values through its records and destroy it; the records go
// back to one shared pool. Records point into their owner, so a list must not
// outlive the objects whose entries it holds.
//
// The list keeps its newest record as the head; each record links to the one
// declared before it (mpPrev) and after it (mpNext). getOldest() and mpNext
// walk the entries in declaration order, root class first:
//
//   KzPropertyList list;
//   object->createProperty(&list);
//   for (KzProperty* p = list.getOldest(); p; p = p->mpNext) { ... }
#include "engine/core/KzObject.h"
#include "engine/core/KzProperty.h"

class KzPropertyList : public KzObject {
    KZ_DTI_DECLARE(KzPropertyList)
public:
    // Records per pool block: the static block, then each heap block.
    static constexpr u32 STATIC_BLOCK_RECORDS = 8192;
    static constexpr u32 EXTRA_BLOCK_RECORDS = 1024;

    KzPropertyList() = default;
    ~KzPropertyList() override { clear(); }
    KzPropertyList(const KzPropertyList&) = delete;
    KzPropertyList& operator=(const KzPropertyList&) = delete;

    // A pool record copied from `record`, linked as the newest entry.
    KzProperty* add(const KzProperty& record);
    // A pool record copied from `record`, linked right after `after` in
    // declaration order, or as the oldest entry when `after` is null.
    KzProperty* insertCopy(const KzProperty* record, KzProperty* after);
    // Copies every record of `other` in its order as one run after `after`
    // (or at the start); answers the last copy (`after` when `other` is empty).
    KzProperty* appendAll(const KzPropertyList* other, KzProperty* after);
    // Unlinks the record and returns it to the pool.
    void remove(KzProperty* record);
    // Returns every record to the pool.
    void clear();

    u32 getCount() const;
    KzProperty* getHead() const { return mpHead; }
    KzProperty* getOldest() const;
    // The i-th record in declaration order; null when i >= count.
    KzProperty* getByIndex(u32 i) const;
    // Searches from the newest record, so a derived class's entry hides its
    // parent's entry of the same name. Names compare byte for byte.
    KzProperty* findTyped(u16 type, const char* name) const;
    KzProperty* findByName(const char* name) const;

    // Takes a record from the pool; its contents are left as they were.
    static KzProperty* allocProperty();
    // Gives a record back to the pool.
    static void freeProperty(KzProperty* record);
    // Gives every heap block of the pool back and returns the pool to its
    // starting state. Only for the end of the program: every list must be
    // empty by then.
    static void releasePool();

private:
    KzProperty* mpHead = nullptr;
};
