#include "prog/game/demo/cMoviePlayer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/KzFile.h"
#include "engine/render/cDraw.h"
#include "engine/render/sPrimitive.h"
#include "engine/resource/sResource.h"
#include "engine/unit/sUnit.h"
#include "platform/win32/Clock.h"
#include "tests/support/MovieMaker.h"
#include "tests/support/RenderFixture.h"
#include "tests/support/Wait.h"

namespace {

class MoviePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock.setCounts(1000 * win32::kCountsPerMs);
        char pattern[] = "/tmp/quenvar_demo_XXXXXX";
        root = mkdtemp(pattern);
        // Movies and render targets are native-form resources.
        std::filesystem::create_directories(root + "/nativePC/game/movie");
        ASSERT_TRUE(moviemaker::make(root + "/nativePC/game/movie/op.wmv", moviemaker::Spec{}));
        saved = getCurrentFolder();
        ASSERT_TRUE(setCurrentFolder(root.c_str()));
        resources = new sResource;
        units = new sUnit;
    }
    void TearDown() override {
        delete units;  // deletes the units left, which stop their players
        delete resources;
        setCurrentFolder(saved.c_str());
        std::filesystem::remove_all(root);
    }
    void writeTarget() {
        // A 32 x 16 render target of format 7.
        const u32 words[4] = {0x00585452u, 0x9Eu | (1u << 28), 1u | (32u << 6) | (16u << 19), (7u << 8) | (1u << 30)};
        std::ofstream(root + "/nativePC/game/movie/movie.rtex", std::ios::binary)
            .write(reinterpret_cast<const char*>(words), sizeof(words));
    }
    // One frame of the game: the player catches up, then the units move.
    void frame(cMoviePlayer& player, s64 ms = 16) {
        clock.advanceMs(ms);
        uMovie* unit = player.getMovieUnit();
        if (unit && unit->getPlayer() && !unit->getPlayer()->waitIdle(testsupport::kWaitMs)) {
            // The thread still works on the unit: nothing after this could be trusted.
            ADD_FAILURE() << "the movie player's thread never went idle";
            std::abort();
        }
        units->move();
        units->lateMove();
        units->finalMove();
    }

    win32::ManualClock clock;
    testsupport::RenderFixture fixture;
    std::string root;
    std::string saved;
    sResource* resources = nullptr;
    sUnit* units = nullptr;
};

TEST_F(MoviePlayerTest, PlaysAMovieThroughToTheEnd) {
    writeTarget();
    cMoviePlayer player("game\\movie\\op");
    ASSERT_NE(player.getMovieUnit(), nullptr);
    EXPECT_TRUE(player.getMovieUnit()->isFix());
    EXPECT_EQ(player.getMovieUnit()->getMoveLine(), 0u);
    EXPECT_FALSE(player.getMovieUnit()->mAudioEnable);
    EXPECT_EQ(player.getArchive(), nullptr);  // no archive file
    ASSERT_NE(player.getDrawer()->getTexture(), nullptr);
    EXPECT_EQ(player.getMovieUnit()->getRenderTarget(), player.getDrawer()->getTexture());
    EXPECT_EQ(player.getDrawFrame(), static_cast<u32>(-1));
    EXPECT_FALSE(player.isFinished());

    for (int i = 0; i < 1000 && !player.isReady(); ++i) frame(player, 0);
    ASSERT_TRUE(player.isReady());
    EXPECT_EQ(player.getDrawFrame(), static_cast<u32>(-1));
    ASSERT_TRUE(player.play());
    EXPECT_EQ(player.getDrawFrame(), 0u);
    u32 last = 0;
    int steps = 0;
    while (!player.isFinished() && steps++ < 500) {
        frame(player);
        EXPECT_GE(player.getDrawFrame(), last);
        last = player.getDrawFrame();
    }
    EXPECT_TRUE(player.isFinished());
    EXPECT_EQ(player.getMovieUnit()->getStatus(), uMovie::STATE_STOPPING);  // finished before it reaches 8
    EXPECT_EQ(player.getDrawFrame(), 10u);

    player.close();
    EXPECT_TRUE(player.isFinished());
    EXPECT_EQ(player.getDrawFrame(), 0u);
    EXPECT_FALSE(player.play());
    // The unit system deletes the killed units one frame after they die.
    EXPECT_EQ(units->getUnitNum(0), 2u);
    units->move();
    units->move();
    EXPECT_EQ(units->getUnitNum(0), 0u);
}

