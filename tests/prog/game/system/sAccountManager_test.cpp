#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/KzDTI.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"
#include "engine/core/KzString.h"
#include "engine/scene/sArea.h"
#include "engine/unit/cUnit.h"
#include "engine/unit/sUnit.h"
#include "prog/game/system/sAccountManager.h"
#include "tests/prog/game/pad/GameInputFixture.h"
#include "tests/support/Sjis.h"
#include "tests/support/Stops.h"

namespace {

using testsupport::sjis;
using testsupport::stoppedWith;
using testsupport::stopMessage;

// The account system in a world whose absent systems are answered by the
// test: every order they would get is written to the log.
class ScriptedAccount : public sAccountManager {
public:
    u32 signIn = SIGN_IN_NONE;
    s32 sessionState = 1;
    bool loading = false;
    bool loadRoom = false;
    bool fsm = false;
    bool guideBusy = false;
    bool windowClosed = false;
    bool fadeDone = false;
    f32 maxFps = 60.0f;
    std::vector<std::string> log;

    // The log since the last call.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

protected:
    u32 querySignInState() override { return signIn; }
    s32 getSessionState() override { return sessionState; }
    void closeSessions() override { log.push_back("closeSessions"); }
    void setWorldPause(bool on) override { log.push_back(on ? "pause" : "resume"); }
    bool isLoadRoomFlagSet() override { return loadRoom; }
    void clearGameFlag4() override { log.push_back("clearGameFlag4"); }
    void resetSystemData() override { log.push_back("resetSystemData"); }
    void startFadeOut() override { log.push_back("fadeOut"); }
    bool isFadeComplete() override { return fadeDone; }
    bool isFsmRunning() override { return fsm; }
    void resetSoundVolumes() override { log.push_back("soundVolumes"); }
    void stopInviteGuideFlow() override { log.push_back("stopInviteGuide"); }
    void jumpToTitleArea() override { log.push_back("jumpToTitle"); }
    f32 getConfiguredMaxFps() override { return maxFps; }
    void loadMessageFile() override { log.push_back("loadMessage"); }
    void releaseMessageFile() override { log.push_back("releaseMessage"); }
    cUnit* createMessageWindow() override {
        log.push_back("createWindow");
        return new cUnit;
    }
    void showWarningMessage() override { log.push_back("warning"); }
    void requestMessageWindowClose() override { log.push_back("closeWindow"); }
    bool isMessageWindowClosed() override { return windowClosed; }
    void closeCurrentCutIn() override { log.push_back("closeCutIn"); }
    void hideGuideLayouts() override { log.push_back("hideGuide"); }
    bool isGuideBusy() override { return guideBusy; }
    bool isLoadingScreenShown() override { return loading; }
    void leaveCockpit() override { log.push_back("leaveCockpit"); }
};

using Log = std::vector<std::string>;

// The entry under a display name written in UTF-8.
KzProperty* entry(KzPropertyList& list, const char* name) {
    KzProperty* p = list.findByName(sjis(name).c_str());
    EXPECT_NE(p, nullptr) << name;
    return p;
}

}  // namespace

TEST(sAccountManager, IsOneGameSystemWithItsDescriptorAndStartValues) {
    EXPECT_STREQ(sAccountManager::DTI.getName(), "sAccountManager");
    EXPECT_EQ(sAccountManager::DTI.getParent(), &cSystem::DTI);
    EXPECT_EQ(sAccountManager::DTI.getID(), KzDTI::nameId("sAccountManager"));

    // The resident holder creates it through its descriptor.
    KzObject* made = KzDTI::find("sAccountManager")->newInstance();
    ASSERT_NE(made, nullptr);
    sAccountManager* account = cGameSystem<sAccountManager>::getInstance();
    EXPECT_EQ(static_cast<KzObject*>(account), made);
    EXPECT_EQ(account->getSystemIndex(), 0u);
    EXPECT_EQ(account->getPlayerUid(), 2);
    EXPECT_EQ(account->getPreviousPlayerUid(), 2);
    EXPECT_FALSE(account->isReturnToTitleEnabled());
    EXPECT_EQ(account->getPhase(), 0);
    EXPECT_EQ(account->getRetryCount(), 0u);
    EXPECT_EQ(account->getMessageWindow(), nullptr);
    // Without a network system nobody is signed in.
    EXPECT_EQ(account->getSignInState(), 0u);
    delete made;
    EXPECT_EQ(cGameSystem<sAccountManager>::peekInstance(), nullptr);
}

