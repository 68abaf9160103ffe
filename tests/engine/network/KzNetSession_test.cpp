#include "engine/network_service/KzNetSession.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/network_service/KzNetSessionMessage.h"
#include "tests/engine/network/NetTestPeer.h"
#include "tests/engine/network/SessionTestSupport.h"

namespace {

const KzNetSessionMessage::Layout kMemberLeft{1, {{4, 1}}};
const KzNetSessionMessage::Layout kKey{2, {{8, 2}, {8, 3}, {1, 4}}};
const KzNetSessionMessage::Layout kNote{3, {{4, 5}}, true};
const KzNetSessionMessage::Layout* const kLayouts[] = {&kMemberLeft, &kKey, &kNote};

// The least service over the base: requests take a set number of updates,
// the member table is filled by the test, control messages are framed.
class LoopSession : public KzNetSession {
public:
    using KzNetSession::KzNetSession;
    ~LoopSession() override { shutdown(); }

    s32 joinSteps = 1;
    bool claimSucceeds = true;

    s32 stepCreate(KzNetRequest* request) override {
        const CreateArguments* arguments = createArguments(request);
        mIsInSession = true;
        mIsHosting = true;
        mRecord.mMemberLimit = arguments->mMemberLimit;
        mRecord.mPrivateCount = arguments->mPrivateSlots;
        mRecord.mPublicCount = arguments->mMemberLimit - arguments->mPrivateSlots;
        Member self;
        self.mIsSelf = true;
        self.mIsHost = true;
        self.mUser.mId.setStoreId(1);
        ASSERT_CREATE(admitMember(&self, false) == 0);
        mpHost = mpSelf;
        reportSelfAndConnected();
        reportDone(request);
        return 1;
    }
    s32 stepSearch(KzNetRequest* request) override {
        mResults.mCount = 1;
        reportSearchResults();
        reportDone(request);
        return 1;
    }
    s32 stepJoin(KzNetRequest* request) override {
        mIsInSession = true;
        if (++request->mPhase < joinSteps) return 0;
        reportDone(request);
        return 1;
    }
    s32 stepLeave(KzNetRequest* request) override {
        clearMembers();
        mIsInSession = false;
        mIsHosting = false;
        reportDone(request);
        return 1;
    }
    void onReceive(s32 route, const void* bytes, u32 length) override {
        KzNetSessionMessage message;
        const KzNetSessionMessage::Layout* layout = message.open(kLayouts, 3, bytes, length);
        if (!layout) return;
        if (layout == &kMemberLeft) {
            u32 key = 0;
            message.body().getU32(&key);
            onMemberLeftMessage(key);
        } else if (layout == &kKey) {
            KzNetSessionKey key;
            u8 claimed = 0;
            message.body().getU64(&key.mLobbyId);
            message.body().getU64(&key.mOwnerId);
            message.body().getU8(&claimed);
            if (Member* from = findByRoute(route)) {
                from->mClaimedHost = claimed != 0;
                onKeyAnnounced(from, key);
            }
        }
    }
    void sendMemberLeft(Member* to, u32 leftKey) override {
        KzNetSessionMessage message;
        message.begin(kMemberLeft);
        message.body().putU32(leftKey);
        message.finish();
        sendTo(to, message.data(), message.size());
    }
    bool claimHost() override { return claimSucceeds; }
    void sendSessionKey(Member* to, const KzNetSessionKey& key) override {
        KzNetSessionMessage message;
        message.begin(kKey);
        message.body().putU64(key.mLobbyId);
        message.body().putU64(key.mOwnerId);
        message.body().putU8(1);
        message.finish();
        sendTo(to, message.data(), message.size());
    }
    void makeHostKey(const Member* candidate, KzNetSessionKey* key) override {
        *key = mSessionKey;
        key->mOwnerId = candidate->mUser.mId.getStoreId();
    }

