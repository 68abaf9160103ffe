#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/geometry/KzOBB.h"
#include "engine/scene/sCamera.h"
#include "engine/scene/uCamera.h"
#include "engine/unit/sUnit.h"
#include "engine/unit/uScheduler.h"
#include "prog/game/scroll/rScrollVisibility.h"
#include "prog/game/scroll/sScrollModel.h"
#include "prog/game/scroll/sScrollVisibility.h"
#include "prog/game/scroll/uScrollModel.h"

namespace {

std::vector<std::string> gScrollLog;

// Stage models with a given name that record their moves.
template <class Base>
class NamedStageUnit : public Base {
public:
    explicit NamedStageUnit(const char* name) : mName(name) {}
    const char* getName() override { return mName.c_str(); }
    void move() override {
        if (this->mScrollCore.canMove()) gScrollLog.push_back("move " + mName);
    }
    std::string mName;
};
using StageModel = NamedStageUnit<uScrollModel>;
using WaterSurface = NamedStageUnit<uWaterSurface>;

class uNamedScheduler : public uScheduler {
public:
    explicit uNamedScheduler(const char* name) : mName(name) {}
    const char* getName() override { return mName.c_str(); }
    std::string mName;
};

class uTestCamera : public uCamera {
public:
    void getView(KzMatrix* out) override { *out = KzMatrix::identity(); }
    void getProjection(KzMatrix* out) override { *out = KzMatrix::identity(); }
};

bool gScrollHit = false;
u32 gScrollAttributes[3] = {};
bool scrollTestLine(const KzVector3&, const KzVector3&, u32 attributes[3]) {
    for (int i = 0; i < 3; ++i) attributes[i] = gScrollAttributes[i];
    return gScrollHit;
}

// Stage 5, block 2, plane 7 as the collision's attribute words give them.
void scrollStandOn(s32 stage, s32 block, s32 plane) {
    gScrollHit = true;
    gScrollAttributes[0] = static_cast<u32>(stage) << 4;
    gScrollAttributes[1] = static_cast<u32>(block);
    gScrollAttributes[2] = static_cast<u32>(plane) << 4;
}

u32 bits(std::initializer_list<u32> list) {
    u32 m = 0;
    for (u32 b : list) m |= 1u << b;
    return m;
}

bool drawn(const cUnit& u) { return (u.getFlags() & cUnit::FLAG_DRAW) != 0; }
bool moving(const cUnit& u) { return (u.getFlags() & cUnit::FLAG_MOVE) != 0; }

class ScrollTest : public ::testing::Test {
protected:
    void SetUp() override {
        gScrollLog.clear();
        gScrollHit = false;
        sScrollVisibility::setStageLineCheck(&scrollTestLine);
    }
    void TearDown() override { sScrollVisibility::setStageLineCheck(nullptr); }

    // A block start as the loader does it.
    void startBlock(u32 slot, s32 stage, s32 block) {
        registry.setUnitGroup(21 + slot);
        registry.mCurrentStage = stage;
        registry.mCurrentBlock = block;
        registry.mNextArrangeIndex = 0;
    }

