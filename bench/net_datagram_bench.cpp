// Build plus unpack of one 512-byte peer datagram (a 16-byte frame header
// and a 490-byte body, padded from 510 to 512 bytes, keyed check and
// scramble), per second, against the same work with zlib's CRC-32 for the
// two passes of the keyed check. The scramble is this system's own and has
// no library form, so the reference runs the same loop.
//
// Reliable 200-byte messages per second between two peers in one process,
// each with its own network system and session on the store hub, 5 % of the
// peer packets lost each way: per second of real time (the work of both
// peers' stacks, 16 ms of the driven game clock a frame) and per second of
// the game clock (what the route's paced bandwidth, the delivery protocol's
// windows and its resends let through).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/network_service/KzNetClock.h"
#include "engine/network/nNetworkDatagram.h"
#include "engine/network_service/nNetworkPeerSet.h"
#include "engine/network/nNetworkSession.h"
#include "engine/network/nNetworkSessionDatabase.h"
#include "engine/network/nNetworkSessionDriver.h"
#include "engine/network/sNetwork.h"
#include "platform/store/Store.h"
#include "platform/store/StoreClient.h"
#include "platform/store/StoreHub.h"
#include "platform/win32/Clock.h"
#include "platform/winsock/WinSock.h"

namespace {

using nNetwork::Datagram::CHECK_SIZE;
using nNetwork::Datagram::KEY_SIZE;

constexpr u32 BODY = 490;

std::vector<u8> makeBody() {
    std::vector<u8> body(BODY);
    for (u32 i = 0; i < BODY; ++i) body[i] = static_cast<u8>(i * 131 + 7);
    return body;
}

nNetwork::FrameHeader makeHeader() {
    nNetwork::FrameHeader header;
    header.setSlot(0);
    header.mSequence = 77;
    header.mSenderKey = 0x1001;
    header.mDestKey = 0x1002;
    header.setLengths(BODY, 0);
    return header;
}

void BM_DatagramBuildUnpack(benchmark::State& state) {
    const std::vector<u8> body = makeBody();
    const nNetwork::FrameHeader header = makeHeader();
    const u8* key = nNetwork::Datagram::defaultKeyBlock();
    nNetwork::SendBuilder out;
    nNetwork::ReceiveBuilder in;
    u8 headerBytes[64];
    const u32 headerLength = header.writeTo(headerBytes, sizeof(headerBytes));
    u8 received[BODY];
    for (auto _ : state) {
        out.begin(nNetwork::SendBuilder::STREAM_SIZE);
        out.first().write(headerBytes, headerLength);
        out.first().write(body.data(), BODY);
        const u32 length = out.finish(key, 0);
        if (length != 512) state.SkipWithError("the datagram is not 512 bytes");
        in.begin(out.data(), length);
        if (!in.unpack(key)) state.SkipWithError("the check did not match");
        nNetwork::FrameHeader read;
        read.read(in);
        in.read(received, read.mLength1);
        benchmark::DoNotOptimize(received);
        out.end();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 512);
}
BENCHMARK(BM_DatagramBuildUnpack);

// ---- reference: the same layout, check through zlib ----

u32 zlibKeyedCheck(const u8* key, const u8* data, u32 length) {
    u8 pad[KEY_SIZE];
    for (u32 i = 0; i < KEY_SIZE; ++i) pad[i] = static_cast<u8>(key[i] ^ 0x36);
    uLong inner = crc32(0L, pad, KEY_SIZE);
    inner = crc32(inner, data, length);
    const u8 innerBytes[4] = {static_cast<u8>(inner >> 24), static_cast<u8>(inner >> 16), static_cast<u8>(inner >> 8),
                              static_cast<u8>(inner)};
    for (u32 i = 0; i < KEY_SIZE; ++i) pad[i] = static_cast<u8>(key[i] ^ 0x5C);
    uLong outer = crc32(0L, pad, KEY_SIZE);
    outer = crc32(outer, innerBytes, 4);
    return static_cast<u32>(outer);
}

void BM_ReferenceBuildUnpack(benchmark::State& state) {
    const std::vector<u8> body = makeBody();
    const nNetwork::FrameHeader header = makeHeader();
    const u8* key = nNetwork::Datagram::defaultKeyBlock();
    u8 headerBytes[64];
    const u32 headerLength = header.writeTo(headerBytes, sizeof(headerBytes));
    // Both checks agree, so the two loops do the same work.
    {
        const u32 a = zlibKeyedCheck(key, body.data(), BODY);
        const u32 b = nNetwork::Datagram::keyedCheck(key, body.data(), BODY);
        if (a != b) state.SkipWithError("the zlib check differs from the datagram's");
    }
    u8 datagram[512];
    u8 received[BODY];
    for (auto _ : state) {
        std::memset(datagram, 0, CHECK_SIZE);
        std::memcpy(datagram + CHECK_SIZE, headerBytes, headerLength);
        std::memcpy(datagram + CHECK_SIZE + headerLength, body.data(), BODY);
        u32 length = CHECK_SIZE + headerLength + BODY;
        while (length % 8) datagram[length++] = 0;
        u32 check = zlibKeyedCheck(key, datagram + CHECK_SIZE, length - CHECK_SIZE);
        datagram[0] = static_cast<u8>(check >> 24);
        datagram[1] = static_cast<u8>(check >> 16);
        datagram[2] = static_cast<u8>(check >> 8);
        datagram[3] = static_cast<u8>(check);
        nNetwork::Datagram::scramble(datagram, length);
        u8 copy[512];
        std::memcpy(copy, datagram, length);
        nNetwork::Datagram::descramble(copy, length);
        check = static_cast<u32>(copy[0]) << 24 | static_cast<u32>(copy[1]) << 16 | static_cast<u32>(copy[2]) << 8 | copy[3];
        if (check != zlibKeyedCheck(key, copy + CHECK_SIZE, length - CHECK_SIZE)) state.SkipWithError("check");
        std::memcpy(received, copy + CHECK_SIZE + headerLength, BODY);
        benchmark::DoNotOptimize(received);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 512);
}
BENCHMARK(BM_ReferenceBuildUnpack);

// ---- reliable messages between two peers ----

struct Joins : nNetwork::SessionListener {
    bool searched = false;
    std::vector<s32> joined;
    void onSearch(bool ok, const KzNetErrorRecord*) override { searched = searched || ok; }
    void onMemberJoin(s32 m, const KzNetUserRecord*) override { joined.push_back(m); }
    bool has(s32 m) const {
        for (s32 j : joined)
            if (j == m) return true;
        return false;
    }
};

struct Peer {
    nNetwork::PeerSet set;
    store::Client client;
    std::unique_ptr<sNetwork> network;
    nNetwork::Session* session = nullptr;
    Joins joins;
    Peer(store::Hub& hub, std::uint64_t user, const store::wire::Quality& up) : client(hub, user) {
        client.setQuality(up, {});
        set.mpStoreClient = &client;
        set.makeCurrent();
        SteamAPI_Init();
        network = std::make_unique<sNetwork>();
        network->bootup(0, 2, 0, 0);
    }
    ~Peer() {
        set.makeCurrent();
        network->destroySessions();
        network.reset();
        SteamAPI_Shutdown();
        nNetwork::PeerSet::defaultSet().makeCurrent();
    }
    void use() { set.makeCurrent(); }
    void frame() {
        use();
        SteamAPI_RunCallbacks();
        network->move();
    }
    void open() {
        use();
        network->createSession();
        session = network->getSession(0);
        session->addListener(&joins);
    }
    nNetwork::SessionDatabase& db() { return *session->getDatabase(); }
};

struct Sink : KzObject {
    u64 messages = 0;
    void receive(s32, const void*, u32 length) { messages += length == MESSAGE; }
    static constexpr u32 MESSAGE = 200;
};

void BM_Reliable200ByteMessagesAt5PercentLoss(benchmark::State& state) {
    constexpr u32 FRAME_MS = 16;
    constexpr u32 CHANNEL = 9;
    constexpr u32 BATCH = 32;
    winsock::headless::setLoopbackMachine();
    win32::ManualClock clock{1'000'000 * win32::kCountsPerMs};
    KzNetClock::getInstance().advance();
    u64 frameCount = 0;
    {
        store::Hub hub;
        const std::uint64_t alice = hub.addUser("Alice"), bob = hub.addUser("Bob");
        // One way takes from a third of the argument to the argument (ms).
        const u32 slowest = static_cast<u32>(state.range(0)), fastest = slowest / 3;
        Peer a(hub, alice, {11, fastest, slowest, 0.05f});
        Peer b(hub, bob, {23, fastest, slowest, 0.05f});
        auto frames = [&](int n) {
            for (int i = 0; i < n; ++i) {
                a.frame();
                b.frame();
                clock.advanceMs(FRAME_MS);
                ++frameCount;
            }
        };
        auto runUntil = [&](auto done, int limit) {
            for (int i = 0; i < limit && !done(); ++i) frames(1);
            return done();
        };
        frames(3);
        a.open();
        b.open();
        a.use();
        a.session->start();
        if (!a.session->mDriver.create() ||
            !runUntil([&] { return a.session->mDriver.getState() == nNetwork::SessionDriver::STATE_SESSION; }, 600)) {
            state.SkipWithError("A made no session");
            return;
        }
        // The lobby's data reaches the hub a little after A has its session:
        // a search that comes too early finds nothing and is made again.
        b.use();
        b.session->start();
        bool found = false;
        for (int attempt = 0; attempt < 5 && !found; ++attempt) {
            frames(30);
            b.use();
            b.joins.searched = false;
            if (!b.session->mDriver.search() || !runUntil([&] { return b.joins.searched; }, 600)) break;
            b.use();
            found = b.session->selectSearchResult(0);
        }
        if (!found) {
            state.SkipWithError("B found no session");
            return;
        }
        b.use();
        if ( !b.session->mDriver.join() ||
            !runUntil([&] {
                const s32 ai = a.db().getSelfIndex(), bi = b.db().getSelfIndex();
                return ai >= 0 && bi >= 0 && a.joins.has(bi) && b.joins.has(ai);
            }, 3000)) {
            state.SkipWithError("B did not join A's session");
            return;
        }
        Sink sink;
        b.use();
        b.network->setReceiver(CHANNEL, &sink, &Sink::receive);
        const u32 target = static_cast<u32>(b.db().getSelfIndex());
        u8 message[Sink::MESSAGE];
        for (u32 i = 0; i < Sink::MESSAGE; ++i) message[i] = static_cast<u8>(i * 7 + 3);

        u64 sent = 0;
        const u64 firstFrame = frameCount;
        for (auto _ : state) {
            a.use();
            for (u32 i = 0; i < BATCH; ++i)
                a.session->send(message, Sink::MESSAGE, target, nNetwork::Session::SEND_RELIABLE, CHANNEL);
            sent += BATCH;
            if (!runUntil([&] { return sink.messages >= sent; }, 20000)) {
                state.SkipWithError("reliable messages went missing");
                break;
            }
        }
        const double gameSeconds = static_cast<double>(frameCount - firstFrame) * FRAME_MS / 1000.0;
        state.SetItemsProcessed(static_cast<int64_t>(sink.messages));
        state.counters["msgs_per_game_s"] = gameSeconds > 0 ? static_cast<double>(sink.messages) / gameSeconds : 0;
        b.use();
        b.network->clearReceiver(CHANNEL);
    }
    winsock::headless::resetMachine();
}
// A near peer, and one whose round trip reaches the transport's congestion
// signs (a smoothed round trip of 96 ms and more).
BENCHMARK(BM_Reliable200ByteMessagesAt5PercentLoss)->Arg(15)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
