#include "engine/network/nNetworkMatch.h"

#include <gtest/gtest.h>

#include "engine/network/nNetworkConnect.h"
#include "tests/engine/network/SystemMessageSession.h"
#include "tests/engine/network/TwoPeerSession.h"

namespace {

using nNetwork::Match;
using nNetwork::Member;
using nNetwork::RpcNetSystem_Entry;
using nNetwork::RpcNetSystem_Match;
using nNetwork::RpcNetSystem_Terminate;
using nNetwork::SessionDatabase;

class MatchTest : public SystemMessageTest {
protected:
    MatchTest() {
        addMember(1);
        addMember(2);
        session->addListener(&events);
    }
    Match& match() { return *session->getMatch(); }
    SessionEvents events;
};

TEST_F(MatchTest, TheHostsRequestGoesToEveryMemberOnceAndOnlyInItsOrder) {
    db().getMember(0).setFlag(Member::FLAG_ENTRY, true);
    db().getMember(2).setFlag(Member::FLAG_ENTRY, true);
    EXPECT_FALSE(match().requestTerminate());  // not matched yet
    EXPECT_TRUE(match().requestMatch());
    EXPECT_FALSE(match().requestMatch());  // one is pending
    match().update();
    auto sent = session->sentTo<RpcNetSystem_Match>(Match::DEST_ALL);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0]->mFlag);
    EXPECT_EQ(sent[0]->mMask, 0x0005);
    // The own entry was announced to the others in the same update.
    auto entries = session->sentTo<RpcNetSystem_Entry>(Match::DEST_OTHERS);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0]->mEntered);

    // A member that is not the host cannot ask.
    db().setHost(1);
    EXPECT_FALSE(match().requestMatch());
}

TEST_F(MatchTest, AMatchAppliesOnceAndTakingItBackBreaksTheSendersRoute) {
    RpcNetSystem_Match match1;
    match1.mFlag = true;
    match1.mMask = 0x0003;
    match().receiveMessage(1, &match1);
    EXPECT_TRUE(db().getState() & SessionDatabase::STATE_MATCH);
    EXPECT_TRUE(db().getMember(0).getFlag(Member::FLAG_MATCH));
    EXPECT_TRUE(db().getMember(1).getFlag(Member::FLAG_MATCH));
    EXPECT_FALSE(db().getMember(2).getFlag(Member::FLAG_MATCH));
    EXPECT_TRUE(events.has("match"));

    // Set again with another mask: nothing changes.
    RpcNetSystem_Match again;
    again.mFlag = true;
    again.mMask = 0x0004;
    match().receiveMessage(1, &again);
    EXPECT_FALSE(db().getMember(2).getFlag(Member::FLAG_MATCH));
    EXPECT_TRUE(db().getMember(1).getFlag(Member::FLAG_MATCH));

    // Terminated: bit 4 set, bit 3 cleared; a Match may come again later.
    RpcNetSystem_Terminate end;
    end.mFlag = true;
    end.mMask = 0x0002;
    match().receiveMessage(1, &end);
    EXPECT_EQ(db().getState() & (SessionDatabase::STATE_MATCH | SessionDatabase::STATE_TERMINATED),
              SessionDatabase::STATE_TERMINATED);
    EXPECT_TRUE(db().getMember(1).getFlag(Member::FLAG_TERMINATE));
    EXPECT_TRUE(events.has("terminate"));

    // Member 2 says "not terminated" after the termination: its route fails.
    RpcNetSystem_Terminate takenBack;
    takenBack.mFlag = false;
    match().receiveMessage(2, &takenBack);
    EXPECT_EQ(db().getRoute(2).mError.mNo, Match::ERROR_BROKEN);
    EXPECT_EQ(db().getRoute(1).mError.mNo, 0);
}

