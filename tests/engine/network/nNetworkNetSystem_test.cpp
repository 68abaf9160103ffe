#include "engine/network/nNetworkNetSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/network/nNetworkSession.h"
#include "engine/network/nNetworkSessionDatabase.h"

namespace {

using namespace nNetwork;

std::vector<u8> bytesOf(const NetSystemMessage& message) {
    u8 buffer[NetSystemMessage::BUFFER_SIZE];
    const u32 n = NetSystemMessage::writeMessage(buffer, sizeof(buffer), &message);
    return std::vector<u8>(buffer, buffer + n);
}

// The body alone, behind the 4-byte class id.
std::vector<u8> bodyOf(const NetSystemMessage& message) {
    std::vector<u8> all = bytesOf(message);
    return all.size() >= 4 ? std::vector<u8>(all.begin() + 4, all.end()) : std::vector<u8>{};
}

template <class T>
std::unique_ptr<T> roundTrip(const T& message) {
    std::vector<u8> bytes = bytesOf(message);
    NetSystemMessage* read = NetSystemMessage::readMessage(bytes.data(), static_cast<u32>(bytes.size()));
    if (!read || !read->is<T>()) {
        delete read;
        return nullptr;
    }
    return std::unique_ptr<T>(static_cast<T*>(read));
}

TEST(NetSystemMessage, TheClassIdGoesFirstBigEndianAndBodiesKeepTheirLayouts) {
    RpcNetSystem_Match match;
    match.mFlag = true;
    match.mMask = 0x0005;  // members 0 and 2
    const std::vector<u8> all = bytesOf(match);
    ASSERT_EQ(all.size(), 7u);
    const u32 id = RpcNetSystem_Match::DTI.getID();
    EXPECT_EQ(all[0], static_cast<u8>(id >> 24));
    EXPECT_EQ(all[3], static_cast<u8>(id));
    EXPECT_EQ(bodyOf(match), (std::vector<u8>{0x0B, 0x00, 0x00}));

    // An answer without a path: the id block, the count and the interval.
    RpcNetSystem_AnsDetour none;
    none.mId.setStoreId(0x1234);
    none.mInterval = 100;
    const std::vector<u8> body = bodyOf(none);
    ASSERT_EQ(body.size(), 64u + 1u + 1u);
    EXPECT_EQ(body[64], 0);
    EXPECT_EQ(body[65], 6);

    RpcNetSystem_HealthCheck health;
    health.setLoss(0.5f);
    EXPECT_EQ(bodyOf(health), (std::vector<u8>{127}));
    auto back = roundTrip(health);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->getLoss(), 0.498f, 0.001f);

    EXPECT_EQ(bodyOf(RpcNetSystem_Leave()).size(), 0u);
    EXPECT_EQ(bodyOf(RpcNetSystem_RouteKey()).size(), 68u);
}

TEST(NetSystemMessage, TimesTravelInSixteenMillisecondUnits) {
    struct Case {
        u32 sent, read;
    };
    for (const Case& c : {Case{0, 16}, Case{100, 112}, Case{15, 16}, Case{16, 32}}) {
        RpcNetSystem_LinkState report;
        report.mLink[3].mInterval = c.sent;
        report.mLink[3].mRoundTrip = c.sent;
        report.mLink[3].mState = 1;
        auto back = roundTrip(report);
        ASSERT_TRUE(back) << c.sent;
        EXPECT_EQ(back->mLink[3].mInterval, c.read) << c.sent;
        EXPECT_EQ(back->mLink[3].mRoundTrip, c.read) << c.sent;
        EXPECT_EQ(back->mLink[3].mState, 1);
    }
}

TEST(NetSystemMessage, EveryMessageComesBackWithItsFields) {
    RpcNetSystem_AnsDetour path;
    path.mId.setStoreId(77);
    path.mHopCount = 3;
    path.mHop[0] = 1;
    path.mHop[1] = 4;
    path.mHop[2] = 15;
    path.mInterval = 64;
    auto p = roundTrip(path);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->mId.equals(path.mId));
    EXPECT_EQ(p->mHopCount, 3u);
    EXPECT_EQ(p->mHop[2], 15);
    EXPECT_EQ(p->mInterval, 80u);

    RpcNetSystem_RouteKey key;
    key.mKey = 0xCAFEF00D;
    key.mAddress[63] = 9;
    auto k = roundTrip(key);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->mKey, 0xCAFEF00Du);
    EXPECT_EQ(k->mAddress[63], 9);

    RpcNetSystem_LinkState report;
    report.mForwardCount = 8;
    report.mForward[7] = {0xAABBCCDD, 48};
    auto r = roundTrip(report);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->mForwardCount, 8u);
    EXPECT_EQ(r->mForward[7].mKey, 0xAABBCCDDu);
    EXPECT_EQ(r->mForward[7].mInterval, 64u);

    RpcNetSystem_Terminate terminate;
    terminate.mFlag = false;
    terminate.mMask = 0x8001;
    auto t = roundTrip(terminate);
    ASSERT_TRUE(t);  // its own class, not the Match it derives from
    EXPECT_EQ(t->mMask, 0x8001);

    RpcNetSystem_Entry entry;
    entry.mEntered = true;
    auto e = roundTrip(entry);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->mEntered);
}

