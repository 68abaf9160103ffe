#include "prog/game/chara/player/sActionCommand.h"

#include <cmath>

#include "engine/app/sMain.h"
#include "engine/resource/cResource.h"
#include "engine/resource/sResource.h"
#include "engine/unit/sUnit.h"
#include "prog/game/chara/player/cActionCommandNetSync.h"
#include "prog/game/chara/player/sPlayer.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/game_systems/sGameFlags.h"
#include "prog/game/game_systems/sGameSystemsHolder.h"
#include "prog/game/mouse/sGameMouse.h"
#include "prog/game/pad/sGamePad.h"
#include "prog/game/unit/uFade.h"

KZ_DTI_DEFINE(sActionCommand, cSystem, 0, 0);
KZ_DTI_DEFINE_NAMED(sActionCommand::uIconDrawer, "sActionCommand::uIconDrawer", cUnit, 0, 0, false);

namespace {

constexpr const char* kAcLayoutPath = "archive\\gui\\action_btn";
constexpr u32 kAcDrawerLine = 19;
// Episode flags: an event that uses action commands, and commands switched off.
constexpr u32 kAcEpisodeFlagEvent = 13;
constexpr u32 kAcEpisodeFlagDisabled = 14;

cActionCommandNetLink gAcAloneLink;
cActionCommandNetLink* gAcNetLink = nullptr;

f32 acDeltaFrames() {
    const sMain* main = sMain::getInstance();
    return main ? main->mDeltaTime : 1.0f;
}

f32 acDeadZone(f32 raw) {
    const f32 m = std::fabs(raw);
    if (m < sActionCommand::DEAD_ZONE) return 0.0f;
    const f32 v = (m - sActionCommand::DEAD_ZONE) * sActionCommand::STICK_SCALE;
    return std::copysign(v > 1.0f ? 1.0f : v, raw);
}

// The mouse movement of a frame as a raw stick axis.
f32 acMouseAxis(s32 motion) {
    const f32 frames = acDeltaFrames();
    f32 v = static_cast<f32>(motion) / (frames > 0.0f ? frames : 1.0f) / 20.0f;
    v = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
    return v * 32767.0f;
}

}  // namespace

void sActionCommand::setNetLink(cActionCommandNetLink* link) { gAcNetLink = link; }
cActionCommandNetLink& sActionCommand::netLink() { return gAcNetLink ? *gAcNetLink : gAcAloneLink; }

sActionCommand::sActionCommand() : cGameSystem<sActionCommand>(0) {
    // The layout the icons' pictures are made from. While the GUI's layout
    // class is not in the program the icons keep their own picture records;
    // once it is, a layout that cannot be loaded leaves the system without
    // drawer and procedure (no icon drawn, no co-op message handled).
    if (KzDTI* layout = KzDTI::find("rGUI")) {
        sResource* resources = sResource::getInstance();
        mpLayout = resources ? resources->create(layout, kAcLayoutPath, sResource::FLAG_LOAD) : nullptr;
        if (!mpLayout) return;
    }
    mIconDrawer.mpSystem = this;
    mIconDrawer.setFix(true);
    if (sUnit* units = sUnit::getInstance()) mDrawerOnLine = units->addUnit(kAcDrawerLine, &mIconDrawer, 0);
    mpProcedure = new cProcedure();
    if (mpProcedure) {
        mpProcedure->mpSystem = this;
        mpProcedure->registerProcedure(PROCEDURE_ID, "");
    }
}

sActionCommand::~sActionCommand() {
    if (mDrawerOnLine) {
        if (sUnit* units = sUnit::getInstance()) units->removeUnit(&mIconDrawer);
        mDrawerOnLine = false;
    }
    if (mpProcedure) {
        mpProcedure->unregisterProcedure();
        delete mpProcedure;
        mpProcedure = nullptr;
    }
    for (cActionCommand::cNetSyncParam* p : mHeldParam) delete p;
    mHeldParam.clear();
    if (mpLayout) mpLayout->release();
    if (mpSecondResource) mpSecondResource->release();
    mpLayout = mpSecondResource = nullptr;
    mCommandList.clear();
}

void sActionCommand::cleanup() {
    mCommandList.clear();
    clearReported();
    mPadRecord[0] = cPadRecord();
    mPadRecord[1] = cPadRecord();
}

// ---- registration -------------------------------------------------------------------------

