#include <gtest/gtest.h>

#include <string>

#include "engine/core/KzDTI.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/system/WeaponClassId.h"
#include "prog/game/system/cCoopSyncData.h"
#include "prog/game/system/sGameAchievement.h"
#include "prog/game/system/sGreTool.h"

TEST(WeaponClassId, BulletAndShellClassesAreToldApart) {
    struct Case {
        u32 id;
        bool bullet;
    } cases[] = {
        {0x80050E00u, true},  {0x80051E10u, true},  {0x80051601u, true},  {0x80051B01u, true},
        {0x80051D20u, true},  {0x80051E01u, true},
        {0x80055E00u, true},   // differs in bits 12-15 only: passes the mask
        {0x8AB50E00u, true},   // differs in bits 20-27 only
        {0x80051600u, false},  // the launcher itself
        {0x80050E01u, false},  {0x90050E00u, false}, {0x80060E00u, false}, {0u, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isBulletClassId(c.id), c.bullet) << std::hex << c.id;
}

TEST(cCoopSyncData, InactiveSyncGivesTheDefaultAndClearsNothing) {
    u32 state = 0;
    cCoopSyncData sync(&state);
    sync.noteSent(21);
    sync.noteReplyArrived(21);
    EXPECT_TRUE(sync.isSentAndAnswered(21, true));
    EXPECT_FALSE(sync.isSentAndAnswered(21, false));
    EXPECT_FALSE(sync.isReceivedAndAnswered(21, false));
    sync.clearSent(21);
    EXPECT_EQ(sync.getSent(21), 1);
}

TEST(cCoopSyncData, ExchangesAreWaitedForAndClearedOnlyWhenClosed) {
    u32 state = 1;
    cCoopSyncData sync(&state);
    EXPECT_FALSE(sync.isSentAndAnswered(3, true));  // nothing sent
    sync.noteSent(3);
    sync.noteReplyArrived(3);
    EXPECT_TRUE(sync.isSentAndAnswered(3, false));
    sync.noteSent(3);
    EXPECT_FALSE(sync.isSentAndAnswered(3, true));
    sync.clearSent(3);  // open send: kept
    EXPECT_EQ(sync.getSent(3), 2);
    EXPECT_EQ(sync.getUnanswered(3), 1);
    sync.noteReplyArrived(3);
    sync.noteReplyArrived(3);  // a stray reply never drives the count negative
    EXPECT_EQ(sync.getUnanswered(3), 0);
    sync.clearSent(3);
    EXPECT_EQ(sync.getSent(3), 0);

    sync.noteReceived(4);
    sync.noteReceived(4);
    sync.noteAnswered(4);
    EXPECT_FALSE(sync.isReceivedAndAnswered(4, true));
    sync.clearReceived(4);
    EXPECT_EQ(sync.getReceived(4), 2);
    EXPECT_EQ(sync.getAnswered(4), 1);
    sync.noteAnswered(4);
    EXPECT_TRUE(sync.isReceivedAndAnswered(4, false));
    sync.clearReceived(4);
    EXPECT_EQ(sync.getReceived(4), 0);
    EXPECT_EQ(sync.getAnswered(4), 0);
}

TEST(sGameAchievement, PendingSetHoldsEachNumberOnceAndAtMost51) {
    sGameAchievement achievements;
    EXPECT_TRUE(achievements.addPending(7));
    EXPECT_FALSE(achievements.addPending(7));
    for (u32 n = 100; n < 150; ++n) EXPECT_TRUE(achievements.addPending(n)) << n;
    EXPECT_FALSE(achievements.addPending(500));
    EXPECT_EQ(achievements.getPending(0), 7u);
    EXPECT_EQ(achievements.getPending(50), 149u);
    // The holders and the save manager reach it through its slot.
    EXPECT_EQ(sGameAchievement::getInstance(), &achievements);
}

TEST(sGreTool, ClassChainAndMailingListRecordByName) {
    KzDTI::sortAll();
    KzDTI* tool = KzDTI::find("sGreTool");
    ASSERT_NE(tool, nullptr);
    std::string chain;
    for (KzDTI* p = tool->getParent(); p && p->getName(); p = p->getParent()) chain += std::string(p->getName()) + " ";
    EXPECT_EQ(chain, "sTool sToolBase cSystem KzObject ");
    KzObject* created = tool->newInstance();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(sToolBase::getInstance(), created);
    delete created;
    EXPECT_EQ(sToolBase::getInstance(), nullptr);

    KzDTI* mail = KzDTI::find("cMailingListData");
    ASSERT_NE(mail, nullptr);
    KzObject* record = mail->newInstance();
    ASSERT_NE(record, nullptr);
    KzPropertyList list;
    record->createProperty(&list);
    KzProperty* address = list.findByName("mMailAdress");
    ASSERT_NE(address, nullptr);
    const char* empty = address->getString();  // the empty text may read as null
    EXPECT_TRUE(empty == nullptr || *empty == 0);
    address->setString(KzString("player@example.org"));
    EXPECT_STREQ(static_cast<cMailingListData*>(record)->mMailAdress.c_str(), "player@example.org");
    delete record;
}
