#pragma once
// nNetwork::Match: three session-wide facts the members agree on: who has
// entered (each member sets its own Entry flag), whether the session is
// matched (the host declares it; every member's Match flag records who had
// entered then) and whether it is terminated (declared by the host after a
// match; the Terminate flags record who was matched then). They spread as
// the Entry, Match and Terminate net-system messages; every member, the host
// included, applies a Match or Terminate when the message arrives. A peer
// that takes back a match (or termination) already applied here breaks the
// agreement: its route gets 0x80050083 and connection upkeep drops it.
//
// State word bits (session database): 0x01 active, 0x08 matched,
// 0x10 terminated.
#include "engine/core/KzObject.h"

namespace nNetwork {

class NetSystemMessage;
class Session;
class SessionDatabase;

class Match : public KzObject {
    KZ_DTI_DECLARE(Match)
public:
    enum : s32 { ERROR_BROKEN = static_cast<s32>(0x80050083u) };
    // Session destinations: every member including this side, and every
    // member but this side.
    static constexpr u32 DEST_ALL = 128;
    static constexpr u32 DEST_OTHERS = 192;

    virtual void update();
    virtual void attach(Session* session);
    virtual void receiveMessage(s32 member, const NetSystemMessage* message);
    virtual void reset();
    virtual void onMemberJoined(s32 member);
    virtual void onHostChanged(s32 member);
    virtual bool enter();
    virtual bool leave();
    virtual bool requestMatch();
    virtual bool requestTerminate();

    bool isMatchPending() const { return mMatchPending; }
    bool isTerminatePending() const { return mTerminatePending; }

private:
    SessionDatabase* activeDatabase() const;
    void applyEntry(s32 member, bool entered);
    void sendState(u32 target);
    void breakAgreement(s32 member);

    Session* mpSession = nullptr;
    bool mAnnounced = false;
    bool mMatchPending = false;
    bool mTerminatePending = false;
};

}  // namespace nNetwork
