#include "engine/core/KzMap.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/KzCrc.h"

namespace {
int gValues[8];
void* value(int i) { return &gValues[i]; }
}  // namespace

TEST(KzMap, Hashes) {
    EXPECT_EQ(KzMap::hashKey(0x12345678u), 0x5092782Du);
    EXPECT_EQ(KzMap::hashKey(1), 0x66074786u);
    EXPECT_EQ(KzMap::hashName(KzString("abc")), 0xC8232689u);
    EXPECT_EQ(KzMap::hashName(KzString()), 0u);

    auto map = std::make_unique<KzMap>();
    ASSERT_TRUE(map->addByName(KzString("abc"), value(0)));
    EXPECT_EQ(map->getKeyAt(0), 0xC8232689u);
    EXPECT_EQ(map->findByName(KzString("abc")), value(0));
    EXPECT_EQ(map->find(0x12345678u), nullptr);
}

TEST(KzMap, AddFindAndIterateInInsertionOrder) {
    auto map = std::make_unique<KzMap>();
    EXPECT_TRUE(map->add(1, value(1)));
    EXPECT_TRUE(map->add(2, value(2)));
    EXPECT_TRUE(map->add(3, value(3)));
    EXPECT_FALSE(map->add(2, value(5)));  // same hash: refused, nothing changes
    ASSERT_EQ(map->getCount(), 3u);
    EXPECT_EQ(map->getNodeCount(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(map->getKeyAt(i), KzMap::hashKey(i + 1));
        EXPECT_EQ(map->getAt(i), value(static_cast<int>(i) + 1));
    }
    EXPECT_EQ(map->find(2), value(2));
    EXPECT_EQ(map->find(4), nullptr);
    EXPECT_EQ(map->getAt(3), nullptr);
    EXPECT_EQ(map->getAt(0xFFFFFFFFu), nullptr);
}

TEST(KzMap, SortedModeKeepsKeysAscending) {
    auto map = std::make_unique<KzMap>();
    map->setSorted(true);
    const u32 keys[] = {1, 2, 3, 0x12345678u, 77, 5};
    for (u32 k : keys) EXPECT_TRUE(map->add(k, value(static_cast<int>(k % 8))));
    ASSERT_EQ(map->getCount(), 6u);
    for (u32 i = 1; i < map->getCount(); ++i) EXPECT_LT(map->getKeyAt(i - 1), map->getKeyAt(i));
    // Positions follow the sorted keys.
    for (u32 i = 0; i < map->getCount(); ++i)
        for (u32 k : keys) {
            if (KzMap::hashKey(k) == map->getKeyAt(i)) {
                EXPECT_EQ(map->getAt(i), value(static_cast<int>(k % 8)));
            }
        }
}

TEST(KzMap, RemovalsShiftLaterKeysDown) {
    auto map = std::make_unique<KzMap>();
    for (u32 k = 1; k <= 3; ++k) map->add(k, value(static_cast<int>(k)));
    map->removeAt(0);
    ASSERT_EQ(map->getCount(), 2u);
    EXPECT_EQ(map->getNodeCount(), 2u);
    EXPECT_EQ(map->getAt(0), value(2));
    EXPECT_EQ(map->getAt(1), value(3));
    EXPECT_EQ(map->find(1), nullptr);
    map->removeAt(2);  // out of range: nothing
    EXPECT_EQ(map->getCount(), 2u);

    map->addByName(KzString("name"), value(4));
    map->removeByName(KzString("other"));
    EXPECT_EQ(map->getCount(), 3u);
    map->removeByName(KzString("name"));
    EXPECT_EQ(map->getCount(), 2u);
    EXPECT_EQ(map->findByName(KzString("name")), nullptr);
}

TEST(KzMap, ChainsInOneBucket) {
    // Keys whose hashes share a bucket: removing the head, a middle and the
    // tail node keeps the rest of the chain reachable.
    auto map = std::make_unique<KzMap>();
    u32 chained[4];
    u32 found = 0;
    const u32 bucket = KzMap::hashKey(0) & 0xFF;
    for (u32 k = 0; found < 4; ++k)
        if ((KzMap::hashKey(k) & 0xFF) == bucket) chained[found++] = k;
    for (u32 i = 0; i < 4; ++i) ASSERT_TRUE(map->add(chained[i], value(static_cast<int>(i))));
    map->removeAt(1);  // middle of the chain
    EXPECT_EQ(map->find(chained[0]), value(0));
    EXPECT_EQ(map->find(chained[2]), value(2));
    EXPECT_EQ(map->find(chained[3]), value(3));
    map->removeAt(0);  // head
    EXPECT_EQ(map->find(chained[2]), value(2));
    map->removeAt(1);  // tail
    EXPECT_EQ(map->find(chained[2]), value(2));
    EXPECT_EQ(map->find(chained[3]), nullptr);
    EXPECT_EQ(map->getCount(), 1u);
    EXPECT_EQ(map->getNodeCount(), 1u);
}

TEST(KzMap, NamesWithEqualHashesAreOneEntry) {
    // Two different eight-letter names with the same hash are one entry.
    const KzString name("abcdefgh"), twin("aaaa1N}(");
    ASSERT_EQ(KzMap::hashName(name), 0x1828EE8Cu);
    ASSERT_EQ(KzMap::hashName(twin), 0x1828EE8Cu);
    auto map = std::make_unique<KzMap>();
    map->addByName(name, value(1));
    EXPECT_FALSE(map->addByName(twin, value(2)));
    EXPECT_EQ(map->findByName(twin), value(1));
    EXPECT_EQ(map->getCount(), 1u);
    // A null handle looks up hash 0.
    EXPECT_EQ(map->findByName(KzString()), nullptr);
    map->addByName(KzString(), value(3));
    EXPECT_EQ(map->getKeyAt(1), 0u);
    EXPECT_EQ(map->findByName(KzString()), value(3));
}

TEST(KzMap, ClearAndReuse) {
    auto map = std::make_unique<KzMap>();
    for (u32 k = 0; k < 40; ++k) map->add(k, value(static_cast<int>(k % 8)));
    map->clear();
    EXPECT_EQ(map->getCount(), 0u);
    EXPECT_EQ(map->getNodeCount(), 0u);
    EXPECT_EQ(map->getAt(0), nullptr);
    EXPECT_EQ(map->find(5), nullptr);
    EXPECT_TRUE(map->add(9, value(1)));
    EXPECT_EQ(map->getKeyAt(0), KzMap::hashKey(9));
    EXPECT_EQ(map->getAt(0), value(1));
}

TEST(KzMap, FullMapRefusesTheNextEntry) {
    auto map = std::make_unique<KzMap>();
    u32 key = 0;
    while (map->getCount() < KzMap::kCapacity) map->add(key++, value(0));
    EXPECT_EQ(map->getNodeCount(), KzMap::kCapacity);
    // A fresh key (its hash not yet present) is refused, and nothing is written.
    u32 fresh = key;
    while (map->find(fresh)) ++fresh;
    EXPECT_FALSE(map->add(fresh, value(1)));
    EXPECT_EQ(map->getCount(), KzMap::kCapacity);
    EXPECT_EQ(map->getNodeCount(), KzMap::kCapacity);
    EXPECT_EQ(map->find(fresh), nullptr);
    map->removeAt(0);
    EXPECT_TRUE(map->add(fresh, value(1)));
    EXPECT_EQ(map->getAt(KzMap::kCapacity - 1), value(1));
}

TEST(KzMap, ClassDescriptor) {
    EXPECT_STREQ(KzMap::DTI.getName(), "KzMap");
    EXPECT_EQ(KzMap::DTI.getParent(), &KzObject::DTI);
    KzObject* made = KzMap::DTI.newInstance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getDTI(), &KzMap::DTI);
    static_cast<KzMap*>(made)->add(1, value(0));
    delete made;  // the destructor frees the nodes
}