    // Test access to the table.
    using KzNetSession::admitMember;
    using KzNetSession::connect;
    using KzNetSession::electHost;
    using KzNetSession::placeMember;
    using KzNetSession::reportSelfAndConnected;
    Member* member(u32 i) { return &mMember[i]; }
    void setRecord(u32 limit, u32 privateCount) {
        mRecord.mMemberLimit = limit;
        mRecord.mPrivateCount = privateCount;
        mRecord.mPublicCount = limit - privateCount;
    }
    void setHosting(bool hosting) {
        mIsHosting = hosting;
        mIsInSession = true;
    }
    void setSessionKey(u64 lobby, u64 owner) {
        mSessionKey.mLobbyId = lobby;
        mSessionKey.mOwnerId = owner;
    }

private:
    static void ASSERT_CREATE(bool ok) { EXPECT_TRUE(ok); }
};

class SessionTest : public NetTest {
protected:
    SessionTest() {
        session.setListener(&listener);
        session.setThreadSafe(true);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) session.update();
    }
    KzNetSession::Member makeMember(u32 order, u64 id, bool self = false) {
        KzNetSession::Member m;
        m.mOrder = order;
        m.mIsSelf = self;
        m.mUser.mId.setStoreId(id);
        m.mKey = 1000 + order;
        return m;
    }
    // Places members 0..n-1 (index `selfIndex` is this peer), all connected
    // on route = index and reported; member 0 hosts.
    void placeConnected(u32 n, u32 selfIndex) {
        session.setRecord(16, 0);
        for (u32 i = 0; i < n; ++i) {
            KzNetSession::Member m = makeMember(i, 0x100 + i, i == selfIndex);
            m.mIsHost = i == 0;
            m.mReported = true;
            if (i != selfIndex) {
                m.mConnectState = KzNetSession::CONNECT_CONNECTED;
                m.mRoute = static_cast<s32>(i);
            }
            ASSERT_TRUE(session.placeMember(m));
        }
    }

    TestContext context;
    RecordingSessionListener listener;
    LoopSession session{&context};
};

TEST_F(SessionTest, RequestsWaitForTheRequestsThatExcludeThem) {
    session.joinSteps = 3;
    KzNetSearchResult result;
    u32 joinSeq = 0, searchSeq = 0, leaveSeq = 0;
    session.join(&joinSeq, &result);
    session.search(&searchSeq, nullptr, 4, 0);
    session.leave(&leaveSeq);
    ASSERT_NE(joinSeq, 0u);
    frames(2);
    EXPECT_FALSE(listener.has("searchDone"));  // the join still runs
    frames(2);
    const std::vector<std::string> expected = {"joinDone " + std::to_string(joinSeq) + " 4294967295",
                                               "searchResults 1", "searchDone " + std::to_string(searchSeq),
                                               "leaveDone " + std::to_string(leaveSeq)};
    EXPECT_EQ(listener.events, expected);
    EXPECT_FALSE(session.isLeaveOwed());
}

TEST_F(SessionTest, AFatalSessionRefusesRequestsAndStillAnswersMarkAndLeavesOnce) {
    u32 createSeq = 0;
    session.create(&createSeq, nullptr, "abc", 3, 4, 0);
    frames(1);
    ASSERT_TRUE(listener.has("createDone"));
    ASSERT_TRUE(session.isLeaveOwed());

    session.setFatal(0x80050099, 7, 8);
    u32 markSeq = 0, create2 = 0;
    session.mark(&markSeq);
    session.create(&create2, nullptr, nullptr, 0, 4, 0);
    ASSERT_NE(markSeq, 0u);  // refused, still numbered
    frames(3);
    EXPECT_TRUE(listener.has("markDone " + std::to_string(markSeq)));
    ASSERT_TRUE(listener.has("createFailed " + std::to_string(create2)));
    EXPECT_EQ(listener.errors.back().mNo, static_cast<s32>(0x80050099));
    EXPECT_EQ(listener.errors.back().mCause, 7);
    EXPECT_EQ(listener.count("fatal"), 1u);
    EXPECT_FALSE(listener.has("leaveDone"));  // the automatic leave does not answer
    EXPECT_FALSE(session.isInSession());
    EXPECT_EQ(listener.count("dead"), 1u);
    EXPECT_EQ(session.getFatalState(), KzNetSession::FATAL_DRAINED);
    frames(2);
    EXPECT_EQ(listener.count("dead"), 1u);
}

TEST_F(SessionTest, ASessionWithoutContextIsFatalOnItsFirstRequest) {
    RecordingSessionListener orphanListener;
    LoopSession orphan(nullptr);
    orphan.setListener(&orphanListener);
    u32 seq = 0;
    orphan.search(&seq, nullptr, 1, 0);
    orphan.update();
    ASSERT_TRUE(orphanListener.has("searchFailed"));
    EXPECT_EQ(orphanListener.errors.back().mNo, KzNetSession::ERROR_NO_CONTEXT);
}

