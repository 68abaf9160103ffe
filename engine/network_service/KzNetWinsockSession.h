#pragma once
// KzNetWinsockSession: the session service for plain IPv4 networks. A
// session is found by a broadcast query on the public port; hosts answer
// straight to the searcher's private port. Joining is a request and answer
// between the private ports; members then talk over socket peer links on
// their peer-to-peer ports. Membership, admission, host migration and the
// control messages between members are the base's; this service gives their
// ids, its 12-byte session key and a member's name and address in member
// info. There is no lobby: a session exists while its host answers queries.
//
// Ports: the platform state's port overrides 0, 1 and 2 when set, else the
// public port 10001, the private port 11000 + 2k and the peer-to-peer port
// 11001 + 2k, where k is (process id AND 0x67FF).
//
// Every datagram is outside input: one that fails the size, check, id,
// signature or a field's exact length is dropped and counted, with the
// reason kept for whoever looks (getDropReason).
#include "engine/network_service/KzNetSession.h"
#include "engine/network_service/KzNetSessionMessage.h"
#include "engine/network_service/KzNetSocket.h"

class KzNetWinsockSession : public KzNetSession {
public:
    enum : s32 {
        ERROR_MEMBER_GONE = static_cast<s32>(0x8005001fu),
    };
    enum : u16 {
        MESSAGE_SEARCH_QUERY = 1,
        MESSAGE_SEARCH_ANSWER = 2,
        MESSAGE_JOIN_REQUEST = 3,
        MESSAGE_JOIN_ANSWER = 4,
        MESSAGE_MEMBER_INFO = 5,
        MESSAGE_MEMBER_LEFT = 6,
        MESSAGE_SESSION_KEY = 7,
        MESSAGE_INTRODUCED = 8,
        MESSAGE_CLOSED = 9,
        MESSAGE_DATA_QUERY = 10,
        MESSAGE_DATA_ANSWER = 11,
        MESSAGE_HOST_CAPABLE = 12,
    };
    static constexpr u16 PUBLIC_PORT = 10001;
    static constexpr u16 PRIVATE_PORT_BASE = 11000;
    static constexpr u32 INTAKE_SIZE = 65536;
    static constexpr u32 INTAKE_ENTRY = 10;  // length, address, port before the bytes
    static constexpr u32 RECEIVE_SIZE = 1024;
    static constexpr u64 SEARCH_LIMIT_MS = 3000;
    static constexpr u64 JOIN_LIMIT_MS = 10000;
    // Sizes of the byte strings in messages.
    static constexpr u16 ADDRESS_SIZE = 6;  // IPv4 (network order), port (little-endian)
    static constexpr u16 PORT_SIZE = 2;
    static constexpr u16 KEY_SIZE = 12;
    static constexpr u16 NAME_SIZE = 32;

    explicit KzNetWinsockSession(KzNetContext* context = nullptr);
    ~KzNetWinsockSession() override;

    void createProperty(KzPropertyList* list) override;

    static u32 protocolSignature();
    // The layout of a message id (1-12), null for any other: what builds a
    // message of this service.
    static const KzNetSessionMessage::Layout* messageLayout(u16 id);

    void onConnected(u32 handle, s32 route) override;
    void onReceive(s32 route, const void* bytes, u32 length) override;

    s32 stepCreate(KzNetRequest* request) override;
    s32 stepSearch(KzNetRequest* request) override;
    s32 stepJoin(KzNetRequest* request) override;
    s32 stepLeave(KzNetRequest* request) override;

    // A datagram from the network (the session or search socket): checked,
    // then handled when it is a search, join or data message.
    void onDatagram(const KzNetSocketAddress& from, const void* bytes, u32 length);

    u16 getPublicPort() const { return mPortPublic; }
    u16 getPrivatePort() const { return mPortPrivate; }
    u16 getP2pPort() const { return mPortP2p; }
    u32 getOwnAddress() const { return mOwnAddress; }
    bool hasSockets() const { return mpSessionSocket || mpSearchSocket; }
    u32 getDroppedCount() const { return mDropped; }
    const char* getDropReason() const { return mDropReason; }
    // The measured answer delay of a search result (ms).
    u64 getResultDelay(u32 index) const { return index < KzNetSearchResultList::RESULT_MAX ? mResultDelay[index] : 0; }

protected:
    void updateService() override;
    bool claimHost() override;
    void makeHostKey(const Member* candidate, KzNetSessionKey* key) override;
    void putSessionKey(KzNetBuffer& out, const KzNetSessionKey& key) override;
    void getSessionKey(KzNetSessionMessage::Reader& in, KzNetSessionKey* key) override;
    void putMemberInfo(KzNetBuffer& out, const Member& about) override;
    void getMemberInfo(KzNetSessionMessage::Reader& in, Member* member) override;
    void buildOwnRecord() override;
    void onDropped(const char* reason) override;

private:
    void choosePorts();
    KzNetSocket* makeSocket(u16 port);
    void deleteSockets();
    u32 drawSessionKey();
    void receiveFrom(KzNetSocket* socket);
    void sendDatagram(const KzNetSocketAddress& to, KzNetSessionMessage& message);
    void writePeerRecord(Member* member, u32 address, u16 p2pPort) const;

    void handleSearchQuery(KzNetSessionMessage& message);
    void handleSearchAnswer(KzNetSessionMessage& message);
    void handleJoinRequest(const KzNetSocketAddress& from, KzNetSessionMessage& message);
    void handleJoinAnswer(KzNetSessionMessage& message);
    void handleDataQuery(KzNetSessionMessage& message);
    void handleDataAnswer(KzNetSessionMessage& message);
    bool passesFilters(const KzNetSearchKeyList& keys) const;

    u16 mPortPublic = PUBLIC_PORT;
    u16 mPortPrivate = PRIVATE_PORT_BASE;
    u16 mPortP2p = PRIVATE_PORT_BASE + 1;
    u32 mOwnAddress = 0;  // network order
    s32 mSocketKind = KzNetSocket::KIND_DATAGRAM;
    KzNetSocket* mpSearchSocket = nullptr;
    KzNetSocket* mpSessionSocket = nullptr;
    u8 mIntake[INTAKE_SIZE] = {};
    u32 mIntakeUsed = 0;
    u8 mReceive[RECEIVE_SIZE] = {};
    u32 mDropped = 0;
    const char* mDropReason = "";
    // Search.
    bool mSearching = false;
    bool mCollectingData = false;
    KzNetSearchFilterList mSearchOption = {};
    u32 mSearchMax = 0;
    u32 mSearchFlags = 0;
    u32 mSearchSequence = 0;
    u64 mSearchStart = 0;
    u64 mResultDelay[KzNetSearchResultList::RESULT_MAX] = {};
    bool mResultData[KzNetSearchResultList::RESULT_MAX] = {};
    u32 mDataAnswers = 0;
    // Join.
    KzNetSocketAddress mJoinHost;
    // Host migration: the key this peer claims the host role with.
    u32 mClaimKey = 0;
};