TEST_F(MoviePlayerTest, HoldsTheDemoArchiveWhileOpen) {
    writeTarget();
    // An empty key list is the smallest archive.
    std::filesystem::create_directories(root + "/nativePC/archive/demo");
    const unsigned char empty[8] = {'A', 'R', 'C', 'S', 7, 0, 0, 0};
    std::ofstream(root + "/nativePC/archive/demo/d5_common.arc", std::ios::binary)
        .write(reinterpret_cast<const char*>(empty), sizeof(empty));
    cMoviePlayer player("game\\movie\\op");
    cResource* archive = player.getArchive();
    ASSERT_NE(archive, nullptr);
    EXPECT_STREQ(archive->getDTI()->getName(), "rArchive");
    EXPECT_TRUE(archive->isLoaded());
    archive->addRef();
    EXPECT_EQ(archive->getRefCount(), 2);
    player.close();
    EXPECT_EQ(player.getArchive(), nullptr);
    EXPECT_EQ(archive->getRefCount(), 1);
    archive->release();
}

TEST_F(MoviePlayerTest, TheDrawerRecordsOneSpriteOverTheTargetOnLayerTwentyTwo) {
    writeTarget();
    cMoviePlayer player("game\\movie\\op");
    cMoviePlayer::uDrawer* drawer = player.getDrawer();
    ASSERT_NE(drawer->getTexture(), nullptr);
    std::unique_ptr<cDraw> draw(new cDraw);
    // Without a primitive system there is nothing to record into.
    drawer->draw(draw.get());

    sPrimitive primitives(4096, 48 * 8);
    primitives.beginFrame();
    ASSERT_EQ(primitives.beginLayer(draw.get(), nullptr, 0, 1), 0u);
    drawer->draw(draw.get());
    drawer->draw(draw.get());
    cPrim* prim = primitives.getCommandAt(0);
    ASSERT_EQ(prim->getTagList()->getLevelPairNum(), 2u);
    const cPrimPair& pair = prim->getTagList()->getLevelPairs()[0];
    EXPECT_EQ(pair.key >> 27, cMoviePlayer::uDrawer::LAYER);
    const cPrimRecord* record = primitives.getRecord(pair);
    // One texture-handle entry {kind 1, the target}, found again the second time.
    EXPECT_EQ(record->kind, 0x20u | (1u << 16));
    EXPECT_EQ(primitives.getRecord(prim->getTagList()->getLevelPairs()[1])->kind, record->kind);
    EXPECT_EQ(prim->getTexHandles().getUsed(), 1u);
    const cPrimTexHandle::Entry* entry = primitives.getTexHandleManager()->getEntry(1);
    EXPECT_EQ(entry->flags, 1u);
    EXPECT_EQ(entry->texture[0], drawer->getTexture());
    ASSERT_EQ(record->vertexCount, 4u);
    f32 last[3];
    std::memcpy(last, static_cast<const u8*>(record->vertices) + 3 * 32, sizeof(last));
    EXPECT_EQ(last[0], 32.0f);
    EXPECT_EQ(last[1], 16.0f);
    u32 colour;
    std::memcpy(&colour, static_cast<const u8*>(record->vertices) + 12, 4);
    EXPECT_EQ(colour, 0xFFFFFFFFu);
    EXPECT_EQ(primitives.endLayer(draw.get(), nullptr, 0), 0u);
}

TEST_F(MoviePlayerTest, MissingMovieOrTarget) {
    cMoviePlayer failed;
    EXPECT_FALSE(failed.open("game\\movie\\none"));
    EXPECT_TRUE(failed.isFinished());
    EXPECT_EQ(failed.getMovieUnit(), nullptr);
    EXPECT_EQ(failed.getDrawFrame(), 0u);

    // Without "game\movie\movie" the movie still opens and draws nothing.
    cMoviePlayer player;
    ASSERT_TRUE(player.open("game\\movie\\op"));
    EXPECT_EQ(player.getDrawer()->getTexture(), nullptr);
    EXPECT_EQ(player.getMovieUnit()->getRenderTarget(), nullptr);
    std::unique_ptr<cDraw> draw(new cDraw);
    player.getMovieUnit()->draw(draw.get());
    EXPECT_EQ(draw->getTagNum(), 0u);
    EXPECT_EQ(draw->getBranchNum(), 0u);
    // Opening again closes the first movie.
    uMovie* first = player.getMovieUnit();
    ASSERT_TRUE(player.open("game\\movie\\op"));
    EXPECT_NE(player.getMovieUnit(), first);
    EXPECT_EQ(first->getState(), cUnit::STATE_KILL);
}

}  // namespace
