// Feeds datagrams to a live transport with its route state: session B hears
// A (member 1, route 0, peer 0) and C (member 2, route 1, peer 1) directly,
// D (member 3, route 2) only through A, and E (route 3, peer 3) before its
// route handshake. What B sends to A is handed to session A, so answers
// and forwarded frames are read too.
//
// The first byte: bits 0-1 the peer the datagram comes from; bit 2 seals the
// rest (gives it a valid check word and scramble, so frames are read); bit 3
// runs a network update of both sessions after it. Nothing may crash or read
// out of bounds.
//
// With NET_TRANSPORT_SEED_DIR set, writes seeds there first: datagrams that
// session A sent (messages short, fragmented and unreliable, a keep-alive)
// and frames built with the engine's frame writer (in transit to C, forged
// with an unused or own member as hop, over A from D, from E by full id).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "engine/network_service/KzNetClock.h"
#include "engine/network_service/KzNetP2p.h"
#include "engine/network_service/KzNetUserRecord.h"
#include "engine/network/nNetworkDatagram.h"
#include "engine/network_service/nNetworkPeerSet.h"
#include "engine/network/nNetworkRoute.h"
#include "engine/network/nNetworkSession.h"
#include "engine/network/nNetworkSessionDatabase.h"
#include "engine/network/nNetworkTransport.h"
#include "engine/network/sNetwork.h"
#include "platform/store/StoreClient.h"
#include "platform/store/StoreHub.h"
#include "platform/win32/Clock.h"
#include "platform/winsock/WinSock.h"

namespace {

using nNetwork::FrameHeader;
using nNetwork::Route;
using nNetwork::SendBuilder;
using nNetwork::Session;
using nNetwork::SessionDatabase;

constexpr u32 TRANSPORT_FUZZ_KEY_A = 0xA0A0A0A1, TRANSPORT_FUZZ_KEY_B = 0xB0B0B0B1, TRANSPORT_FUZZ_KEY_C = 0xC0C0C0C1,
              TRANSPORT_FUZZ_KEY_D = 0xD0D0D0D1;

// A peer link that keeps what it is given to send.
struct TransportFuzzLink : KzNetP2p {
    TransportFuzzLink() : KzNetP2p(nullptr) {}
    ~TransportFuzzLink() override { shutdown(); }
    struct Sent {
        s32 peer;
        std::vector<u8> bytes;
    };
    std::deque<Sent> sent;
    bool isOpen(s32) override { return true; }
    s32 send(s32 peer, const void* bytes, u32 length) override {
        if (sent.size() < 64)
            sent.push_back({peer, std::vector<u8>(static_cast<const u8*>(bytes), static_cast<const u8*>(bytes) + length)});
        return static_cast<s32>(length);
    }
    void close(s32) override {}
    s32 stepOpen(KzNetRequest*) override { return 1; }
};

KzNetUserRecord transportFuzzUser(u64 storeId) {
    KzNetUserRecord r;
    r.mValid = 1;
    r.mId.setStoreId(storeId);
    return r;
}

struct TransportFuzzWorld {
    win32::ManualClock clock{1'000'000 * win32::kCountsPerMs};
    store::Hub hub;
    std::uint64_t userA = hub.addUser("A");
    std::uint64_t userB = hub.addUser("B");
    store::Client client{hub, userB};
    nNetwork::PeerSet set;
    sNetwork* net = nullptr;
    Session* a = nullptr;
    Session* b = nullptr;
    TransportFuzzLink linkA, linkB;

