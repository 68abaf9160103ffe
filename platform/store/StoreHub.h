#pragma once
// The store hub: the stand-in for the store's servers. It holds the users
// (64-bit ids of individual accounts, persona names, signed-on flags, friend
// lists, achievements) and the lobbies, and carries messages between its
// clients with each client's latency and loss. It runs in the test's process
// (clients made with the hub object) or serves clients of other processes
// over loopback (127.0.0.1 only, see serve()).
//
//   store::Hub hub;
//   std::uint64_t alice = hub.addUser("Alice");
//   store::Client client(hub, alice);
//   client.makeCurrent();
//   SteamAPI_Init();
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace store {

struct HubCore;

class Hub {
public:
    Hub();
    // Stops the hub: every client sees the store stop.
    ~Hub();
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    // A new user with the next account number; signed on unless told not.
    std::uint64_t addUser(const std::string& name, bool loggedOn = true);
    // Signs a user on or off; the user's clients hear it. False for an
    // unknown user.
    bool setLoggedOn(std::uint64_t user, bool loggedOn);
    bool isLoggedOn(std::uint64_t user) const;
    // Renames a user; every client learns the new name and the user's
    // friends get a name-change notice.
    void setPersonaName(std::uint64_t user, const std::string& name);
    std::string personaName(std::uint64_t user) const;
    // Replaces a user's friend list (ids need not be users of the hub); the
    // user gets a relationship notice for every friend added or removed.
    void setFriends(std::uint64_t user, const std::vector<std::uint64_t>& friends);
    // Makes two users friends of each other.
    void addFriends(std::uint64_t a, std::uint64_t b);
    std::vector<std::uint64_t> friends(std::uint64_t user) const;
    bool achieved(std::uint64_t user, const std::string& name) const;

    // A lobby with its data, owned by a user.
    std::uint64_t createLobby(std::uint64_t owner, const std::map<std::string, std::string>& data = {});
    void setLobbyData(std::uint64_t lobby, const std::string& key, const std::string& value);
    // `to` accepts an invitation from `from` to the lobby (a join request
    // notice on `to`'s clients).
    void inviteToLobby(std::uint64_t from, std::uint64_t to, std::uint64_t lobby);

    // A leaderboard that clients can find by name (the existing one when
    // the name is taken); answers its handle.
    std::uint64_t createLeaderboard(const std::string& name);
    // The folder that holds the remote storage's user folders for the
    // hub's in-process clients ("StoreRemoteStorage" under the current
    // directory unless set).
    void setStorageFolder(const std::string& folder);
    std::string storageFolder() const;

    std::uint32_t appId() const;
    void setAppId(std::uint32_t appId);

    // Lets the user's clients go: they stay running but are signed off.
    void dropClient(std::uint64_t user);
    // Stops the store: every client sees the store not running.
    void stop();
    bool isRunning() const;
    // Number of clients connected for the user.
    int connectionCount(std::uint64_t user) const;

    // Serves clients of other processes on 127.0.0.1 from a thread of its
    // own. Port 0 takes any free port. Answers the port, 0 on failure.
    std::uint16_t serve(std::uint16_t port = 0);

    std::shared_ptr<HubCore> core() const { return mCore; }

private:
    std::shared_ptr<HubCore> mCore;
};

}  // namespace store
