#include "prog/game/unit/uGameModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/model/rMotionList.h"
#include "engine/resource/sResource.h"
#include "prog/game/resource/rResourceMap.h"
#include "tests/engine/model/SkeletonTestSupport.h"
#include "tests/prog/game/resource/ResmapWriter.h"

namespace {

// Any resource that is neither a model nor a motion list.
class rGmPicture : public cResource {
    KZ_DTI_DECLARE(rGmPicture)
public:
    const char* getExtension() override { return "pic"; }
    bool load(KzStream*) override { return true; }
};
KZ_DTI_DEFINE(rGmPicture, cResource, 0, 0);

// A game model that records its hooks.
class uGmProbe : public uGameModel {
    KZ_DTI_DECLARE(uGmProbe)
public:
    void getResourceList(ResourceList* out) override {
        ++listCalls;
        *out = list;
    }
    bool setResource(cResource* resource, s32 index) override {
        const bool taken = uGameModel::setResource(resource, index);
        given.push_back(std::string(resource->getDTI()->getName()) + "@" + std::to_string(index) +
                        (taken ? "+" : "-"));
        return taken;
    }
    void setupResource() override { calls += "R"; }
    void setup() override { calls += "S"; }
    void enableMove() override { calls += "E"; }
    void cleanup() override { ++cleanups; }

    ResourceList list;
    std::vector<std::string> given;
    std::string calls;
    int listCalls = 0;
    int cleanups = 0;
};
KZ_DTI_DEFINE(uGmProbe, uGameModel, 0x80031920, 0);

// Same class, a kind without a character folder.
class uGmProbeOutside : public uGmProbe {
    KZ_DTI_DECLARE(uGmProbeOutside)
};
KZ_DTI_DEFINE(uGmProbeOutside, uGmProbe, 0x80071920, 0);

constexpr const char* kGmMapPath = "game\\chara\\em\\em1920\\em1920";

class GameModelTest : public ::testing::Test {
protected:
    GameModelTest() {
        model = put(&rModel::DTI, "game\\chara\\em\\em1920\\model", modtest::write(skeltest::chainModel(2)));
        motions[0] = put(&rMotionList::DTI, "game\\chara\\em\\em1920\\a", lmttest::write(lmttest::File{}));
        motions[1] = put(&rMotionList::DTI, "game\\chara\\em\\em1920\\b", lmttest::write(lmttest::File{}));
        picture = put(&rGmPicture::DTI, "game\\chara\\em\\em1920\\pic", {1, 2, 3});
    }
    ~GameModelTest() override {
        for (cResource* r : {model, motions[0], motions[1], picture, map}) {
            if (r) r->release();
        }
        delete manager;
    }
    cResource* put(KzDTI* dti, const char* path, std::vector<uint8_t> bytes) {
        KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        cResource* r = manager->createFromStream(&stream, dti, path, 2);
        EXPECT_NE(r, nullptr) << path;
        return r;
    }
    // A map that names the model for uBaseModel's "mpModel".
    void loadMap(const char* path) {
        resmaptest::Map m;
        resmaptest::Record r;
        r.property = "mpModel";
        r.ownerClassId = uBaseModel::DTI.getID();
        r.elements = {resmaptest::Element{model->getPath(), rModel::DTI.getID()}};
        m.records = {r};
        map = put(&rResourceMap::DTI, path, resmaptest::write(m));
    }
    static uGameModel::ResourceList fullList() {
        return {{"game\\chara\\em\\em1920\\model", &rModel::DTI},
                {"game\\chara\\em\\em1920\\a", &rMotionList::DTI},
                {"game\\chara\\em\\em1920\\pic", &rGmPicture::DTI},
                {"game\\chara\\em\\em1920\\b", &rMotionList::DTI}};
    }

