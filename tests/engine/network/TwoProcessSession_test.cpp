// Two engine sessions in two processes: peer A in the test's process, peer B
// in a forked child. Over the store, the hub is served from the test's
// process and B reaches it over loopback; over sockets, each process has its
// own socket session on loopback ports the test names. Each process is a
// program instance of its own, as on two machines (the socket context's id
// is the process id).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/network_service/KzNetPlatformState.h"
#include "engine/network_service/KzNetRoot.h"
#include "engine/network/cRemoteProcedure.h"
#include "engine/network/sRemoteProcedure.h"
#include "tests/engine/network/NetPorts.h"
#include "tests/engine/network/RemoteCallTestClasses.h"
#include "tests/engine/network/TwoPeerSession.h"
#include "tests/support/PlainWindow.h"
#include "tests/support/Wait.h"

namespace {

using nNetwork::Connect;
using nNetwork::SessionDriver;
using Steady = std::chrono::steady_clock;

// Both processes derive their driven clocks from the one monotonic clock of
// the machine, so that neither runs ahead of the other however fast its
// frames go: one real millisecond is SPEED driven ones.
constexpr std::int64_t SPEED = 5;
// A child the test lost track of ends by itself.
constexpr std::chrono::seconds CHILD_LIFETIME{90};
constexpr u32 PROCEDURE = 1500;
// A waits while B signs in, searches and joins, each within its own bound:
// on a loaded machine the steps add up.
constexpr std::chrono::milliseconds CHILD_STEPS_BOUND = 3 * testsupport::kWaitBound;

using rpc_test::CallLog;

// A peer's remote-procedure system (ids from 1000 free for the game) with
// procedure 1500; made and taken down while the peer is current.
struct Procedures {
    SessionPeer& peer;
    std::unique_ptr<sRemoteProcedure> system;
    std::unique_ptr<CallLog> log;
    explicit Procedures(SessionPeer& p) : peer(p) {
        peer.use();
        system = std::make_unique<sRemoteProcedure>();
        system->reserveIds(-1001);
        log = std::make_unique<CallLog>();
        log->registerProcedure(PROCEDURE, "");
    }
    ~Procedures() {
        peer.use();
        log.reset();
        system.reset();
    }
};

class TwoProcessSessionTest : public NetTest {
protected:
    ~TwoProcessSessionTest() override {
        killChild();
        for (int fd : {mGoPipe[0], mGoPipe[1], mStatusPipe[0], mStatusPipe[1]})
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
    // Frames of the peer until `done`, within the bound.
    bool framesUntil(SessionPeer& peer, const std::function<bool()>& done,
                     std::chrono::milliseconds bound = testsupport::kWaitBound) {
        return testsupport::waitUntil(
            [&] {
                frame(peer);
                return done();
            },
            bound);
    }
    // The peer's session is up: A creates one.
    ::testing::AssertionResult create(SessionPeer& a) {
        if (!framesUntil(a, [&] { return a.network->isSignedIn(); }))
            return ::testing::AssertionFailure() << "never signed in";
        a.openSession();
        a.use();
        a.session->start();
        if (a.state() != SessionDriver::STATE_IDLE) return ::testing::AssertionFailure() << "no session service";
        if (!a.session->mDriver.create()) return ::testing::AssertionFailure() << "create refused";
        if (!framesUntil(a, [&] { return a.state() == SessionDriver::STATE_SESSION; }))
            return ::testing::AssertionFailure() << "no session: " << a.listener.all();
        return ::testing::AssertionSuccess();
    }
    // The member of A's session that is not A, -1 while there is none that
    // A heard join.
    static s32 otherMember(SessionPeer& a) {
        for (u32 m = 0; m < 16; ++m)
            if (static_cast<s32>(m) != a.db().getSelfIndex() && a.db().isMemberValid(m) &&
                a.listener.has("memberJoin " + std::to_string(m)))
                return static_cast<s32>(m);
        return -1;
    }
    // What the child has said so far, one line a report.
    const std::string& status() {
        char buffer[256];
        ssize_t n;
        while ((n = ::read(mStatusPipe[0], buffer, sizeof(buffer))) > 0) mStatus.append(buffer, static_cast<size_t>(n));
        return mStatus;
    }
    bool heard(const std::string& line) { return status().find(line + "\n") != std::string::npos; }
    void killChild() {
        if (mChild <= 0) return;
        ::kill(mChild, SIGKILL);
        ::waitpid(mChild, nullptr, 0);
        mChild = -1;
    }
    // Freezes the child: it sends nothing more, while its connection to the
    // store hub stays open, so the hub does not announce it as gone and the
    // only way to lose it is the unresponsive limit. (A killed child's hub
    // connection closes at once, and the lobby's leave could come first.)
    void freezeChild() {
        if (mChild > 0) ::kill(mChild, SIGSTOP);
    }

    // ---- in the child ----
    void report(const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] const ssize_t n = ::write(mStatusPipe[1], text.data(), text.size());
    }
    [[noreturn]] void fail(const std::string& why) {
        report("fail " + why);
        ::_exit(1);
    }
    // The value the test's process sends when B may start.
    std::uint16_t awaitGo() {
        std::uint16_t value = 0;
        pollfd wait{mGoPipe[0], POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(testsupport::kWaitMs)) != 1 ||
            ::read(mGoPipe[0], &value, sizeof(value)) != static_cast<ssize_t>(sizeof(value)))
            fail("no word to start");
        return value;
    }
    // Frames until `done`, within the wait bound and the child's lifetime.
    bool childFramesUntil(SessionPeer& b, const std::function<bool()>& done) {
        const auto end = std::min(mChildEnd, Steady::now() + testsupport::kWaitBound);
        while (Steady::now() < end) {
            if (done()) return true;
            frame(b);
        }
        return false;
    }
    // B searches, picks the first session found and joins it.
    void searchAndJoin(SessionPeer& b) {
        if (!childFramesUntil(b, [&] { return b.network->isSignedIn(); })) fail("never signed in");
        b.openSession();
        b.use();
        b.session->start();
        report("searching");
        if (!b.session->mDriver.search() || !childFramesUntil(b, [&] { return b.listener.has("search 1"); }))
            fail("search: " + b.listener.all());
        report("joining");
        b.use();
        if (!b.session->selectSearchResult(0) || !b.session->mDriver.join() ||
            !childFramesUntil(b, [&] {
                const s32 host = b.db().getHostIndex();
                return b.listener.has("join 1") && host >= 0 && b.listener.has("memberJoin " + std::to_string(host));
            }))
            fail("join: " + b.listener.all() + " host " + std::to_string(b.db().getHostIndex()) + " self " +
                 std::to_string(b.db().getSelfIndex()) + " error " + std::to_string(static_cast<u32>(b.session->getLastError().mNo)));
    }

