#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/KzStream.h"
#include "prog/game/chara/cCharaSyncData.h"
#include "prog/game/chara/player/cPlayerSyncData.h"
#include "prog/game/chara/player/cVitalControl.h"
#include "tests/prog/game/chara/player/PlayerFixture.h"

namespace player_test {
namespace {

// A procedure in a session of its own: what it sends is kept.
class syncTestProcedure : public cPlayerSyncProcedure {
public:
    explicit syncTestProcedure(uPlayer* owner) : cPlayerSyncProcedure(owner) {}
    struct Sent {
        const KzDTI* kind;
        u32 target;
    };
    std::vector<Sent> sent;
    std::vector<cPlayerPadSyncData> pads;
    bool host = false;

protected:
    bool isSessionActive() const override { return true; }
    bool isHostMachine() const override { return host; }
    void transmit(cRemoteCall* message, u32 target) override {
        sent.push_back({message->getDTI(), target});
        if (message->getDTI() == &cPlayerPadSyncData::DTI) pads.push_back(*static_cast<cPlayerPadSyncData*>(message));
    }
};

class PlayerSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        local = makeChara<uPlayer>(0x80011000u);
        partner = makeChara<uPlayer>(0x80011010u);
        local->mSerialID = 0;
        partner->mSerialID = 1;
        for (uPlayer* p : {local, partner}) {
            p->setState(cUnit::STATE_ACTIVE);
            p->setMaxVitality(1000.0f);
            p->setVitality(500.0f);
            p->getVitalControl()->setup(p);
        }
        local->setThinkMode(uCharaBase::THINK_PAD);
        partner->setThinkMode(uCharaBase::THINK_NET);
        proc = new syncTestProcedure(local);
        local->setSyncSender(proc);
    }
    void TearDown() override {
        delete partner;
        delete local;
    }

    size_t syncTestSentOf(const KzDTI& kind) const {
        size_t n = 0;
        for (const auto& s : proc->sent) n += s.kind == &kind;
        return n;
    }

    // The bytes of one message as a peer would send them.
    static std::vector<u8> syncTestBytes(const cRemoteCall& message) {
        KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
        EXPECT_TRUE(cRemoteCall::writeMessage(&out, &message));
        const u8* b = static_cast<const u8*>(out.getBuffer());
        return std::vector<u8>(b, b + out.tell());
    }
    static std::unique_ptr<cRemoteCall> syncTestRead(std::vector<u8> bytes) {
        KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        return std::unique_ptr<cRemoteCall>(cPlayerSyncProcedure::readMessage(&in));
    }

    PlayerWorld world;
    uPlayer* local = nullptr;
    uPlayer* partner = nullptr;
    syncTestProcedure* proc = nullptr;
};

TEST_F(PlayerSyncTest, PadThrottleSendsFirstAtOnceThenOnlyChangesOrTheInterval) {
    local->mMoveAnalog[0] = 0.5f;
    proc->sendPad();
    ASSERT_EQ(proc->sent.size(), 1u);
    EXPECT_EQ(proc->sent[0].target, cPlayerSyncProcedure::TARGET_PAD);

    // A steady stick, or one that moves by less than 0.08, waits 100 frames.
    int frame = 0;
    for (; frame < 100; ++frame) {
        local->mMoveAnalog[0] = (frame % 2) ? 0.5f : 0.55f;
        proc->sendPad();
    }
    EXPECT_EQ(proc->sent.size(), 1u);
    proc->sendPad();
    EXPECT_EQ(proc->sent.size(), 2u);

    // A larger move, a release to exactly (0, 0) and a run toggle go at once.
    local->mMoveAnalog[0] = 0.625f;
    proc->sendPad();
    EXPECT_EQ(proc->sent.size(), 3u);
    local->mMoveAnalog[0] = 0.0f;
    proc->sendPad();
    EXPECT_EQ(proc->sent.size(), 4u);
    EXPECT_FLOAT_EQ(proc->pads.back().mMoveAnalog[0], 0.0f);
    local->mIsRun_Net = true;
    proc->sendPad();
    EXPECT_EQ(proc->sent.size(), 5u);
    // The waist pitch alone never counts, and the aiming stance reads as aim.
    local->mWaistRotate[0] = 1.0f;
    proc->sendPad();
    EXPECT_EQ(proc->sent.size(), 5u);
    local->mActiveStatus = 9;
    proc->sendPad();
    ASSERT_EQ(proc->sent.size(), 6u);
    EXPECT_TRUE(proc->pads.back().mIsAim);
    EXPECT_EQ(proc->getPadSkipCount(), 0);
}

