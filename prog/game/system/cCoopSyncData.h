#pragma once
// cCoopSyncData's counters: per sync-message kind (0-31), what this side sent,
// what is still waiting for the partner's reply, what it received and what
// it answered. Flow states wait on an exchange like this:
//
//   if (sync->isSentAndAnswered(k, true) && sync->isReceivedAndAnswered(k, true)) {
//       sync->clearSent(k);
//       sync->clearReceived(k);
//       ... go on ...
//   }
//
// Out of co-op play (the manager's sync-active bit clear) the queries give
// the caller's default and the clears do nothing.
#include "engine/core/KzTypes.h"

class cCoopSyncData {
public:
    static constexpr u32 KIND_MAX = 32;

    // `managerState` is the co-op manager's state word; bit 0 is sync active.
    explicit cCoopSyncData(const u32* managerState = nullptr) : mpManagerState(managerState) {}

    bool isSentAndAnswered(u32 kind, bool otherwise) const;
    bool isReceivedAndAnswered(u32 kind, bool otherwise) const;
    void clearSent(u32 kind);
    void clearReceived(u32 kind);

    // Counting, done by the sending and receiving of the messages.
    void noteSent(u32 kind);
    void noteReplyArrived(u32 kind);
    void noteReceived(u32 kind);
    void noteAnswered(u32 kind);

    s32 getSent(u32 kind) const { return mSent[kind]; }
    s32 getUnanswered(u32 kind) const { return mUnanswered[kind]; }
    s32 getReceived(u32 kind) const { return mReceived[kind]; }
    s32 getAnswered(u32 kind) const { return mAnswered[kind]; }

private:
    bool isSyncActive() const { return mpManagerState && (*mpManagerState & 1); }

    s32 mSent[KIND_MAX] = {};
    s32 mUnanswered[KIND_MAX] = {};
    s32 mReceived[KIND_MAX] = {};
    s32 mAnswered[KIND_MAX] = {};
    const u32* mpManagerState;
};