    // Forks the child before any thread starts; the child runs `body` and
    // ends. B waits for the word of the test's process before it starts.
    void startChild(const std::function<void()>& body) {
        ASSERT_EQ(::pipe(mGoPipe), 0);
        ASSERT_EQ(::pipe(mStatusPipe), 0);
        mEpoch = Steady::now();
        mBase = clock.counts();
        mChild = ::fork();
        ASSERT_GE(mChild, 0);
        if (mChild == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(mGoPipe[1]);
            ::close(mStatusPipe[0]);
            mChildEnd = Steady::now() + CHILD_LIFETIME;
            body();
            ::_exit(2);  // the body ends the child before
        }
        ::close(mGoPipe[0]);
        ::close(mStatusPipe[1]);
        mGoPipe[0] = mStatusPipe[1] = -1;
        ASSERT_EQ(::fcntl(mStatusPipe[0], F_SETFL, O_NONBLOCK), 0);
    }
    void go(std::uint16_t value) {
        ASSERT_EQ(::write(mGoPipe[1], &value, sizeof(value)), static_cast<ssize_t>(sizeof(value)));
    }

    pid_t mChild = -1;
    int mGoPipe[2] = {-1, -1};
    int mStatusPipe[2] = {-1, -1};
    std::string mStatus;
    Steady::time_point mEpoch;
    Steady::time_point mChildEnd;
    std::int64_t mBase = 0;
};