void sActionCommand::addCommand(cActionCommand* command) {
    if (!command) return;
    lock();
    if (!isListed(command)) {
        cActionCommand::cListLink* after = mCommandList.back();
        while (after && command->isBefore(*after->mpCommand)) after = mCommandList.prev(after);
        mCommandList.insertBefore(after ? mCommandList.next(after) : mCommandList.front(), &command->mListLink);
        const size_t n = mCommandList.size();
        if (mSortA.capacity() < n) {
            mSortA.reserve(n * 2);
            mSortKeysA.reserve(n * 2);
            mSortKeysB.reserve(n * 2);
        }
        command->createIcon();
    }
    unlock();
}

void sActionCommand::removeCommand(cActionCommand* command) {
    if (!command) return;
    lock();
    if (isListed(command)) {
        command->releaseIcon();
        mCommandList.unlink(&command->mListLink);
        // A removed command is no reporter any more: its address may be reused.
        for (cActionCommand*& r : mReported)
            if (r == command) r = nullptr;
    }
    unlock();
}

bool sActionCommand::isUnlisted(cActionCommand* command) {
    if (!command) return false;
    lock();
    const bool unlisted = !isListed(command);
    unlock();
    return unlisted;
}

cActionCommand* sActionCommand::getShownCommand() {
    lock();
    cActionCommand* shown = nullptr;
    if (mTopPriority != 0) {
        for (cActionCommand::cListLink& link : mCommandList) {
            cActionCommand* c = link.mpCommand;
            if (c->mpIcon && c->isActiveAnswer() != 0 && c->mPriority >= mTopPriority) {
                shown = c;
                break;
            }
        }
    }
    unlock();
    return shown;
}

bool sActionCommand::isReportedUnlocked(const cActionCommand* command) const {
    if (!command) return false;
    for (s32 i = mReportedHead; i != mReportedTail; i = (i + 1) % static_cast<s32>(REPORTED_MAX + 1))
        if (mReported[i] == command) return true;
    return false;
}

bool sActionCommand::isReported(const cActionCommand* command) {
    lock();
    const bool found = isReportedUnlocked(command);
    unlock();
    return found;
}

void sActionCommand::pushReported(cActionCommand* command) {
    const s32 slots = static_cast<s32>(REPORTED_MAX + 1);
    const s32 next = (mReportedTail + 1) % slots;
    if (next == mReportedHead) mReportedHead = (mReportedHead + 1) % slots;  // the oldest goes
    mReported[mReportedTail] = command;
    mReportedTail = next;
}

bool sActionCommand::isLocalLivePlayer(const uCharaBase* unit) {
    if (!unit) return false;
    const s32 self = netLink().isCoopPlay() ? netLink().getSelfMemberId() : 0;
    const u32 state = unit->getState();
    return unit->mSerialID == static_cast<u32>(self) && (state == cUnit::STATE_NEW || state == cUnit::STATE_ACTIVE);
}

// ---- frame --------------------------------------------------------------------------------

bool sActionCommand::isOpen(bool forDraw) const {
    sGameFlags* flags = sGameFlags::peekInstance();
    cFlagsInterface* episode = flags ? flags->getEpisodeFlags() : nullptr;
    if (sPlayer* players = sPlayer::peekInstance()) {
        auto* game = sGameSystemsHolder<game_systems::Game>::peekInstance();
        const s32 mode = game ? game->getData().getGameMode() : 0;
        const utility::list<cPlayerListNode>& list = players->getPlayerList();
        for (const cPlayerListNode* node = list.front(); node; node = list.next(node)) {
            const auto* p = static_cast<const uNpc*>(node->mpOwner);
            const bool ai = p->isAiControlled();
            if (ai && mode != 0) continue;
            if (p->flag & 0x80000001u) return false;
            if (ai || players->isPartnerPlayer(p)) continue;
            // A player moving freely does not hold the prompts back.
            if (!(p->mPlayerFlag & 0x2) && p->getState() == cUnit::STATE_ACTIVE && (p->getFlags() & cUnit::FLAG_MOVE))
                continue;
            if (!episode || !episode->check(kAcEpisodeFlagEvent)) return false;
        }
    }
    if (flags) {
        cFlagsInterface* system = flags->getSystemFlags();
        cFlagsInterface* common = flags->getCommonFlags();
        if (system && !system->check(0)) return false;
        if (common && common->check(0)) return false;
    }
    if (!forDraw) {
        const sMain* main = sMain::getInstance();
        if (main && main->isPaused()) return false;
    }
    if (!mEnabled) return false;
    if (episode && episode->check(kAcEpisodeFlagDisabled)) return false;
    // The script machine's running state is asked once the event scripting is in the program.
    if (const sFadeManager* fades = sFadeManager::peekInstance()) {
        if (!fades->isFadeEnd(0)) return false;
    }
    if (netLink().isCoopPlay() && netLink().getMemberNum() < 2) return false;
    return true;
}