TEST(sAccountManager, PlayerIdKeepsThePreviousOneAndCleanupDropsThePlayer) {
    sAccountManager account;
    account.setPlayerUid(5);
    EXPECT_EQ(account.getPreviousPlayerUid(), 2);
    EXPECT_EQ(account.getPlayerUid(), 5);

    KzPropertyList list;
    account.createProperty(&list);
    entry(list, "プレイヤーUID")->setU32(7);
    EXPECT_EQ(account.getPreviousPlayerUid(), 5);
    EXPECT_EQ(account.getPlayerUid(), 7);
    EXPECT_EQ(entry(list, "プレイヤーUID")->getU32(), 7u);

    account.setReturnToTitleEnabled(true);
    account.cleanup();
    EXPECT_EQ(account.getPlayerUid(), 2);
    EXPECT_EQ(account.getPreviousPlayerUid(), 5);
    EXPECT_FALSE(account.isReturnToTitleEnabled());
}

TEST(sAccountManager, ReflectsFourAccessorEntriesUnderTheirDisplayNames) {
    ScriptedAccount account;
    KzPropertyList list;
    account.createProperty(&list);
    ASSERT_EQ(list.getCount(), 4u);
    struct Case {
        const char* name;
        u16 type;
        u16 attributes;
        bool settable;
    } cases[] = {
        {"プレイヤーUID", KzProperty::TYPE_U32, 0x80, true},
        {"プレイヤーのサインイン状態", KzProperty::TYPE_CSTRING, 0x83, false},
        {"タイトルリターン有効フラグ", KzProperty::TYPE_BOOL, 0x80, true},
        {"タイトルリターン処理のフェーズ", KzProperty::TYPE_CSTRING, 0x83, false},
    };
    for (u32 i = 0; i < 4; ++i) {
        const KzProperty* p = list.getByIndex(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->mName, sjis(cases[i].name)) << i;
        EXPECT_EQ(p->mType, cases[i].type) << cases[i].name;
        EXPECT_EQ(p->mAttr, cases[i].attributes) << cases[i].name;
        EXPECT_EQ(p->mSetter != nullptr, cases[i].settable) << cases[i].name;
    }

    KzProperty* flag = entry(list, "タイトルリターン有効フラグ");
    flag->setU8(1);
    EXPECT_TRUE(account.isReturnToTitleEnabled());
    account.setReturnToTitleEnabled(false);
    EXPECT_EQ(flag->getU8(), 0u);

    KzProperty* signIn = entry(list, "プレイヤーのサインイン状態");
    const char* names[] = {"サインインなし", "ローカル", "オンライン", ""};
    for (u32 state = 0; state < 4; ++state) {
        account.signIn = state;
        EXPECT_EQ(account.getSignInState(), state);
        EXPECT_EQ(std::string(signIn->getString()), sjis(names[state])) << state;
    }

    KzProperty* phase = entry(list, "タイトルリターン処理のフェーズ");
    const char* phases[] = {"待機中",       "初期化",       "切断待ち",
                            "ロード終了待ち", "警告メッセージ入力待ち", "フェード待ち",
                            "エリアジャンプ呼び出し", "終了", "タイトルへジャンプ", "後始末"};
    for (s32 n = 0; n < 10; ++n) {
        account.setPhase(n);
        EXPECT_EQ(std::string(phase->getString()), sjis(phases[n])) << n;
    }
    for (s32 n : {-1, 10, 0x7FFFFFFF}) {
        account.setPhase(n);
        EXPECT_STREQ(phase->getString(), "") << n;
    }
}

