#include "prog/game/system/sAccountManager.h"

#include "engine/app/sApp.h"
#include "engine/app/sMain.h"
#include "engine/core/KzFatalError.h"
#include "engine/core/KzPropertyList.h"
#include "engine/network/sNetwork.h"
#include "engine/scene/sArea.h"
#include "engine/unit/cUnit.h"
#include "prog/game/keyboard/sGameKeyboard.h"
#include "prog/game/mouse/sGameMouse.h"
#include "prog/game/pad/sGamePad.h"

KZ_DTI_DEFINE(sAccountManager, cSystem, 0, 0);

const char* const sAccountManager::sSignInStateName[SIGN_IN_STATE_NUM] = {
    "\x83\x54\x83\x43\x83\x93\x83\x43\x83\x93\x82\xC8\x82\xB5",  // サインインなし
    "\x83\x8D\x81\x5B\x83\x4A\x83\x8B",  // ローカル
    "\x83\x49\x83\x93\x83\x89\x83\x43\x83\x93",  // オンライン
};

const char* const sAccountManager::sPhaseName[PHASE_NUM] = {
    "\x91\xD2\x8B\x40\x92\x86",  // 待機中
    "\x8F\x89\x8A\xFA\x89\xBB",  // 初期化
    "\x90\xD8\x92\x66\x91\xD2\x82\xBF",  // 切断待ち
    "\x83\x8D\x81\x5B\x83\x68\x8F\x49\x97\xB9\x91\xD2\x82\xBF",  // ロード終了待ち
    "\x8C\x78\x8D\x90\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57\x93\xFC\x97\xCD\x91\xD2\x82\xBF",  // 警告メッセージ入力待ち
    "\x83\x74\x83\x46\x81\x5B\x83\x68\x91\xD2\x82\xBF",  // フェード待ち
    "\x83\x47\x83\x8A\x83\x41\x83\x57\x83\x83\x83\x93\x83\x76\x8C\xC4\x82\xD1\x8F\x6F\x82\xB5",  // エリアジャンプ呼び出し
    "\x8F\x49\x97\xB9",  // 終了
    "\x83\x5E\x83\x43\x83\x67\x83\x8B\x82\xD6\x83\x57\x83\x83\x83\x93\x83\x76",  // タイトルへジャンプ
    "\x8C\xE3\x8E\x6E\x96\x96",  // 後始末
};

sAccountManager::sAccountManager() = default;

sAccountManager::~sAccountManager() { dropMessageWindow(); }

void sAccountManager::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    constexpr u16 SHOWN = P::ATTR_READONLY | P::ATTR_NOSAVE;
    list->add(P::accessor<P::TYPE_U32, &sAccountManager::getPlayerUid, &sAccountManager::setPlayerUid>(
        "\x83\x76\x83\x8C\x83\x43\x83\x84\x81\x5BUID", 0, this));  // プレイヤーUID
    list->add(P::accessor<P::TYPE_CSTRING, &sAccountManager::getSignInStateName>("\x83\x76\x83\x8C\x83\x43\x83\x84\x81\x5B\x82\xCC\x83\x54\x83\x43\x83\x93\x83\x43\x83\x93\x8F\xF3\x91\xD4",  // プレイヤーのサインイン状態
                                                                                  SHOWN, this));
    list->add(P::accessor<P::TYPE_BOOL, &sAccountManager::isReturnToTitleEnabled,
                          &sAccountManager::setReturnToTitleEnabled>("\x83\x5E\x83\x43\x83\x67\x83\x8B\x83\x8A\x83\x5E\x81\x5B\x83\x93\x97\x4C\x8C\xF8\x83\x74\x83\x89\x83\x4F", 0, this));  // タイトルリターン有効フラグ
    list->add(P::accessor<P::TYPE_CSTRING, &sAccountManager::getPhaseName>("\x83\x5E\x83\x43\x83\x67\x83\x8B\x83\x8A\x83\x5E\x81\x5B\x83\x93\x8F\x88\x97\x9D\x82\xCC\x83\x74\x83\x46\x81\x5B\x83\x59", SHOWN,  // タイトルリターン処理のフェーズ
                                                                           this));
}

void sAccountManager::cleanup() {
    mPlayerUid = PLAYER_UID_NONE;
    mReturnToTitleEnabled = 0;
}

void sAccountManager::move() {
    if (mPhase <= PHASE_IDLE) return;
    // The message window's line sleeps and hides behind the loading screen.
    sUnit::MoveLine* line = messageLine();
    const bool loading = isLoadingScreenShown();
    line->setPause(loading);
    line->setDraw(!loading);
    stepReturnToTitle();
}

u32 sAccountManager::getSignInState() { return querySignInState(); }

