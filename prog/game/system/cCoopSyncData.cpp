#include "prog/game/system/cCoopSyncData.h"

bool cCoopSyncData::isSentAndAnswered(u32 kind, bool otherwise) const {
    if (!isSyncActive()) return otherwise;
    return mSent[kind] > 0 && mUnanswered[kind] == 0;
}

bool cCoopSyncData::isReceivedAndAnswered(u32 kind, bool otherwise) const {
    if (!isSyncActive()) return otherwise;
    return mReceived[kind] > 0 && mReceived[kind] == mAnswered[kind];
}

void cCoopSyncData::clearSent(u32 kind) {
    if (!isSyncActive() || !isSentAndAnswered(kind, false)) return;
    mSent[kind] = 0;
    mUnanswered[kind] = 0;
}

void cCoopSyncData::clearReceived(u32 kind) {
    if (!isSyncActive() || !isReceivedAndAnswered(kind, false)) return;
    mReceived[kind] = 0;
    mAnswered[kind] = 0;
}

void cCoopSyncData::noteSent(u32 kind) {
    ++mSent[kind];
    ++mUnanswered[kind];
}

void cCoopSyncData::noteReplyArrived(u32 kind) {
    // A reply without an open send must not drive the count below zero.
    if (mUnanswered[kind] > 0) --mUnanswered[kind];
}

void cCoopSyncData::noteReceived(u32 kind) { ++mReceived[kind]; }

void cCoopSyncData::noteAnswered(u32 kind) { ++mAnswered[kind]; }