    sScrollModel registry;
    sScrollVisibility visibility;
};

TEST_F(ScrollTest, MoveModesAndTheMoveOnceFlag) {
    StageModel always("a"), once("b"), never("c");
    once.mScrollCore.mMoveMode = 1;
    never.mScrollCore.mMoveMode = 2;
    for (int frame = 0; frame < 3; ++frame) {
        always.move();
        once.move();
        never.move();
    }
    EXPECT_EQ(gScrollLog, (std::vector<std::string>{"move a", "move b", "move a", "move a"}));
    EXPECT_EQ(once.mScrollCore.Flag & cScrollCore::FLAG_MOVED, cScrollCore::FLAG_MOVED);
    EXPECT_TRUE(never.mScrollCore.canDraw(nullptr));
}

TEST_F(ScrollTest, CreationNumbersUnitsWithinTheirBlock) {
    // Before any block start: block -1 and index -1, then 0.
    StageModel early("x"), second("y");
    EXPECT_EQ(early.mScrollCore.mArrangeBlock, -1);
    EXPECT_EQ(early.mScrollCore.mArrangeIndex, -1);
    EXPECT_EQ(second.mScrollCore.mArrangeIndex, 0);
    EXPECT_EQ(early.getDefaultUnitGroup(), 1ull << 20);

    startBlock(2, 5, 3);
    StageModel a("a");
    WaterSurface b("b");
    EXPECT_EQ(a.mScrollCore.mArrangeStage, 5);
    EXPECT_EQ(a.mScrollCore.mArrangeBlock, 3);
    EXPECT_EQ(a.mScrollCore.mArrangeIndex, 0);
    EXPECT_EQ(b.mScrollCore.mArrangeIndex, 1);
    EXPECT_EQ(b.mScrollCore.mKind, cScrollCore::KIND_WATER_SURFACE);
    EXPECT_EQ(b.getDefaultUnitGroup(), (1ull << 23) | (1ull << 20));
    EXPECT_EQ(registry.getCoreList().size(), 4u);
    {
        StageModel gone("gone");
        EXPECT_EQ(registry.getCoreList().size(), 5u);
    }
    EXPECT_EQ(registry.getCoreList().size(), 4u);
    // The factory's core stands outside the registry.
    cScrollCore loose;
    EXPECT_FALSE(loose.mLink.linked());
    EXPECT_EQ(loose.mKind, cScrollCore::KIND_MODEL);
}

TEST_F(ScrollTest, ByNameOperationsAndTheVisibilityLock) {
    StageModel first("rock"), twin("rock"), locked("door");
    for (cUnit* u : {static_cast<cUnit*>(&first), static_cast<cUnit*>(&twin), static_cast<cUnit*>(&locked)}) {
        u->setFlagBits(cUnit::FLAG_DRAW | cUnit::FLAG_MOVE, true);
    }
    // The first created of two equal names is the one found.
    EXPECT_EQ(registry.findCore("rock"), &first.mScrollCore);
    EXPECT_EQ(registry.findCore(nullptr), nullptr);
    EXPECT_EQ(registry.findCore("Rock"), nullptr);
    EXPECT_TRUE(registry.setVisibleByName("rock", false));
    EXPECT_FALSE(drawn(first));
    EXPECT_TRUE(moving(first));  // the Move bit follows only on request
    EXPECT_TRUE(drawn(twin));
    EXPECT_FALSE(registry.setVisibleByName("none", false));

    locked.mScrollCore.Flag |= cScrollCore::FLAG_LOCKED;
    locked.mScrollCore.setVisible(false, true);
    EXPECT_TRUE(registry.setVisibleByName("door", false));
    EXPECT_TRUE(drawn(locked));
    EXPECT_TRUE(moving(locked));

    visibility.Flag |= sScrollVisibility::FLAG_SWITCH_MOVE;
    twin.mScrollCore.setVisible(false, false);
    EXPECT_FALSE(drawn(twin));
    EXPECT_FALSE(moving(twin));

    EXPECT_TRUE(registry.setTextureSlotByName("door", 1, 9));
    EXPECT_FALSE(registry.setTextureSlotByName(nullptr, 1, 9));
}

TEST_F(ScrollTest, FindSchedulerLooksAtLineTwoByShortName) {
    EXPECT_EQ(registry.findScheduler("s000"), nullptr);  // no unit system
    sUnit units(35);
    auto* other = new uNamedScheduler("stage\\s001");
    auto* wanted = new uNamedScheduler("archive\\stage\\s000");
    auto* twin = new uNamedScheduler("s000");
    auto* model = new StageModel("s000");
    units.addUnit(2, model, 0);
    units.addUnit(2, other, 0);
    units.addUnit(2, wanted, 0);
    units.addUnit(2, twin, 0);
    EXPECT_EQ(registry.findScheduler("s000"), wanted);
    EXPECT_EQ(registry.findScheduler("s001"), other);
    EXPECT_EQ(registry.findScheduler("stage"), nullptr);
    EXPECT_EQ(registry.findScheduler(nullptr), nullptr);
}

TEST_F(ScrollTest, ObbOfAModelWithoutResourceIsTheUnitBox) {
    StageModel m("m");
    KzOBB box;
    m.getOBB(&box);
    const KzMatrix id = KzMatrix::identity();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(box.coord.m[r][c], id.m[r][c]);
    }
    EXPECT_EQ(box.extent.x, 1.0f);
    EXPECT_EQ(box.extent.y, 1.0f);
    EXPECT_EQ(box.extent.z, 1.0f);
    EXPECT_EQ(box.extent.w, 0.0f);
}

