#include "prog/game/save/uSaveFlowHD.h"

#include "engine/system/cFrameClock.h"
#include "prog/game/check_point/sCheckPoint.h"
#include "prog/game/common/sGameCommon.h"
#include "prog/game/save/sSaveManager.h"

KZ_DTI_DEFINE(uSaveFlowHD, cUnit, 0, 0);

namespace {
uSaveFlowHD::MessageWindow* gSaveFlowWindow = nullptr;
constexpr f32 kSaveFlowNoticeWait = 3.5f;
constexpr u32 kSaveFlowResetSystem = 24;
constexpr u32 kSaveFlowResetCampaign = 30;

sSaveManager* saveFlowManager() { return sSaveManager::peekInstance(); }
s32 saveFlowSlot(s32 slot) { return slot >= 0 && slot < save::CAMPAIGN_SLOT_NUM ? slot : 0; }
f32 saveFlowFrameSeconds() {
    cFrameClock* clock = cFrameClock::getInstance();
    if (!clock) return 1.0f / 30.0f;
    const f32 rate = clock->getFrameRate();
    return rate > 0.0f ? clock->getDeltaTime() / rate : 0.0f;
}
}  // namespace

void uSaveFlowHD::setMessageWindow(MessageWindow* window) { gSaveFlowWindow = window; }
uSaveFlowHD::MessageWindow* uSaveFlowHD::getMessageWindow() { return gSaveFlowWindow; }

uSaveFlowHD::uSaveFlowHD() : mOwner(this) {
    if (sSaveManager* manager = saveFlowManager()) manager->registerFlow(this);
}

uSaveFlowHD::~uSaveFlowHD() {
    if (sSaveManager* manager = saveFlowManager()) manager->unregisterFlow(this);
}

uSaveFlowHD::TaskRecord uSaveFlowHD::makeTask(Task proc, s32 arg, s32 arg2, s32 windowMode) {
    TaskRecord task;
    task.proc = proc;
    task.arg = arg;
    task.arg2 = arg2;
    task.windowMode = windowMode;
    task.outcome = 0;
    return task;
}

void uSaveFlowHD::move() {
    if (!mRunning) {
        if (mHead == mTail) return;
        mCurrent = mQueue[mHead];
        mHead = (mHead + 1) % QUEUE_RING;
        mRunning = true;
    }
    sSaveManager* manager = saveFlowManager();
    if ((manager && manager->isExec()) || mCurrent.wait > 0.0f) {
        mCurrent.wait -= saveFlowFrameSeconds();
        return;
    }
    (this->*mCurrent.proc)(mCurrent.state);
}

void uSaveFlowHD::finishTask(bool success) {
    mResultData.proc = mCurrent.proc;
    mResultData.outcome = mCurrent.outcome;
    mResultData.success = success;
    mLastWindowMode = mCurrent.windowMode;
    mPreviousSucceeded = success;
    mCurrent = TaskRecord{};
    mRunning = false;
}

void uSaveFlowHD::pushBack(const TaskRecord& task) {
    mQueue[mTail] = task;
    mTail = (mTail + 1) % QUEUE_RING;
    if (mTail == mHead) mHead = (mHead + 1) % QUEUE_RING;
}

void uSaveFlowHD::pushFront(const TaskRecord& task) {
    const u32 head = (mHead + QUEUE_RING - 1) % QUEUE_RING;
    if (head == mTail) mTail = (mTail + QUEUE_RING - 1) % QUEUE_RING;
    mHead = head;
    mQueue[mHead] = task;
}

void uSaveFlowHD::clearTasks() {
    mHead = mTail = 0;
    mCurrent = TaskRecord{};
    mRunning = false;
    mPreviousSucceeded = true;
}

// ---- the window ---------------------------------------------------------------------------

void uSaveFlowHD::show(s32 file, s32 message, f32 wait) {
    if (gSaveFlowWindow) gSaveFlowWindow->show(file, message);
    mCurrent.wait = wait;
}

