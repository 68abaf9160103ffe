#pragma once
// Delivery protocols: what turns a session's messages for one route into
// frame bodies and back. The transport has four protocol slots; a frame
// names its slot.
//
// ProtocolStandard keeps, per route, an ordered queue of records, reliable
// or unreliable, with cumulative acknowledgements, resends after a round-
// trip timeout, redundant copies on lossy links, fragments of at most 192
// bytes and priority-based dropping of unreliable records. ProtocolMinimum
// keeps only the newest message per route, sent once. ProtocolBroadcast
// sends one buffer of small messages to every peer.
//
// Record on the wire: flags (bits 0-3 channel, 0x10 reliable, 0x20 first
// transmission, 0x40 fragment, 0x80 marked), length (0..192 data, 0xFF a
// start marker, 0xFE an end marker; each marker carries a u32 BE), payload.
// Standard frame body: u16 first sequence, u16 acknowledgement, u8 ack
// delay (16 ms units, 255 unknown), u8 record count (at most 64), records.
#include "engine/core/KzObject.h"
#include "engine/network/nNetworkBlockPool.h"

namespace nNetwork {

class Session;
class Route;
class SendBuilder;
class ReceiveBuilder;

class Protocol : public KzObject {
    KZ_DTI_DECLARE(Protocol)
public:
    enum : u32 { SEND_PRIORITY = 0x0F, SEND_RELIABLE = 0x10, SEND_MARK = 0x40, SEND_START = 0x100 };
    enum : s32 { ERROR_REFUSED = static_cast<s32>(0x80030001u) };
    static constexpr u32 ROUTE_MAX = 16;

    virtual void attach(Session* session) { mpSession = session; }
    virtual void update() {}
    virtual void openRoute(s32 route) {}
    virtual void closeRoute(s32 route) {}
    virtual bool send(const void* data, u32 length, s32 route, u32 flags, u32 channel, u32 value) { return false; }
    virtual bool write(s32 route, SendBuilder& builder, u32 limit, Route* record) { return false; }
    virtual void read(s32 route, ReceiveBuilder& in) {}
    virtual void idle() {}

    bool isSystem() const { return mSystem != 0; }
    bool isBroadcast() const { return mBroadcast != 0; }
    Session* getSession() const { return mpSession; }

protected:
    // A route record of the session, null for an index out of range.
    Route* route(s32 index) const;
    // Hands a message to the session; a refusal puts the route in error.
    void deliverMessage(u32 channel, s32 route, const void* data, u32 length);

    u8 mSystem = 0;
    u8 mBroadcast = 0;
    Session* mpSession = nullptr;
};

class ProtocolStandard : public Protocol {
    KZ_DTI_DECLARE(ProtocolStandard)
public:
    static constexpr u32 PIECE_MAX = 192;
    static constexpr u32 RECORD_MAX = 64;
    static constexpr u32 WALK_MAX = 256;
    static constexpr u32 QUEUE_SLOTS = 128;
    static constexpr u32 REASSEMBLY_MAX = 16384;
    static constexpr u8 LENGTH_START = 0xFF;
    static constexpr u8 LENGTH_END = 0xFE;
    enum : u8 { REC_RELIABLE = 0x10, REC_FIRST = 0x20, REC_FRAGMENT = 0x40, REC_MARK = 0x80 };

    // What the queue keeps before each payload (never sent).
    struct Descriptor {
        static constexpr u32 SIZE = 12;
        u8 mFlags = 0;
        u8 mLength = 0;
        u8 mPriority = 0;
        u8 mSendCount = 0;
        u16 mAgeLast = 0;
        u16 mAgeFirst = 0;
        u32 mEnqueueTime = 0;
        void store(u8* out) const;
        void load(const u8* in);
    };

    // Its own descriptor gives the reflected queue array its element size.
    class Queue : public BlockQueue {
        KZ_DTI_DECLARE(Queue)
    public:
        void createProperty(KzPropertyList* list) override;
        void reset();
        void* mSlot[QUEUE_SLOTS] = {};
        u16 mHeadSequence = 1;
        u16 mTailSequence = 1;
        u16 mSendSequence = 0;
        u16 mRecvSequence = 0;
        u64 mAckDue = 0;
        u32 mDropThreshold = 0;
        u32 mAverageWrite = 256;
        u32 mChannelBytes[16] = {};
    };

    struct Reassembly {
        bool mOverflow = false;
        bool mTooLong = false;
        u16 mTag = 0;
        u8* mpBlock = nullptr;
        u8* mpHeap = nullptr;
        u32 mLength = 0;
        u32 mStart = 0;
    };

    explicit ProtocolStandard(const char* name = nullptr, bool system = false);
    ~ProtocolStandard() override;
    void createProperty(KzPropertyList* list) override;

    void update() override;
    void openRoute(s32 route) override;
    void closeRoute(s32 route) override;
    bool send(const void* data, u32 length, s32 route, u32 flags, u32 channel, u32 value) override;
    bool write(s32 route, SendBuilder& builder, u32 limit, Route* record) override;
    void read(s32 route, ReceiveBuilder& in) override;

    Queue& getQueue(s32 route) { return mQueue[route >= 0 && route < static_cast<s32>(ROUTE_MAX) ? route : 0]; }
    const Reassembly& getReassembly(s32 route) const {
        return mReassembly[route >= 0 && route < static_cast<s32>(ROUTE_MAX) ? route : 0];
    }

    u32 mRedundancy = 1;

private:
    bool pushRecord(Queue& queue, const Descriptor& d, const void* payload, u32 length);
    void append(s32 route, Reassembly& r, u16 tag, ReceiveBuilder& in, u32 n);
    void clearReassembly(Reassembly& r);
    void complete(s32 route, Reassembly& r, u32 channel);
    const u8* gathered(const Reassembly& r) const { return r.mpHeap ? r.mpHeap : r.mpBlock; }

    Queue mQueue[ROUTE_MAX];
    Reassembly mReassembly[ROUTE_MAX];
    u32 mRandom = 0x2545F491u;
};

class ProtocolMinimum : public Protocol {
    KZ_DTI_DECLARE(ProtocolMinimum)
public:
    static constexpr u32 DATA_MAX = 255;
    void closeRoute(s32 route) override;
    bool send(const void* data, u32 length, s32 route, u32 flags, u32 channel, u32 value) override;
    bool write(s32 route, SendBuilder& builder, u32 limit, Route* record) override;
    void read(s32 route, ReceiveBuilder& in) override;

private:
    struct Slot {
        u8 mChannel = 0;
        u8 mLength = 0;
        u8 mData[DATA_MAX] = {};
    };
    Slot mSlot[ROUTE_MAX];
};

class ProtocolBroadcast : public Protocol {
    KZ_DTI_DECLARE(ProtocolBroadcast)
public:
    static constexpr u32 BUFFER_SIZE = 448;
    static constexpr u8 LAST_RECORD = 0x10;
    ProtocolBroadcast() { mBroadcast = 1; }
    bool send(const void* data, u32 length, s32 route, u32 flags, u32 channel, u32 value) override;
    bool write(s32 route, SendBuilder& builder, u32 limit, Route* record) override;
    void read(s32 route, ReceiveBuilder& in) override;

private:
    u8 mBuffer[BUFFER_SIZE] = {};
    u32 mLength = 0;
    u32 mLast = 0;
};

}  // namespace nNetwork