TEST(ScrollSectorMask, DirectionsGiveTheirNeighbourSectors) {
    const KzVector3 origin(0.0f, 0.0f, 0.0f, 0.0f);
    struct {
        KzVector3 target;
        u32 mask;
    } cases[] = {
        {KzVector3(0, 0, 1, 0), bits({7, 0, 1})},    // +Z
        {KzVector3(1, 0, 0, 0), bits({1, 2, 3})},    // +X
        {KzVector3(0, 0, -1, 0), bits({3, 4, 5})},   // -Z
        {KzVector3(-1, 0, 0, 0), bits({5, 6, 7})},   // -X
        {KzVector3(0, 5, 0, 0), bits({7, 0, 1})},    // straight down: +Z
        {KzVector3(1, 0, 1, 0), bits({1, 0, 2})},    // between +Z and +X
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sScrollVisibility::sectorMask(origin, c.target), c.mask) << c.target.x << "," << c.target.z;
    }
}

// A data set for stage 5, block 2: plane 7 lists unit 0 "water" with mask
// `waterMask` and unit 1 "rock" with mask `rockMask`.
rScrollVisibility* makeScrollData(u32 waterMask, u32 rockMask) {
    auto* data = new rScrollVisibility;
    auto* plane = new cPlaneVisibility;
    plane->PlaneNo = 7;
    const char* names[] = {"water", "rock"};
    const u32 masks[] = {waterMask, rockMask};
    for (s32 i = 0; i < 2; ++i) {
        auto* u = new cUnitVisibility;
        u->Name = names[i];
        u->mArrangeStage = 5;
        u->mArrangeBlock = 2;
        u->mArrangeIndex = i;
        u->mVisible = masks[i];
        plane->addUnit(u);
    }
    data->addPlane(plane);
    return data;
}

