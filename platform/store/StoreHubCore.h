#pragma once
// Inside of the store hub, shared by the hub object and its in-process
// clients (which keep it alive while they hold it).
//
// Leaderboard requests are in StoreHubServices.cpp.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/store/StoreWire.h"

namespace store {

struct HubCore {
    struct User {
        std::uint64_t id = 0;
        std::string name;
        bool loggedOn = true;
        std::vector<std::uint64_t> friends;
        std::map<std::string, bool> achievements;
    };
    struct Lobby {
        std::uint64_t id = 0;
        std::uint64_t owner = 0;
        std::map<std::string, std::string> data;
        std::uint32_t type = 2;
        bool joinable = true;
        std::uint32_t limit = 4;
        std::vector<std::uint64_t> members;
    };
    struct Ticket {
        std::uint64_t user = 0;
        std::uint32_t handle = 0;
        bool cancelled = false;
    };
    // A validation asked for a ticket the hub has not heard issued yet. The
    // issuer registers a ticket over its own link while the ticket travels
    // to the validator as a peer packet, which may overtake it: the answer
    // waits for the issue, up to a deadline.
    struct PendingValidation {
        std::uint64_t connection = 0;  // the validator's
        std::uint64_t of = 0;
        std::string ticket;
        std::uint64_t deadline = 0;
    };
    struct Score {
        std::uint64_t user = 0;
        std::int32_t score = 0;
        std::vector<std::int32_t> details;
        std::uint64_t order = 0;  // ties keep the earlier upload ahead
    };
    struct Leaderboard {
        std::uint64_t id = 0;
        std::vector<Score> scores;  // best first
    };
    struct Connection {
        std::uint64_t id = 0;
        std::uint64_t user = 0;  // 0 until the client said hello
        int fd = -1;             // -1: a client in this process
        wire::DelayQueue toClient;
        std::vector<std::uint8_t> readBuffer;
        bool closing = false;  // removed once its last message went out
    };

    ~HubCore();

    // Everything below is called with `lock` held.
    std::uint64_t addUser(const std::string& name, bool loggedOn);
    User* findUser(std::uint64_t id);
    void send(Connection& c, wire::Writer& message, bool lossy = false);
    void sendToUser(std::uint64_t user, wire::Writer& message);
    // Sends and closes at once, ahead of anything waiting.
    void sendLast(Connection& c, wire::Writer& message);
    // The greeting of a client: its user, the directory of names.
    bool greet(Connection& c, std::uint64_t user, const std::string& name,
               std::vector<std::vector<std::uint8_t>>& out);
    void handle(Connection& c, const std::uint8_t* data, std::size_t size);
    // Leaderboard requests (StoreHubServices.cpp); false for another kind.
    bool handleService(Connection& c, User& user, std::uint8_t kind, wire::Reader& in);
    // Tells the client which of the changed achievements were stored.
    void statsStored(Connection& c, const std::map<std::string, bool>& changed);
    void closeAll(wire::Kind last);
    // The lobby's data and info to one connection, or to every member.
    void sendLobby(Connection& c, const Lobby& lobby);
    void publishLobby(const Lobby& lobby);
    void leaveLobby(std::uint64_t user, std::uint64_t lobby);
    void leaveAllLobbies(std::uint64_t user);
    bool matches(const Lobby& lobby, const std::vector<std::tuple<std::string, std::int32_t, std::int32_t>>& filters);
    void wake();
    // Ticket validation: the response word for a ticket the hub knows; the
    // waiting validations answered when their ticket is issued or expired.
    std::int32_t ticketResponse(std::uint64_t of, const std::string& ticket) const;
    void answerValidation(std::uint64_t connection, std::uint64_t of, std::int32_t response);
    void settlePendingValidations(std::uint64_t now);

    // In-process clients.
    std::uint64_t connectLocal(std::uint64_t user, const std::string& name, const wire::Quality& down,
                               std::vector<std::vector<std::uint8_t>>& greeting);
    void receiveLocal(std::uint64_t connection, const std::vector<std::uint8_t>& bytes);
    // The next message due for the client; *gone when the connection no
    // longer exists.
    bool takeDue(std::uint64_t connection, std::uint64_t now, std::vector<std::uint8_t>& out, bool* gone);
    void disconnect(std::uint64_t connection);

    // The loopback server.
    void serveLoop();

    mutable std::mutex lock;
    bool running = true;
    std::uint32_t appId = 1000;
    std::uint32_t nextAccount = 1;
    std::uint32_t nextLobby = 1;
    std::map<std::uint64_t, User> users;
    std::map<std::uint64_t, Lobby> lobbies;
    std::map<std::string, Ticket> tickets;  // by ticket bytes
    std::vector<PendingValidation> pendingValidations;
    std::map<std::uint64_t, std::unique_ptr<Connection>> connections;
    std::uint64_t nextConnection = 1;
    std::map<std::string, Leaderboard> leaderboards;
    std::uint64_t nextLeaderboard = 1;
    std::uint64_t nextScoreOrder = 1;
    std::string storageFolder = "StoreRemoteStorage";

    std::thread server;
    std::atomic<bool> serving{false};
    int listener = -1;
    int wakePipe[2] = {-1, -1};
};

}  // namespace store
