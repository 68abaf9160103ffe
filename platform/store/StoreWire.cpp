#include "platform/store/StoreWire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/win32/Clock.h"

namespace store::wire {

Writer& Writer::u8(std::uint8_t v) {
    mBytes.push_back(v);
    return *this;
}

Writer& Writer::u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) mBytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
}

Writer& Writer::u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) mBytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
}

Writer& Writer::text(const std::string& v) {
    const std::size_t n = std::min(v.size(), kMaxText);
    u32(static_cast<std::uint32_t>(n));
    mBytes.insert(mBytes.end(), v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n));
    return *this;
}

Writer& Writer::quality(const Quality& q) {
    std::uint32_t loss;
    std::memcpy(&loss, &q.loss, 4);
    return u32(q.seed).u32(q.minMs).u32(q.maxMs).u32(loss);
}

bool Reader::take(void* out, std::size_t n) {
    if (mFailed || mSize - mAt < n) {
        mFailed = true;
        std::memset(out, 0, n);
        return false;
    }
    std::memcpy(out, mData + mAt, n);
    mAt += n;
    return true;
}

std::uint8_t Reader::u8() {
    std::uint8_t v;
    take(&v, 1);
    return v;
}

std::uint32_t Reader::u32() {
    std::uint8_t b[4];
    take(b, 4);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

std::uint64_t Reader::u64() {
    const std::uint64_t low = u32();
    return low | static_cast<std::uint64_t>(u32()) << 32;
}

std::string Reader::text() {
    const std::uint32_t n = u32();
    if (mFailed || n > kMaxText || mSize - mAt < n) {
        mFailed = true;
        return {};
    }
    std::string v(reinterpret_cast<const char*>(mData + mAt), n);
    mAt += n;
    return v;
}

Quality Reader::quality() {
    Quality q;
    q.seed = u32();
    q.minMs = u32();
    q.maxMs = u32();
    const std::uint32_t loss = u32();
    std::memcpy(&q.loss, &loss, 4);
    if (!(q.loss >= 0.0f && q.loss <= 1.0f)) q.loss = 0.0f;
    if (q.maxMs < q.minMs) q.maxMs = q.minMs;
    return q;
}

std::uint32_t Reader::count(std::size_t itemBytes) {
    const std::uint32_t n = u32();
    if (mFailed || (itemBytes && n > (mSize - mAt) / itemBytes)) {
        mFailed = true;
        return 0;
    }
    return n;
}

std::uint64_t nowMs() { return static_cast<std::uint64_t>(win32::clockCounts() / win32::kCountsPerMs); }

void DelayQueue::setQuality(const Quality& quality) {
    mQuality = quality;
    // Four words of state from the seed (never all zero).
    std::uint32_t x = quality.seed ? quality.seed : 0x9E3779B9u;
    for (std::uint32_t& w : mState) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        w = x;
    }
}

std::uint32_t DelayQueue::random() {
    std::uint32_t t = mState[0] ^ (mState[0] << 11);
    mState[0] = mState[1];
    mState[1] = mState[2];
    mState[2] = mState[3];
    mState[3] = mState[3] ^ (mState[3] >> 19) ^ t ^ (t >> 8);
    return mState[3];
}

void DelayQueue::push(std::vector<std::uint8_t> bytes, bool lossy, std::uint64_t now) {
    if (lossy && mQuality.loss > 0.0f) {
        const double draw = random() / 4294967296.0;
        if (draw < mQuality.loss) return;
    }
    const std::uint32_t span = mQuality.maxMs - mQuality.minMs;
    std::uint64_t due = now + mQuality.minMs + (span ? random() % (span + 1) : 0);
    if (!lossy) {
        due = std::max(due, mLastOrderedDue);
        mLastOrderedDue = due;
    }
    Item item{due, mOrder++, std::move(bytes)};
    auto at = std::upper_bound(mItems.begin(), mItems.end(), item, [](const Item& a, const Item& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    mItems.insert(at, std::move(item));
}

bool DelayQueue::popDue(std::uint64_t now, std::vector<std::uint8_t>& out) {
    if (mItems.empty() || mItems.front().due > now) return false;
    out = std::move(mItems.front().bytes);
    mItems.pop_front();
    return true;
}

std::uint64_t DelayQueue::nextDue() const { return mItems.empty() ? UINT64_MAX : mItems.front().due; }

namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

}  // namespace

int connectLoopback(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a = loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
}

int listenLoopback(std::uint16_t* port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a = loopback(*port);
    socklen_t length = sizeof(a);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

int acceptConnection(int listener) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return -1;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
}

void closeSocket(int fd) {
    if (fd >= 0) close(fd);
}

// A non-blocking socket that has no room or no data now. POSIX lets
// EWOULDBLOCK be another code than EAGAIN; on Linux they are one.
static bool storeWireWouldBlock(int error) {
#if EWOULDBLOCK != EAGAIN
    if (error == EWOULDBLOCK) return true;
#endif
    return error == EAGAIN;
}

bool writeFrame(int fd, const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() > kMaxFrame) return false;
    std::vector<std::uint8_t> frame(4 + bytes.size());
    const std::uint32_t n = static_cast<std::uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<std::uint8_t>(n >> (8 * i));
    std::copy(bytes.begin(), bytes.end(), frame.begin() + 4);
    std::size_t done = 0;
    while (done < frame.size()) {
        const ssize_t w = send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && storeWireWouldBlock(errno)) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 1000) <= 0) return false;
            continue;
        }
        if (w <= 0) return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

bool readFrames(int fd, std::vector<std::uint8_t>& buffer, std::vector<std::vector<std::uint8_t>>& frames) {
    bool open = true;
    for (;;) {
        std::uint8_t chunk[8192];
        const ssize_t r = recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (r > 0) {
            buffer.insert(buffer.end(), chunk, chunk + r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r == 0 || (r < 0 && !storeWireWouldBlock(errno))) open = false;
        break;
    }
    std::size_t at = 0;
    while (buffer.size() - at >= 4) {
        const std::uint32_t n = static_cast<std::uint32_t>(buffer[at]) | static_cast<std::uint32_t>(buffer[at + 1]) << 8 |
                                static_cast<std::uint32_t>(buffer[at + 2]) << 16 |
                                static_cast<std::uint32_t>(buffer[at + 3]) << 24;
        if (n > kMaxFrame) return false;
        if (buffer.size() - at - 4 < n) break;
        frames.emplace_back(buffer.begin() + static_cast<std::ptrdiff_t>(at + 4),
                            buffer.begin() + static_cast<std::ptrdiff_t>(at + 4 + n));
        at += 4 + n;
    }
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(at));
    return open;
}

bool waitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) > 0;
}

}  // namespace store::wire
