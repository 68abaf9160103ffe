#include "engine/network/nNetworkSessionDatabase.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/engine/network/NetTestPeer.h"

namespace {

KzNetUserRecord user(u64 id, bool isPrivate = false, bool host = false) {
    KzNetUserRecord r;
    r.mValid = 1;
    r.mId.setStoreId(id);
    r.mIsPrivate = isPrivate;
    r.mIsHost = host;
    return r;
}

class SessionDatabaseTest : public NetTest {
protected:
    std::unique_ptr<nNetwork::SessionDatabase> db = std::make_unique<nNetwork::SessionDatabase>();
    // Route r leads to store id `id`, with a peer key and address.
    void route(u32 r, u64 id, u32 key) {
        KzNetUniqueId address;
        address.setStoreId(id);
        db->getRoute(r).open(r + 1, address, nullptr);
        db->getRoute(r).mPeerKey = key;
        db->getRoute(r).mPeerAddress[0] = static_cast<u8>(key);
    }
};

TEST_F(SessionDatabaseTest, MembersBindToTheRouteThatLeadsToThem) {
    db->mSelfKey = 77;
    ASSERT_TRUE(db->addSelf(0, user(1, false, true)));
    EXPECT_EQ(db->getSelfIndex(), 0);
    EXPECT_EQ(db->getHostIndex(), 0);
    EXPECT_EQ(db->getMember(0).Id, 77u);
    EXPECT_EQ(db->getMember(0).Tag, 1u);
    route(3, 2, 555);
    EXPECT_FALSE(db->addMember(1, user(9)));   // no route leads to it
    EXPECT_FALSE(db->addMember(16, user(2)));  // no such member
    EXPECT_FALSE(db->addMember(0, user(2)));   // taken
    ASSERT_TRUE(db->addMember(1, user(2, true)));
    nNetwork::Member& m = db->getMember(1);
    EXPECT_EQ(m.RouteIndex, 3);
    EXPECT_EQ(m.Id, 555u);
    EXPECT_TRUE(m.isNewbie());
    EXPECT_EQ(m.mAddressBlock[0], static_cast<u8>(555));
    EXPECT_EQ(db->getRoute(3).mMemberIndex, 1);
    EXPECT_FALSE(db->addMember(2, user(2)));  // the route is bound already
    const KzNetSessionRecord& r = db->getSessionRecord();
    EXPECT_EQ(r.mMemberCount, 2u);
    EXPECT_EQ(r.mPrivateUsed, 1u);
    EXPECT_EQ(r.mPublicUsed, 1u);
    EXPECT_EQ(db->findRouteByKey(555), 3);
    KzNetUniqueId id;
    id.setStoreId(2);
    EXPECT_EQ(db->findRouteById(id), 3);
    EXPECT_EQ(db->findRouteById(KzNetUniqueId()), -1);

    db->setHost(1);
    EXPECT_EQ(db->getHostIndex(), 1);
    EXPECT_FALSE(db->getMember(0).mUser.mIsHost);
    db->setHost(5);  // invalid: the old host loses its flag, the index stays
    EXPECT_FALSE(db->getMember(1).mUser.mIsHost);
    EXPECT_EQ(db->getHostIndex(), 1);

    db->removeMember(1, user(2, true));
    EXPECT_EQ(db->getSessionRecord().mPrivateUsed, 0u);
    db->clear();
    EXPECT_EQ(db->getSelfIndex(), -1);
    EXPECT_EQ(db->getHostIndex(), -1);
    EXPECT_EQ(db->getState(), 0u);
    for (u32 i = 0; i < 17; ++i) EXPECT_FALSE(db->isMemberValid(i));
}

TEST_F(SessionDatabaseTest, SearchResultsStayWithinTheirThirtyTwoEntries) {
    auto list = std::make_unique<KzNetSearchResultList>();
    list->mCount = 40;  // more than the table holds
    list->mResult[5].mRecord.mLobbyId = 99;
    db->setSearchResults(list.get());
    EXPECT_EQ(db->getResultCount(), 32u);
    EXPECT_EQ(db->getResult(5).mResult.mRecord.mLobbyId, 99u);
    const u8 data[300] = {1, 2, 3};
    db->setSearchResultData(5, data, sizeof(data));
    EXPECT_EQ(db->getResult(5).mResult.mRecord.mDataSize, 256u);
    db->setSearchResultData(32, data, 3);  // no such result: nothing
    const u64 rtt = 80;
    db->setSearchResultQuality(5, &rtt);
    EXPECT_EQ(db->getResult(5).mRoundTrip, 80u);
    db->setSearchResultQuality(31, nullptr);
    EXPECT_EQ(db->getResult(31).mRoundTrip, 0u);
    db->setSearchResults(nullptr);
    EXPECT_EQ(db->getResultCount(), 0u);
    EXPECT_EQ(db->getResult(5).mResult.mRecord.mLobbyId, 99u);  // the records stay
}

TEST_F(SessionDatabaseTest, UsedKeysAreRemembered) {
    db->clearUsedKeys(12);
    EXPECT_TRUE(db->isUsedKey(12));
    EXPECT_FALSE(db->isUsedKey(13));
    for (u32 k = 100; k < 100 + nNetwork::SessionDatabase::USED_KEY_MAX; ++k) db->addUsedKey(k);
    EXPECT_FALSE(db->isUsedKey(12));  // the ring went round
    EXPECT_TRUE(db->isUsedKey(100 + nNetwork::SessionDatabase::USED_KEY_MAX - 1));
}

}  // namespace