TEST_F(SessionTest, AdmissionFillsTheLowestSlotAndFallsBackToAPublicSlot) {
    session.setHosting(true);
    session.setRecord(3, 1);  // one private, two public
    struct Case {
        u64 id;
        bool wantsPrivate;
        s32 result;
        u32 order;
        bool isPrivate;
    };
    const Case cases[] = {
        {1, true, 0, 0, true},                          // takes the private slot
        {2, true, 0, 1, false},                         // private taken: a public one
        {2, false, KzNetSession::ERROR_PRESENT, 0, 0},  // the same id again
        {3, false, 0, 2, false},
        {4, false, KzNetSession::ERROR_FULL, 0, 0},
    };
    for (const Case& c : cases) {
        KzNetSession::Member m;
        m.mUser.mId.setStoreId(c.id);
        EXPECT_EQ(session.admitMember(&m, c.wantsPrivate), c.result) << c.id;
        if (c.result != 0) continue;
        EXPECT_EQ(m.mOrder, c.order);
        EXPECT_EQ(m.mIsPrivate, c.isPrivate);
        EXPECT_NE(m.mKey, 0u);
    }
    KzNetSessionRecord record;
    session.getSessionRecord(&record);
    EXPECT_EQ(record.mMemberCount, 3u);
    EXPECT_EQ(record.mPrivateUsed, 1u);
    EXPECT_EQ(record.mPublicUsed, 2u);
    EXPECT_NE(session.getMember(0).mKey, session.getMember(1).mKey);
}

TEST_F(SessionTest, LosingTheHostWithNobodyHostCapableEndsTheSession) {
    u32 seq = 0;
    session.join(&seq, nullptr);
    frames(1);
    placeConnected(2, 1);
    session.setHostCapable(false);
    session.onDisconnected(0, nullptr);  // the host's route
    frames(3);
    ASSERT_EQ(listener.count("fatal"), 1u);
    EXPECT_EQ(listener.errors.back().mNo, KzNetSession::ERROR_NO_HOST);
    EXPECT_EQ(listener.count("dead"), 1u);
    EXPECT_FALSE(session.isInSession());
}

TEST_F(SessionTest, LosingTheHostMigratesToTheLowestCapableMember) {
    session.setHosting(false);
    placeConnected(3, 1);  // host 0, self 1, member 2
    session.setSessionKey(77, 0x100);
    session.onDisconnected(0, nullptr);
    ASSERT_NE(session.getCandidate(), nullptr);
    EXPECT_EQ(session.getCandidate()->mOrder, 1u);  // this peer
    frames(1);
    // The new key went to member 2 only.
    ASSERT_EQ(listener.sentRoutes, std::vector<s32>{2});
    EXPECT_FALSE(listener.has("hostChanged"));
    // Member 2 confirms the key.
    session.onReceive(2, listener.sent[0].data(), static_cast<u32>(listener.sent[0].size()));
    frames(1);
    ASSERT_TRUE(listener.has("hostChanged 1"));
    EXPECT_TRUE(session.isHosting());
    EXPECT_EQ(session.getHost(), session.getSelf());
    KzNetSessionRecord record;
    session.getSessionRecord(&record);
    EXPECT_EQ(record.mOwnerId, 0x101u);
    EXPECT_EQ(record.mLobbyId, 77u);
}

TEST_F(SessionTest, AMemberThatNeverConfirmsTheNewKeyIsRemoved) {
    session.setHosting(false);
    placeConnected(3, 1);
    session.onDisconnected(0, nullptr);
    frames(1);
    clock.advanceMs(3100);
    KzNetClock::getInstance().advance();
    frames(1);
    ASSERT_TRUE(listener.has("hostChanged 1"));
    EXPECT_TRUE(listener.has("memberLeft 2"));
    EXPECT_EQ(listener.closedRoutes, std::vector<s32>{2});
    EXPECT_FALSE(session.getMember(2).mInUse);
}

TEST_F(SessionTest, AMemberLeftMessageForwardedByTheHostRemovesTheMember) {
    session.setHosting(true);
    placeConnected(3, 0);  // this peer hosts
    KzNetSessionMessage message;
    message.begin(kMemberLeft);
    message.body().putU32(1000 + 2);
    ASSERT_TRUE(message.finish());
    session.onReceive(1, message.data(), message.size());
    EXPECT_TRUE(listener.has("memberLeft 2"));
    EXPECT_EQ(listener.closedRoutes, std::vector<s32>{2});
    EXPECT_EQ(listener.sentRoutes, std::vector<s32>{1});  // forwarded to the other member
    // An unknown key changes nothing.
    message.begin(kMemberLeft);
    message.body().putU32(4242);
    message.finish();
    session.onReceive(1, message.data(), message.size());
    EXPECT_TRUE(session.getMember(1).mInUse);
}

