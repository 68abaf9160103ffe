#include "prog/game/game_systems/sGameFlags.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/KzDTI.h"
#include "engine/core/KzPropertyList.h"
#include "tests/support/Sjis.h"
#include "tests/support/Stops.h"

namespace {

TEST(GameFlagsTest, KindsRegisterInOrderAndGoWithTheSystem) {
    EXPECT_EQ(cGameFlagsHolder<game_flags::System>::sRegistrationIndex, -1);
    {
        sGameFlags flags;
        EXPECT_EQ(flags.getHolderNum(), 9u);
        const char* names[] = {"System", "Common", "Player", "Enemy", "LoadRoom", "Game", "Episode", "Cut", "Event"};
        const s32 counts[][2] = {{2, 1}, {4, 1}, {1, 1}, {1, 1}, {2, 1}, {12, 1}, {16, 1}, {11, 1}, {61, 2}};
        cFlagsInterface* byKind[] = {flags.getSystemFlags(), flags.getCommonFlags(), flags.getPlayerFlags(),
                                     flags.getEnemyFlags(), flags.getLoadRoomFlags(), flags.getGameFlags(),
                                     flags.getEpisodeFlags(), flags.getCutFlags(), flags.getEventFlags()};
        ASSERT_EQ(flags.getKindRowNum(), 10);
        for (u32 i = 0; i < 9; ++i) {
            ASSERT_NE(byKind[i], nullptr) << i;
            EXPECT_STREQ(byKind[i]->getName(), names[i]);
            EXPECT_EQ(byKind[i]->getFlagNum(), counts[i][0]);
            EXPECT_EQ(byKind[i]->getWordNum(), counts[i][1]);
            EXPECT_STREQ(flags.getKindList()[i].name, names[i]);
            EXPECT_EQ(flags.getKindList()[i].classId, byKind[i]->getDTI()->getID());
            EXPECT_EQ(flags.getFlagsByClassId(byKind[i]->getDTI()->getID()), byKind[i]);
            EXPECT_FALSE(byKind[i]->isAny());
        }
        EXPECT_EQ(flags.getKindList()[9].name, nullptr);
        EXPECT_EQ(flags.getFlagsByClassId(sGameFlags::DTI.getID()), nullptr);
        EXPECT_EQ(KzDTI::find("cGameFlagsHolder<Event>"), flags.getEventFlags()->getDTI());
        EXPECT_EQ(sGameFlags::getInstance(), &flags);
    }
    EXPECT_EQ(sGameFlags::peekInstance(), nullptr);
    EXPECT_EQ(cGameFlagsHolder<game_flags::System>::sRegistrationIndex, -1);
    EXPECT_EQ(cGameFlagsHolder<game_flags::Event>::sRegistrationIndex, -1);
}

TEST(GameFlagsTest, BitsByKind) {
    sGameFlags flags;
    cFlagsInterface* game = flags.getGameFlags();
    game->on(33);  // one-word kinds take the bit modulo 32
    EXPECT_EQ(*game->getWord(0), 2u);
    EXPECT_TRUE(game->check(1));
    game->reverse(1);
    EXPECT_FALSE(game->isAny());
    game->set(5, true);  // a bit without a name works like the others
    EXPECT_TRUE(game->check(5));
    game->set(5, false);
    EXPECT_FALSE(game->check(37));

    cFlagsInterface* event = flags.getEventFlags();
    event->on(40);
    EXPECT_EQ(*event->getWord(0), 0u);
    EXPECT_EQ(*event->getWord(1), 1u << 8);
    EXPECT_TRUE(event->check(40));
    EXPECT_TRUE(event->isAny());  // only word 1 holds a bit
    // Past the last word a bit is ignored and reads clear.
    event->on(72);
    event->reverse(64);
    EXPECT_FALSE(event->check(72));
    EXPECT_FALSE(event->check(64));
    EXPECT_EQ(*event->getWord(0), 0u);
    EXPECT_EQ(*event->getWord(1), 1u << 8);
    event->clear();
    EXPECT_FALSE(event->isAny());

    EXPECT_TRUE(testsupport::stoppedWith(testsupport::stopMessage([&] { game->getWord(1); }),
                                         "prog/game/game_systems/sGameFlags", 183, "index < 1"));
    EXPECT_TRUE(testsupport::stoppedWith(testsupport::stopMessage([&] { event->getWord(2); }),
                                         "prog/game/game_systems/sGameFlags", 354, "index < buf_size"));
}

TEST(GameFlagsTest, NamesAreShiftJisAndTheUnnamedBitsHaveNone) {
    sGameFlags flags;
    EXPECT_EQ(std::string(flags.getSystemFlags()->getFlagName(0)), testsupport::sjis("エリア初期化完了"));
    EXPECT_EQ(std::string(flags.getEventFlags()->getFlagName(40)), testsupport::sjis("イベント40"));
    EXPECT_EQ(std::string(flags.getEventFlags()->getFlagName(8)), testsupport::sjis("イベント08"));
    EXPECT_EQ(flags.getEventFlags()->getFlagName(61), nullptr);
    EXPECT_EQ(flags.getGameFlags()->getFlagName(5), nullptr);
    EXPECT_EQ(std::string(flags.getGameFlags()->getFlagName(6)), testsupport::sjis("リスタート処理中"));
    EXPECT_EQ(flags.getEpisodeFlags()->getFlagName(15), nullptr);
    EXPECT_EQ(flags.getGameFlags()->getNameRowNum(), 12);  // 11 named bits and the end row
    EXPECT_EQ(flags.getEventFlags()->getNameRowNum(), 62);

    KzPropertyList list;
    flags.getEventFlags()->createProperty(&list);
    const KzProperty* words = list.findByName("mGameFlag<Event>");
    ASSERT_NE(words, nullptr);
    EXPECT_TRUE(words->isArray());
}

TEST(GameFlagsTest, AHolderNeedsTheSystem) {
    EXPECT_TRUE(testsupport::stoppedWith(
        testsupport::stopMessage([] { cGameFlagsHolder<game_flags::Cut> orphan; }), "prog/game/game_systems/sGameFlags",
        95, "false"));
}

}  // namespace