TEST(sAccountManager, IdleMoveTouchesNothing) {
    sUnit units(64);
    sUnit::MoveLine* line = units.getLine(sAccountManager::MESSAGE_LINE);
    line->setPause(true);
    line->setDraw(false);
    const u32 flags = line->mFlags;
    sAccountManager account;
    account.setReturnToTitleEnabled(true);
    // Every other system is absent: the least access would stop.
    for (s32 phase : {0, -1, -100}) {
        account.setPhase(phase);
        EXPECT_EQ(stopMessage([&] { account.move(); }), "") << phase;
        EXPECT_EQ(line->mFlags, flags);
        EXPECT_EQ(account.getPhase(), phase);
        EXPECT_TRUE(account.isReturnToTitleEnabled());
    }
}

TEST(sAccountManager, EveryStepStopsWhileItsSystemIsAbsent) {
    sUnit units(64);
    sAccountManager account;
    std::string message = stopMessage([&] {
        account.setPhase(1);
        account.move();  // asks the loading screen first
    });
    EXPECT_TRUE(stoppedWith(message, "prog/game/utility/cGameSystem", 62, "false"));
    for (s32 phase = 1; phase <= 9; ++phase) {
        if (phase == sAccountManager::PHASE_WAIT_DISCONNECT) continue;
        account.setPhase(phase);
        message = stopMessage([&] { account.stepReturnToTitle(); });
        EXPECT_TRUE(stoppedWith(message, "prog/game/utility/cGameSystem", 62, "false")) << phase;
        EXPECT_EQ(account.getPhase(), phase);
    }
    // Without a network system there is no session to wait for.
    account.setPhase(sAccountManager::PHASE_WAIT_DISCONNECT);
    EXPECT_EQ(stopMessage([&] { account.stepReturnToTitle(); }), "");
    EXPECT_EQ(account.getPhase(), sAccountManager::PHASE_WAIT_DISCONNECT + 1);
    // Phases past the end do nothing.
    account.setPhase(10);
    EXPECT_EQ(stopMessage([&] { account.stepReturnToTitle(); }), "");
    EXPECT_EQ(account.getPhase(), 10);
}

// The title jump goes to the area system, and is skipped while the title
// area class is not part of the program.
TEST(sAccountManager, TheTitleJumpIsSkippedWithoutTheTitleArea) {
    struct Exposed : sAccountManager {
        using sAccountManager::jumpToTitleArea;
    } account;
    EXPECT_EQ(stopMessage([&] { account.jumpToTitleArea(); }), "");
    sArea areas;
    ASSERT_EQ(KzDTI::find("aQuenvarTitle"), nullptr);
    EXPECT_EQ(stopMessage([&] { account.jumpToTitleArea(); }), "");
    EXPECT_EQ(areas.getJumpTarget(), nullptr);
}

TEST(sAccountManager, WithoutUnitSystemTheSwitchWordStops) {
    ScriptedAccount account;
    account.setPhase(sAccountManager::PHASE_WAIT_FADE);
    const std::string message = stopMessage([&] { account.move(); });
    EXPECT_TRUE(stoppedWith(message, "prog/game/utility/cGameSystem", 62, "false"));
}