    TransportFuzzWorld() {
        winsock::headless::setLoopbackMachine();
        set.mpStoreClient = &client;
        set.makeCurrent();
        SteamAPI_Init();
        KzNetClock::getInstance().advance();
        net = new sNetwork();
        net->createSessions(2, &Session::DTI);
        a = net->getSession(0);
        b = net->getSession(1);
        // A: B is its member 1 over route 0.
        prepare(a, TRANSPORT_FUZZ_KEY_A, userA);
        direct(a, 0, 0, TRANSPORT_FUZZ_KEY_B, userB, 1);
        a->getTransport()->setPeerLink(&linkA);
        // B: A, C directly; D over A; E not yet established.
        prepare(b, TRANSPORT_FUZZ_KEY_B, userB);
        direct(b, 0, 0, TRANSPORT_FUZZ_KEY_A, userA, 1);
        direct(b, 1, 1, TRANSPORT_FUZZ_KEY_C, 0x7001, 2);
        SessionDatabase& db = *b->getDatabase();
        Route& d = db.getRoute(2);
        d.open(3, transportFuzzUser(0x7002).mId, nullptr);
        d.mPeerKey = TRANSPORT_FUZZ_KEY_D;
        d.setEstablished();
        d.mForwardNum = 1;
        d.mForward[0] = 1;
        d.mDirectIndex = 0;
        b->getTransport()->onRouteOpened(2);
        db.addMember(3, transportFuzzUser(0x7002));
        Route& e = db.getRoute(3);
        e.open(4, transportFuzzUser(0x7003).mId, nullptr);
        e.setPeer(3);
        e.mDirectIndex = 3;
        b->getTransport()->onRouteOpened(3);
        b->getTransport()->setPeerLink(&linkB);
    }
    static void prepare(Session* s, u32 key, u64 self) {
        SessionDatabase& db = *s->getDatabase();
        KzNetSessionRecord record{};
        db.setSessionRecord(record);
        db.setStateBits(SessionDatabase::STATE_IN_SESSION, true);
        db.mSelfKey = key;
        db.addSelf(0, transportFuzzUser(self));
    }
    static void direct(Session* s, u32 route, s32 peer, u32 key, u64 user, u32 member) {
        SessionDatabase& db = *s->getDatabase();
        Route& r = db.getRoute(route);
        r.open(route + 1, transportFuzzUser(user).mId, nullptr);
        r.setPeer(peer);
        r.mPeerKey = key;
        r.setEstablished();
        r.mDirectIndex = static_cast<s32>(route);
        s->getTransport()->onRouteOpened(static_cast<s32>(route));
        db.addMember(member, transportFuzzUser(user));
    }
    void update() {
        clock.advanceMs(40);
        KzNetClock::getInstance().advance();
        a->flush();
        b->flush();
        // B's datagrams to A reach A; the rest leave the process.
        while (!linkB.sent.empty()) {
            const TransportFuzzLink::Sent d = linkB.sent.front();
            linkB.sent.pop_front();
            if (d.peer == 0) a->getTransport()->receive(d.bytes.data(), static_cast<u32>(d.bytes.size()), 0);
        }
        linkA.sent.clear();
    }
};

TransportFuzzWorld& transportFuzzWorld() {
    static TransportFuzzWorld* world = new TransportFuzzWorld();
    return *world;
}

void writeTransportSeed(const char* dir, const std::string& name, u8 control, const std::vector<u8>& bytes) {
    const std::string path = std::string(dir) + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&control, 1, 1, f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// A datagram of one frame, laid out by the send builder and descrambled
// again: the target seals it anew, so that its mutations still pass.
std::vector<u8> transportFuzzFrame(const FrameHeader& header, const std::vector<u8>& body) {
    SendBuilder builder;
    builder.begin(SendBuilder::STREAM_SIZE);
    FrameHeader h = header;
    if (!h.reserve(builder.first())) return {};
    builder.mark();
    builder.first().write(body.data(), static_cast<u32>(body.size()));
    h.setLengths(builder.section1Length(), 0);
    h.write(builder.first());
    const u32 n = builder.finish(nNetwork::Datagram::defaultKeyBlock(), 0);
    std::vector<u8> bytes(builder.data(), builder.data() + n);
    builder.end();
    nNetwork::Datagram::descramble(bytes.data(), static_cast<u32>(bytes.size()));
    return bytes;
}

std::vector<u8> transportFuzzOpen(std::vector<u8> sealed) {
    nNetwork::Datagram::descramble(sealed.data(), static_cast<u32>(sealed.size()));
    return sealed;
}

void writeTransportSeeds(const char* dir) {
    TransportFuzzWorld& w = transportFuzzWorld();
    // What A really sends B: run A alone and keep its datagrams.
    struct Message {
        const char* name;
        std::vector<u8> data;
        u32 flags;
    };
    const Message messages[] = {
        {"a_reliable", {0x5A, 1, 2, 3}, 0x10},
        {"a_fragments", std::vector<u8>(700, 0x77), 0x10},
        {"a_unreliable", {9, 8, 7}, 0x03},
    };
    for (const Message& m : messages) {
        w.a->send(m.data.data(), static_cast<u32>(m.data.size()), 1, m.flags, 7);
        for (int i = 0; i < 4; ++i) {
            w.clock.advanceMs(40);
            KzNetClock::getInstance().advance();
            w.a->flush();
        }
        int n = 0;
        for (const TransportFuzzLink::Sent& d : w.linkA.sent)
            writeTransportSeed(dir, std::string(m.name) + "_" + std::to_string(n++), 0x0C, transportFuzzOpen(d.bytes));
        w.linkA.sent.clear();
    }
    w.clock.advanceMs(1100);
    KzNetClock::getInstance().advance();
    w.a->flush();
    if (!w.linkA.sent.empty()) writeTransportSeed(dir, "a_keepalive", 0x04, transportFuzzOpen(w.linkA.sent.front().bytes));
    w.linkA.sent.clear();

    // Frames built with the frame writer: one reliable record on channel 7.
    const std::vector<u8> record = {0, 1, 0, 0, 255, 1, 0x37, 1, 0x5A};
    FrameHeader h;
    h.mSenderKey = TRANSPORT_FUZZ_KEY_A;
    h.mDestKey = TRANSPORT_FUZZ_KEY_C;
    h.mHopCount = h.mHopsLeft = 1;
    h.mHop[0] = 0;  // B forwards it to C
    h.mSequence = 5;
    writeTransportSeed(dir, "transit_to_c", 0x0C, transportFuzzFrame(h, record));
    h = FrameHeader();
    h.mSenderKey = TRANSPORT_FUZZ_KEY_C;
    h.mDestKey = TRANSPORT_FUZZ_KEY_B;
    h.mHopCount = 1;
    h.mHop[0] = 15;  // an unused member
    h.mSequence = 0xFFFFFFF0u;
    writeTransportSeed(dir, "forged_c_over_unused_member", 0x04, transportFuzzFrame(h, record));
    h.mHop[0] = 0;  // B itself
    writeTransportSeed(dir, "forged_c_over_receiver", 0x04, transportFuzzFrame(h, record));
    h = FrameHeader();
    h.mSenderKey = TRANSPORT_FUZZ_KEY_D;
    h.mDestKey = TRANSPORT_FUZZ_KEY_B;
    h.mHopCount = 1;
    h.mHop[0] = 1;  // over A
    h.mSequence = 1;
    writeTransportSeed(dir, "d_over_a", 0x04, transportFuzzFrame(h, record));
    h = FrameHeader();
    h.setSlot(3);
    h.mFlags |= FrameHeader::FLAG_SENDER_ID;
    h.setSenderId(transportFuzzUser(0x7003).mId);
    h.mDestKey = TRANSPORT_FUZZ_KEY_B;
    h.mSequence = 1;
    writeTransportSeed(dir, "e_by_full_id", 0x07, transportFuzzFrame(h, record));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("NET_TRANSPORT_SEED_DIR")) writeTransportSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > nNetwork::ReceiveBuilder::DATAGRAM_MAX + 1) return 0;
    TransportFuzzWorld& w = transportFuzzWorld();
    w.set.makeCurrent();
    const u8 control = data[0];
    std::vector<u8> bytes(data + 1, data + size);
    nNetwork::Transport* transport = w.b->getTransport();
    if ((control & 0x04) && bytes.size() >= nNetwork::Datagram::CHECK_SIZE) {
        namespace Datagram = nNetwork::Datagram;
        const u32 check = Datagram::keyedCheck(transport->getKeyBlock(), bytes.data() + Datagram::CHECK_SIZE,
                                               static_cast<u32>(bytes.size() - Datagram::CHECK_SIZE));
        for (u32 i = 0; i < 4; ++i) bytes[i] = static_cast<u8>(check >> (24 - 8 * i));
        Datagram::scramble(bytes.data(), static_cast<u32>(bytes.size()));
    }
    // Each input starts from routes that have taken nothing yet.
    SessionDatabase& db = *w.b->getDatabase();
    for (u32 i = 0; i < 4; ++i) {
        db.getRoute(i).mRecvSequence = 0;
        db.getRoute(i).mBroadcastRecvSequence = 0;
    }
    transport->receive(bytes.empty() ? nullptr : bytes.data(), static_cast<u32>(bytes.size()), control & 3);
    if (control & 0x08) w.update();
    return 0;
}
