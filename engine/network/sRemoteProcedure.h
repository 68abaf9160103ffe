#pragma once
// sRemoteProcedure: the system that knows every registered remote procedure.
// It hands out procedure ids, keeps procedures in named groups, builds the
// remote-procedure packet of a send and gives it to the current session, and
// routes each arriving packet to the procedure registered under its id.
//
// The packet (session channel 0), integers big-endian:
//   procedure id (u32) | class id of the message (u32) | body (cRemoteCall)
// built in a 2,048-byte buffer. A packet that would not fit is not sent.
//
// Ids: 1..999 are taken as given; 1000 and above only below the id limit
// (1000 after construction and after resetIds, so none), and id 0 takes the
// next automatic id. The main object calls reserveIds(-1001) at start-up,
// which makes both the limit and the next automatic id 0xFFFFFFFF.
//
// One system per peer set: it publishes itself in the current set like the
// network system, so two peers in one process each have their own.
#include <map>
#include <string>
#include <vector>

#include "engine/core/KzMap.h"
#include "engine/network/cRemoteCall.h"
#include "engine/system/cSystem.h"

class cRemoteProcedure;
class KzArray;
namespace nNetwork {
struct PeerSet;
}

class sRemoteProcedure : public cSystem {
    KZ_DTI_DECLARE(sRemoteProcedure)
public:
    static constexpr u32 PACKET_SIZE = 2048;
    static constexpr u32 CHANNEL = 0;
    static constexpr u32 FIRST_ID = 1000;
    // Added to every send's flags.
    static constexpr u32 SEND_FLAG = 0x80;
    static constexpr const char* GROUP_SYSTEM = "KZ_NET_SYSTEM";
    static constexpr const char* GROUP_SHARED_MEMORY = "KZ_NET_SHARED_MEMRY";

    // A kept copy of a message that arrived for an id without procedure,
    // with the member that sent it. Owns the copy.
    class cTemporaryRemoteCall : public cRemoteCall {
        KZ_DTI_DECLARE(cTemporaryRemoteCall)
    public:
        cTemporaryRemoteCall() = default;
        ~cTemporaryRemoteCall() override;
        cRemoteCall* mpCall = nullptr;
        s32 mSender = -1;
    };

    sRemoteProcedure();
    ~sRemoteProcedure() override;

    // The system of the current peer set, null when there is none.
    static sRemoteProcedure* getInstance();

    void createProperty(KzPropertyList* list) override;
    // Clears the kept calls, then resetIds.
    void cleanup() override;
    // The kill sweep, under the lock.
    void move() override;

    // Deletes every procedure marked mKill (without the lock).
    virtual void killSweep();
    virtual void resetIds();
    virtual void clearTemporaryCalls();

    // Adds n to the id limit and makes the result the next automatic id.
    void reserveIds(s32 n);
    void addGroup(const char* name);
    // False (nothing changes) for an unknown group or an id of 1000 or more
    // at or above the limit.
    bool registerProcedure(cRemoteProcedure* procedure, u32 id, const char* group);
    void unregisterProcedure(cRemoteProcedure* procedure);
    cRemoteProcedure* findProcedure(u32 id) const;
    // Builds the packet and hands it to the current session on channel 0,
    // with SEND_FLAG added to the flags; nothing without a session or
    // message, or when the packet does not fit.
    void send(const cRemoteCall* message, u32 target, u32 flags, u32 procedureId);
    // The channel-0 receiver.
    void onPacket(s32 sender, const void* data, u32 length);

    u32 getIdLimit() const { return mIdLimit; }
    u32 getNextId() const { return mNextId; }
    u32 getProcedureCount() const { return static_cast<u32>(mProcedures.size()); }
    // The kept calls of an id (an owning array of cTemporaryRemoteCall),
    // null when none were kept.
    const KzArray* getTemporaryCalls(u32 id) const;
    // Packets refused (malformed, or too large to send) and why the last was.
    u32 getDropped() const { return mDropped; }
    const char* getDropReason() const { return mDropReason; }

    // While on, a message for an id without procedure is kept (never
    // delivered) until the next clearing instead of being dropped.
    bool mKeepTemporary = false;

private:
    struct Slot {
        cRemoteProcedure* procedure = nullptr;
        s32 nextFree = -1;  // -1: in use
    };
    struct SlotTable {
        std::vector<Slot> slots;
        s32 freeHead = -2;  // -2: no free slot
        std::map<u32, u32> idToSlot;
    };
    using Groups = std::map<std::string, std::vector<SlotTable>>;

    template <class Action>
    void sweep(bool locked, Action action);
    void drop(const char* reason);
    cRemoteProcedure* getListed(u32 index) const;
    u32 getListedCount() const { return getProcedureCount(); }
    // Keeps a second reading of the packet's message.
    void keep(u32 id, const void* data, u32 length, s32 sender);

    nNetwork::PeerSet* mpSet;
    u32 mNextId = FIRST_ID;
    // Per system, not per process: two peers in one process must not move
    // each other's limit (the program has one system, so it comes to the same).
    u32 mIdLimit = FIRST_ID;
    std::map<u32, cRemoteProcedure*> mProcedures;
    Groups mGroups;
    KzMap mTemporary;
    bool mReceiverInstalled = false;
    u32 mDropped = 0;
    const char* mDropReason = "";
};
