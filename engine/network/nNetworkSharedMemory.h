#pragma once
// nNetwork::nSharedMemory2: named records that every member of session slot
// 0 can see, with one member at a time allowed to change a record. A record's
// home member (found on a consistent-hash ring of the members) answers lock
// requests, queues waiting requesters, applies writes from the lock holder
// and pushes the record's data to the others. Object is that answering side;
// the requesting side (ring nodes, records, lock, unlock, write) is
// nNetwork::nSharedMemory2::Requester.
//
// Message, on channel 5 (type 0) or 6 (type 1):
//   u32 BE request value (0 in data pushes), u8 kind (0 lock, 1 unlock,
//   3 write, 4 data, 5 granted, 6 denied), u8 name length, the name,
//   u8 mode (lock only: 0 wait, 2 take over, other: denied when held),
//   u8 force (write only), then the record's data (write and data).
// The receiver's tag names the sender's member index.
#include <vector>

#include "engine/core/KzMap.h"
#include "engine/core/KzObject.h"
#include "engine/core/KzString.h"
#include "engine/network/nNetworkSession.h"

class KzStream;
class KzMemoryStream;

namespace nNetwork {
namespace nSharedMemory2 {

// A ring node: the member index it stands for.
class CNode : public KzObject {
    KZ_DTI_DECLARE(CNode)
public:
    void createProperty(KzPropertyList* list) override;
    s32 mMember = -1;
};

// The base of the concrete record classes; write and read carry the record's
// data in its own encoding and do nothing here.
class CRecord : public KzObject {
    KZ_DTI_DECLARE(CRecord)
public:
    void createProperty(KzPropertyList* list) override;
    virtual void write(KzStream* stream) {}
    virtual void read(KzStream* stream) {}

    CNode* mpNode = nullptr;  // home member; null while it has none
    KzString mName;
    s32 mOwner = -1;          // lock holder, -1 unlocked
    bool mReliable = true;    // send flags 0x10, else 0x04
};

// The ring: each node stands under `replicas` keys, "shm_node_no_%d\n" with
// the member index followed by the replica number. A key's place on the ring
// is KzMap's name hash; a name belongs to the first key at or after its own
// hash, wrapping round.
class CConsistentHash : public KzObject {
    KZ_DTI_DECLARE(CConsistentHash)
public:
    static constexpr u32 REPLICAS_DEFAULT = 50;

    CConsistentHash();
    ~CConsistentHash() override;
    void createProperty(KzPropertyList* list) override;

    static KzString baseName(s32 member);
    static KzString keyName(s32 member, u32 replica);

    // A node for the member; null when it is on the ring already, the index
    // is negative or the ring has no room for its keys.
    CNode* addNode(s32 member);
    // Removes the member's keys and deletes its node.
    void removeNode(s32 member);
    CNode* findMember(s32 member) const;
    // The home of a name, null on an empty ring.
    CNode* findNode(const KzString& name) const;
    void clear();

    bool isBuilt() const { return mBuilt; }
    u32 getNodeCount() const { return static_cast<u32>(mNodes.size()); }
    const KzMap& getRing() const { return mRing; }

    u32 mReplicas = 0;

private:
    void removeKeys(CNode* node);

    KzMap mRing;
    std::vector<CNode*> mNodes;
    bool mBuilt = false;
};

class Object;

// Receives the answers granted and denied with the request's value.
class Client : public KzObject {
    KZ_DTI_DECLARE(Client)
public:
    virtual void onGranted(u32 value) {}
    virtual void onDenied(u32 value) {}
};

// The object's packet receiver on its channel.
class CProtocol : public KzObject {
    KZ_DTI_DECLARE(CProtocol)
public:
    explicit CProtocol(Object* object = nullptr, u32 channel = 0) : mpObject(object), mChannel(channel) {}
    void receive(s32 sender, const void* data, u32 length);