void uSaveFlowHD::ask(s32 file, s32 message) {
    if (gSaveFlowWindow) gSaveFlowWindow->ask(file, message);
}

s32 uSaveFlowHD::answer() { return gSaveFlowWindow ? gSaveFlowWindow->getAnswer() : 1; }

bool uSaveFlowHD::windowOpen() { return gSaveFlowWindow && gSaveFlowWindow->isOpen(); }

void uSaveFlowHD::report(s32 operation, bool success) {
    if (!success) mError = true;
    if (mCallback) mCallback(operation, success);
}

// ---- starters ------------------------------------------------------------------------------

bool uSaveFlowHD::refuseUnlessReady() {
    sSaveManager* manager = saveFlowManager();
    if (manager && manager->isFileReady()) return false;
    save::report("%s", "\x83\x5A\x81\x5B\x83\x75\x82\xCD\x8B\x96\x89\xC2\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x81\x45\x81\x45\x81\x45\n");  // セーブは許可されていません・・・
    return true;
}

bool uSaveFlowHD::startBoot() {
    clearTasks();
    if (sSaveManager* manager = saveFlowManager()) {
        manager->reset(SaveFlag::System | SaveFlag::Coop, kSaveFlowResetSystem);
        manager->reset(SaveFlag::Campaign, kSaveFlowResetCampaign);
    }
    pushBack(makeTask(&uSaveFlowHD::procCreateSystem));
    pushBack(makeTask(&uSaveFlowHD::procLoadError));
    pushBack(makeTask(&uSaveFlowHD::procBootNotice));
    pushBack(makeTask(&uSaveFlowHD::procFinish));
    return true;
}

bool uSaveFlowHD::startLoadSlot(s32 slot) {
    clearTasks();
    if (refuseUnlessReady()) return false;
    pushBack(makeTask(&uSaveFlowHD::procLoadSlot, slot));
    pushBack(makeTask(&uSaveFlowHD::procLoadRetry, slot));
    pushBack(makeTask(&uSaveFlowHD::procFinish));
    return true;
}

bool uSaveFlowHD::startSaveSlot(s32 slot, bool flag) {
    clearTasks();
    if (refuseUnlessReady()) return false;
    pushBack(makeTask(&uSaveFlowHD::procConfirmOverwrite, slot));
    pushBack(makeTask(&uSaveFlowHD::procSaveSlot2, slot, flag ? 1 : 0));
    pushBack(makeTask(&uSaveFlowHD::procAfterSave));
    pushBack(makeTask(&uSaveFlowHD::procFinish));
    return true;
}

bool uSaveFlowHD::startCopySlot(s32 from, s32 to) {
    clearTasks();
    if (refuseUnlessReady()) return false;
    pushBack(makeTask(&uSaveFlowHD::procCopySlot, from, to));
    pushBack(makeTask(&uSaveFlowHD::procFinish));
    return true;
}

bool uSaveFlowHD::startClearSlot(s32 slot) {
    clearTasks();
    if (refuseUnlessReady()) return false;
    pushBack(makeTask(&uSaveFlowHD::procConfirmClear, slot));
    pushBack(makeTask(&uSaveFlowHD::procClearSlot, slot));
    pushBack(makeTask(&uSaveFlowHD::procFinish));
    return true;
}

bool uSaveFlowHD::start(s32 type) {
    clearTasks();
    if (refuseUnlessReady()) return false;
    const u32 both = SaveFlag::System | SaveFlag::Coop;
    switch (type) {
    case 0:
    case 1:
        pushBack(makeTask(&uSaveFlowHD::procSaveSlot2, 0, type == 1 ? 1 : 0));
        pushBack(makeTask(&uSaveFlowHD::procAfterSave));
        break;
    case 2:
    case 5:
        pushBack(makeTask(&uSaveFlowHD::procDataSave2, static_cast<s32>(both), 0, 1));
        break;
    case 3:
    case 4:
        pushBack(makeTask(&uSaveFlowHD::procDataSave2, static_cast<s32>(both), 0, 0));
        break;
    case 6:
        pushBack(makeTask(&uSaveFlowHD::procCheckpointSave));
        break;
    case 7:
        pushBack(makeTask(&uSaveFlowHD::procDataSave2, static_cast<s32>(both), 0, 2));
        break;
    default:
        return false;
    }
    pushBack(makeTask(&uSaveFlowHD::procFinish));
    return true;
}

