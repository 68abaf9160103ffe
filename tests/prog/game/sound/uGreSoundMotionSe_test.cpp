#include <gtest/gtest.h>

#include <cstring>

#include <map>

#include "engine/model/uModel.h"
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

namespace {

class KeyTable : public cMotionSeKeyTable {
public:
    const cMotionSeKey* findKey(u32 keyId) const override {
        const auto it = keys.find(keyId);
        return it == keys.end() ? nullptr : &it->second;
    }
    std::map<u32, cMotionSeKey> keys;
};

// A model whose layers show sequence bits as the model's motion step leaves
// them, a stream bank on request slot 1 and a sound-effect bank on slot 0.
struct KeyScan {
    explicit KeyScan(std::vector<u8> seFile = soundtest::seRequestFile({{}, {1}}).data()) {
        model.setState(cUnit::STATE_ACTIVE);
        EXPECT_TRUE(gamesoundtest::loadFromBytes(voices, gamesoundtest::musicBankBytes({{4, 0, 0, 0}})));
        EXPECT_TRUE(gamesoundtest::loadFromBytes(effects, std::move(seFile)));
        unit.setOwner(&chara, &model);
        unit.setMotionSe(&table);
        unit.setRequestSlot(0, &effects);
        unit.setRequestSlot(1, &voices);
        unit.init();
    }
    ~KeyScan() {
        unit.setRequestSlot(0, nullptr);
        unit.setRequestSlot(1, nullptr);
    }
    // Key id `id` on bit `bit` of layer `layer`'s watched track.
    void putKey(u32 layer, u32 bit, u16 id) {
        tracks[layer].raw[bit * 2] = static_cast<u8>(id);
        tracks[layer].raw[bit * 2 + 1] = static_cast<u8>(id >> 8);
        model.getMotion(layer)->mpSequenceTrack[2] = &tracks[layer];
    }
    // One motion step: the layer's bits now, after `before` last step.
    void step(u32 layer, u32 now, u32 before = 0) {
        model.getMotion(layer)->mSequence[2] = now;
        model.getMotion(layer)->mPrevSequence[2] = before;
    }
    gamesoundtest::RecordingOutput out;
    gamesoundtest::TestSoundManager manager;
    FakeChara chara;
    uModel model;
    KeyTable table;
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
    s.table.keys[77] = {1, 0, 0, 0, false, true, 4};  // stream key
    s.putKey(0, 3, 77);
    s.step(0, 1u << 3);
    s.unit.move();
    ASSERT_EQ(s.out.of("requestStreamPos").size(), 1u);
    EXPECT_EQ(s.out.calls[0].res, &s.voices);
    EXPECT_EQ(s.out.calls[0].no, 4);
    // Still on next step: nothing new.
    s.step(0, 1u << 3, 1u << 3);
    s.unit.move();
    EXPECT_EQ(s.out.of("requestStreamPos").size(), 1u);
    // A bit below the first key bit, a layer outside the mask, a key id the
    // table lacks: all silent.
    s.unit.setMotSeSeqStartIndex(4);
    s.step(0, 1u << 3);
    s.unit.move();
    s.unit.setMotSeSeqStartIndex(0);
    s.unit.setLayerMask(0x0E);
    s.unit.move();
    s.unit.setLayerMask(0x0F);
    s.putKey(0, 3, 78);
    s.unit.move();
    EXPECT_EQ(s.out.of("requestStreamPos").size(), 1u);
    // A model that has left the unit system is let go.
    s.putKey(0, 3, 77);
    s.model.setState(cUnit::STATE_KILL);
    s.unit.move();
    EXPECT_EQ(s.out.of("requestStreamPos").size(), 1u);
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
        s.table.keys[5] = {1, 0, 0, 2, false, true, 4};
        s.putKey(1, 0, 5);
        s.step(1, 1);
        hasSurface = r.surface;
        s.chara.position = KzVector3(0.0f, r.y, 0.0f, 0.0f);
        s.unit.move();
        EXPECT_EQ(s.out.of("requestStreamPos").size(), r.plays ? 1u : 0u) << r.y;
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
        s.table.keys[9] = {0, 0, 0, 0, false, false, 1};
        s.putKey(0, 2, 9);
        s.step(0, 1u << 2);
        s.unit.move();
        EXPECT_EQ(s.out.of("requestSePos").size(), r.plays ? 1u : 0u) << r.rule << " " << std::hex << r.speaker;
        EXPECT_EQ(s.out.of("stopStream").size(), r.stopsVoices ? 1u : 0u) << r.rule;
        if (r.stopsVoices) {
            EXPECT_EQ(s.out.calls[0].op, "stopStream");  // before the key plays
        }
    }
    uGreSoundMotionSe::setCaptionSpeakerQuery(nullptr);
}
