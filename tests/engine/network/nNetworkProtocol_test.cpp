#include "engine/network/nNetworkProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KzPropertyList.h"

#include "engine/network/nNetworkDatagram.h"
#include "engine/network/nNetworkSession.h"
#include "engine/network/nNetworkSessionDatabase.h"
#include "tests/engine/network/NetTestPeer.h"

namespace {

using nNetwork::ProtocolStandard;
using nNetwork::ReceiveBuilder;
using nNetwork::SendBuilder;

struct NetworkProtocolSink : KzObject {
    std::vector<std::vector<u8>> payloads;
    void receive(s32, const void* data, u32 length) {
        payloads.emplace_back(static_cast<const u8*>(data), static_cast<const u8*>(data) + length);
    }
};

std::vector<u8> pattern(u32 n, u8 seed) {
    std::vector<u8> v(n);
    for (u32 i = 0; i < n; ++i) v[i] = static_cast<u8>(seed + i * 7);
    return v;
}

// Two standard protocols of one session facing each other on route 1: what
// one writes into a frame body the other reads.
class ProtocolTest : public NetTest {
protected:
    static constexpr s32 R = 1;
    ProtocolTest() {
        net.createSession();
        session = net.getSession(0);
        a.attach(session);
        b.attach(session);
        a.openRoute(R);
        b.openRoute(R);
        net.setReceiver(7, &sink, &NetworkProtocolSink::receive);
    }
    ~ProtocolTest() override {
        peer.use();
        a.closeRoute(R);
        b.closeRoute(R);
        net.clearReceiver(7);
        net.destroySessions();
    }
    nNetwork::Route& route() { return session->getDatabase()->getRoute(R); }
    void tick(int ms) {
        clock.advanceMs(ms);
        KzNetClock::getInstance().advance();
    }
    // One frame body from `from`, empty when it wrote nothing.
    std::vector<u8> frame(nNetwork::Protocol& from, u32 limit = 512) {
        SendBuilder builder;
        builder.begin(limit);
        builder.mark();
        std::vector<u8> body;
        if (from.write(R, builder, limit, &route())) {
            const u8* start = builder.first().getBuffer() + nNetwork::Datagram::CHECK_SIZE;
            body.assign(start, start + builder.section1Length());
        }
        return body;
    }
    void deliver(nNetwork::Protocol& to, const std::vector<u8>& body) {
        ReceiveBuilder in;
        in.begin(body.data(), static_cast<u32>(body.size()));
        to.read(R, in);
    }
    bool pass(nNetwork::Protocol& from, nNetwork::Protocol& to) {
        std::vector<u8> body = frame(from);
        if (body.empty()) return false;
        deliver(to, body);
        return true;
    }
    // Both ways until neither side has anything to write.
    void settle(int rounds = 400) {
        for (int i = 0; i < rounds; ++i) {
            const bool ab = pass(a, b);
            const bool ba = pass(b, a);
            if (!ab && !ba) return;
        }
    }
    static std::vector<u8> body(u16 first, u16 ack, u8 delay, std::vector<std::vector<u8>> records) {
        std::vector<u8> out = {static_cast<u8>(first >> 8), static_cast<u8>(first), static_cast<u8>(ack >> 8),
                               static_cast<u8>(ack), delay, static_cast<u8>(records.size())};
        for (auto& r : records) out.insert(out.end(), r.begin(), r.end());
        return out;
    }