TEST_F(PlayerSyncTest, PadSignificance) {
    struct Row {
        f32 nowRotate[2];
        f32 lastRotate[2];
        bool runChanged;
        bool expected;
    };
    const Row rows[] = {
        {{0.3f, 0.0f}, {0.3f, 0.0f}, false, false},
        {{0.3f, 0.05f}, {0.3f, 0.0f}, false, false},   // below the step
        {{0.3f, 0.125f}, {0.3f, 0.0f}, false, true},   // past the step
        {{0.0f, 0.0f}, {0.01f, 0.0f}, false, true},    // released to exactly zero
        {{0.01f, 0.0f}, {0.0f, 0.0f}, false, true},    // leaving zero
        {{0.3f, 0.0f}, {0.3f, 0.0f}, true, true},
    };
    for (const Row& r : rows) {
        cPlayerPadSyncData now, last;
        now.mRotateAnalog[0] = r.nowRotate[0];
        now.mRotateAnalog[1] = r.nowRotate[1];
        last.mRotateAnalog[0] = r.lastRotate[0];
        last.mRotateAnalog[1] = r.lastRotate[1];
        now.mIsRun = r.runChanged;
        EXPECT_EQ(cPlayerSyncProcedure::isPadSignificant(now, last), r.expected)
            << r.nowRotate[0] << "," << r.nowRotate[1] << " after " << r.lastRotate[0] << "," << r.lastRotate[1];
    }
}

TEST_F(PlayerSyncTest, WhoSpeaksForACharacter) {
    // Kind by think mode: the owner's dying kinds and the rescuer's kinds.
    for (s32 kind = 0; kind <= 7; ++kind) proc->sendDying(kind);
    EXPECT_EQ(syncTestSentOf(cPlayerDyingSyncData::DTI), 4u);  // 0, 4, 5, 6
    proc->sent.clear();
    local->setThinkMode(uCharaBase::THINK_NET);
    for (s32 kind = 0; kind <= 7; ++kind) proc->sendDying(kind);
    EXPECT_EQ(syncTestSentOf(cPlayerDyingSyncData::DTI), 2u);  // 2, 3
    // A copy announces neither its death, its gauges, its weapons nor its throws.
    proc->sendDead();
    proc->sendVital();
    proc->sendEquip(1);
    proc->sendThrowGrenade(0x80051900u, KzVector3(0, 0, 0, 0), KzVector3(0, 0, 1, 0));
    proc->sendPad();
    EXPECT_EQ(proc->sent.size(), 2u);

    // Only the four grenade classes are announced.
    local->setThinkMode(uCharaBase::THINK_PAD);
    proc->sent.clear();
    proc->sendThrowGrenade(0x80051940u, KzVector3(1, 2, 3, 0), KzVector3(0, 0, 1, 0));
    proc->sendThrowGrenade(0x80051910u, KzVector3(1, 2, 3, 0), KzVector3(0, 0, 1, 0));
    EXPECT_EQ(syncTestSentOf(cPlayerThrowGrenadeSyncData::DTI), 1u);

    // The apparent death goes out once per life.
    EXPECT_TRUE(local->requestApparentDead());
    EXPECT_TRUE(local->requestApparentDead());
    EXPECT_EQ(syncTestSentOf(cPlayerApparentDeadSyncData::DTI), 1u);
    EXPECT_TRUE(local->flag & 0x10000u);

    // Outside a session the real procedure sends nothing at all.
    cPlayerSyncProcedure offline(local);
    offline.sendDead();
    offline.sendPad();
    EXPECT_EQ(offline.getPadSkipCount(), cPlayerSyncProcedure::PAD_SKIP_START);
}