TEST_F(ScrollTest, FrameUpdateAppliesThePlaneUnderTheCamera) {
    sCamera cameras;
    uTestCamera cameraUnit;
    uTestCamera* camera = &cameraUnit;
    camera->mCameraPos = KzVector3(0, 100, 0, 0);
    camera->mTargetPos = KzVector3(0, 100, 50, 0);  // along +Z: sectors 7, 0, 1
    cameras.setCamera(0, camera);

    startBlock(1, 5, 2);
    WaterSurface water("water");
    StageModel rock("rock");
    StageModel unlisted("tree");
    rScrollVisibility* data = makeScrollData(bits({4}), 0);
    visibility.registerResource(data, 1, 5, 2);
    data->release();  // the slot holds the only reference now
    visibility.setEnable();

    // Standing on the plane: the water looks away, the rock has mask 0 but
    // stage models follow only with FLAG_MODELS; the unlisted unit shows.
    rock.setFlagBits(cUnit::FLAG_DRAW, true);
    scrollStandOn(5, 2, 7);
    visibility.move();
    EXPECT_EQ(visibility.getDirectionMask(), bits({7, 0, 1}));
    EXPECT_EQ(visibility.getLocation().mPlane, 7);
    EXPECT_FALSE(drawn(water));
    EXPECT_TRUE(drawn(rock));  // left as it was
    EXPECT_TRUE(drawn(unlisted));
    visibility.Flag |= sScrollVisibility::FLAG_MODELS;
    visibility.move();
    EXPECT_FALSE(drawn(rock));

    // Turning toward -Z brings sector 4 into view.
    camera->mTargetPos = KzVector3(0, 100, -50, 0);
    visibility.move();
    EXPECT_TRUE(drawn(water));

    // Another plane of the block, or no polygon below: everything shows.
    for (bool hit : {true, false}) {
        water.setFlagBits(cUnit::FLAG_DRAW, false);
        rock.setFlagBits(cUnit::FLAG_DRAW, false);
        scrollStandOn(5, 2, 8);
        gScrollHit = hit;
        visibility.move();
        EXPECT_TRUE(drawn(water)) << hit;
        EXPECT_TRUE(drawn(rock)) << hit;
    }
    EXPECT_EQ(visibility.getLocation().mBlock, -1);

    // Disabled: nothing changes.
    cameras.setCamera(0, nullptr);
    visibility.clear();
    water.setFlagBits(cUnit::FLAG_DRAW, false);
    visibility.move();
    EXPECT_FALSE(drawn(water));
    EXPECT_EQ(visibility.getSlot(1), nullptr);
}

TEST_F(ScrollTest, WithoutCameraTheLastLocationAndMaskStay) {
    startBlock(0, 5, 2);
    WaterSurface water("water");
    rScrollVisibility* data = makeScrollData(0, 0);
    visibility.registerResource(data, 0, 5, 2);
    data->release();
    visibility.setEnable();
    water.setFlagBits(cUnit::FLAG_DRAW, true);
    scrollStandOn(5, 2, 7);
    visibility.move();  // no camera system: location stays stage 0, block -1
    EXPECT_EQ(visibility.getLocation().mBlock, -1);
    EXPECT_TRUE(drawn(water));
}

TEST_F(ScrollTest, SlotsReplaceOneBlockAndRefuseOutsideIndices) {
    auto* first = new rScrollVisibility;
    auto* second = new rScrollVisibility;
    EXPECT_TRUE(visibility.registerResource(first, 0, 3, 1));
    EXPECT_EQ(first->mStage, 3);
    EXPECT_EQ(first->mBlock, 1);
    // The same block in another slot drops the first registration.
    EXPECT_TRUE(visibility.registerResource(second, 2, 3, 1));
    EXPECT_EQ(visibility.getSlot(0), nullptr);
    EXPECT_EQ(visibility.getSlot(2), second);
    auto* outside = new rScrollVisibility;
    EXPECT_FALSE(visibility.registerResource(outside, 4, 3, 2));
    EXPECT_FALSE(visibility.releaseSlot(4));
    EXPECT_EQ(visibility.getSlot(4), nullptr);
    EXPECT_TRUE(visibility.releaseSlot(2));
    EXPECT_EQ(visibility.getSlot(2), nullptr);
    first->release();
    second->release();
    outside->release();
}

// ---- file ----

