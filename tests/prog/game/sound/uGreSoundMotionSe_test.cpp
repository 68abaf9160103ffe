#include <gtest/gtest.h>

#include <cstring>

#include "prog/game/sound/uGreSoundMotionSe.h"
#include "tests/prog/game/sound/GameSoundFixture.h"

namespace {

class FakeChara : public cGameSoundOwner {
public:
    u32 getCharaFlags() const override { return flags; }
    const cGameSoundOwner* getParentChara() const override { return parent; }
    u32 getCharaId() const override { return id; }
    bool isPartnerPlayer() const override { return partner; }
    KzVector3 getCharaPosition() const override { return {}; }
    bool getLastStageHitAttribute(u32* attribute) const override {
        *attribute = lastHit;
        return hasHit;
    }
    u32 flags = 0;
    const cGameSoundOwner* parent = nullptr;
    u32 id = 0x80010000u;
    bool partner = false;
    u32 lastHit = 0;
    bool hasHit = false;
};

TEST(GameSoundUnits, FootstepMaterialAndWaterStateTables) {
    struct Row {
        u32 attribute;
        u32 material;
    } rows[] = {{0x1800, 12}, {0x800, 0}, {0x6, 1}, {0x1, 0}, {0x400, 10}, {0x8000, 15}, {0x10000, 0}, {0x30800, 0}};
    for (const Row& r : rows) EXPECT_EQ(footstepMaterialOf(r.attribute), r.material) << std::hex << r.attribute;

    const f32 surface = 100.0f;
    struct Depth {
        f32 y;
        u32 state;
    } depths[] = {{120, 1}, {95, 1}, {94.9f, 2}, {80, 2}, {79.9f, 4}, {0, 4}, {-0.1f, 8}};
    for (const Depth& d : depths) EXPECT_EQ(waterStateOf(d.y, &surface), d.state) << d.y;
    EXPECT_EQ(waterStateOf(-1000.0f, nullptr), 1u);  // no water found: above water
}

TEST(GameSoundUnits, FootstepFromTheOwnersLastContactWhenNotFitted) {
    FakeChara chara;
    uGreSoundMotionSe unit;
    unit.setOwner(&chara, nullptr);
    unit.mIsFitFootstep = false;
    chara.hasHit = true;
    chara.lastHit = 0x800;
    EXPECT_TRUE(unit.findFootstepMaterial({}, {}));
    EXPECT_EQ(unit.getFootstepMaterial(), 0u);
    chara.lastHit = 0x1800;
    EXPECT_TRUE(unit.findFootstepMaterial({}, {}));
    EXPECT_EQ(unit.getFootstepMaterial(), 12u);
    chara.lastHit = 0;
    EXPECT_FALSE(unit.findFootstepMaterial({}, {}));
    // Fitted, without the game collision there is no line test: no hit.
    unit.mIsFitFootstep = true;
    EXPECT_FALSE(unit.findFootstepMaterial({}, {}));
}

TEST(GameSoundUnits, MutedWithTheCharacterOrItsParentCharacter) {
    gamesoundtest::RecordingOutput out;
    gamesoundtest::TestSoundManager manager;
    rSoundRequest fallback;
    FakeChara chara;
    uGreSoundMotionSe unit;
    unit.setOwner(&chara, nullptr);
    unit.setSoundRequest(&fallback);
    unit.move();
    unit.playSe(3, 7);  // slot 3 empty: the unit's own bank
    ASSERT_EQ(out.of("requestSe").size(), 1u);
    EXPECT_EQ(out.of("requestSe")[0].res, &fallback);

    chara.flags = 1u << 12;
    unit.move();
    unit.playSe(0, 7);
    EXPECT_EQ(out.of("requestSe").size(), 1u);

    // A weapon follows its character's bit, not its own.
    FakeChara holder;
    chara.parent = &holder;
    unit.move();
    EXPECT_FALSE(unit.isMuted());
    holder.flags = 1u << 12;
    chara.flags = 0;
    unit.move();
    EXPECT_TRUE(unit.isMuted());
    // A parent that is no character does not count.
    holder.id = 0x90000000u;
    unit.move();
    EXPECT_FALSE(unit.isMuted());
    unit.setSoundRequest(nullptr);
}

TEST(GameSoundUnits, PositionalSoundEffectsNeedToBeAudible) {
    gamesoundtest::RecordingOutput out;
    gamesoundtest::TestSoundManager manager;
    rSoundRequest empty;  // no entry: never audible
    uGreSoundMotionSe unit;
    unit.setSoundRequest(&empty);
    unit.playSePos(0, 3, KzVector3(1, 2, 3));
    EXPECT_TRUE(out.of("requestSePos").empty());
    unit.setSoundRequest(nullptr);
}

TEST(GameSoundUnits, PartnerKeysPlayTheirOwnNumbers) {
    FakeChara chara;
    uGreSoundMotionSe unit;
    EXPECT_EQ(unit.getSeNumber(false, 8, 5), -1);
    EXPECT_EQ(unit.getSeNumber(true, 8, 5), 5);  // no owner
    unit.setOwner(&chara, nullptr);
    EXPECT_EQ(unit.getSeNumber(true, 8, 5), 5);
    chara.partner = true;
    EXPECT_EQ(unit.getSeNumber(true, 8, 5), 105);
    EXPECT_EQ(unit.getSeNumber(true, 7, 5), 5);
    EXPECT_EQ(unit.getSeNumber(true, 8, 0xFFF0), 0x54);  // sixteen bits wide
}

TEST(GameSoundUnits, StreamStartsAtItsEntryVolume) {
    EXPECT_EQ(dbToLinear(-96.0f), 0.0f);
    EXPECT_NEAR(dbToLinear(-6.0f), 0.501f, 1e-3f);
    gamesoundtest::RecordingOutput out;
    rSoundStreamRequest voices;
    std::vector<u8> bytes = gamesoundtest::musicBankBytes({{4, 0, 0, 0}});
    const f32 db = -20.0f;
    std::memcpy(bytes.data() + 56 + 36, &db, 4);
    ASSERT_TRUE(gamesoundtest::loadFromBytes(voices, bytes));
    uGreSoundStream unit;
    unit.playStreamPos(&voices, 4, 9, KzVector3(10, 0, 0));
    ASSERT_EQ(out.of("requestStreamPos").size(), 1u);
    // No game curve set: the entry's own volume alone, after the request.
    ASSERT_EQ(out.of("volume").size(), 1u);
    EXPECT_NEAR(out.of("volume")[0].value, 0.1f, 1e-5f);
    EXPECT_EQ(out.of("volume")[0].no, 4);
    EXPECT_EQ(out.calls.back().op, "volume");
}

}  // namespace