// ---- tasks -----------------------------------------------------------------------------------

void uSaveFlowHD::procCreateSystem(s32& state) {
    sSaveManager* manager = saveFlowManager();
    if (!manager) {
        finishTask(false);
        return;
    }
    switch (state) {
    case 0:
        manager->setFileReady(false);
        manager->loadHeaders();
        show(25, 129, 1.0f);
        state = 1;
        return;
    case 1: {
        cHeaderData* system = manager->getHeader(save::System, 0);
        cHeaderData* coop = manager->getHeader(save::Coop, 0);
        if (manager->getResult() == save::RESULT_OK && system->isUsable() && coop->isUsable() &&
            manager->load(SaveFlag::System | SaveFlag::Coop, -1, 0)) {
            state = 2;
            return;
        }
        state = 3;
        return;
    }
    case 2:
        if (manager->getResult() == save::RESULT_OK) {
            manager->setFileReady(true);
            show(25, 21, 0.0f);
            finishTask(true);
            return;
        }
        state = 3;
        return;
    default:
        if (windowOpen()) return;
        manager->reset(SaveFlag::System | SaveFlag::Coop, kSaveFlowResetSystem);
        finishTask(false);
        return;
    }
}

void uSaveFlowHD::procLoadError(s32& state) {
    sSaveManager* manager = saveFlowManager();
    if (mPreviousSucceeded || !manager) {
        finishTask(mPreviousSucceeded);
        return;
    }
    const s32 result = manager->getResult();
    switch (state) {
    case 0:
        if (result == 12) {
            show(25, 133, 0.0f);
            state = 1;
            return;
        }
        if (result == save::RESULT_NO_FILE) {
            // Pushed in front in reverse: question, creation, its check.
            pushFront(makeTask(&uSaveFlowHD::procCreateSystem2Check, 0));
            pushFront(makeTask(&uSaveFlowHD::procCreateSystem2, 0));
            pushFront(makeTask(&uSaveFlowHD::procAskCreate, 125));
            finishTask(true);
            return;
        }
        show(25, result == save::RESULT_BROKEN ? 22 : 23, 0.0f);
        state = 2;
        return;
    case 1:
        if (windowOpen()) return;
        manager->reset(SaveFlag::System | SaveFlag::Coop, kSaveFlowResetSystem);
        finishTask(false);
        return;
    default:
        if (windowOpen()) return;
        pushFront(makeTask(&uSaveFlowHD::procCreateSystem2Check, 0));
        pushFront(makeTask(&uSaveFlowHD::procCreateSystem2, 0));
        finishTask(true);
        return;
    }
}

void uSaveFlowHD::procAskCreate(s32& state) {
    if (state == 0) {
        ask(25, mCurrent.arg);
        state = 1;
        return;
    }
    const s32 choice = answer();
    if (choice == 0) return;
    finishTask(choice == 1);
}

