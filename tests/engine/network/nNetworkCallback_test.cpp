#include "engine/network/nNetworkCallback.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/engine/network/NetTestPeer.h"

namespace {

struct Sink : KzObject {
    std::vector<std::string> got;
    std::vector<s32> values;
    void on(s32 value, const void* data, u32 length) {
        values.push_back(value);
        got.emplace_back(static_cast<const char*>(data), length);
    }
};

struct alignas(16) NetworkCallbackPoolMemory {
    u8 bytes[65536];
};

class CallbackTest : public NetTest {
protected:
    CallbackTest() {
        pool.attach(memory->bytes, sizeof(memory->bytes));
        target.set(&sink, &Sink::on);
        callback.registerEntry(0, &target, true, false);
    }
    void send(s32 route, const std::string& s) {
        EXPECT_TRUE(callback.receive(0, route, 7, s.data(), static_cast<u32>(s.size())));
    }
    void frame(u32 ms = 0) {
        if (ms) {
            clock.advanceMs(ms);
            KzNetClock::getInstance().advance();
        }
        callback.update();
        callback.updateRates();
    }
    std::unique_ptr<NetworkCallbackPoolMemory> memory = std::make_unique<NetworkCallbackPoolMemory>();
    nNetwork::BlockPool pool;
    Sink sink;
    nNetwork::CallbackTarget target;
    nNetwork::Callback callback{&pool};
};

TEST_F(CallbackTest, AnIdleDispatcherDeliversInsideReceive) {
    EXPECT_EQ(target.getRefCount(), 1);
    send(3, "now");
    EXPECT_EQ(sink.got, std::vector<std::string>{"now"});
    EXPECT_EQ(sink.values, std::vector<s32>{7});  // the tag
    callback.registerEntry(0, &target, false, true);
    EXPECT_EQ(target.getRefCount(), 1);
    callback.mBuffering = true;
    callback.mSmoothing = true;
    send(3, "unbuffered");  // the entry does not buffer: flags do not matter
    EXPECT_EQ(sink.got.back(), "unbuffered");
    EXPECT_EQ(sink.values.back(), 3);  // the route
    EXPECT_TRUE(callback.receive(9, 3, 0, "x", 1));   // nobody listens: accepted, dropped
    EXPECT_FALSE(callback.receive(16, 3, 0, "x", 1));  // no such channel
    EXPECT_FALSE(callback.receive(0, 16, 0, "x", 1));  // no such route
    callback.unregisterEntry(0);
    EXPECT_EQ(target.getRefCount(), 0);
}

TEST_F(CallbackTest, BufferedRoutesHoldEverythingUntilReleasedInOrder) {
    callback.mBuffering = true;
    send(2, "a");
    send(2, "b");
    send(5, "c");
    frame();
    EXPECT_TRUE(sink.got.empty());
    callback.mBuffering = false;
    send(2, "d");  // queued behind the others, never ahead of them
    frame();
    EXPECT_EQ(sink.got, (std::vector<std::string>{"a", "b", "d", "c"}));
    EXPECT_EQ(callback.getQueue(2).getCount(), 0);
}

TEST_F(CallbackTest, SmoothingDeliversAtTheArrivalRatePlusABacklogShare) {
    callback.mSmoothing = true;
    nNetwork::Callback::Queue& queue = callback.getQueue(1);
    queue.mRate = 0.0f;
    queue.mCall = 0.0f;
    for (int i = 0; i < 16; ++i) send(1, std::to_string(i));
    callback.update();  // credit 0: nothing
    EXPECT_TRUE(sink.got.empty());
    callback.updateRates();
    EXPECT_FLOAT_EQ(queue.mRate, 1.0f);
    EXPECT_FLOAT_EQ(queue.mCall, 3.0f);
    callback.update();
    EXPECT_EQ(sink.got, (std::vector<std::string>{"0", "1", "2"}));
    // An emptied queue drops its credit.
    nNetwork::Callback::Queue& idle = callback.getQueue(4);
    idle.mCall = 5.0f;
    callback.update();
    EXPECT_FLOAT_EQ(idle.mCall, 0.0f);
}

TEST_F(CallbackTest, PayloadsToOneselfWaitForTheDelayAndQueueBehindEachOther) {
    callback.mSelfDelay = 100;
    send(-1, "first");
    frame(60);
    send(-1, "second");
    EXPECT_TRUE(sink.got.empty());
    frame(40);  // 100 ms after the first
    EXPECT_EQ(sink.got, std::vector<std::string>{"first"});
    frame(60);
    EXPECT_EQ(sink.got, (std::vector<std::string>{"first", "second"}));
    callback.mSelfDelay = 0;
    frame();
    send(-1, "direct");
    EXPECT_EQ(sink.got.back(), "direct");
}

TEST_F(CallbackTest, APayloadThatDoesNotFitIsRefused) {
    callback.mBuffering = true;
    std::string big(31 * 1024, 'q');
    EXPECT_FALSE(callback.receive(0, 0, 0, big.data(), static_cast<u32>(big.size())));
    EXPECT_EQ(callback.getQueue(0).getCount(), 0);  // neither record of the pair
}

}  // namespace