TEST(GameSoundUnits, DirectedRequestsAreRoutedByResourceKind) {
    gamesoundtest::RecordingOutput out;
    FakeChara chara;
    rSoundRequest effects;
    rSoundStreamRequest voices;
    uGreSoundMotionSe unit;
    unit.setOwner(&chara, nullptr);
    const f32 facing[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    unit.requestPosDir(&effects, 3, 7, KzVector3(1, 2, 3), facing);
    unit.requestPosDir(&voices, 4, 7, KzVector3(1, 2, 3), facing);
    unit.requestPosDir(nullptr, 5, 7, KzVector3(1, 2, 3), facing);
    ASSERT_EQ(out.calls.size(), 2u);
    EXPECT_EQ(out.calls[0].op, "requestSePosDir");
    EXPECT_EQ(out.calls[0].res, &effects);
    EXPECT_EQ(out.calls[0].no, 3);
    EXPECT_EQ(out.calls[0].owner, 7);
    EXPECT_EQ(out.lastCallback, &sSoundManager::occlusionCallback);
    EXPECT_EQ(out.calls[1].op, "requestStreamPosDir");
    EXPECT_EQ(out.calls[1].res, &voices);

    // Muted with its character: nothing leaves the unit.
    chara.flags = 1u << 12;
    unit.move();
    unit.requestPosDir(&effects, 3, 7, KzVector3(1, 2, 3), facing);
    unit.requestSePosDir(&effects, 3, 7, KzVector3(1, 2, 3), facing);
    unit.requestJoint(&voices, 4, 7, nullptr, 0);
    EXPECT_EQ(out.calls.size(), 2u);
}