sActionCommand::cPadInput sActionCommand::readPadInput() {
    cPadInput in;
    sGamePad* pad = sGamePad::getInstance();
    if (!pad) return in;
    const sPad::Pad& p = pad->getPad(static_cast<u32>(pad->getCurrentSlot()));
    in.mTrigger = p.Trg;
    in.mHeld = p.On;
    in.mPadFlag = pad->getControlType();
    in.mInputDevice = pad->getInputDevice();
    in.mRawX = static_cast<f32>(p.Lx);
    in.mRawY = static_cast<f32>(p.Ly);
    if (in.mPadFlag == sGamePad::CONTROL_KEYBOARD_MOUSE) {
        const sGameMouse* mouse = sGameMouse::getInstance();
        in.mRawX = mouse ? acMouseAxis(mouse->mState.dx) : 0.0f;
        in.mRawY = mouse ? acMouseAxis(mouse->mState.dy) : 0.0f;
    }
    return in;
}

void sActionCommand::move() {
    mMoved = 0;
    if (!isOpen(false)) return;
    stepFrame(readPadInput());
}

void sActionCommand::stepFrame(const cPadInput& input) {
    mMoved = 0;
    const f32 frames = acDeltaFrames();
    mPrevFrameCount = mFrameCount;
    mFrameCount += frames;
    mCurrentPadFlag = input.mPadFlag;
    mInputDevice = input.mInputDevice;
    const bool wholeFrame = std::floor(mFrameCount) != std::floor(mPrevFrameCount);
    const f32 sx = acDeadZone(input.mRawX);
    const f32 sy = acDeadZone(input.mRawY);
    for (cPadRecord& r : mPadRecord) {
        for (u32 i = 3; i > 0; --i) {
            r.mTrigger[i] = r.mTrigger[i - 1];
            r.mHeld[i] = r.mHeld[i - 1];
            r.mStick[i][0] = r.mStick[i - 1][0];
            r.mStick[i][1] = r.mStick[i - 1][1];
        }
        r.mTrigger[0] = input.mTrigger;
        r.mHeld[0] = input.mHeld;
        r.mStick[0][0] = sx;
        r.mStick[0][1] = sy;
        r.mPrevTouch = r.mTouch;
        r.mPrevTouchPos[0] = r.mTouchPos[0];
        r.mPrevTouchPos[1] = r.mTouchPos[1];
        r.mTouch = (input.mHeld & TOUCH_BIT) != 0;
        r.mTouchPos[0] = r.mTouch ? input.mTouchX : 0.0f;
        r.mTouchPos[1] = r.mTouch ? input.mTouchY : 0.0f;
        if (wholeFrame) {
            for (u32 i = 3; i > 0; --i) {
                r.mGacha[i][0] = r.mGacha[i - 1][0];
                r.mGacha[i][1] = r.mGacha[i - 1][1];
            }
            r.mGacha[0][0] = sx;
            r.mGacha[0][1] = sy;
        }
    }

    if (mPadFlag[0] >= 0 && mPadFlag[0] != input.mPadFlag) {
        for (cActionCommand::cListLink& link : mCommandList) link.mpCommand->refreshIcon();
    }
    mPadFlag[0] = mPadFlag[1] = input.mPadFlag;

    const uPlayer* local = nullptr;
    if (sPlayer* players = sPlayer::peekInstance()) local = players->getLocalPlayer();
    if (local) {
        const KzVector3 pos = local->mPos;
        const f32 yaw = local->getAngle().y;
        const KzVector3 facing(std::sin(yaw), 0.0f, std::cos(yaw), 0.0f);
        for (cActionCommand::cListLink& link : mCommandList) link.mpCommand->updateFacingRate(&pos, &facing);
    } else {
        for (cActionCommand::cListLink& link : mCommandList) link.mpCommand->updateFacingRate(nullptr, nullptr);
    }

    sortCommands();
    walk(frames / 60.0f);
    for (cActionCommand::cListLink& link : mCommandList) {
        cActionCommand* c = link.mpCommand;
        if (!c->mpIcon || c->isActiveAnswer() == 0 || c->getIconState() == 0) continue;
        c->mpIcon->moveIcon();
        c->mpIcon->finalMoveIcon();
    }
    mMoved = 1;
}