// The procedure over the real unit, pad, keyboard, mouse and main objects.
class AccountProcedure : public gameinputtest::GameInputFixture {
protected:
    void SetUp() override {
        GameInputFixture::SetUp();
        createPad();
        units = std::make_unique<sUnit>(64);
        account = std::make_unique<ScriptedAccount>();
        account->setPlayerUid(9);
        account->setReturnToTitleEnabled(true);
    }
    void TearDown() override {
        account.reset();
        units.reset();
        GameInputFixture::TearDown();
    }
    sUnit::MoveLine* line() { return units->getLine(sAccountManager::MESSAGE_LINE); }
    // Moves through phase 1 (and 2 and 3, whose waits are open) to phase 4.
    void reachQuiet() {
        account->setPhase(sAccountManager::PHASE_INITIALISE);
        account->sessionState = 0;
        account->move();
        account->move();
        account->move();
        ASSERT_EQ(account->getPhase(), sAccountManager::PHASE_WAIT_QUIET);
        account->take();
    }
    // Frames until the warning of phase 4 is shown.
    void reachAnswer() {
        reachQuiet();
        for (u32 i = 0; i < sAccountManager::QUIET_FRAMES; ++i) account->move();
        ASSERT_EQ(account->getPhase(), sAccountManager::PHASE_WAIT_ANSWER);
        account->take();
    }

    std::unique_ptr<sUnit> units;
    std::unique_ptr<ScriptedAccount> account;
};

TEST_F(AccountProcedure, RunsFromTheStartToTheTitleAndDropsThePlayer) {
    account->setPhase(sAccountManager::PHASE_INITIALISE);
    account->move();
    EXPECT_EQ(account->take(), (Log{"pause", "loadMessage", "createWindow", "hideGuide"}));
    EXPECT_TRUE(pad->isInputBlocked());
    EXPECT_FALSE(account->isReturnToTitleEnabled());
    cUnit* window = account->getMessageWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(line()->mpHead, window);
    EXPECT_EQ(window->getMoveLine(), sAccountManager::MESSAGE_LINE);
    EXPECT_TRUE(window->getFlags() & 0x2000);

    // Waits while a session is up; -1 and 0 both count as closed.
    for (s32 state : {1, 2, 3}) {
        account->sessionState = state;
        account->move();
        EXPECT_EQ(account->getPhase(), sAccountManager::PHASE_WAIT_DISCONNECT) << state;
    }
    account->sessionState = -1;
    account->move();
    EXPECT_EQ(account->take(), Log{"closeSessions"});

    account->guideBusy = true;
    account->move();
    EXPECT_EQ(account->getPhase(), sAccountManager::PHASE_WAIT_GUIDE);
    account->guideBusy = false;
    account->move();
    EXPECT_EQ(account->take(), Log{"closeCutIn"});
    EXPECT_EQ(account->getPhase(), sAccountManager::PHASE_WAIT_QUIET);

    for (u32 i = 0; i < sAccountManager::QUIET_FRAMES; ++i) account->move();
    EXPECT_EQ(account->take(), (Log{"leaveCockpit", "pause", "warning"}));
    EXPECT_EQ(account->getPhase(), sAccountManager::PHASE_WAIT_ANSWER);

    // The player answers the warning.
    account->windowClosed = true;
    pad->setPlayerPadEnabled(false);
    account->move();
    EXPECT_EQ(account->take(), Log{"fadeOut"});
    EXPECT_EQ(account->getPhase(), sAccountManager::PHASE_WAIT_FADE);

    account->move();
    EXPECT_EQ(account->getPhase(), sAccountManager::PHASE_WAIT_FADE);
    account->fadeDone = true;
    account->move();
    EXPECT_EQ(account->getPhase(), sAccountManager::PHASE_JUMP);

    main->mFps = 60.0f;
    account->maxFps = 45.0f;
    account->move();
    EXPECT_EQ(account->take(),
              (Log{"soundVolumes", "stopInviteGuide", "clearGameFlag4", "jumpToTitle", "resetSystemData"}));
    EXPECT_EQ(main->mFps, 30.0f);
    EXPECT_EQ(main->mMaxFps, 45.0f);
    EXPECT_EQ(account->getPhase(), sAccountManager::PHASE_FINISH);

    account->setReturnToTitleEnabled(true);
    account->move();
    EXPECT_EQ(account->take(), (Log{"resume", "releaseMessage", "closeCutIn"}));
    EXPECT_FALSE(pad->isInputBlocked());
    EXPECT_EQ(account->getMessageWindow(), nullptr);
    EXPECT_EQ(line()->mpHead, nullptr);
    EXPECT_EQ(account->getPreviousPlayerUid(), 9);
    EXPECT_EQ(account->getPlayerUid(), 2);
    EXPECT_FALSE(account->isReturnToTitleEnabled());
    EXPECT_EQ(account->getPhase(), sAccountManager::PHASE_IDLE);

    // Idle again: the next frame does nothing.
    account->move();
    EXPECT_TRUE(account->take().empty());
}