    sResource* manager = new sResource;
    cResource* model = nullptr;
    cResource* motions[2] = {};
    cResource* picture = nullptr;
    cResource* map = nullptr;
};

TEST(GameModelPathTest, CharacterFolderByClassId) {
    EXPECT_EQ(uGameModel::resourceMapPath(&uGmProbe::DTI), kGmMapPath);
    EXPECT_EQ(uGameModel::resourceMapPath(&uGmProbeOutside::DTI), "");  // kind 0x8007
    EXPECT_EQ(uGameModel::resourceMapPath(&uGameModel::DTI), "");       // outside 0x8xxxxxxx
}

TEST_F(GameModelTest, InitBindsTheLoadedMapOfItsFolder) {
    loadMap(kGmMapPath);
    uGmProbe unit;
    unit.list = fullList();
    unit.init();
    EXPECT_EQ(unit.getResourceMap()->getMap(), map);
    EXPECT_EQ(unit.getModel(), model);
    EXPECT_EQ(unit.calls, "RSE");
    EXPECT_EQ(unit.listCalls, 0);
    unit.setModel(nullptr);
}

TEST_F(GameModelTest, WithoutItsMapTheUnitLoadsItsList) {
    loadMap("game\\chara\\em\\em1921\\em1921");  // another folder's map is not taken
    for (bool outside : {false, true}) {
        uGmProbe inside;
        uGmProbeOutside other;
        uGmProbe& unit = outside ? other : inside;
        unit.list = fullList();
        unit.init();
        EXPECT_EQ(unit.getResourceMap()->getMap(), nullptr);
        EXPECT_EQ(unit.calls, "SE");
        const std::vector<std::string> expected = {"rModel@0+", "rMotionList@0+", "rGmPicture@1-",
                                                   "rMotionList@1+"};
        EXPECT_EQ(unit.given, expected);
        EXPECT_EQ(unit.getModel(), model);
        EXPECT_EQ(unit.getMotionList(0), motions[0]);
        EXPECT_EQ(unit.getMotionList(1), motions[1]);
        // A second model is refused while one is set.
        EXPECT_FALSE(unit.uGameModel::setResource(model, 0));
        unit.setModel(nullptr);
        for (u32 slot = 0; slot < 2; ++slot) unit.setMotionList(nullptr, slot);
    }
}

TEST_F(GameModelTest, LoadBlockHoldsBackMapAndList) {
    loadMap(kGmMapPath);
    {
        cModelLoadBlock block;
        cModelLoadBlock second;
        second.release();
        second.release();  // lowers once only
        EXPECT_EQ(uGameModel::getLoadBlockCount(), 1);
        uGmProbe unit;
        unit.list = fullList();
        unit.init();
        EXPECT_EQ(unit.getResourceMap()->getMap(), nullptr);
        EXPECT_EQ(unit.getModel(), nullptr);
        EXPECT_EQ(unit.listCalls, 0);
        EXPECT_EQ(unit.calls, "SE");
    }
    EXPECT_EQ(uGameModel::getLoadBlockCount(), 0);
}

TEST_F(GameModelTest, KillRunsCleanupOnceTheUnitLeavesActive) {
    struct Case {
        u32 state;
        bool fix;
        int cleanups;
    };
    const Case cases[] = {
        {cUnit::STATE_ACTIVE, false, 1},
        {cUnit::STATE_ACTIVE, true, 0},  // fixed: stays active
        {cUnit::STATE_DYING, false, 1},  // already dying: again
        {cUnit::STATE_NEW, true, 0},
    };
    for (const Case& c : cases) {
        uGmProbe unit;
        unit.setState(c.state);
        unit.setFix(c.fix);
        unit.kill();
        EXPECT_EQ(unit.cleanups, c.cleanups) << c.state << " " << c.fix;
    }
}

TEST(GameModelPartsTest, PartsDisplayWords) {
    uGmProbe unit;
    unit.setAllParts(0);
    unit.setPartsDisp(1, 0x5);
    EXPECT_TRUE(unit.isPartVisible(32));
    EXPECT_TRUE(unit.isPartVisible(34));
    EXPECT_FALSE(unit.isPartVisible(33));
    unit.clearPartsDisp(1, 0x1);
    EXPECT_FALSE(unit.isPartVisible(32));
    EXPECT_TRUE(unit.isPartVisible(34));
}

}  // namespace