void uSaveFlowHD::procCreateSystem2(s32& state) {
    sSaveManager* manager = saveFlowManager();
    if (!manager) {
        mCurrent.outcome = -1;
        finishTask(false);
        return;
    }
    if (state == 0) {
        manager->reset(SaveFlag::System | SaveFlag::Coop, kSaveFlowResetSystem);
        manager->clearHeaders(save::NewCampaign, -1);
        if (mCurrent.arg) manager->reset(SaveFlag::Campaign, kSaveFlowResetCampaign);
        if (!mPreviousSucceeded) {
            mCurrent.outcome = -1;
            finishTask(false);
            return;
        }
        u32 mask = SaveFlag::System | SaveFlag::Coop;
        if (mCurrent.arg) mask |= SaveFlag::Campaign;
        manager->save(mask, 0, 0);
        show(25, 128, kSaveFlowNoticeWait);
        state = 1;
        return;
    }
    if (manager->getResult() == save::RESULT_OK) {
        manager->setFileReady(true);
        show(25, 18, 0.0f);
        mCurrent.outcome = 0;
        finishTask(true);
    } else {
        mCurrent.outcome = -2;
        finishTask(false);
    }
}

void uSaveFlowHD::procCreateSystem2Check(s32& state) {
    const s32 outcome = mResultData.proc == &uSaveFlowHD::procCreateSystem2 ? mResultData.outcome : -2;
    switch (state) {
    case 0:
        if (outcome == 0 || (outcome == -1 && mCurrent.arg != 1)) {
            finishTask(true);
            return;
        }
        if (outcome == -2) {
            show(25, 19, 0.0f);
            state = 1;
            return;
        }
        state = 2;
        return;
    case 1:
        if (windowOpen()) return;
        state = 2;
        return;
    case 2:
        ask(25, 27);
        state = 3;
        return;
    default: {
        const s32 choice = answer();
        if (choice == 0) return;
        if (choice != 1) {
            // Try again: the creation, its check and this question once more.
            pushFront(makeTask(&uSaveFlowHD::procCreateSystem2Check, 1));
            pushFront(makeTask(&uSaveFlowHD::procCreateSystem2, 0));
        }
        // The first choice goes on without save data.
        finishTask(true);
        return;
    }
    }
}

void uSaveFlowHD::procBootNotice(s32& state) {
    sSaveManager* manager = saveFlowManager();
    if (!mPreviousSucceeded || !manager || !manager->isFileReady()) {
        finishTask(mPreviousSucceeded);
        return;
    }
    if (state == 0) {
        show(6, 37, 0.0f);
        state = 1;
        return;
    }
    if (windowOpen()) return;
    finishTask(true);
}

void uSaveFlowHD::procLoadSlot(s32& state) {
    sSaveManager* manager = saveFlowManager();
    if (!manager) {
        finishTask(false);
        return;
    }
    if (state == 0) {
        manager->reset(SaveFlag::Campaign, kSaveFlowResetCampaign);
        if (!manager->load(SaveFlag::Campaign, mCurrent.arg, 6)) {
            report(OPERATION_LOAD, false);
            finishTask(false);
            return;
        }
        show(25, 129, 0.0f);
        state = 1;
        return;
    }
    const bool success = manager->getResult() == save::RESULT_OK;
    report(OPERATION_LOAD, success);
    if (success) {
        if (sGameCommon* common = sGameCommon::peekInstance()) common->setCurrentSlot(saveFlowSlot(mCurrent.arg));
        show(25, 21, 0.0f);
    }
    finishTask(success);
}

void uSaveFlowHD::procLoadRetry(s32& state) {
    if (mPreviousSucceeded) {
        finishTask(true);
        return;
    }
    switch (state) {
    case 0:
        show(25, 23, 0.0f);
        state = 1;
        return;
    case 1:
        if (windowOpen()) return;
        ask(25, 26);
        state = 2;
        return;
    default: {
        const s32 choice = answer();
        if (choice == 0) return;
        if (choice != 1) {
            pushFront(makeTask(&uSaveFlowHD::procLoadRetry, mCurrent.arg));
            pushFront(makeTask(&uSaveFlowHD::procLoadSlot, mCurrent.arg));
        }
        finishTask(false);
        return;
    }
    }
}

