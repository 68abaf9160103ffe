// Two engine sessions in two processes: the store hub and peer A in the
// test's process, peer B in a forked child that reaches the hub over
// loopback. The test kills the child and A's connection upkeep drops B.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "tests/engine/network/TwoPeerSession.h"
#include "tests/support/Wait.h"

namespace {

using nNetwork::Connect;
using nNetwork::SessionDriver;
using Steady = std::chrono::steady_clock;

// Both processes derive their driven clocks from the one monotonic clock of
// the machine, so that neither runs ahead of the other however fast its
// frames go: one real millisecond is SPEED driven ones.
constexpr std::int64_t SPEED = 5;
constexpr std::chrono::seconds CHILD_LIFETIME{90};

class TwoProcessSessionTest : public NetTest {
protected:
    ~TwoProcessSessionTest() override {
        if (mChild > 0) {
            ::kill(mChild, SIGKILL);
            ::waitpid(mChild, nullptr, 0);
        }
        for (int fd : {mPortPipe[0], mPortPipe[1], mStatusPipe[0], mStatusPipe[1]})
            if (fd >= 0) ::close(fd);
    }
    void syncClock() {
        const auto realMs = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - mEpoch).count();
        const std::int64_t counts = mBase + realMs * SPEED * win32::kCountsPerMs;
        if (counts > clock.counts()) clock.setCounts(counts);
    }
    // One frame of the peer, paced so that a frame is never empty of time.
    void frame(SessionPeer& peer) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        syncClock();
        peer.frame();
    }
    // What the child has said so far, one line a report.
    bool heard(const std::string& line) {
        char buffer[256];
        ssize_t n;
        while ((n = ::read(mStatusPipe[0], buffer, sizeof(buffer))) > 0) mStatus.append(buffer, static_cast<size_t>(n));
        return mStatus.find(line + "\n") != std::string::npos;
    }

    // ---- the child: peer B ----
    void report(const char* line) {
        const std::string text = std::string(line) + "\n";
        [[maybe_unused]] const ssize_t n = ::write(mStatusPipe[1], text.data(), text.size());
    }
    [[noreturn]] void childMain() {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(mPortPipe[1]);
        ::close(mStatusPipe[0]);
        const auto end = Steady::now() + CHILD_LIFETIME;
        std::uint16_t port = 0;
        pollfd wait{mPortPipe[0], POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(testsupport::kWaitMs)) != 1 ||
            ::read(mPortPipe[0], &port, sizeof(port)) != static_cast<ssize_t>(sizeof(port))) {
            report("fail no port");
            ::_exit(1);
        }
        {
            SessionPeer b(port, bob, {23, 10, 40, 0.05f}, {29, 10, 40, 0.05f});
            for (int i = 0; i < 3; ++i) frame(b);
            b.openSession();
            b.session->start();
            auto runUntil = [&](auto done) {
                while (Steady::now() < end) {
                    if (done()) return true;
                    frame(b);
                }
                return false;
            };
            b.use();
            if (!b.session->mDriver.search() || !runUntil([&] { return b.listener.has("search 1"); })) {
                report("fail search");
                ::_exit(1);
            }
            b.use();
            if (!b.session->selectSearchResult(0) || !b.session->mDriver.join() ||
                !runUntil([&] { return b.listener.has("join 1") && b.db().getHostIndex() >= 0 &&
                                       b.listener.has("memberJoin " + std::to_string(b.db().getHostIndex())); })) {
                report("fail join");
                ::_exit(1);
            }
            report("joined");
            runUntil([] { return false; });  // on until killed
        }
        ::_exit(2);
    }

    // Forks the child before any thread starts; B waits for the hub's port.
    void startChild() {
        ASSERT_EQ(::pipe(mPortPipe), 0);
        ASSERT_EQ(::pipe(mStatusPipe), 0);
        mEpoch = Steady::now();
        mBase = clock.counts();
        mChild = ::fork();
        ASSERT_GE(mChild, 0);
        if (mChild == 0) childMain();
        ::close(mPortPipe[0]);
        ::close(mStatusPipe[1]);
        mPortPipe[0] = mStatusPipe[1] = -1;
        ASSERT_EQ(::fcntl(mStatusPipe[0], F_SETFL, O_NONBLOCK), 0);
    }
    void sendPort(std::uint16_t port) {
        ASSERT_EQ(::write(mPortPipe[1], &port, sizeof(port)), static_cast<ssize_t>(sizeof(port)));
    }

    pid_t mChild = -1;
    int mPortPipe[2] = {-1, -1};
    int mStatusPipe[2] = {-1, -1};
    std::string mStatus;
    Steady::time_point mEpoch;
    std::int64_t mBase = 0;
};

TEST_F(TwoProcessSessionTest, AKilledPeerInAnotherProcessIsDroppedAfterTheUnresponsiveLimit) {
    startChild();
    const std::uint16_t port = hub.serve();
    ASSERT_NE(port, 0);
    std::optional<SessionPeer> a;
    a.emplace(hub, alice, store::wire::Quality{11, 10, 40, 0.05f});
    for (int i = 0; i < 3; ++i) frame(*a);  // the network system starts up
    a->openSession();
    a->use();
    a->session->start();
    ASSERT_TRUE(a->session->mDriver.create());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        frame(*a);
        return a->state() == SessionDriver::STATE_SESSION;
    }));
    sendPort(port);

    // B finds A's session and joins; both hear of each other.
    s32 bIndex = -1;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        frame(*a);
        for (u32 m = 0; m < 16; ++m)
            if (static_cast<s32>(m) != a->db().getSelfIndex() && a->db().isMemberValid(m)) bIndex = static_cast<s32>(m);
        return heard("joined") && bIndex >= 0 && a->listener.has("memberJoin " + std::to_string(bIndex));
    })) << "child: " << mStatus << " | A: " << a->listener.all();
    const s32 route = a->db().getMember(static_cast<u32>(bIndex)).RouteIndex;
    ASSERT_GE(route, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        frame(*a);
        return a->db().getRoute(static_cast<u32>(route)).mEstablished;
    }));

    // B's process dies without a word.
    ASSERT_EQ(::kill(mChild, SIGKILL), 0);
    ASSERT_EQ(::waitpid(mChild, nullptr, 0), mChild);
    mChild = -1;
    syncClock();
    const std::int64_t killedAt = clock.counts();
    const std::string left = "memberLeave " + std::to_string(bIndex);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        frame(*a);
        return a->listener.has(left);
    })) << "A: " << a->listener.all();
    const std::int64_t silentMs = (clock.counts() - killedAt) / win32::kCountsPerMs;
    EXPECT_GE(silentMs, static_cast<std::int64_t>(Connect::UNRESPONSIVE_LIMIT) - 5000);
    EXPECT_EQ(a->connect().getLastDropError().mNo, Connect::ERROR_UNRESPONSIVE);
    EXPECT_FALSE(a->db().getRoute(static_cast<u32>(route)).isInUse());
    EXPECT_EQ(a->state(), SessionDriver::STATE_SESSION);
    EXPECT_TRUE(a->session->isInSession());
    EXPECT_FALSE(a->listener.has("fatal"));
}

}  // namespace