TEST_F(AccountProcedure, TheMessageLineSleepsAndHidesBehindTheLoadingScreen) {
    account->setPhase(sAccountManager::PHASE_WAIT_FADE);
    account->loading = true;
    account->move();
    EXPECT_TRUE(line()->isPaused());
    EXPECT_FALSE(line()->isDrawn());
    account->loading = false;
    account->move();
    EXPECT_FALSE(line()->isPaused());
    EXPECT_TRUE(line()->isDrawn());
}

TEST_F(AccountProcedure, WarningWaitsForFiveConsecutiveQuietFrames) {
    reachQuiet();
    // Each of the three busy conditions sends the count back to 0.
    for (int busy = 0; busy < 3; ++busy) {
        for (u32 i = 0; i < sAccountManager::QUIET_FRAMES - 1; ++i) account->move();
        EXPECT_EQ(account->getRetryCount(), sAccountManager::QUIET_FRAMES - 1);
        account->loading = busy == 0;
        account->loadRoom = busy == 1;
        account->fsm = busy == 2;
        account->move();
        EXPECT_EQ(account->getRetryCount(), 0u) << busy;
        EXPECT_EQ(account->getPhase(), sAccountManager::PHASE_WAIT_QUIET);
        account->loading = account->loadRoom = account->fsm = false;
    }
    // A running FSM action gets the world back.
    EXPECT_EQ(account->take(), (Log{"resume"}));
    EXPECT_FALSE(pad->isInputBlocked());

    for (u32 i = 0; i < sAccountManager::QUIET_FRAMES - 1; ++i) account->move();
    EXPECT_TRUE(account->take().empty());
    account->move();
    EXPECT_EQ(account->take(), (Log{"leaveCockpit", "pause", "warning"}));
    EXPECT_EQ(account->getRetryCount(), 0u);
    EXPECT_EQ(account->getPhase(), sAccountManager::PHASE_WAIT_ANSWER);
}

TEST_F(AccountProcedure, AnswerWaitTurnsInputOnAndPausesForThePlayerPad) {
    reachAnswer();
    pad->mActive = false;
    keyboard->mActive = false;
    mouse->mActive = false;
    pad->setPlayerPadEnabled(true);
    account->move();
    EXPECT_TRUE(pad->mActive);
    EXPECT_TRUE(keyboard->mActive);
    EXPECT_TRUE(mouse->mActive);
    EXPECT_EQ(account->take(), Log{"pause"});
    EXPECT_EQ(account->getPhase(), sAccountManager::PHASE_WAIT_ANSWER);

    pad->setPlayerPadEnabled(false);
    account->move();
    EXPECT_TRUE(account->take().empty());
}

