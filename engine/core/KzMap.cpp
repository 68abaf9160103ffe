#include "engine/core/KzMap.h"

#include <new>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzArray.h"
#include "engine/core/KzCrc.h"

KZ_DTI_DEFINE(KzMap, KzObject, 0, 0);

KzMap::KzMap() : mBuckets{}, mKeys{}, mKeyCount(0), mNodeCount(0), mSorted(0) {}

KzMap::~KzMap() { clear(); }

u32 KzMap::hashKey(u32 key) {
    const u8 bytes[4] = {static_cast<u8>(key), static_cast<u8>(key >> 8), static_cast<u8>(key >> 16),
                         static_cast<u8>(key >> 24)};
    return crc32Bytes(bytes, sizeof(bytes), 0xFFFFFFFFu);
}

u32 KzMap::hashName(const KzString& name) { return crc32Text(name.c_str(), name.length()); }

// Entry nodes come from the heap that serves the arrays.
void* KzMap::allocateNode() { return KzArray::DTI.getAllocator()->alloc(sizeof(Node), 16); }

void KzMap::freeNode(Node* node) { KzArray::DTI.getAllocator()->free(node); }

bool KzMap::add(u32 key, void* value) { return addHash(hashKey(key), value); }

bool KzMap::addByName(const KzString& name, void* value) { return addHash(hashName(name), value); }

bool KzMap::addHash(u32 hash, void* value) {
    Node** link = &mBuckets[hash & 0xFF];
    for (; *link; link = &(*link)->next)
        if ((*link)->hash == hash) return false;
    // The key array bounds the map: a full map refuses the entry.
    if (mKeyCount >= kCapacity) return false;
    void* memory = allocateNode();
    if (!memory) return false;
    Node* node = new (memory) Node{hash, value, nullptr};
    *link = node;
    ++mNodeCount;
    mKeys[mKeyCount++] = hash;
    if (mSorted) {
        // Bubble sort, ascending as unsigned numbers: for each place, carry the
        // smallest of the rest down from the end.
        for (u32 i = 0; i + 1 < mKeyCount; ++i)
            for (u32 j = mKeyCount - 1; j > i; --j)
                if (mKeys[j] < mKeys[j - 1]) {
                    const u32 t = mKeys[j];
                    mKeys[j] = mKeys[j - 1];
                    mKeys[j - 1] = t;
                }
    }
    return true;
}

KzMap::Node* KzMap::findNode(u32 hash) const {
    for (Node* n = mBuckets[hash & 0xFF]; n; n = n->next)
        if (n->hash == hash) return n;
    return nullptr;
}

void* KzMap::find(u32 key) const {
    const Node* n = findNode(hashKey(key));
    return n ? n->value : nullptr;
}

void* KzMap::findByName(KzString name) const {
    const Node* n = findNode(hashName(name));
    return n ? n->value : nullptr;
}

void* KzMap::getAt(u32 position) const {
    if (position >= mKeyCount) return nullptr;
    const Node* n = findNode(mKeys[position]);
    return n ? n->value : nullptr;
}

void KzMap::removeByName(KzString name) { removeHash(hashName(name)); }

void KzMap::removeAt(u32 position) {
    if (position >= mKeyCount) return;
    removeHash(mKeys[position]);
}

void KzMap::removeHash(u32 hash) {
    for (Node** link = &mBuckets[hash & 0xFF]; *link; link = &(*link)->next) {
        Node* n = *link;
        if (n->hash == hash) {
            *link = n->next;
            freeNode(n);
            --mNodeCount;
            break;
        }
    }
    for (u32 i = 0; i < mKeyCount; ++i) {
        if (mKeys[i] == hash) {
            for (u32 j = i + 1; j < mKeyCount; ++j) mKeys[j - 1] = mKeys[j];
            --mKeyCount;
            break;
        }
    }
}

void KzMap::clear() {
    for (Node*& head : mBuckets) {
        while (head) {
            Node* next = head->next;
            freeNode(head);
            --mNodeCount;
            head = next;
        }
    }
    for (u32& k : mKeys) k = 0;
    mKeyCount = 0;
}