const char* sAccountManager::getSignInStateName() {
    const u32 state = getSignInState();
    return state < SIGN_IN_STATE_NUM ? sSignInStateName[state] : "";
}

void sAccountManager::setPlayerUid(s32 id) {
    mPreviousPlayerUid = mPlayerUid;
    mPlayerUid = id;
}

const char* sAccountManager::getPhaseName() const {
    return mPhase >= 0 && mPhase < PHASE_NUM ? sPhaseName[mPhase] : "";
}

bool sAccountManager::isBusy() { return isLoadingScreenShown() || isLoadRoomFlagSet() || isFsmRunning(); }

void sAccountManager::stepReturnToTitle() {
    switch (mPhase) {
        case PHASE_INITIALISE: {
            setWorldPause(true);
            setPadPaused(true);
            mRetryCount = 0;
            mReturnToTitleEnabled = 0;
            loadMessageFile();
            dropMessageWindow();
            mMessageWindow.reset(createMessageWindow());
            cUnit* window = mMessageWindow.get();
            unitSystem()->addUnit(MESSAGE_LINE, window, 0);
            window->setFix(true);
            hideGuideLayouts();
            ++mPhase;
            break;
        }
        case PHASE_WAIT_DISCONNECT: {
            const s32 state = getSessionState();
            if (state != -1 && state != 0) return;
            closeSessions();
            ++mPhase;
            break;
        }
        case PHASE_WAIT_GUIDE:
            if (isGuideBusy()) return;
            closeCurrentCutIn();
            ++mPhase;
            break;
        case PHASE_WAIT_QUIET:
            if (isFsmRunning()) {
                setWorldPause(false);
                setPadPaused(false);
            }
            if (isBusy()) {
                mRetryCount = 0;
                return;
            }
            if (++mRetryCount < QUIET_FRAMES) return;
            leaveCockpit();
            setWorldPause(true);
            mRetryCount = 0;
            showWarningMessage();
            ++mPhase;
            break;
        case PHASE_WAIT_ANSWER:
            if (isBusy()) {
                requestMessageWindowClose();
                mPhase = PHASE_WAIT_QUIET_AGAIN;
                return;
            }
            activateInput();
            if (isMessageWindowClosed()) {
                startFadeOut();
                mPhase = PHASE_WAIT_FADE;
            }
            if (getPadInputFlag()) setWorldPause(true);
            break;
        case PHASE_WAIT_QUIET_AGAIN:
            messageLine()->setPause(false);
            if (isLoadingScreenShown()) {
                mRetryCount = 0;
                return;
            }
            if (++mRetryCount <= QUIET_AGAIN_FRAMES) return;
            setWorldPause(true);
            mRetryCount = 0;
            if (isMessageWindowClosed()) mPhase = PHASE_WAIT_QUIET;
            break;
        case PHASE_WAIT_FADE:
            if (isFadeComplete()) ++mPhase;
            break;
        case PHASE_JUMP: {
            resetSoundVolumes();
            const f32 maxFps = getConfiguredMaxFps();
            sMain* main = sMain::getInstance();
            if (!main) missingSystem();
            main->mFps = TITLE_FPS;
            main->mMaxFps = maxFps;
            stopInviteGuideFlow();
            clearGameFlag4();
            jumpToTitleArea();
            resetSystemData();
            ++mPhase;
            break;
        }
        case PHASE_FINISH:
            setWorldPause(false);
            setPadPaused(false);
            dropMessageWindow();
            releaseMessageFile();
            mPreviousPlayerUid = mPlayerUid;
            mPlayerUid = PLAYER_UID_NONE;
            mReturnToTitleEnabled = 0;
            closeCurrentCutIn();
            mPhase = PHASE_IDLE;
            break;
        default:
            break;
    }
}

sUnit* sAccountManager::unitSystem() {
    sUnit* units = sUnit::getInstance();
    if (!units) missingSystem();
    return units;
}

sUnit::MoveLine* sAccountManager::messageLine() { return unitSystem()->getLine(MESSAGE_LINE); }

void sAccountManager::dropMessageWindow() {
    if (!mMessageWindow) return;
    // A window still on its line must leave it before it is deleted, or the
    // unit system would keep walking a deleted unit.
    // Without a unit system there is no line left to leave.
    cUnit* window = mMessageWindow.get();
    sUnit* units = sUnit::getInstance();
    if (units && window->getMoveLine() != cUnit::NO_LINE) units->removeUnit(window);
    mMessageWindow.reset();
}

void sAccountManager::missingSystem() { assertStop(GAME_SYSTEM_FILE, 62, "%s", "false"); }

// ---- points whose systems exist --------------------------------------------

void sAccountManager::setPadPaused(bool on) {
    sGamePad* pad = sGamePad::getInstance();
    if (!pad) missingSystem();
    pad->setInputBlocked(on);
}

