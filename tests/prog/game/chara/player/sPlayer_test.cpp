#include "prog/game/chara/player/sPlayer.h"

#include <gtest/gtest.h>

#include "tests/prog/game/chara/player/PlayerFixture.h"

namespace player_test {
namespace {

class PlayerSystemTest : public ::testing::Test {
protected:
    uPlayer* live(u32 id, u32 serial) {
        uPlayer* p = makeChara<uPlayer>(id);
        p->mSerialID = serial;
        p->setState(cUnit::STATE_ACTIVE);
        return p;
    }
    PlayerWorld world;
};

TEST_F(PlayerSystemTest, LookUpsSkipDeadAndFlaggedPlayers) {
    sPlayer& sys = world.mPlayers;
    const KzVector3 origin(0, 0, 0, 0);
    EXPECT_EQ(sys.getLocalPlayer(), nullptr);
    EXPECT_EQ(sys.getPartnerPlayer(), nullptr);
    EXPECT_EQ(sys.getNearestPlayer(origin), nullptr);
    EXPECT_FALSE(sys.isPartnerPlayer(nullptr));

    uPlayer* dying = live(0x80011000u, 0);
    dying->setState(cUnit::STATE_DYING);
    uPlayer* killed = live(0x80011010u, 1);
    killed->setState(cUnit::STATE_KILL);
    uPlayer* noPartner = live(0x80011020u, 2);
    noPartner->mPlayerFlag |= uNpc::PF_NOT_PARTNER;
    uPlayer* local = live(0x80011030u, 0);
    uPlayer* partner = live(0x80011040u, 3);
    EXPECT_EQ(sys.getLocalPlayer(), local);
    EXPECT_EQ(sys.getPartnerPlayer(), partner);
    EXPECT_TRUE(sys.isPartnerPlayer(partner));
    EXPECT_FALSE(sys.isPartnerPlayer(local));
    EXPECT_EQ(sys.getHostPlayer(), nullptr);
    EXPECT_EQ(sys.getNpcList().size(), 5u);

    // Nearest: life states are not tested; the first of equals wins.
    dying->mPos = KzVector3(10, 0, 0, 1);
    killed->mPos = KzVector3(-10, 0, 0, 1);
    noPartner->mPos = local->mPos = partner->mPos = KzVector3(100, 0, 0, 1);
    EXPECT_EQ(sys.getNearestPlayer(origin), dying);
    // A destroyed unit leaves the lists by itself.
    delete dying;
    EXPECT_EQ(sys.getNearestPlayer(origin), killed);
    EXPECT_EQ(sys.getPlayerList().size(), 4u);
    for (uPlayer* p : {killed, noPartner, local, partner}) delete p;
    EXPECT_EQ(sys.getPlayerList().size(), 0u);
    EXPECT_EQ(sys.getNpcList().size(), 0u);
}

// A stage object offering an art, and a record that counts its removals.
class tArtOwner : public uCharaBase {
public:
    tArtOwner() { setCharaID(0x80061001u); }
};
class tRemovedNode : public cPlayerListNode {
public:
    using cPlayerListNode::cPlayerListNode;
    void onRemoved() override { ++removed; }
    int removed = 0;
};

TEST_F(PlayerSystemTest, ArtTargetsOncePerOwnerAndBestByScore) {
    sPlayer& sys = world.mPlayers;
    tArtOwner ahead, side, far;
    ahead.mPos = KzVector3(0, 0, 150, 1);
    side.mPos = KzVector3(100, 0, 0, 1);
    far.mPos = KzVector3(0, 0, 900, 1);
    cArtTarget a(&ahead, 200.0f), a2(&ahead, 200.0f), s(&side, 200.0f), f(&far, 200.0f);
    sys.addArtTarget(&a.mNode);
    sys.addArtTarget(&a2.mNode);
    sys.addArtTarget(&s.mNode);
    sys.addArtTarget(&f.mNode);
    EXPECT_EQ(sys.getArtTargetList().size(), 3u);
    const KzVector3 pos(0, 0, 0, 0), front(0, 0, 1, 0), right(1, 0, 0, 0);
    // Straight ahead scores 0 whatever the distance; out of reach never counts.
    EXPECT_EQ(sys.findArtTarget(pos, front), &ahead);
    EXPECT_EQ(sys.findArtTarget(pos, right), &side);
    // Removing a record whose owner is not listed changes nothing.
    tArtOwner stranger;
    cArtTarget none(&stranger, 10.0f);
    sys.removeArtTarget(&none.mNode);
    EXPECT_EQ(sys.getArtTargetList().size(), 3u);
    sys.removeArtTarget(&a.mNode);
    EXPECT_EQ(sys.getArtTargetList().size(), 2u);
    EXPECT_EQ(sys.findArtTarget(pos, front), &side);
}

TEST_F(PlayerSystemTest, RemovalHookRunsAndProjectilesAreWeaponsOrObjects) {
    sPlayer& sys = world.mPlayers;
    tArtOwner owner;
    cArtTarget record(&owner, 50.0f);
    tRemovedNode node(&record);
    sys.addArtTarget(&node);
    sys.removeArtTarget(&node);
    EXPECT_EQ(node.removed, 1);

    struct Kind {
        u32 id;
        bool listed;
    } kinds[] = {{0x80051300u, true}, {0x80061001u, true}, {0x80040100u, false}, {0x80030F01u, false}};
    size_t expected = 0;
    for (const Kind& k : kinds) {
        tArtOwner unit;
        unit.setCharaID(k.id);
        cPlayerListNode n(&unit);
        sys.addProjectile(&n);
        expected = k.listed ? 1 : 0;
        EXPECT_EQ(sys.getProjectileList().size(), expected) << std::hex << k.id;
    }
    EXPECT_EQ(sys.getProjectileList().size(), 0u);
}

}  // namespace
}  // namespace player_test
