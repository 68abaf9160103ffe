#include "engine/network_service/KzNetRequest.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/network_service/KzNetClock.h"
#include "platform/win32/Clock.h"

namespace {

// A service whose requests take as many steps as their argument 0 says and
// that conflicts 257 with 258 as the contexts do.
struct ScriptedService : KzNetRequestHandler {
    s32 refuseKind = -1;
    std::vector<std::string> log;
    KzNetRequestQueue queue{this};  // goes first: it finishes what is left with the handler

    bool canStart(KzNetRequest* r) override {
        if (r->mId == 257) return !queue.isRunning(258);
        if (r->mId == 258) return !queue.isRunning(257);
        return true;
    }
    s32 onStart(KzNetRequest* r) override {
        log.push_back("start " + std::to_string(r->mId));
        return r->mId == refuseKind ? -1 : 0;
    }
    s32 step(KzNetRequest* r) override {
        log.push_back("step " + std::to_string(r->mId) + "/" + std::to_string(r->mSequence));
        ++r->mPhase;
        return r->mPhase >= static_cast<s32>(r->getArgument(0)) ? 1 : 0;
    }
    void onFinish(KzNetRequest* r) override { log.push_back("finish " + std::to_string(r->mId)); }
    void notify(KzNetRequest* r) override { log.push_back("notify " + std::to_string(r->mId)); }

    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
};

TEST(KzNetRequestQueue, PushNumbersRequestsAndFillsEightSlots) {
    ScriptedService service;
    u32 first = 0, second = 0;
    const s32 answer = service.queue.push(&first, 1025,
                                          KzNetRequestQueue::FLAG_NEED_ANSWER | KzNetRequestQueue::FLAG_FINALIZE,
                                          {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(answer, static_cast<s32>(first));
    EXPECT_NE(first, 0u);
    service.queue.push(&second, 1025, 0);
    EXPECT_NE(second, first);
    KzNetRequest* r = service.queue.getSlot(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->mStatus, KzNetRequest::STATUS_QUEUED);
    EXPECT_EQ(r->mArgumentNum, 8u);  // cut to 8
    EXPECT_EQ(r->getArgument(7), 8u);
    EXPECT_EQ(r->getArgument(8), 0u);
    EXPECT_TRUE(r->mIsNeedAnswer);
    EXPECT_TRUE(r->mIsFinalize);
    EXPECT_FALSE(r->mIsReentrant);

    for (int i = 0; i < 6; ++i) service.queue.push(nullptr, 1026, 0);
    u32 ninth = 99;
    EXPECT_EQ(service.queue.push(&ninth, 1026, 0), 0);
    EXPECT_EQ(ninth, 0u);
    EXPECT_EQ(service.queue.push(nullptr, 1026, 0), -1);
    EXPECT_EQ(service.take().size(), 8u);  // the ninth and tenth never reached onStart
}

TEST(KzNetRequestQueue, RequestsOfOneKindRunInTurnUnlessReentrant) {
    ScriptedService service;
    u32 a = 0, b = 0, c = 0;
    service.queue.push(&a, 300, 0, {2});
    service.queue.push(&b, 300, 0, {1});
    service.queue.push(&c, 300, KzNetRequestQueue::FLAG_REENTRANT, {1});
    service.take();
    const std::string sa = std::to_string(a), sb = std::to_string(b), sc = std::to_string(c);
    service.queue.update();
    // The reentrant one runs beside the first; the plain second waits.
    EXPECT_EQ(service.take(), (std::vector<std::string>{"step 300/" + sa, "step 300/" + sc, "finish 300"}));
    EXPECT_TRUE(service.queue.isRunning(300));
    service.queue.update();
    EXPECT_EQ(service.take(), (std::vector<std::string>{"step 300/" + sa, "finish 300"}));
    service.queue.update();
    EXPECT_EQ(service.take(), (std::vector<std::string>{"step 300/" + sb, "finish 300"}));
    EXPECT_FALSE(service.queue.isBusy());
}

TEST(KzNetRequestQueue, ConflictsHoldARequestUntilTheOtherIsFinished) {
    ScriptedService service;
    u32 out = 0, in = 0;
    service.queue.push(&out, 258, 0, {2});
    service.queue.push(&in, 257, 0, {1});
    service.take();
    service.queue.update();
    EXPECT_EQ(service.take(), (std::vector<std::string>{"step 258/" + std::to_string(out)}));
    EXPECT_EQ(service.queue.getSlot(1)->mStatus, KzNetRequest::STATUS_QUEUED);
    service.queue.update();
    EXPECT_EQ(service.take(), (std::vector<std::string>{"step 258/" + std::to_string(out), "finish 258",
                                                        "step 257/" + std::to_string(in), "finish 257"}));
    EXPECT_FALSE(service.queue.isBusy());
}

TEST(KzNetRequestQueue, RefusedRequestsAreNotifiedThenDeleted) {
    ScriptedService service;
    service.refuseKind = 257;
    EXPECT_EQ(service.queue.push(nullptr, 257, KzNetRequestQueue::FLAG_NEED_ANSWER), -1);
    u32 sequence = 0;
    EXPECT_NE(service.queue.push(&sequence, 257, 0), 0);  // still gets its number
    EXPECT_EQ(service.queue.getSlot(1)->mStatus, KzNetRequest::STATUS_REFUSED);
    service.take();
    service.queue.update();
    EXPECT_EQ(service.take(), (std::vector<std::string>{"notify 257", "finish 257"}));  // the second waits its turn
    service.queue.update();
    EXPECT_EQ(service.take(), (std::vector<std::string>{"notify 257", "finish 257"}));
    EXPECT_FALSE(service.queue.isBusy());
}

TEST(KzNetRequestQueue, AbortMarksAndDestructionFinishesWhatIsLeft) {
    auto* service = new ScriptedService;
    u32 sequence = 0;
    service->queue.push(&sequence, 1281, 0, {5});
    EXPECT_TRUE(service->queue.abort(sequence));
    EXPECT_FALSE(service->queue.abort(sequence + 100));
    EXPECT_TRUE(service->queue.getSlot(0)->mIsAbort);
    service->take();
    {
        KzNetRequestQueue* queue = new KzNetRequestQueue(service);
        queue->push(nullptr, 1282, 0);
        service->take();
        delete queue;
    }
    EXPECT_EQ(service->take(), (std::vector<std::string>{"finish 1282"}));
    delete service;
}

TEST(KzNetRequest, TimeLimitsCountFromTheirStartOnTheNetworkClock) {
    win32::ManualClock manual(5'000 * win32::kCountsPerMs);
    KzNetClock& clock = KzNetClock::getInstance();
    clock.advance();
    KzNetRequest limited(1, 1), unlimited(2, 2);
    limited.setTimeLimit(1000);
    unlimited.setTimeLimit(0);
    manual.advanceMs(1000);
    clock.advance();
    EXPECT_FALSE(limited.isTimedOut());  // exactly the limit
    manual.advanceMs(1);
    clock.advance();
    EXPECT_TRUE(limited.isTimedOut());
    manual.advanceMs(1'000'000);
    clock.advance();
    EXPECT_FALSE(unlimited.isTimedOut());
}

}  // namespace
