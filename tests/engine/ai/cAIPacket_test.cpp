#include "engine/ai/cAIPacket.h"

#include <gtest/gtest.h>

#include "engine/core/KzPropertyList.h"

namespace {

TEST(AIPacket, AFactoryPacketIsNamedNoneWithAnEmptyProperty) {
    KzObject* object = cAIPacket::DTI.newInstance();
    ASSERT_NE(object, nullptr);
    auto* packet = static_cast<cAIPacket*>(object);
    EXPECT_STREQ(packet->mName.c_str(), "none");
    EXPECT_STREQ(packet->mProperty.mName, "");
    EXPECT_EQ(packet->mProperty.mType, 0);
    EXPECT_EQ(packet->mProperty.mpOwner, nullptr);
    EXPECT_EQ(packet->mProperty.mpAddress, nullptr);
    delete packet;
}

TEST(AIPacket, TheReferencedValueShowsUnderItsOwnName) {
    cAIPacketList holder;
    holder.mNumberOfPacket = 5;
    KzPropertyList source;
    holder.createProperty(&source);
    cAIPacket packet;
    packet.mProperty = *source.findByName("mNumberOfPacket");
    KzPropertyList list;
    packet.createProperty(&list);
    KzProperty* shown = list.findByName("mNumberOfPacket");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(*static_cast<u32*>(shown->mpAddress), 5u);
    EXPECT_NE(list.findByName("mpNextPacket"), nullptr);
}

TEST(AIPacketQueue, ClearUnlinksOrDestroysByOwnership) {
    cAIPacket a, b, c;
    a.mpNextPacket = &b;
    b.mpPrevPacket = &a;
    b.mpNextPacket = &c;
    c.mpPrevPacket = &b;
    {
        cAIPacketQueue borrowed;
        borrowed.mpFirst = &a;
        borrowed.clear();
        EXPECT_EQ(borrowed.mpFirst, nullptr);
    }
    for (cAIPacket* p : {&a, &b, &c}) {
        EXPECT_EQ(p->mpNextPacket, nullptr);
        EXPECT_EQ(p->mpPrevPacket, nullptr);
        EXPECT_STREQ(p->mName.c_str(), "none");
    }
    // An owning queue frees its chain (the sanitizer reports a leak otherwise).
    cAIPacketQueue owning;
    owning.mOwnsPackets = 1;
    owning.mpFirst = new cAIPacket;
    owning.mpFirst->mpNextPacket = new cAIPacket;
    owning.clear();
    EXPECT_EQ(owning.mpFirst, nullptr);
}

}  // namespace
