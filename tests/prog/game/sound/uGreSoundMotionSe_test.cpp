#include <gtest/gtest.h>

#include <cstring>

#include "engine/model/uModel.h"
#include "engine/sound_unit/rSoundAttributeSe.h"
#include "engine/sound_unit/rSoundMotionSe.h"
#include "prog/game/sound/uGreSoundMotionSe.h"
#include "tests/engine/sound/SoundSystemFixture.h"
#include "tests/prog/game/sound/GameSoundFixture.h"

namespace {

class FakeChara : public cGameSoundOwner {
public:
    u32 getCharaFlags() const override { return flags; }
    const cGameSoundOwner* getParentChara() const override { return parent; }
    u32 getCharaId() const override { return id; }
    bool isPartnerPlayer() const override { return partner; }
    KzVector3 getCharaPosition() const override { return position; }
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
    KzVector3 position{0.0f, 0.0f, 0.0f, 0.0f};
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
    rSoundAttributeSe attributes;
    uGreSoundMotionSe unit;
    unit.setOwner(&chara, nullptr);
    unit.mIsFitFootstep = false;
    chara.hasHit = true;
    chara.lastHit = 0x800;
    // Without an attribute table there is nothing a material could choose.
    EXPECT_FALSE(unit.findFootstepMaterial({}, {}));
    unit.setAttributeSe(&attributes);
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
    unit.setAttributeSe(nullptr);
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
    unit.requestPosDir(&effects, 3, 7, KzVector3(1, 2, 3), KzVector3(0, 0, 0, 1));
    unit.requestPosDir(&voices, 4, 7, KzVector3(1, 2, 3), KzVector3(0, 0, 0, 1));
    unit.requestPosDir(nullptr, 5, 7, KzVector3(1, 2, 3), KzVector3(0, 0, 0, 1));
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
    unit.requestPosDir(&effects, 3, 7, KzVector3(1, 2, 3), KzVector3(0, 0, 0, 1));
    unit.requestSePosDir(&effects, 3, 7, KzVector3(1, 2, 3), KzVector3(0, 0, 0, 1));
    unit.requestJoint(&voices, 4, 7, nullptr, 0);
    EXPECT_EQ(out.calls.size(), 2u);
}

namespace {

// A model whose layers show sequence bits as the model's motion step leaves
// them, a stream bank on request slot 1 and a sound-effect bank on slot 0.
struct KeyScan {
    explicit KeyScan(std::vector<u8> seFile = soundtest::seRequestFile({{}, {1}}).data()) {
        model.setState(cUnit::STATE_ACTIVE);
        EXPECT_TRUE(gamesoundtest::loadFromBytes(voices, gamesoundtest::musicBankBytes({{4, 0, 0, 0}})));
        EXPECT_TRUE(gamesoundtest::loadFromBytes(effects, std::move(seFile)));
        unit.setOwner(&chara, &model);
        unit.setTable(table);
        table->release();  // the unit's reference is the only one left
        unit.setRequestSlot(0, &effects);
        unit.setRequestSlot(1, &voices);
        unit.init();
    }
    ~KeyScan() {
        unit.setRequestSlot(0, nullptr);
        unit.setRequestSlot(1, nullptr);
    }
    // A table entry: key `id` plays number `se` from request slot `slot`
    // at the model's own place, in the depth states of `waterMask`.
    void addKey(u16 id, u32 slot, s16 se, u8 waterMask = 0, u8 type = 0) {
        auto* key = new rSoundMotionSe::cSoundMotionSeData();
        key->mUniqueID = static_cast<s16>(id);
        key->mReqType = slot;
        key->mSeReqNo[0] = se;
        key->mSeJointID = -1;
        key->mSeJointAttachFlag = false;
        key->mFreeArea[0] = type;
        key->mFreeArea[1] = waterMask;
        table->addData(key);
    }
    // Key id `id` on bit `bit` of layer `layer`'s watched track.
    void putKey(u32 layer, u32 bit, u16 id) {
        tracks[layer].raw[bit * 2] = static_cast<u8>(id);
        tracks[layer].raw[bit * 2 + 1] = static_cast<u8>(id >> 8);
        model.getMotion(layer)->mpSequenceTrack[2] = &tracks[layer];
    }
    // One frame with the layer's watched bits at `now`.
    void frame(u32 layer, u32 now) {
        model.getMotion(layer)->mSequence[2] = now;
        unit.move();
    }
    gamesoundtest::RecordingOutput out;
    gamesoundtest::TestSoundManager manager;
    FakeChara chara;
    uModel model;
    rSoundMotionSe* table = new rSoundMotionSe();  // the unit holds the last reference
    rSoundStreamRequest voices;
    rSoundRequest effects;
    rMotionList::SequenceTrack tracks[8] = {};
    uGreSoundMotionSe unit;
};

}  // namespace

TEST(GameSoundKeys, InitWatchesTheModelsLayersOnChannelTwo) {
    KeyScan s;
    EXPECT_EQ(s.unit.getMotSeSeqPageNo(), 2u);
    EXPECT_EQ(s.unit.getMotSeSeqStartIndex(), 0u);
    EXPECT_EQ(s.unit.getMotSeSeqNum(), 32u);
    EXPECT_EQ(s.unit.getLayerMask(), (1u << s.model.getBlendNum()) - 1);
    s.unit.setMotSeSeqPageNo(40);
    s.unit.setMotSeSeqStartIndex(40);
    s.unit.setMotSeSeqNum(40);
    EXPECT_EQ(s.unit.getMotSeSeqPageNo(), 31u);
    EXPECT_EQ(s.unit.getMotSeSeqStartIndex(), 32u);
    EXPECT_EQ(s.unit.getMotSeSeqNum(), 32u);
    // Without an owner nothing is watched.
    uGreSoundMotionSe lone;
    lone.setLayerMask(0xFF);
    lone.init();
    EXPECT_EQ(lone.getLayerMask(), 0u);
}

TEST(GameSoundKeys, ARisingBitPlaysItsKeyOnce) {
    KeyScan s;
    s.addKey(77, 1, 4);  // slot 1 holds a stream bank
    s.putKey(0, 3, 77);
    s.frame(0, 1u << 3);
    ASSERT_EQ(s.out.of("requestStreamPosDir").size(), 1u);
    EXPECT_EQ(s.out.calls[0].res, &s.voices);
    EXPECT_EQ(s.out.calls[0].no, 4);
    // Still on next frame: nothing new.
    s.frame(0, 1u << 3);
    EXPECT_EQ(s.out.of("requestStreamPosDir").size(), 1u);
    // A bit below the first key bit, a layer outside the mask, a key id the
    // table lacks: all silent.
    const auto riseWith = [&](auto&& change) {
        s.frame(0, 0);
        change();
        s.frame(0, 1u << 3);
    };
    riseWith([&] { s.unit.setMotSeSeqStartIndex(4); });
    s.unit.setMotSeSeqStartIndex(0);
    riseWith([&] { s.unit.setLayerMask(0x0E); });
    s.unit.setLayerMask(0x0F);
    riseWith([&] { s.putKey(0, 3, 78); });
    EXPECT_EQ(s.out.of("requestStreamPosDir").size(), 1u);
    // Muted, the bits are followed but nothing sounds, and a key still held
    // when the mute ends does not sound either.
    s.putKey(0, 3, 77);
    s.chara.flags = 1u << 12;
    riseWith([] {});
    s.chara.flags = 0;
    s.frame(0, 1u << 3);
    EXPECT_EQ(s.out.of("requestStreamPosDir").size(), 1u);
    riseWith([] {});
    EXPECT_EQ(s.out.of("requestStreamPosDir").size(), 2u);
    // A model that has left the unit system is let go.
    s.model.setState(cUnit::STATE_KILL);
    riseWith([] {});
    EXPECT_EQ(s.out.of("requestStreamPosDir").size(), 2u);
}

TEST(GameSoundKeys, PartnerKeysAndKeyPlaysThroughTheirSlotOnly) {
    KeyScan s;
    s.addKey(9, 0, 1, 0, uGreSoundMotionSe::KEY_TYPE_PARTNER);
    s.chara.partner = true;
    s.putKey(0, 0, 9);
    s.frame(0, 1);
    ASSERT_EQ(s.out.of("requestSePosDir").size(), 1u);
    EXPECT_EQ(s.out.of("requestSePosDir")[0].no, 101);
    // playKeySe has no fallback bank; playSe falls back to the unit's own.
    rSoundRequest fallback;
    s.unit.setSoundRequest(&fallback);
    s.unit.setRequestSlot(0, nullptr);
    s.unit.playKeySe(0, 9);
    EXPECT_TRUE(s.out.of("requestSe").empty());
    s.unit.playSe(0, 3);
    ASSERT_EQ(s.out.of("requestSe").size(), 1u);
    EXPECT_EQ(s.out.of("requestSe")[0].res, &fallback);
    s.unit.setRequestSlot(0, &s.effects);
    s.unit.playKeySe(0, 9);
    ASSERT_EQ(s.out.of("requestSe").size(), 2u);
    EXPECT_EQ(s.out.of("requestSe")[1].res, &s.effects);
    EXPECT_EQ(s.out.of("requestSe")[1].no, 101);
    s.unit.setSePitch(0, 101, -1200);
    ASSERT_EQ(s.out.of("setSePitch").size(), 1u);
    EXPECT_EQ(s.out.of("setSePitch")[0].value, -1200.0f);
    s.unit.setSoundRequest(nullptr);
}

TEST(GameSoundKeys, WaterKeysSoundOnlyAtTheirDepth) {
    struct Row {
        bool surface;
        f32 y;
        bool plays;
    };
    static f32 surfaceHeight;
    static bool hasSurface;
    uGreSoundMotionSe::setWaterSurfaceQuery([](const cGameSoundOwner&, f32* h) {
        *h = surfaceHeight;
        return hasSurface;
    });
    surfaceHeight = 100.0f;
    // Mask 2: between 5 and 20 below the surface; no surface counts as above.
    const Row rows[] = {{true, 95.0f, false}, {true, 94.5f, true}, {true, 80.0f, true},
                        {true, 79.0f, false}, {false, 80.0f, false}};
    for (const Row& r : rows) {
        KeyScan s;
        s.addKey(5, 1, 4, 2);
        s.putKey(1, 0, 5);
        hasSurface = r.surface;
        s.chara.position = KzVector3(0.0f, r.y, 0.0f, 0.0f);
        s.frame(1, 1);
        EXPECT_EQ(s.out.of("requestStreamPosDir").size(), r.plays ? 1u : 0u) << r.y;
    }
    uGreSoundMotionSe::setWaterSurfaceQuery(nullptr);
}

TEST(GameSoundKeys, TheCaptionSpeakersKeysFollowTheirRule) {
    static u32 speaker;
    uGreSoundMotionSe::setCaptionSpeakerQuery([] { return speaker; });
    struct Row {
        u32 rule;
        u32 speaker;
        bool plays;
        bool stopsVoices;
    };
    // The owner is 0x80010A05: its caption id is 0x80010005.
    const Row rows[] = {{1, 0x80010005u, false, false},
                        {2, 0x80010005u, true, true},
                        {3, 0x80010005u, true, false},
                        {1, 0x80010006u, true, false},
                        {1, uGreSoundMotionSe::NO_SPEAKER, true, false},
                        {0, 0x80010005u, true, false}};
    for (const Row& r : rows) {
        soundtest::Bytes file = soundtest::seRequestFile({{}, {1}});
        file.putU32(48 + rSoundRequest::ENTRY_SIZE + 68, r.rule << 28);  // user parameter 7 of request 1
        KeyScan s(file.data());
        s.manager.mpEpisodeVoiceBank = &s.voices;
        s.chara.id = 0x80010A05u;
        speaker = r.speaker;
        s.addKey(9, 0, 1);
        s.putKey(0, 2, 9);
        s.frame(0, 1u << 2);
        EXPECT_EQ(s.out.of("requestSePosDir").size(), r.plays ? 1u : 0u) << r.rule << " " << std::hex << r.speaker;
        EXPECT_EQ(s.out.of("stopStream").size(), r.stopsVoices ? 1u : 0u) << r.rule;
        if (r.stopsVoices) {
            EXPECT_EQ(s.out.calls[0].op, "stopStream");  // before the key plays
        }
    }
    uGreSoundMotionSe::setCaptionSpeakerQuery(nullptr);
}

TEST(GameSoundKeys, AFootstepPlaysFromTheBankOfItsGroundMaterial) {
    KeyScan s;
    uGreSoundMotionSe::setStageLineQuery([](const KzVector3&, const KzVector3&, u32 mask, u32* attribute) {
        EXPECT_EQ(mask, 0x3FFFFFFFu);
        *attribute = 0x1800;  // bit 11 never counts: material 12
        return true;
    });
    rSoundAttributeSe* attributes = new rSoundAttributeSe();
    ASSERT_TRUE(attributes->resize(2));
    attributes->getItem(1)->mUseFindIntersect = true;
    attributes->getItem(1)->mSeReqID[12] = 33;
    s.unit.setAttributeSe(attributes);
    attributes->release();
    rSoundRequest ground;
    s.unit.setAttributeReq(12, &ground);
    s.addKey(4, 0, 1);
    s.table->getData(0)->mAttributeSeFlag = true;
    s.putKey(0, 1, 4);
    s.frame(0, 1u << 1);
    ASSERT_EQ(s.out.of("requestSePosDir").size(), 1u);
    EXPECT_EQ(s.out.of("requestSePosDir")[0].res, &ground);
    EXPECT_EQ(s.out.of("requestSePosDir")[0].no, 33);
    EXPECT_EQ(s.unit.getFootstepMaterial(), 12u);
    KzLineSegment down{KzVector3(0, 1, 0, 0), KzVector3(0, -1, 0, 0)};
    EXPECT_EQ(s.unit.getAttributeRequest(s.table->getData(0), down), 33);
    // No ground: no footstep, and no request number.
    uGreSoundMotionSe::setStageLineQuery(nullptr);
    EXPECT_EQ(s.unit.getAttributeRequest(s.table->getData(0), down), -1);
    s.frame(0, 0);
    s.frame(0, 1u << 1);
    EXPECT_EQ(s.out.of("requestSePosDir").size(), 1u);
    s.unit.clearBanks();
}