    Object* mpObject;
    u32 mChannel;
    bool mRegistered = false;
};

// One message, read from peer bytes (the name is a copy, the data points
// into the bytes read).
struct Message {
    enum : u8 { KIND_LOCK = 0, KIND_UNLOCK = 1, KIND_WRITE = 3, KIND_DATA = 4, KIND_GRANTED = 5, KIND_DENIED = 6 };
    static constexpr u32 NAME_LENGTH_MAX = 255;

    u32 mValue = 0;
    u8 mKind = 0;
    u8 mMode = 0;   // lock
    u8 mForce = 0;  // write
    u32 mNameLength = 0;
    char mName[NAME_LENGTH_MAX + 1] = {};
    const u8* mpData = nullptr;  // write and data
    u32 mDataLength = 0;

    // False with the reason for a malformed message: too short for its
    // fields, an unknown kind, or a NUL inside the name.
    static bool read(const void* bytes, u32 length, Message* out, const char** reason);
};

class Object : public KzObject {
    KZ_DTI_DECLARE(Object)
public:
    static constexpr u32 MESSAGE_BYTES = 4096;
    static constexpr u32 CHANNEL_TYPE0 = 5;
    static constexpr u32 CHANNEL_TYPE1 = 6;
    enum : u32 { FLAGS_RELIABLE = 0x10, FLAGS_UNRELIABLE = 0x04 };
    enum : u8 { MODE_WAIT = 0, MODE_TAKE = 2 };

    struct WaitEntry {
        KzString mName;
        s32 mMember;
        u32 mValue;
    };

    Object();
    ~Object() override;
    void createProperty(KzPropertyList* list) override;

    bool init(s32 type);
    void shutdown();
    void receive(s32 sender, const void* data, u32 length);
    void sendRecord(u32 target, const KzString& name, CRecord* record);
    void grantWaiting();
    CRecord* findRecord(const KzString& name) const;

    void onMemberLeave(s32 member);
    void onHostChange(s32 member);

    // ---- for the requesting side ----
    // Takes the record (and ownership) under its name; false (the record is
    // deleted) when the name is empty or taken.
    bool addRecord(CRecord* record);
    u32 getRecordCount() const { return mRecords.getCount(); }
    CRecord* getRecordAt(u32 position) const;
    CConsistentHash& getHash() { return mHash; }
    void setClient(Client* client) { mpClient = client; }
    Client* getClient() const { return mpClient; }
    u32 getChannel() const { return mpProtocol ? mpProtocol->mChannel : 0; }
    const std::vector<WaitEntry>& getWaitList() const { return mWaitList; }
    // This peer's member index in session slot 0, -1 outside a session.
    static s32 selfIndex();
    bool isHome(const CRecord* record) const;
    // Builds a message in a 4,096-byte buffer and sends it through session
    // slot 0 on this object's channel: `extra` is the mode of a lock and the
    // force flag of a write, the record's data follows in a write or a data
    // message. False when it does not fit (nothing is sent) or there is no
    // session.
    bool sendMessage(u32 target, u32 flags, u32 value, u8 kind, const KzString& name, u8 extra, CRecord* record);
    // Clears every record's home (the ring's nodes are going away).
    void unplaceRecords();

    // Malformed messages dropped, and the last reason.
    u32 getDroppedCount() const { return mDropped; }
    const char* getDropReason() const { return mDropReason; }

    s32 mType = 0;
    bool mInit = false;

private:
    class Listener : public SessionListener {
    public:
        explicit Listener(Object* object) : mpObject(object) {}
        void onMemberLeave(s32 member, const KzNetUserRecord*) override { mpObject->onMemberLeave(member); }
        void onHostChange(s32 member, const KzNetUserRecord*) override { mpObject->onHostChange(member); }

    private:
        Object* mpObject;
    };

    void answer(u32 target, u32 value, u8 kind, const KzString& name, CRecord* record);
    void drop(const char* reason);
    void freeRecords();

    CConsistentHash mHash;
    Listener mListener{this};
    CProtocol* mpProtocol = nullptr;
    Client* mpClient = nullptr;
    KzMap mRecords;
    std::vector<WaitEntry> mWaitList;
    u32 mDropped = 0;
    const char* mDropReason = "";
};

}  // namespace nSharedMemory2
}  // namespace nNetwork