TEST_F(PlayerSyncTest, ReceivedMessagesActOnTheCopy) {
    cPlayerSyncProcedure copy(partner);
    cPlayerVitalSyncData vital;
    vital.mVitality = 321.75f;
    vital.mLifePoint = 40.0f;
    vital.mOxygen = 12.0f;
    // Phase 0 is never taken; phase 1 applies.
    EXPECT_FALSE(copy.onReceive(&vital, 0, 1));
    EXPECT_FLOAT_EQ(partner->getVitality(), 500.0f);
    EXPECT_TRUE(copy.onReceive(&vital, 1, 1));
    EXPECT_FLOAT_EQ(partner->getVitality(), 321.0f);
    EXPECT_FLOAT_EQ(partner->mLifePoint, 40.0f);
    EXPECT_FLOAT_EQ(partner->mOxygen, 12.0f);

    // A NaN vitality is dropped whole and leaves the copy as it was.
    vital.mVitality = std::nanf("");
    vital.mLifePoint = 1.0f;
    EXPECT_TRUE(copy.onReceive(&vital, 1, 1));
    EXPECT_FLOAT_EQ(partner->getVitality(), 321.0f);
    EXPECT_FLOAT_EQ(partner->mLifePoint, 40.0f);

    // A vitality the peer's player cannot hold is brought within its range.
    vital.mVitality = 5000.0f;
    EXPECT_TRUE(copy.onReceive(&vital, 1, 1));
    EXPECT_FLOAT_EQ(partner->getVitality(), 1000.0f);

    cPlayerApparentDeadSyncData apparent;
    EXPECT_TRUE(copy.onReceive(&apparent, 1, 1));
    EXPECT_TRUE(partner->flag & 0x10000u);
    cPlayerDeadSyncData dead;
    EXPECT_TRUE(copy.onReceive(&dead, 1, 1));
    EXPECT_TRUE(partner->flag & uNpc::FLAG_DEAD);
    EXPECT_FLOAT_EQ(partner->getVitality(), 0.0f);

    // Another class is left to the other procedures.
    uCharaBase::cNetSyncData::cPositionSyncData position;
    EXPECT_FALSE(copy.onReceive(&position, 1, 1));
}

TEST_F(PlayerSyncTest, MessagesTravelWholeAndMalformedOnesAreRefused) {
    cPlayerPadSyncData pad;
    pad.mMoveAnalog[0] = 0.25f;
    pad.mAimAnalog[1] = -1.0f;
    pad.mWaistRotateX = 0.5f;
    pad.mIsAim = true;
    const std::vector<u8> padBytes = syncTestBytes(pad);
    EXPECT_EQ(padBytes.size(), 4u + cPlayerPadSyncData::BODY_SIZE);
    auto back = syncTestRead(padBytes);
    ASSERT_TRUE(back);
    auto* padBack = static_cast<cPlayerPadSyncData*>(back.get());
    EXPECT_FLOAT_EQ(padBack->mMoveAnalog[0], 0.25f);
    EXPECT_FLOAT_EQ(padBack->mAimAnalog[1], -1.0f);
    EXPECT_FLOAT_EQ(padBack->mWaistRotateX, 0.5f);
    EXPECT_TRUE(padBack->mIsAim);
    EXPECT_FALSE(padBack->mIsRun);

    cPlayerEquipSyncData equip;
    equip.mEquipSlot = 2;
    equip.mSerialID[1] = 77;
    const std::vector<u8> equipBytes = syncTestBytes(equip);
    auto equipBack = syncTestRead(equipBytes);
    ASSERT_TRUE(equipBack);
    EXPECT_EQ(static_cast<cPlayerEquipSyncData*>(equipBack.get())->mEquipSlot, 2u);
    EXPECT_EQ(static_cast<cPlayerEquipSyncData*>(equipBack.get())->mSerialID[0], 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<cPlayerEquipSyncData*>(equipBack.get())->mSerialID[1], 77u);

    // Cut short by a byte, both forms are refused.
    EXPECT_FALSE(syncTestRead(std::vector<u8>(padBytes.begin(), padBytes.end() - 1)));
    EXPECT_FALSE(syncTestRead(std::vector<u8>(equipBytes.begin(), equipBytes.end() - 1)));

    // Non-finite numbers are refused.
    pad.mRotateAnalog[0] = std::nanf("");
    EXPECT_FALSE(syncTestRead(syncTestBytes(pad)));
    cPlayerVitalSyncData vital;
    vital.mOxygen = INFINITY;
    EXPECT_FALSE(syncTestRead(syncTestBytes(vital)));
    cPlayerThrowGrenadeSyncData grenade;
    grenade.mDir = KzVector3(0.0f, std::nanf(""), 0.0f, 0.0f);
    EXPECT_FALSE(syncTestRead(syncTestBytes(grenade)));
    grenade.mDir = KzVector3(0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_TRUE(syncTestRead(syncTestBytes(grenade)));

    // Only the ten player classes are made.
    uCharaBase::cNetSyncData::cPositionSyncData position;
    EXPECT_FALSE(syncTestRead(syncTestBytes(position)));
}

}  // namespace
}  // namespace player_test
