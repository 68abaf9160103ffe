#include "engine/network/nNetworkTagChecker.h"

#include <gtest/gtest.h>

#include "engine/network/nNetworkConnect.h"
#include "tests/engine/network/SystemMessageSession.h"

namespace {

using nNetwork::TagChecker;
using Req = nNetwork::TagChecker::RpcSyncReq;
using Ans = nNetwork::TagChecker::RpcSyncAns;

class TagCheckerTest : public SystemMessageTest {
protected:
    TagCheckerTest() {
        addMember(1);
        addMember(2);
        addMember(3);
        checker().open();
    }
    TagChecker& checker() { return session->getTagChecker(); }
    Req ask(u32 member, u32 id, u32 tag) {
        Req r;
        r.mMember = member;
        r.mId = id;
        r.mTag = tag;
        return r;
    }
};

TEST_F(TagCheckerTest, AJoinAsksTheOthersAndAQuestionAboutAKnownMemberWaitsForItsJoin) {
    ASSERT_TRUE(checker().isOpen());
    // Member 1 asks about member 2, which this side knows under that key.
    Req q = ask(2, 0x1002, 5);
    checker().receiveMessage(1, &q);
    EXPECT_TRUE(session->sent.empty());
    EXPECT_EQ(checker().getPending(2), 1u << 1);

    db().getMember(2).Tag = 9;
    checker().onMemberJoined(2);
    // Asked: every other member but the joined one and this side.
    auto asked1 = session->sentTo<Req>(1);
    auto asked3 = session->sentTo<Req>(3);
    ASSERT_EQ(asked1.size(), 1u);
    ASSERT_EQ(asked3.size(), 1u);
    EXPECT_TRUE(session->sentTo<Req>(2).empty());
    EXPECT_EQ(asked1[0]->mId, 0x1002u);
    EXPECT_EQ(asked1[0]->mTag, 9u);
    // The waiting answer went out to member 1 only.
    auto answers = session->sentTo<Ans>(1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]->mTag, 9u);
    EXPECT_TRUE(session->sentTo<Ans>(3).empty());
    EXPECT_EQ(checker().getPending(2), 0u);

    TagChecker::Entry* entry = checker().findEntry(0x1002);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mAsked, (1u << 1) | (1u << 3));
    Ans reply;
    reply.mMember = 2;
    reply.mId = 0x1002;
    reply.mTag = 11;
    checker().receiveMessage(3, &reply);
    EXPECT_EQ(entry->mAnswered, 1u << 3);
    EXPECT_EQ(entry->mHighest, 11u);
}

TEST_F(TagCheckerTest, AnUnknownKeyIsAnsweredAsUnknownAndThenRefusedAsARouteKey) {
    Req q = ask(7, 0xBEEF, 1);
    checker().receiveMessage(1, &q);
    auto answers = session->sentTo<Ans>(1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]->mTag, TagChecker::UNKNOWN);
    EXPECT_TRUE(db().isUsedKey(0xBEEF));

    // The key comes back in a route handshake: connection upkeep refuses it.
    nNetwork::Route& r = db().getRoute(5);
    r.open(55, storeUser(0x5555).mId, nullptr);
    nNetwork::RpcNetSystem_RouteKey key;
    key.mKey = 0xBEEF;
    u8 buffer[nNetwork::NetSystemMessage::BUFFER_SIZE];
    const u32 n = nNetwork::NetSystemMessage::writeMessage(buffer, sizeof(buffer), &key);
    session->getConnect()->receiveMessage(5, buffer, n);
    EXPECT_EQ(r.mError.mNo, nNetwork::Connect::ERROR_UNRESPONSIVE);

    // An answer about a key no entry holds retires that key as well.
    Ans stray;
    stray.mMember = 3;
    stray.mId = 0xCAFE;
    checker().receiveMessage(2, &stray);
    EXPECT_TRUE(db().isUsedKey(0xCAFE));
}

TEST_F(TagCheckerTest, MoreThanFortyTwoJoinsReuseTheOldestEntries) {
    for (u32 i = 0; i < TagChecker::RING_SIZE + 1; ++i) {
        db().getMember(1).Id = 0x100 + i;
        checker().onMemberJoined(1);
    }
    EXPECT_EQ(checker().findEntry(0x100), nullptr);
    ASSERT_NE(checker().findEntry(0x101), nullptr);
    ASSERT_NE(checker().findEntry(0x100 + TagChecker::RING_SIZE), nullptr);
    EXPECT_EQ(checker().findEntry(0x100 + TagChecker::RING_SIZE)->mMember, 1);
    // Its own member is never asked about; a closed checker holds nothing.
    const size_t before = session->sent.size();
    checker().onMemberJoined(0);
    EXPECT_EQ(session->sent.size(), before);
    checker().release();
    EXPECT_EQ(checker().findEntry(0x101), nullptr);
}

}  // namespace