TEST_F(MatchTest, EntriesChangeOnlyOnADifferentValueAndNewMembersHearTheHostsState) {
    RpcNetSystem_Entry entry;
    entry.mEntered = true;
    match().receiveMessage(2, &entry);
    match().receiveMessage(2, &entry);
    EXPECT_TRUE(db().getMember(2).getFlag(Member::FLAG_ENTRY));
    EXPECT_EQ(events.events, (std::vector<std::string>{"entry 2 1"}));

    EXPECT_TRUE(match().enter());
    EXPECT_FALSE(match().enter());
    db().setStateBits(SessionDatabase::STATE_MATCH, true);
    db().getMember(0).setFlag(Member::FLAG_MATCH, true);
    match().onMemberJoined(1);
    auto entries = session->sentTo<RpcNetSystem_Entry>(1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0]->mEntered);
    auto matches = session->sentTo<RpcNetSystem_Match>(1);
    auto terminates = session->sentTo<RpcNetSystem_Terminate>(1);
    ASSERT_EQ(matches.size(), 1u);
    ASSERT_EQ(terminates.size(), 1u);
    EXPECT_TRUE(matches[0]->mFlag);
    EXPECT_EQ(matches[0]->mMask, 0x0001);
    EXPECT_FALSE(terminates[0]->mFlag);
    EXPECT_EQ(terminates[0]->mMask, 0x0001);  // not terminated: who is matched
    EXPECT_TRUE(match().leave());
    EXPECT_FALSE(match().leave());
}

class TwoPeerMatchTest : public TwoPeerSessionTest {};

TEST_F(TwoPeerMatchTest, EntriesAndTheMatchReachTheOtherPeerAndALateJoinerLearnsThem) {
    a.use();
    a.session->start();
    ASSERT_TRUE(a.session->mDriver.create());
    ASSERT_TRUE(runUntil([&] { return a.state() == nNetwork::SessionDriver::STATE_SESSION; }, 300));
    ASSERT_TRUE(a.session->getMatch()->enter());
    ASSERT_TRUE(a.session->getMatch()->requestMatch());
    frames(2);
    ASSERT_TRUE(a.listener.has("match"));

    // B joins after the match: it hears A's entry and the match at once.
    b.use();
    b.session->start();
    ASSERT_TRUE(b.session->mDriver.search());
    ASSERT_TRUE(runUntil([&] { return b.listener.has("search 1"); }, 300));
    b.use();
    ASSERT_TRUE(b.session->selectSearchResult(0));
    ASSERT_TRUE(b.session->mDriver.join());
    ASSERT_TRUE(runUntil([&] { return joinedBoth() && b.listener.has("match"); }, 1500)) << b.listener.all();
    const s32 ai = a.db().getSelfIndex();
    EXPECT_TRUE(b.listener.has("entry " + std::to_string(ai) + " 1"));
    EXPECT_TRUE(b.db().getState() & SessionDatabase::STATE_MATCH);
    EXPECT_TRUE(b.db().getMember(static_cast<u32>(ai)).getFlag(Member::FLAG_MATCH));

    // B enters; A terminates: both agree on who was matched.
    b.use();
    ASSERT_TRUE(b.session->getMatch()->enter());
    const s32 bi = b.db().getSelfIndex();
    ASSERT_TRUE(runUntil([&] { return a.listener.has("entry " + std::to_string(bi) + " 1"); }, 300));
    a.use();
    EXPECT_FALSE(b.session->getMatch()->requestTerminate());  // B is no host
    ASSERT_TRUE(a.session->getMatch()->requestTerminate());
    ASSERT_TRUE(runUntil([&] { return b.listener.has("terminate"); }, 300));
    EXPECT_TRUE(a.listener.has("terminate"));
    EXPECT_TRUE(b.db().getMember(static_cast<u32>(ai)).getFlag(Member::FLAG_TERMINATE));
    EXPECT_FALSE(b.db().getMember(static_cast<u32>(bi)).getFlag(Member::FLAG_TERMINATE));
    EXPECT_EQ(a.db().getRoute(static_cast<u32>(a.db().getMember(static_cast<u32>(bi)).RouteIndex)).mError.mNo, 0);
}

}  // namespace
