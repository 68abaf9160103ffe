#pragma once
// KzMap: a fixed-capacity hash map from 32-bit keys or KzString names to
// pointers. Only the CRC-32 hash of a key is kept: two keys with the same hash
// are the same entry. The hashes are also kept in a flat array that gives the
// iteration order (insertion order, or ascending in sorted mode):
//
//   for (u32 i = 0; i < map.getCount(); ++i) use(map.getAt(i));
#include "engine/core/KzObject.h"
#include "engine/core/KzString.h"
#include "engine/core/KzTypes.h"

class KzMap : public KzObject {
    KZ_DTI_DECLARE(KzMap)
public:
    static constexpr u32 kBucketCount = 256;
    static constexpr u32 kCapacity = 4096;

    KzMap();
    ~KzMap() override;
    KzMap(const KzMap&) = delete;
    KzMap& operator=(const KzMap&) = delete;

    // CRC-32 steps over the key's four bytes (least significant first) from
    // 0xFFFFFFFF, no final inversion.
    static u32 hashKey(u32 key);
    // CRC-32 steps over the characters from the text's length, no final
    // inversion; a null handle gives 0.
    static u32 hashName(const KzString& name);

    // False when an entry with the key's hash exists or the map is full.
    bool add(u32 key, void* value);
    bool addByName(const KzString& name, void* value);
    // The value of the entry with the key's hash, null when absent.
    void* find(u32 key) const;
    void* findByName(KzString name) const;
    void removeByName(KzString name);
    // Position reads and removals: null / nothing at or past the count.
    void* getAt(u32 position) const;
    void removeAt(u32 position);
    void clear();

    u32 getCount() const { return mKeyCount; }
    u32 getNodeCount() const { return mNodeCount; }
    // The hash at a position of the key array (0 past the count).
    u32 getKeyAt(u32 position) const { return position < mKeyCount ? mKeys[position] : 0; }
    // Sorted mode keeps the keys ascending (the owner sets it before adding).
    void setSorted(bool sorted) { mSorted = sorted ? 1 : 0; }
    bool isSorted() const { return mSorted != 0; }

private:
    struct Node {
        u32 hash;
        void* value;
        Node* next;
    };

    bool addHash(u32 hash, void* value);
    Node* findNode(u32 hash) const;
    void removeHash(u32 hash);
    static void* allocateNode();
    static void freeNode(Node* node);

    Node* mBuckets[kBucketCount];
    u32 mKeys[kCapacity];
    u32 mKeyCount;
    u32 mNodeCount;
    u8 mSorted;
};
