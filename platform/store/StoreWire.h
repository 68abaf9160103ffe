#pragma once
// What travels between a store client and its hub: messages of a kind byte
// and little-endian fields, the delayed queue that gives each direction its
// latency and loss, and the length-prefixed frames of the loopback link.
// Messages from another process are outside input: every read is checked,
// and a message that does not parse is dropped.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace store::wire {

enum Kind : std::uint8_t {
    // client -> hub
    HELLO = 1,            // u64 user (0: by name), string name, quality (down direction)
    REQUEST_STATS = 2,    // -
    STORE_STATS = 3,      // u32 count, count x (string name, u8 achieved)
    REQUEST_LOBBY = 4,    // u64 lobby
    P2P_CONNECT = 5,      // u64 to: opens a peer session
    P2P_SEND = 6,         // u64 to, u32 channel, string bytes (lossy)
    P2P_ACCEPT = 7,       // u64 to: the session that user asked for is accepted
    LOBBY_CREATE = 8,     // u32 type, u32 limit
    LOBBY_JOIN = 9,       // u64 lobby
    LOBBY_LEAVE = 10,     // u64 lobby
    LOBBY_SET_DATA = 11,  // u64 lobby, string key, string value
    LOBBY_LIST = 12,      // u32 max results (0 any), u32 count, count x (string key, s32 value, s32 comparison)
    LOBBY_SET_OWNER = 13, // u64 lobby, u64 owner
    LOBBY_SET_TYPE = 14,  // u64 lobby, u32 type
    LOBBY_SET_JOINABLE = 15, // u64 lobby, u8 joinable
    TICKET_ISSUE = 16,    // u32 handle, string ticket
    TICKET_CANCEL = 17,   // u32 handle
    TICKET_VALIDATE = 18, // u64 user, string ticket
    FIND_LEADERBOARD = 40,   // u64 call, string name
    UPLOAD_SCORE = 41,       // u64 call, u64 board, u8 method, s32 score, u32 count, count x s32 detail
    DOWNLOAD_RANGE = 42,     // u64 call, u64 board, s32 first, s32 last
    DOWNLOAD_USERS = 43,     // u64 call, u64 board, u32 count, count x u64 user
    // hub -> client
    WELCOME = 64,         // u64 user, string name, u8 logged on, u32 app id, u32 count, count x u64 friend
    DIRECTORY = 65,       // u32 count, count x (u64 user, string name)
    USER_STATE = 66,      // u8 logged on
    FRIENDS = 67,         // u32 count, count x u64 friend
    PERSONA = 68,         // u64 user, s32 flags
    STATS = 69,           // u64 game, s32 result, u64 user, u32 count, count x (string name, u8 achieved)
    LOBBY_DATA = 70,      // u64 lobby, u8 success, u32 count, count x (string key, string value)
    JOIN_REQUEST = 71,    // u64 lobby, u64 friend
    DROPPED = 72,         // - the hub let the client go: signed off
    STOPPED = 73,         // - the hub stopped: the store is not running
    REFUSED = 74,         // - no such user
    P2P_REQUEST = 75,     // u64 from: asks for a peer session
    P2P_PACKET = 76,      // u64 from, u32 channel, string bytes (lossy)
    P2P_ACCEPTED = 77,    // u64 from: accepted this user's session
    P2P_FAIL = 78,        // u64 user, u8 session error
    LOBBY_CREATED = 80,   // s32 result, u64 lobby
    LOBBY_ENTERED = 81,   // u64 lobby, u32 response
    LOBBY_INFO = 82,      // u64 lobby, u64 owner, u32 limit, u32 type, u8 joinable, u32 count, count x u64 member
    LOBBY_MATCHES = 83,   // u32 count, count x u64 lobby (their data and info come first)
    LOBBY_CHAT = 84,      // u64 lobby, u64 changed, u64 making change, u32 change
    TICKET_RESULT = 85,   // u64 user, s32 response
    STATS_STORED = 100,       // u64 game, s32 result, u32 count, count x string achievement stored
    LEADERBOARD_FOUND = 101,  // u64 call, u64 board (0: not found)
    SCORE_UPLOADED = 102,     // u64 call, u8 success, u64 board, s32 score, u8 changed
    SCORES_DOWNLOADED = 103,  // u64 call, u64 board, u32 total, u32 count,
                              //   count x (u64 user, s32 rank, s32 score, u32 n, n x s32 detail)
};