void sActionCommand::sortCommands() {
    // A stable merge sort over scratch arrays sized by addCommand: no
    // allocation in a frame once the commands are registered.
    // Whether x goes before y, as cActionCommand::isBefore answers it for the
    // two commands the keys were taken from.
    auto before = [](const SortKey& x, const SortKey& y) {
        if (x.mediate && y.mediate) return true;
        if (x.unlocked) return true;
        if (x.rank != y.rank) return x.rank > y.rank;
        return y.weight >= x.weight;
    };
    const sActionCommand* reporter = peekInstance();
    mSortKeysA.clear();
    for (cActionCommand::cListLink& link : mCommandList) {
        cActionCommand* c = link.mpCommand;
        const bool finished = c->mStatusType == cActionCommand::STATUS_SUCCESS ||
                              c->mStatusType == cActionCommand::STATUS_FAILURE;
        mSortKeysA.push_back({c, c->mFacingRate * c->mFacingRate * c->mValue,
                              cActionCommand::getPriorityRank(c->mPriority),
                              c->mStatusType == cActionCommand::STATUS_MEDIATE,
                              finished && reporter && reporter->isReportedUnlocked(c) && c->getIconState() != 0});
    }
    const size_t n = mSortKeysA.size();
    mSortKeysB.resize(n);
    std::vector<SortKey>* src = &mSortKeysA;
    std::vector<SortKey>* dst = &mSortKeysB;
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = lo + width < n ? lo + width : n;
            const size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                // Take the right one only when it strictly goes first.
                const SortKey& a = (*src)[i];
                const SortKey& b = (*src)[j];
                if (before(b, a) && !before(a, b)) (*dst)[k++] = (*src)[j++];
                else (*dst)[k++] = (*src)[i++];
            }
            while (i < mid) (*dst)[k++] = (*src)[i++];
            while (j < hi) (*dst)[k++] = (*src)[j++];
        }
        std::swap(src, dst);
    }
    mSortA.clear();
    for (const SortKey& key : *src) mSortA.push_back(key.command);
    if (n < 2) return;
    for (cActionCommand* c : mSortA) {
        mCommandList.unlink(&c->mListLink);
        mCommandList.push_back(&c->mListLink);
    }
}

void sActionCommand::walk(f32 dt) {
    mActionButtonUsed = 0;
    s32 top = 0;
    bool reported = false;
    // The walk goes over this frame's order: a callback may add or remove commands.
    for (size_t idx = 0; idx < mSortA.size(); ++idx) {
        cActionCommand* c = mSortA[idx];
        if (!isListed(c)) continue;
        if (cActionCommand::getPriorityRank(c->mPriority) < cActionCommand::getPriorityRank(top)) break;
        c->update(dt);
        const s32 status = c->mStatusType;
        const s32 prev = c->mPrevStatusType;
        bool newReport = false;
        if (status == cActionCommand::STATUS_SUCCESS || status == cActionCommand::STATUS_FAILURE) {
            if (prev == status) continue;
            if (status == cActionCommand::STATUS_SUCCESS && c->mInputType == cActionCommand::INPUT_TRIGGER_BUTTON &&
                c->mParam1.i == cActionCommand::BUTTON_CONTEXT && c->mIconParam.mType != 0)
                mActionButtonUsed = 1;
            top = c->mPriority;
            if (!reported) clearReported();
            reported = true;
            pushReported(c);
            newReport = true;
            c->getCallback(status == cActionCommand::STATUS_SUCCESS ? cActionCommand::CB_ON_SUCCESS
                                                                    : cActionCommand::CB_ON_FAILURE)
                .call(c);
        } else if (status == cActionCommand::STATUS_MEDIATE) {
            top = c->mPriority;
            if (prev == cActionCommand::STATUS_MEDIATE) {
                reported = true;
                continue;
            }
            if (!reported) clearReported();
            reported = true;
            newReport = true;
        } else {
            if (c->isActiveAnswer() != 0) top = c->mPriority;
            continue;
        }
        // A removed command is not read after its callback.
        if (newReport && (!isListed(c) || !(c->mFlag & cActionCommand::FLAG_TRANSPARENT))) break;
    }
    if (!reported) clearReported();
    mTopPriority = top;
}

void sActionCommand::drawIcons() {
    if (!isOpen(true)) return;
    mIconDrawn = 0;
    lock();
    for (cActionCommand::cListLink& link : mCommandList)
        if (link.mpCommand->mpIcon) link.mpCommand->mpIcon->drawIcon();
    unlock();
}

void sActionCommand::uIconDrawer::draw(cDraw*) {
    if (mpSystem) mpSystem->drawIcons();
}