// Bytes from a peer that cannot be a net-system message are refused whole.
TEST(NetSystemMessage, IsARemoteCallInItsOwnBodyForm) {
    RpcNetSystem_RouteKey key;
    key.mKey = 0xA1B2C3D4u;
    key.mAddress[63] = 9;
    std::vector<u8> bytes = bytesOf(key);
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    std::unique_ptr<cRemoteCall> read(cRemoteCall::readMessage(&in));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->getDTI(), &RpcNetSystem_RouteKey::DTI);
    const auto* back = static_cast<const RpcNetSystem_RouteKey*>(read.get());
    EXPECT_EQ(back->mAttribute, 0u);
    EXPECT_EQ(back->mKey, 0xA1B2C3D4u);
    EXPECT_EQ(back->mAddress[63], 9);
    EXPECT_EQ(in.tell(), bytes.size());
}

TEST(NetSystemMessage, MalformedBytesGiveNoMessage) {
    auto withId = [](const KzDTI& dti, std::vector<u8> body) {
        const u32 id = dti.getID();
        std::vector<u8> bytes{static_cast<u8>(id >> 24), static_cast<u8>(id >> 16), static_cast<u8>(id >> 8),
                              static_cast<u8>(id)};
        bytes.insert(bytes.end(), body.begin(), body.end());
        return bytes;
    };
    std::vector<u8> report(16 * 3, 0);
    std::vector<u8> nineForwards = report;
    nineForwards.push_back(9);
    for (int i = 0; i < 9; ++i) nineForwards.insert(nineForwards.end(), {0, 0, 0, 1, 0});
    std::vector<u8> longPath(64, 0);
    longPath.insert(longPath.end(), {16, 0});
    longPath.insert(longPath.end(), 16, 1);
    std::vector<u8> badHop(64, 0);
    badHop.insert(badHop.end(), {2, 0, 1, 16});
    std::vector<u8> longVar = report;
    for (int i = 0; i < 6; ++i) longVar[i] = 0xFF;
    struct Case {
        const char* what;
        std::vector<u8> bytes;
    };
    const Case cases[] = {
        {"too short for an id", {0x01, 0x02}},
        {"an id no class has", {0x7F, 0x00, 0x00, 0x01}},
        {"a class that is no net-system message", withId(nNetwork::Session::DTI, {})},
        {"a remote call that is no net-system message", withId(cRemoteCall::DTI, {})},
        {"the abstract base", withId(NetSystemMessage::DTI, {})},
        {"a route key cut short", withId(RpcNetSystem_RouteKey::DTI, {1, 2, 3, 4, 5})},
        {"more than 8 forward entries", withId(RpcNetSystem_LinkState::DTI, nineForwards)},
        {"a path longer than a route holds", withId(RpcNetSystem_AnsDetour::DTI, longPath)},
        {"a hop that is no member index", withId(RpcNetSystem_AnsDetour::DTI, badHop)},
        {"a variable integer of six bytes", withId(RpcNetSystem_LinkState::DTI, longVar)},
        {"a core block above 1,024 bytes", withId(RpcNetSystem_Core::DTI, {0, 0, 4, 1})},
        {"a core block longer than the bytes", withId(RpcNetSystem_Core::DTI, {0, 0, 0, 8, 1, 2})},
        {"an empty match body", withId(RpcNetSystem_Match::DTI, {})},
    };
    for (const Case& c : cases) {
        const char* reason = nullptr;
        NetSystemMessage* m = NetSystemMessage::readMessage(c.bytes.data(), static_cast<u32>(c.bytes.size()), &reason);
        EXPECT_EQ(m, nullptr) << c.what;
        EXPECT_NE(reason, nullptr) << c.what;
        delete m;
    }
}

TEST(NetSystemMessage, MatchAndTerminateContentsComeFromTheDatabase) {
    SessionDatabase db;
    KzNetUserRecord user;
    user.mValid = 1;
    db.addSelf(0, user);
    db.addSelf(2, user);
    db.getMember(0).setFlag(Member::FLAG_ENTRY, true);
    db.getMember(2).setFlag(Member::FLAG_MATCH, true);
    RpcNetSystem_Match match;
    match.fill(db);
    EXPECT_FALSE(match.mFlag);
    EXPECT_EQ(match.mMask, 0x0001);  // not matched: who has entered
    db.setStateBits(SessionDatabase::STATE_MATCH, true);
    match.fill(db);
    EXPECT_TRUE(match.mFlag);
    EXPECT_EQ(match.mMask, 0x0004);
    RpcNetSystem_Terminate terminate;
    terminate.fill(db);
    EXPECT_FALSE(terminate.mFlag);
    EXPECT_EQ(terminate.mMask, 0x0004);  // not terminated: who is matched
}

}  // namespace