// Latency and loss of one direction. Latency is drawn evenly from
// [minMs, maxMs]; loss applies to lossy messages only (peer packets), which
// may also overtake each other. Ordered messages keep their order.
struct Quality {
    std::uint32_t seed = 1;
    std::uint32_t minMs = 0;
    std::uint32_t maxMs = 0;
    float loss = 0.0f;
};

class Writer {
public:
    explicit Writer(Kind kind) { mBytes.push_back(kind); }
    Writer& u8(std::uint8_t v);
    Writer& u32(std::uint32_t v);
    Writer& u64(std::uint64_t v);
    Writer& s32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    Writer& text(const std::string& v);
    Writer& quality(const Quality& q);
    std::vector<std::uint8_t>& bytes() { return mBytes; }

private:
    std::vector<std::uint8_t> mBytes;
};

// Reads fields in order; the first read past the end (or a text longer than
// its limit) sets the failed flag, after which every read gives zero.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
    std::uint8_t u8();
    std::uint32_t u32();
    std::uint64_t u64();
    std::int32_t s32() { return static_cast<std::int32_t>(u32()); }
    std::string text();
    Quality quality();
    // A count of items of at least `itemBytes` each that can still be there.
    std::uint32_t count(std::size_t itemBytes);
    bool failed() const { return mFailed; }
    bool atEnd() const { return mAt == mSize; }

private:
    bool take(void* out, std::size_t n);
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mAt = 0;
    bool mFailed = false;
};

constexpr std::size_t kMaxText = 4096;
constexpr std::size_t kMaxFrame = 1u << 20;

// Milliseconds of the process's clock (the Win32 stand-in's, which tests drive).
std::uint64_t nowMs();

// One direction of a link: messages wait until their due time.
class DelayQueue {
public:
    void setQuality(const Quality& quality);
    // Drops a lossy message by the loss rate, else queues it.
    void push(std::vector<std::uint8_t> bytes, bool lossy, std::uint64_t now);
    // The next message due at `now`, oldest due first.
    bool popDue(std::uint64_t now, std::vector<std::uint8_t>& out);
    // Due time of the first waiting message, or UINT64_MAX.
    std::uint64_t nextDue() const;
    bool empty() const { return mItems.empty(); }
    void clear() { mItems.clear(); }

private:
    struct Item {
        std::uint64_t due;
        std::uint64_t order;
        std::vector<std::uint8_t> bytes;
    };
    std::uint32_t random();
    Quality mQuality;
    std::uint32_t mState[4] = {1, 2, 3, 4};
    std::deque<Item> mItems;  // sorted by (due, order)
    std::uint64_t mLastOrderedDue = 0;
    std::uint64_t mOrder = 0;
};

// ---- loopback frames ----
// A TCP connection to 127.0.0.1:port; -1 on failure.
int connectLoopback(std::uint16_t port);
// A listening socket on 127.0.0.1 (port 0: any); the bound port in *port.
int listenLoopback(std::uint16_t* port);
int acceptConnection(int listener);
void closeSocket(int fd);
// Writes one frame whole (blocking); false when the connection is gone.
bool writeFrame(int fd, const std::vector<std::uint8_t>& bytes);
// Reads what the socket has without blocking into `buffer` and cuts whole
// frames off its front. False when the connection closed or sent a frame
// longer than kMaxFrame.
bool readFrames(int fd, std::vector<std::uint8_t>& buffer, std::vector<std::vector<std::uint8_t>>& frames);
// Waits up to `timeoutMs` for the socket to become readable.
bool waitReadable(int fd, int timeoutMs);

}  // namespace store::wire