void uSaveFlowHD::procConfirmOverwrite(s32& state) {
    sSaveManager* manager = saveFlowManager();
    if (!manager || !manager->isCampaignSlotValid(mCurrent.arg)) {
        finishTask(true);
        return;
    }
    if (state == 0) {
        ask(25, 28);
        state = 1;
        return;
    }
    const s32 choice = answer();
    if (choice == 0) return;
    if (choice != 1) {
        skipQueue();
        finishTask(false);
        return;
    }
    finishTask(true);
}

void uSaveFlowHD::procSaveSlot2(s32& state) {
    sSaveManager* manager = saveFlowManager();
    if (!mPreviousSucceeded || !manager) {
        finishTask(false);
        return;
    }
    const s32 slot = saveFlowSlot(mCurrent.arg);
    if (state == 0) {
        if (sGameCommon* common = sGameCommon::peekInstance()) {
            common->setFirstSlot(slot);
            common->setCurrentSlot(slot);
        }
        if (sCheckPoint* checkpoint = sCheckPoint::peekInstance()) checkpoint->setStartLocation();
        if (!manager->save(SaveFlag::System | SaveFlag::Coop | SaveFlag::Campaign, slot,
                           mCurrent.arg2 ? static_cast<u32>(Attr::SlotSave) : 0u)) {
            report(OPERATION_SAVE, false);
            finishTask(false);
            return;
        }
        show(25, 128, kSaveFlowNoticeWait);
        state = 1;
        return;
    }
    const bool success = manager->getResult() == save::RESULT_OK;
    report(OPERATION_SAVE, success);
    if (success) show(25, 18, 0.0f);
    else manager->clearHeaders(save::NewCampaign, slot);
    finishTask(success);
}

void uSaveFlowHD::procDataSave2(s32& state) {
    sSaveManager* manager = saveFlowManager();
    if (!manager) {
        finishTask(false);
        return;
    }
    if (state == 0) {
        const u32 mask = static_cast<u32>(mCurrent.arg) & (SaveFlag::System | SaveFlag::Coop);
        if (mask == SaveFlag::None) {
            save::report("kind != SaveFlag::None");
            finishTask(false);
            return;
        }
        if (!manager->save(mask, 0, 0)) {
            report(OPERATION_SAVE, false);
            finishTask(false);
            return;
        }
        if (mCurrent.windowMode == 1) mWindowOpen = true;  // the unit's own notice
        else show(mCurrent.windowMode == 2 ? 33 : 25, mCurrent.windowMode == 2 ? 3 : 128, kSaveFlowNoticeWait);
        state = 1;
        return;
    }
    const bool success = manager->getResult() == save::RESULT_OK;
    report(OPERATION_SAVE, success);
    if (success && mCurrent.windowMode == 0) show(25, 18, 0.0f);
    if (success && mCurrent.windowMode == 2) show(33, 4, 0.0f);
    finishTask(success);
}

void uSaveFlowHD::procAfterSave(s32& state) {
    sSaveManager* manager = saveFlowManager();
    const bool afterSave =
        mResultData.proc == &uSaveFlowHD::procSaveSlot2 || mResultData.proc == &uSaveFlowHD::procDataSave2;
    if (!afterSave || mPreviousSucceeded || !manager) {
        finishTask(afterSave && mPreviousSucceeded);
        return;
    }
    if (manager->getResult() == 11) {
        // The title return belongs to the game flow's area system.
        if (state == 0) {
            show(25, 63, 0.0f);
            state = 1;
            return;
        }
        if (windowOpen()) return;
        finishTask(false);
        return;
    }
    show(mLastWindowMode == 2 ? 33 : 25, mLastWindowMode == 2 ? 5 : 19, 0.0f);
    mHead = mTail;
    pushBack(makeTask(&uSaveFlowHD::procWaitWindow));
    finishTask(false);
}