TEST_F(AccountProcedure, BusyAnswerWaitClosesTheWindowAndWaitsForQuietAgain) {
    reachAnswer();
    keyboard->mActive = false;
    account->loadRoom = true;
    account->move();
    EXPECT_EQ(account->take(), Log{"closeWindow"});
    EXPECT_FALSE(keyboard->mActive);  // left before the input is turned on
    EXPECT_EQ(account->getPhase(), sAccountManager::PHASE_WAIT_QUIET_AGAIN);
    account->loadRoom = false;

    // The loading screen keeps the count at 0 and the line awake.
    line()->setPause(true);
    account->loading = true;
    account->move();
    account->move();
    EXPECT_EQ(account->getRetryCount(), 0u);
    account->loading = false;

    // More than 4 frames: pause again; the window is still open, so it
    // counts on.
    for (u32 i = 0; i < sAccountManager::QUIET_AGAIN_FRAMES; ++i) account->move();
    EXPECT_TRUE(account->take().empty());
    EXPECT_EQ(account->getRetryCount(), sAccountManager::QUIET_AGAIN_FRAMES);
    account->move();
    EXPECT_EQ(account->take(), Log{"pause"});
    EXPECT_EQ(account->getRetryCount(), 0u);
    EXPECT_EQ(account->getPhase(), sAccountManager::PHASE_WAIT_QUIET_AGAIN);

    account->windowClosed = true;
    for (u32 i = 0; i <= sAccountManager::QUIET_AGAIN_FRAMES; ++i) account->move();
    EXPECT_EQ(account->take(), Log{"pause"});
    EXPECT_EQ(account->getPhase(), sAccountManager::PHASE_WAIT_QUIET);
    EXPECT_FALSE(line()->isPaused());
}

TEST_F(AccountProcedure, ARestartOrTheEndOfTheSystemTakesTheWindowOffItsLine) {
    account->setPhase(sAccountManager::PHASE_INITIALISE);
    account->move();
    ASSERT_NE(account->getMessageWindow(), nullptr);
    account->setPhase(sAccountManager::PHASE_INITIALISE);
    account->move();
    cUnit* second = account->getMessageWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(line()->mpHead, second);
    EXPECT_EQ(line()->mpTail, second);

    account.reset();
    EXPECT_EQ(line()->mpHead, nullptr);
    EXPECT_EQ(line()->mpTail, nullptr);
}

TEST(sAccountManager, SignInNamesAreCodePage932) {
    ScriptedAccount account;
    KzPropertyList list;
    account.createProperty(&list);
    KzProperty* signIn = list.findByName("\x83\x76\x83\x8C\x83\x43\x83\x84\x81\x5B\x82\xCC\x83\x54\x83\x43"
                                         "\x83\x93\x83\x43\x83\x93\x8F\xF3\x91\xD4");  // プレイヤーのサインイン状態
    ASSERT_NE(signIn, nullptr);
    const char* names[] = {
        "\x83\x54\x83\x43\x83\x93\x83\x43\x83\x93\x82\xC8\x82\xB5",  // サインインなし
        "\x83\x8D\x81\x5B\x83\x4A\x83\x8B",                              // ローカル
        "\x83\x49\x83\x93\x83\x89\x83\x43\x83\x93",                    // オンライン
    };
    for (u32 state = 0; state < 3; ++state) {
        account.signIn = state;
        EXPECT_EQ(std::string(signIn->getString()), names[state]) << state;
    }
}

// The reflected entries written by the program as XML find their Japanese
// keys again when the document is read back.
TEST(sAccountManager, ReflectedEntriesRoundTripThroughXml) {
    ScriptedAccount source;
    source.setPlayerUid(9);
    source.setReturnToTitleEnabled(true);
    std::string bytes(1 << 16, '\0');
    KzMemoryStream out(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_WRITE);
    KzSerializer writer;
    ASSERT_TRUE(writer.saveXml(&out, "account", &source, 0, false));

    source.setPlayerUid(4);
    source.setReturnToTitleEnabled(false);
    KzMemoryStream in(bytes.data(), out.tell(), KzMemoryStream::MODE_READ);
    KzDeserializer reader;
    ASSERT_EQ(reader.loadXml(&in, "", &source, 0, false), &source);
    EXPECT_EQ(source.getPlayerUid(), 9);
    EXPECT_TRUE(source.isReturnToTitleEnabled());
}
