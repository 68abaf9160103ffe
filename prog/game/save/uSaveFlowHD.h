#pragma once
// uSaveFlowHD: the user-facing side of saving. A unit that runs a queue of
// small tasks (step functions with their own state) which drive the save
// manager and show the save messages in the game's message window. Screens,
// areas and the checkpoint system make one unit per operation, start it
// once and move it until isIdle():
//
//   uSaveFlowHD flow;            // registers with the manager's flow registry
//   flow.startSaveSlot(slot, false);
//   each frame: flow.move();  ... until flow.isIdle()
//
// The message window is the in-game GUI's; it reaches the flow through the
// MessageWindow interface the GUI installs. While none is installed the
// notices are skipped, waits for the window end at once and a question
// takes its first choice.
#include <functional>

#include "engine/unit/cUnit.h"

class uSaveFlowHD : public cUnit {
    KZ_DTI_DECLARE(uSaveFlowHD)
public:
    class MessageWindow {
    public:
        virtual ~MessageWindow() = default;
        virtual void show(s32 file, s32 message) = 0;
        // A two-choice question; getAnswer gives 0 while it is open, then 1
        // for the first choice and 2 for the other.
        virtual void ask(s32 file, s32 message) = 0;
        virtual s32 getAnswer() = 0;
        virtual bool isOpen() = 0;
        virtual void close() = 0;
    };
    static void setMessageWindow(MessageWindow* window);
    static MessageWindow* getMessageWindow();

    using Task = void (uSaveFlowHD::*)(s32& state);
    struct TaskRecord {
        Task proc = nullptr;
        s32 state = 0;
        u8 spare = 0;
        f32 wait = 0.0f;
        s32 arg = 0;
        s32 arg2 = 0;
        s32 windowMode = 0;  // 0 save messages, 1 own window, 2 data-save set
        s32 outcome = 0;
    };
    struct ResultData {
        Task proc = nullptr;
        s32 outcome = 0;
        bool success = true;
    };
    enum : s32 { OPERATION_LOAD = 0, OPERATION_SAVE = 1, OPERATION_COPY = 2, OPERATION_CLEAR = 3 };
    using ResultCallback = std::function<void(s32 operation, bool success)>;
    static constexpr u32 QUEUE_RING = 9;

    uSaveFlowHD();
    ~uSaveFlowHD() override;

    void move() override;
    bool isIdle() const { return !mRunning && mHead == mTail; }
    void finishTask(bool success);
    void pushBack(const TaskRecord& task);
    void pushFront(const TaskRecord& task);
    void clearTasks();
    void requestAbort() { mAbortRequested = true; }

    bool startBoot();
    bool startLoadSlot(s32 slot);
    bool startSaveSlot(s32 slot, bool flag);
    bool startCopySlot(s32 from, s32 to);
    bool startClearSlot(s32 slot);
    bool start(s32 type);

    void setResultCallback(ResultCallback callback) { mCallback = std::move(callback); }
    bool isError() const { return mError; }
    bool isAbortRequested() const { return mAbortRequested; }
    bool isPreviousSucceeded() const { return mPreviousSucceeded; }
    const ResultData& getResultData() const { return mResultData; }

    // The task procedures, named for tests that follow the queue.
    void procCreateSystem(s32& state);
    void procLoadError(s32& state);
    void procAskCreate(s32& state);
    void procCreateSystem2(s32& state);
    void procCreateSystem2Check(s32& state);
    void procBootNotice(s32& state);
    void procLoadSlot(s32& state);
    void procLoadRetry(s32& state);
    void procConfirmOverwrite(s32& state);
    void procSaveSlot2(s32& state);
    void procDataSave2(s32& state);
    void procAfterSave(s32& state);
    void procCheckpointSave(s32& state);
    void procCopySlot(s32& state);
    void procConfirmClear(s32& state);
    void procClearSlot(s32& state);
    void procFinish(s32& state);
    void procWaitWindow(s32& state);

private:
    static TaskRecord makeTask(Task proc, s32 arg = 0, s32 arg2 = 0, s32 windowMode = 0);
    bool refuseUnlessReady();
    void show(s32 file, s32 message, f32 wait);
    void ask(s32 file, s32 message);
    // 0 while the question is open, 1 first choice, 2 the other.
    s32 answer();
    bool windowOpen();
    void report(s32 operation, bool success);
    void skipQueue() { mHead = mTail; }

    TaskRecord mQueue[QUEUE_RING];
    u32 mHead = 0;
    u32 mTail = 0;
    TaskRecord mCurrent;
    bool mRunning = false;
    ResultData mResultData;
    bool mPreviousSucceeded = true;
    uSaveFlowHD* mOwner;
    ResultCallback mCallback;
    bool mError = false;
    bool mAbortRequested = false;
    bool mWindowOpen = false;  // the unit's own notice window
    s32 mLastWindowMode = 0;
};