bool sAccountManager::getPadInputFlag() {
    sGamePad* pad = sGamePad::getInstance();
    if (!pad) missingSystem();
    return pad->isPlayerPadEnabled();
}

void sAccountManager::activateInput() {
    sGamePad* pad = sGamePad::getInstance();
    sGameKeyboard* keyboard = sGameKeyboard::getInstance();
    sGameMouse* mouse = sGameMouse::getInstance();
    if (!pad || !keyboard || !mouse) missingSystem();
    pad->mActive = true;
    keyboard->mActive = true;
    mouse->mActive = true;
}

// The network system's active context: local (state 3), online (4), else none.
u32 sAccountManager::querySignInState() {
    sNetwork* network = sNetwork::getInstance();
    if (!network) return SIGN_IN_NONE;
    switch (network->getState()) {
        case nNetwork::Context::STATE_LOCAL:
            return SIGN_IN_LOCAL;
        case nNetwork::Context::STATE_ONLINE:
            return SIGN_IN_ONLINE;
        default:
            return SIGN_IN_NONE;
    }
}

// The state word of the network system's session, -1 without one (the
// game's network system takes these over once it exists).
s32 sAccountManager::getSessionState() {
    sNetwork* network = sNetwork::getInstance();
    return network ? network->getSessionState() : -1;
}

void sAccountManager::closeSessions() {
    if (sNetwork* network = sNetwork::getInstance()) network->closeSessions(0);
}

// The "FrameRate" setting's row: variable, 60 and 30 frames give 120, 60 and
// 30 as the highest rate. Without the setting (no application or no game
// render system) its first row holds.
f32 sAccountManager::getConfiguredMaxFps() {
    static constexpr f32 kRates[3] = {120.0f, 60.0f, 30.0f};
    u32 row = 0;
    if (const sApp* app = sApp::getInstance()) {
        if (const sApp::Item* item = app->getItem(app->findItem("FrameRate", sApp::SECTION_GRAPHICS))) {
            const s32 value = item->getInt();
            for (u32 i = 0; i < item->getValueCount(); ++i) {
                if (item->getValueEntry(i)->value == value) row = i;
            }
        }
    }
    return row < 3 ? kRates[row] : kRates[0];
}

// ---- points whose systems are not there yet ----------------------------------

// Game flow (setGamePause, sGameFlags, sGameSystems, sFadeManager, sFsmManager).
void sAccountManager::setWorldPause(bool) { missingSystem(); }
bool sAccountManager::isLoadRoomFlagSet() { missingSystem(); }
void sAccountManager::clearGameFlag4() { missingSystem(); }
void sAccountManager::resetSystemData() { missingSystem(); }
void sAccountManager::startFadeOut() { missingSystem(); }
bool sAccountManager::isFadeComplete() { missingSystem(); }
bool sAccountManager::isFsmRunning() { missingSystem(); }
// Sound (sSoundManager), through the reset it installs.
namespace {
sAccountManager::SoundVolumeReset gAccountSoundVolumeReset = nullptr;
}  // namespace
void sAccountManager::setSoundVolumeReset(SoundVolumeReset reset) { gAccountSoundVolumeReset = reset; }
void sAccountManager::resetSoundVolumes() {
    if (!gAccountSoundVolumeReset) missingSystem();
    gAccountSoundVolumeReset();
}
// Areas (sArea, aInvite, aQuenvarTitle, sGuideManager).
void sAccountManager::stopInviteGuideFlow() { missingSystem(); }
void sAccountManager::jumpToTitleArea() {
    // Through the area system, which carries it out at the end of its step;
    // skipped while the area system or the title area class is absent.
    sArea* areas = sArea::getInstance();
    KzDTI* title = KzDTI::find("aQuenvarTitle");
    if (areas && title && title->isKindOf(&cArea::DTI)) areas->requestJump(title);
}
// GUI (sGreGUI, uGUI_CutInQuen, uGUI_Guide, sGuideManager, sNowLoadingSystem, sIDCockpit).
void sAccountManager::loadMessageFile() { missingSystem(); }
void sAccountManager::releaseMessageFile() { missingSystem(); }
cUnit* sAccountManager::createMessageWindow() { missingSystem(); }
void sAccountManager::showWarningMessage() { missingSystem(); }
void sAccountManager::requestMessageWindowClose() { missingSystem(); }
bool sAccountManager::isMessageWindowClosed() { missingSystem(); }
void sAccountManager::closeCurrentCutIn() { missingSystem(); }
void sAccountManager::hideGuideLayouts() { missingSystem(); }
bool sAccountManager::isGuideBusy() { missingSystem(); }
bool sAccountManager::isLoadingScreenShown() { missingSystem(); }
void sAccountManager::leaveCockpit() { missingSystem(); }