void uSaveFlowHD::procCheckpointSave(s32& state) {
    sSaveManager* manager = saveFlowManager();
    if (!mPreviousSucceeded || !manager) {
        finishTask(false);
        return;
    }
    switch (state) {
    case 0:
        if (sGameCommon* common = sGameCommon::peekInstance()) common->setFirstSlot(0);
        if (!manager->save(SaveFlag::System | SaveFlag::Coop | SaveFlag::Campaign, 0, 0)) {
            report(OPERATION_SAVE, false);
            finishTask(false);
            return;
        }
        state = 1;
        return;
    case 1:
        if (manager->getResult() == save::RESULT_OK) {
            report(OPERATION_SAVE, true);
            finishTask(true);
            return;
        }
        report(OPERATION_SAVE, false);
        state = 2;
        return;
    default:
        // The checkpoint system sees the error flag and asks to go on.
        if (!mAbortRequested) return;
        show(25, 19, 0.0f);
        finishTask(false);
        return;
    }
}

void uSaveFlowHD::procCopySlot(s32& state) {
    sSaveManager* manager = saveFlowManager();
    if (!manager) {
        finishTask(false);
        return;
    }
    switch (state) {
    case 0:
        if (manager->isCampaignSlotValid(mCurrent.arg2)) {
            ask(13, 2);
            state = 1;
            return;
        }
        state = 2;
        return;
    case 1: {
        const s32 choice = answer();
        if (choice == 0) return;
        if (choice != 1) {
            finishTask(true);
            return;
        }
        state = 2;
        return;
    }
    case 2:
        if (!manager->copySlot(mCurrent.arg, mCurrent.arg2, 0)) {
            report(OPERATION_COPY, false);
            show(25, 19, 0.0f);
            mHead = mTail;
            pushBack(makeTask(&uSaveFlowHD::procWaitWindow));
            finishTask(true);
            return;
        }
        show(25, 128, kSaveFlowNoticeWait);
        state = 3;
        return;
    default: {
        const bool success = manager->getResult() == save::RESULT_OK;
        report(OPERATION_COPY, success);
        if (success) {
            show(13, 3, 0.0f);
        } else {
            show(25, 19, 0.0f);
            mHead = mTail;
            pushBack(makeTask(&uSaveFlowHD::procWaitWindow));
        }
        finishTask(true);
        return;
    }
    }
}

void uSaveFlowHD::procConfirmClear(s32& state) {
    sSaveManager* manager = saveFlowManager();
    if (!manager || !manager->isCampaignSlotValid(mCurrent.arg)) {
        skipQueue();
        finishTask(false);
        return;
    }
    if (state == 0) {
        ask(13, 0);
        state = 1;
        return;
    }
    const s32 choice = answer();
    if (choice == 0) return;
    if (choice != 1) {
        skipQueue();
        finishTask(false);
        return;
    }
    finishTask(true);
}

void uSaveFlowHD::procClearSlot(s32& state) {
    sSaveManager* manager = saveFlowManager();
    if (!mPreviousSucceeded || !manager) {
        finishTask(false);
        return;
    }
    if (state == 0) {
        if (!manager->clearSlot(mCurrent.arg)) {
            report(OPERATION_CLEAR, false);
            finishTask(false);
            return;
        }
        show(13, 4, kSaveFlowNoticeWait);
        state = 1;
        return;
    }
    const bool success = manager->getResult() == save::RESULT_OK;
    report(OPERATION_CLEAR, success);
    if (success) {
        show(13, 1, 0.0f);
    } else {
        show(25, 19, 0.0f);
        mHead = mTail;
        pushBack(makeTask(&uSaveFlowHD::procWaitWindow));
    }
    finishTask(success);
}

void uSaveFlowHD::procFinish(s32& state) {
    if (state == 0) {
        mCurrent.wait = 1.0f;
        state = 1;
        return;
    }
    // The unit's own notice window stays for its owner to close.
    if (!mWindowOpen && gSaveFlowWindow) gSaveFlowWindow->close();
    finishTask(mPreviousSucceeded);
}

void uSaveFlowHD::procWaitWindow(s32&) {
    if (windowOpen()) return;
    finishTask(mPreviousSucceeded);
}