TEST_F(SessionTest, RoutesReportMembersOnceTheOwnRecordIsReported) {
    session.setHosting(false);
    session.setRecord(4, 0);
    KzNetSession::Member self = makeMember(1, 5, true);
    KzNetSession::Member host = makeMember(0, 6);
    host.mIsHost = true;
    ASSERT_TRUE(session.placeMember(self));
    ASSERT_TRUE(session.placeMember(host));
    session.connect(session.member(0));
    ASSERT_EQ(listener.events, std::vector<std::string>{"connect 100"});
    session.onConnected(100, 3);
    EXPECT_FALSE(listener.has("memberJoined"));  // own record not reported yet
    session.reportSelfAndConnected();
    EXPECT_TRUE(listener.has("memberJoined 0"));
    EXPECT_TRUE(listener.has("hostChanged 0"));
    session.onConnected(555, 4);  // a handle nobody waits for
    EXPECT_EQ(listener.closedRoutes, std::vector<s32>{4});
}

TEST_F(SessionTest, DestroyingASessionMidJoinLetsTheJoinEndThenLeaves) {
    RecordingSessionListener doomedListener;
    auto doomed = std::make_unique<LoopSession>(&context);
    doomed->setListener(&doomedListener);
    doomed->joinSteps = 3;
    u32 seq = 0;
    doomed->join(&seq, nullptr);
    doomed->update();
    doomed.reset();
    ASSERT_TRUE(doomedListener.has("joinFailed"));  // answered with the fatal record
    EXPECT_EQ(doomedListener.errors.back().mNo, KzNetSession::ERROR_DESTROYED);
    EXPECT_EQ(doomedListener.events.back(), "detach");
}

TEST(SessionMessage, ARoundTripKeepsTheFields) {
    KzNetSessionMessage out;
    out.begin(kNote);
    out.body().putU32(0xDEADBEEF);
    out.body().putBlob("hello", 5);
    ASSERT_TRUE(out.finish());
    EXPECT_EQ(out.size(), 8u + 4 + 2 + 5);
    EXPECT_EQ(out.data()[0] << 8 | out.data()[1], static_cast<int>(out.size()));
    EXPECT_NE(std::memcmp(out.data() + 8, "\xDE\xAD\xBE\xEF", 4), 0);  // scrambled

    KzNetSessionMessage in;
    ASSERT_EQ(in.open(kLayouts, 3, out.data(), out.size()), &kNote);
    u32 v = 0;
    char text[8] = {};
    u16 length = 0;
    in.body().getU32(&v);
    in.body().getBlob(text, sizeof(text), &length);
    EXPECT_EQ(v, 0xDEADBEEFu);
    EXPECT_EQ(std::string(text, length), "hello");
}

TEST(SessionMessage, MalformedMessagesAreDropped) {
    KzNetSessionMessage out;
    out.begin(kMemberLeft);
    out.body().putU32(5);
    ASSERT_TRUE(out.finish());
    std::vector<u8> good(out.data(), out.data() + out.size());
    struct Case {
        const char* what;
        size_t byte;  // flipped byte (or SIZE_MAX: cut one byte)
    };
    const Case cases[] = {{"size field", 1}, {"check", 3}, {"id", 5}, {"signature", 7}, {"body", 9}, {"short", SIZE_MAX}};
    for (const Case& c : cases) {
        std::vector<u8> bad = good;
        if (c.byte == SIZE_MAX) {
            bad.pop_back();
        } else {
            bad[c.byte] ^= 0x01;
        }
        KzNetSessionMessage in;
        EXPECT_EQ(in.open(kLayouts, 3, bad.data(), static_cast<u32>(bad.size())), nullptr) << c.what;
        EXPECT_EQ(in.body().getDataLength(), 0u);
    }
    // A fixed layout with extra bytes is refused when built, and a message
    // of an unknown service when read.
    out.begin(kMemberLeft);
    out.body().putU32(5);
    out.body().putU8(1);
    EXPECT_FALSE(out.finish());
    const KzNetSessionMessage::Layout other{1, {{4, 9}}};
    const KzNetSessionMessage::Layout* const otherTable[] = {&other};
    KzNetSessionMessage in;
    EXPECT_EQ(in.open(otherTable, 1, good.data(), static_cast<u32>(good.size())), nullptr);
    EXPECT_NE(KzNetSessionMessage::protocolSignature(kLayouts, 3), KzNetSessionMessage::protocolSignature(otherTable, 1));
}

}  // namespace