TEST_F(TwoProcessSessionTest, AKilledPeerInAnotherProcessIsDroppedAfterTheUnresponsiveLimit) {
    startChild([this] {
        const std::uint16_t hubPort = awaitGo();
        SessionPeer b(hubPort, bob, {23, 10, 40, 0.05f}, {29, 10, 40, 0.05f});
        searchAndJoin(b);
        report("joined");
        while (Steady::now() < mChildEnd) frame(b);  // on until killed
        ::_exit(0);
    });
    const std::uint16_t port = hub.serve();
    ASSERT_NE(port, 0);
    SessionPeer a(hub, alice, store::wire::Quality{11, 10, 40, 0.05f});
    ASSERT_TRUE(create(a));
    go(port);

    // B finds A's session and joins; both hear of each other.
    s32 bIndex = -1;
    ASSERT_TRUE(framesUntil(
        a, [&] { return heard("joined") && (bIndex = otherMember(a)) >= 0; }, CHILD_STEPS_BOUND))
        << "child: " << status() << " | A: " << a.listener.all();
    const s32 route = a.db().getMember(static_cast<u32>(bIndex)).RouteIndex;
    ASSERT_GE(route, 0);
    ASSERT_TRUE(framesUntil(a, [&] { return a.db().getRoute(static_cast<u32>(route)).mEstablished; }));

    // B's process stops answering without a word.
    freezeChild();
    syncClock();
    const std::int64_t killedAt = clock.counts();
    const std::string left = "memberLeave " + std::to_string(bIndex);
    const std::string before = a.listener.all();
    ASSERT_TRUE(framesUntil(a, [&] { return a.listener.has(left); })) << "A: " << a.listener.all();
    // B's last health check came at most a few seconds before it died.
    const std::int64_t silentMs = (clock.counts() - killedAt) / win32::kCountsPerMs;
    EXPECT_GE(silentMs, static_cast<std::int64_t>(Connect::UNRESPONSIVE_LIMIT) - 5000)
        << "A before: " << before << " | A: " << a.listener.all() << " | child: " << status();
    EXPECT_EQ(a.connect().getLastDropError().mNo, Connect::ERROR_UNRESPONSIVE);
    EXPECT_FALSE(a.db().getRoute(static_cast<u32>(route)).isInUse());
    EXPECT_EQ(a.state(), SessionDriver::STATE_SESSION);
    EXPECT_TRUE(a.session->isInSession());
    EXPECT_FALSE(a.listener.has("fatal"));
}

TEST_F(TwoProcessSessionTest, OverSocketSessionsBFindsAJoinsAndARemoteCallTravels) {
    // Ports: A public, private, peer-to-peer; then B's. A search's broadcast
    // reaches both public ports on loopback.
    const std::vector<u16> ports = freeUdpPorts(6);
    winsock::headless::setBroadcastPorts({ports[0], ports[3]});
    // Each instance's ports, and its window, whose process gives the
    // instance's id.
    auto setUp = [&](SessionPeer& p, size_t first, HWND window) {
        KzNetPlatformState* platform = p.network->getCore()->getPlatformState();
        for (s32 i = 0; i < 3; ++i) platform->setPortOverride(i, ports[first + static_cast<size_t>(i)]);
        platform->setWindow(window);
    };
    startChild([&] {
        awaitGo();
        SessionPeer b(hub, bob, {}, sNetwork::SERVICE_SOCKET);
        setUp(b, 3, testsupport::createPlainWindow(0, 64, 64));
        searchAndJoin(b);
        Procedures procedures(b);
        rpc_test::PropertyMsg call;
        call.mValue = -4242;
        call.mText = "from the other process";
        b.use();
        procedures.log->sendTo(PROCEDURE, &call, nNetwork::Session::SEND_RELIABLE, b.db().getHostIndex());
        report("sent " + std::to_string(b.db().getSelfIndex()));
        while (Steady::now() < mChildEnd) frame(b);  // on until killed
        ::_exit(0);
    });
    SessionPeer a(hub, alice, {}, sNetwork::SERVICE_SOCKET);
    const HWND window = testsupport::createPlainWindow(0, 64, 64);
    ASSERT_NE(window, nullptr);
    setUp(a, 0, window);
    ASSERT_TRUE(create(a));
    Procedures procedures(a);
    go(1);

    s32 bIndex = -1;
    ASSERT_TRUE(framesUntil(
        a, [&] { return !procedures.log->calls.empty() && (bIndex = otherMember(a)) >= 0; }, CHILD_STEPS_BOUND))
        << "child: " << status() << " | A: " << a.listener.all();
    EXPECT_TRUE(heard("sent " + std::to_string(bIndex))) << status();
    ASSERT_EQ(procedures.log->calls.size(), 1u);
    EXPECT_EQ(procedures.log->calls[0].sender, bIndex);
    EXPECT_EQ(procedures.log->calls[0].value, -4242);
    EXPECT_EQ(procedures.log->calls[0].text, "from the other process");
    EXPECT_EQ(procedures.system->getDropped(), 0u) << procedures.system->getDropReason();
    killChild();
    a.network->getCore()->getPlatformState()->setWindow(nullptr);
    DestroyWindow(window);
}

}  // namespace
