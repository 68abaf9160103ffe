#pragma once
// nZone::cContentsPool: the contents lists of a zone. Each list is an array of
// cZoneContents objects with a group number; zone elements name their list by
// its index in the pool. A zone resource constructs its lists in place in its
// load block (mFlgNativeData); a layout's own copy creates them on the heap.
//
// The pool is stored in the zone file as its list array in the engine's
// binary object form. Reading fills the lists that are already there and
// refuses a record that holds another number of lists.
#include "engine/core/KzArray.h"
#include "engine/core/KzObject.h"

class KzBufferedReader;
class KzBufferedWriter;
class cZoneContents;
struct cCollisionLoadBlock;

namespace nZone {

// The format version the zone file's embedded objects are written with.
inline constexpr u16 ZONE_OBJECT_VERSION = 1;

class cContentsPool : public KzObject {
    KZ_DTI_DECLARE(cContentsPool)
public:
    class cContentsList : public KzObject {
        KZ_DTI_DECLARE(cContentsList)
    public:
        // One visit stamp per thread slot of the zone test.
        static constexpr u32 STAMP_NUM = 41;

        cContentsList();
        ~cContentsList() override;
        cContentsList(const cContentsList&) = delete;
        cContentsList& operator=(const cContentsList&) = delete;

        void createProperty(KzPropertyList* list) override;
        // Takes the other list's length and assigns each of its objects,
        // creating an object of the other's class where this list has none.
        void copyFrom(const cContentsList* other);

        u32 getContentsNum() const { return mZoneContentsArray.mLength; }
        cZoneContents* getContents(u32 index) const;

        KzArray mZoneContentsArray;
        s32 mGroupID = -1;
        u32 mStamps[STAMP_NUM] = {};
        bool mFlgNativeData = false;

    private:
        u32 getContentsNumProperty() const { return getContentsNum(); }
    };

    cContentsPool();
    ~cContentsPool() override;
    cContentsPool(const cContentsPool&) = delete;
    cContentsPool& operator=(const cContentsPool&) = delete;

    void createProperty(KzPropertyList* list) override;

    // Empties the pool: heap lists are deleted, lists in a block only
    // destroyed in place.
    void clear();
    // Constructs `count` empty lists in place in the block. False (pool
    // empty) when the block cannot hold them.
    bool allocateLists(cCollisionLoadBlock* block, u32 count);
    // Makes this pool a copy of another: same length, same groups, contents
    // assigned list by list.
    void copyFrom(const cContentsPool* other);
    // Reads the stored list array into the lists already in the pool. False
    // when the record does not read, holds another number of lists or a
    // list that is not a contents list, or holds something other than
    // contents; the lists keep what was read up to then.
    bool read(KzBufferedReader* reader);
    bool write(KzBufferedWriter* writer);

    u32 getListNum() const { return mContentsListArray.mLength; }
    // The list at index, null for a negative or too large index.
    cContentsList* getList(s32 index) const;

    KzArray mContentsListArray;
    bool mFlgNativeData = false;
};

}  // namespace nZone
