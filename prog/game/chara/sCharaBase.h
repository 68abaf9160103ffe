#pragma once
// sCharaBase: knows every live character. Characters link themselves into
// its list in their constructor and out in their destructor; the co-op code
// finds them by serial id. It also paces the position messages of the
// characters that are not players: at most three per half second between
// them, in the order they asked.
#include "engine/system/cSystem.h"
#include "prog/game/utility/cGameSystem.h"
#include "prog/system/utility/list.h"

class uCharaBase;

// A character's membership in one of the system's lists.
class cCharaLink : public utility::list_node<cCharaLink> {
public:
    explicit cCharaLink(uCharaBase* owner = nullptr) : mpOwner(owner) {}
    uCharaBase* mpOwner;
};

class sCharaBase : public cGameSystem<sCharaBase> {
    KZ_DTI_DECLARE(sCharaBase)
public:
    // Messages the queue sends per opening, and the pause after one.
    static constexpr u32 SENDS_PER_OPENING = 3;
    static constexpr f32 SEND_PAUSE = 0.5f;

    sCharaBase();
    ~sCharaBase() override;

    void createProperty(KzPropertyList* list) override;
    // Serves the position-send queue.
    void move() override;

    // The first listed character with the serial id; null for -1 or none.
    uCharaBase* getCharaFromSerialID(u32 serial);
    void addChara(cCharaLink* link);
    // Queues a character's position message once (a queued one stays where it is).
    void queuePositionSend(cCharaLink* link);
    // Every listed character sends its damage records (the main object's
    // frame runs it while a session runs).
    void sendDamageSyncAll();
    // The co-op manager plays stage 20 (no co-op manager yet: false).
    bool isCoopStage20() const;

    f32 getSendTimer() const { return mSendTimer; }
    u32 getQueuedNum() const { return static_cast<u32>(mSendQueue.size()); }
    u32 getCharaNum() const { return static_cast<u32>(mCharaList.size()); }

private:
    utility::list<cCharaLink> mCharaList;
    utility::list<cCharaLink> mSendQueue;
    f32 mSendTimer = 0.0f;
};