void svdPut32(std::string& out, u32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool svdLoad(rScrollVisibility& data, std::string bytes) {
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return data.load(&stream);
}

TEST(ScrollVisibilityFile, SaveAndLoadKeepEveryField) {
    rScrollVisibility* data = makeScrollData(bits({1, 6}), 0);
    std::vector<char> buffer(4096);
    KzMemoryStream out(buffer.data(), static_cast<u32>(buffer.size()), KzMemoryStream::MODE_WRITE);
    ASSERT_TRUE(data->save(&out));
    const u32 size = out.tell();
    rScrollVisibility back;
    ASSERT_TRUE(svdLoad(back, std::string(buffer.data(), size)));
    ASSERT_EQ(back.getPlaneNum(), 1u);
    cPlaneVisibility* plane = back.findPlane(7);
    ASSERT_NE(plane, nullptr);
    ASSERT_EQ(plane->getUnitNum(), 2u);
    EXPECT_EQ(plane->getUnit(0)->Name, "water");
    EXPECT_EQ(plane->getUnit(0)->mVisible, bits({1, 6}));
    EXPECT_EQ(plane->findUnit(5, 2, 1, "rock"), plane->getUnit(1));
    EXPECT_EQ(plane->findUnit(5, 2, 1, "water"), nullptr);
    EXPECT_EQ(back.findPlane(8), nullptr);
    data->release();
}

TEST(ScrollVisibilityFile, FirstEntryOfAKeyWins) {
    cPlaneVisibility plane;
    for (u32 mask : {1u, 2u}) {
        auto* u = new cUnitVisibility;
        u->Name = "dup";
        u->mVisible = mask;
        plane.addUnit(u);
    }
    EXPECT_EQ(plane.findUnit(0, -1, -1, "dup")->mVisible, 1u);
    // An entry edited after the look-up index was built is still found.
    plane.getUnit(0)->Name = "renamed";
    EXPECT_EQ(plane.findUnit(0, -1, -1, "renamed"), plane.getUnit(0));
    EXPECT_EQ(plane.findUnit(0, -1, -1, "dup"), plane.getUnit(1));
}

TEST(ScrollVisibilityFile, MalformedFilesAreRefused) {
    auto header = [](u32 magic, u32 version, u32 planes) {
        std::string s;
        svdPut32(s, magic);
        svdPut32(s, version);
        svdPut32(s, planes);
        return s;
    };
    std::string longName = header(rScrollVisibility::MAGIC, 3, 1);
    svdPut32(longName, 4);
    svdPut32(longName, 1);
    longName += std::string(300, 'n') + '\0';
    for (u32 v : {9u, 8u, 7u, 255u}) svdPut32(longName, v);

    std::string truncated = header(rScrollVisibility::MAGIC, 3, 2);
    svdPut32(truncated, 4);
    svdPut32(truncated, 0);  // the second plane is missing

    std::string hugeUnits = header(rScrollVisibility::MAGIC, 3, 1);
    svdPut32(hugeUnits, 4);
    svdPut32(hugeUnits, 0xFFFFFFF0u);

    std::string openName = header(rScrollVisibility::MAGIC, 3, 1);
    svdPut32(openName, 4);
    svdPut32(openName, 1);
    openName += "unterminated";

    struct {
        const char* what;
        std::string bytes;
        bool ok;
    } cases[] = {
        {"wrong magic", header(0x00445654, 3, 0), false},
        {"version 0.2", header(rScrollVisibility::MAGIC, 2, 0), false},
        {"version 1.3", header(rScrollVisibility::MAGIC, 0x10003, 0), false},
        {"empty", header(rScrollVisibility::MAGIC, 3, 0), true},
        {"plane count past the end", header(rScrollVisibility::MAGIC, 3, 0xFFFFFFFFu), false},
        {"unit count past the end", hugeUnits, false},
        {"missing plane", truncated, false},
        {"unterminated name", openName, false},
        {"long name", longName, true},
        {"short header", std::string("SVD"), false},
    };
    for (const auto& c : cases) {
        rScrollVisibility data;
        EXPECT_EQ(svdLoad(data, c.bytes), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(data.getPlaneNum(), 0u) << c.what;
        }
    }
    rScrollVisibility data;
    ASSERT_TRUE(svdLoad(data, longName));
    const cUnitVisibility* u = data.getPlane(0)->getUnit(0);
    EXPECT_EQ(u->Name, std::string(255, 'n'));
    EXPECT_EQ(u->mArrangeStage, 9);
    EXPECT_EQ(u->mArrangeIndex, 7);
    EXPECT_EQ(u->mVisible, 255u);
}

}  // namespace