    NetTestPeer peer{hub, alice};
    sNetwork& net = peer.start();
    nNetwork::Session* session = nullptr;
    ProtocolStandard a{"A", false};
    ProtocolStandard b{"B", false};
    NetworkProtocolSink sink;
};

TEST_F(ProtocolTest, ALongReliableMessageGoesInFragmentsWithAnEndMarker) {
    const std::vector<u8> message = pattern(500, 3);
    ASSERT_TRUE(a.send(message.data(), 500, R, 0x10, 7, 0));
    EXPECT_EQ(a.getQueue(R).mTailSequence, 5);  // four sequence numbers
    const std::vector<u8> f = frame(a, 768);
    ASSERT_GE(f.size(), 6u + 3 * 2 + 500 + 6);
    EXPECT_EQ(f[5], 4);  // records
    std::vector<u32> lengths;
    for (size_t at = 6; at + 1 < f.size();) {
        lengths.push_back(f[at + 1]);
        EXPECT_EQ(f[at] & 0x0F, 7);
        at += 2 + (f[at + 1] >= 0xFE ? 4 : f[at + 1]);
    }
    EXPECT_EQ(lengths, (std::vector<u32>{192, 192, 116, 0xFE}));
    EXPECT_EQ(std::vector<u8>(f.end() - 4, f.end()), (std::vector<u8>{0, 0, 0x01, 0xF4}));
    deliver(b, f);
    ASSERT_EQ(sink.payloads.size(), 1u);
    EXPECT_EQ(sink.payloads[0], message);
}

TEST_F(ProtocolTest, RedundancyDecidesWhetherARecordGoesAgainBeforeTheResendDelay) {
    // A lossless link in low use with a 64 ms resend delay.
    route().RttQ3 = 64;
    route().mUsage = 0.1f;
    struct Case {
        u32 redundancy;
        bool secondFrame;
    };
    for (const Case c : {Case{0, false}, Case{1, true}}) {
        a.closeRoute(R);
        a.openRoute(R);
        a.mRedundancy = c.redundancy;
        const u8 byte = 1;
        a.send(&byte, 1, R, 0x10, 7, 0);
        EXPECT_FALSE(frame(a).empty()) << c.redundancy;
        EXPECT_EQ(!frame(a).empty(), c.secondFrame) << c.redundancy;
        EXPECT_TRUE(frame(a).empty()) << c.redundancy;
        tick(64);
        EXPECT_FALSE(frame(a).empty()) << c.redundancy;  // the resend
    }
}

TEST_F(ProtocolTest, AcknowledgementsEmptyTheQueueAndSampleTheRoundTrip) {
    // The network time is past 32 bits, of which the queue keeps the low ones.
    tick(static_cast<int>((1ull << 32) + 1000 - KzNetClock::currentTime()));
    ASSERT_GT(KzNetClock::currentTime(), 0xFFFFFFFFull);
    const u8 byte = 5;
    a.send(&byte, 1, R, 0x10, 7, 0);
    a.send(&byte, 1, R, 0x10, 7, 0);
    const std::vector<u8> out = frame(a);
    tick(30);  // on the way
    deliver(b, out);
    EXPECT_EQ(sink.payloads.size(), 2u);
    EXPECT_EQ(b.getQueue(R).mRecvSequence, 2);
    const u32 samples = route().mRttCount;
    // An acknowledgement outside head..tail changes nothing.
    deliver(a, body(0, 100, 1, {}));
    EXPECT_EQ(a.getQueue(R).getCount(), 4);
    // A repeated record's acknowledgement (delay unknown) gives no sample.
    deliver(a, body(0, 1, 255, {}));
    EXPECT_EQ(a.getQueue(R).getCount(), 2);
    EXPECT_EQ(a.getQueue(R).mHeadSequence, 2);
    EXPECT_EQ(route().mRttCount, samples);
    tick(20);  // b holds its acknowledgement; the delay it reports is taken off
    const std::vector<u8> back = frame(b);
    ASSERT_FALSE(back.empty());
    tick(30);
    deliver(a, back);
    EXPECT_EQ(a.getQueue(R).getCount(), 0);
    EXPECT_EQ(a.getQueue(R).mHeadSequence, 3);
    EXPECT_EQ(route().mRttCount, samples + 1);
    // 80 ms out and back less b's reported hold (one 16 ms unit): a 64 ms
    // sample.
    EXPECT_EQ(route().Rtt, (64u + 256u * 15) / 16);
}

TEST_F(ProtocolTest, AnUnreliableRecordBehindALostReliableOneIsNeitherDeliveredNorResent) {
    route().RttQ3 = 64;
    route().mUsage = 0.95f;  // no extra copies
    a.mRedundancy = 0;
    const u8 reliable = 1, unreliable = 2;
    a.send(&reliable, 1, R, 0x10, 7, 0);
    EXPECT_FALSE(frame(a).empty());  // lost
    a.send(&unreliable, 1, R, 0x0F, 7, 0);
    ASSERT_TRUE(pass(a, b));
    EXPECT_TRUE(sink.payloads.empty());
    tick(64);
    ASSERT_TRUE(pass(a, b));
    ASSERT_EQ(sink.payloads.size(), 1u);
    EXPECT_EQ(sink.payloads[0], std::vector<u8>{reliable});
}

TEST_F(ProtocolTest, MalformedRecordsAndOversizedMessagesAreDropped) {
    // A record length between 193 and 253 names no record: the frame's rest
    // is not read.
    std::vector<u8> bad = body(1, 0, 255, {{0x17, 200, 1, 2, 3}, {0x17, 1, 9}});
    ReceiveBuilder in;
    in.begin(bad.data(), static_cast<u32>(bad.size()));
    b.read(R, in);
    EXPECT_TRUE(in.isFailed());
    EXPECT_TRUE(sink.payloads.empty());
    // A record count above 64 is refused whole.
    bad = body(1, 0, 255, {});
    bad[5] = 65;
    deliver(b, bad);
    EXPECT_EQ(b.getQueue(R).mRecvSequence, 0);

    // Longer than the reassembly buffer: discarded, and the next message
    // still arrives.
    const std::vector<u8> huge = pattern(17000, 1);
    ASSERT_TRUE(a.send(huge.data(), 17000, R, 0x10, 7, 0));
    const std::vector<u8> small = pattern(300, 9);
    ASSERT_TRUE(a.send(small.data(), 300, R, 0x10, 7, 0));
    settle();
    ASSERT_EQ(sink.payloads.size(), 1u);
    EXPECT_EQ(sink.payloads[0], small);
    EXPECT_EQ(b.getReassembly(R).mpHeap, nullptr);
}

TEST_F(ProtocolTest, AMessageJustUnderTheBufferIsReassembledWhole) {
    const std::vector<u8> message = pattern(16384, 4);
    ASSERT_TRUE(a.send(message.data(), 16384, R, 0x110, 7, 0x42));
    settle();
    ASSERT_EQ(sink.payloads.size(), 1u);
    EXPECT_EQ(sink.payloads[0], message);
    EXPECT_EQ(a.getQueue(R).getCount(), 0);
}

TEST(ProtocolOthers, BroadcastAndMinimumKeepOnlyWhatFits) {
    nNetwork::ProtocolBroadcast broadcast;
    std::vector<u8> big(256, 1);
    EXPECT_TRUE(broadcast.send(big.data(), 256, 0, 0, 1, 0));  // ignored
    SendBuilder builder;
    builder.begin(512);
    EXPECT_FALSE(broadcast.write(0, builder, 512, nullptr));
    const u8 two[2] = {4, 5};
    broadcast.send(two, 2, 0, 0, 3, 0);
    broadcast.send(two, 1, 0, 0, 2, 0);
    builder.mark();
    ASSERT_TRUE(broadcast.write(0, builder, 512, nullptr));
    const u8* out = builder.first().getBuffer() + 4;
    EXPECT_EQ(builder.section1Length(), 7u);
    EXPECT_EQ(std::vector<u8>(out, out + 7), (std::vector<u8>{3, 2, 4, 5, 0x12, 1, 4}));

    nNetwork::ProtocolMinimum minimum;
    EXPECT_FALSE(minimum.send(big.data(), 256, 2, 0, 1, 0));
    EXPECT_TRUE(minimum.send(two, 2, 2, 0, 1, 0));
    EXPECT_TRUE(minimum.send(two, 1, 2, 0, 6, 0));  // the newest replaces it
    builder.begin(512);
    builder.mark();
    ASSERT_TRUE(minimum.write(2, builder, 512, nullptr));
    EXPECT_EQ(builder.section1Length(), 3u);
    EXPECT_FALSE(minimum.write(2, builder, 512, nullptr));  // sent once
}

}  // namespace

TEST(ProtocolStandardFields, TheRouteQueuesAreReflectedInTheirGroup) {
    ProtocolStandard protocol("standard", false);
    KzPropertyList list;
    protocol.createProperty(&list);
    std::vector<std::string> names;
    for (KzProperty* p = list.getOldest(); p; p = p->mpNext) names.emplace_back(p->mName ? p->mName : "");
    EXPECT_EQ(names, (std::vector<std::string>{"mRedundancy", "QUEUE", "mQueue", ""}));
    KzProperty* queues = list.findByName("mQueue");
    ASSERT_NE(queues, nullptr);
    EXPECT_EQ(queues->getCount(), ProtocolStandard::ROUTE_MAX);
    queues->mIndex = 5;
    EXPECT_EQ(queues->getObject(), &protocol.getQueue(5));
    // Each queue lists its sequence numbers after the block queue's fields.
    KzPropertyList fields;
    protocol.getQueue(5).createProperty(&fields);
    ASSERT_NE(fields.findByName("mRecvSequence"), nullptr);
}
