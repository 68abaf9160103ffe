#include "platform/store/StoreHub.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/store/Store.h"
#include "platform/store/StoreHubCore.h"

namespace store {

using wire::Writer;

namespace {
// How long a validation waits for its ticket's issue: longer than a peer
// takes to stop answering, so that a silent peer is dropped as silent.
constexpr std::uint64_t kPendingValidationMs = 30000;
}  // namespace

// ---- the hub's inside ----------------------------------------------------------

HubCore::~HubCore() {
    if (server.joinable()) {
        serving = false;
        wake();
        server.join();
    }
    for (auto& [id, c] : connections) wire::closeSocket(c->fd);
    wire::closeSocket(listener);
    wire::closeSocket(wakePipe[0]);
    wire::closeSocket(wakePipe[1]);
}

std::uint64_t HubCore::addUser(const std::string& name, bool loggedOn) {
    User user;
    user.id = makeId(nextAccount++, kInstanceDesktop, kTypeIndividual, kUniversePublic);
    user.name = name;
    user.loggedOn = loggedOn;
    users[user.id] = user;
    Writer entry(wire::DIRECTORY);
    entry.u32(1).u64(user.id).text(user.name);
    for (auto& [id, c] : connections)
        if (c->user) send(*c, entry);
    return user.id;
}

HubCore::User* HubCore::findUser(std::uint64_t id) {
    auto it = users.find(id);
    return it == users.end() ? nullptr : &it->second;
}

void HubCore::send(Connection& c, Writer& message, bool lossy) {
    if (c.closing) return;
    c.toClient.push(message.bytes(), lossy, wire::nowMs());
    if (c.fd >= 0) wake();
}

void HubCore::sendToUser(std::uint64_t user, Writer& message) {
    for (auto& [id, c] : connections)
        if (c->user == user) send(*c, message);
}

void HubCore::sendLast(Connection& c, Writer& message) {
    if (c.closing) return;
    c.toClient.clear();
    c.toClient.setQuality({});
    c.toClient.push(message.bytes(), false, 0);
    c.closing = true;
    if (c.fd >= 0) wake();
}

bool HubCore::greet(Connection& c, std::uint64_t user, const std::string& name,
                    std::vector<std::vector<std::uint8_t>>& out) {
    if (!running) return false;
    if (user == 0) {
        // By name, or a new user of that name.
        for (auto& [id, u] : users)
            if (!name.empty() && u.name == name) user = id;
        if (user == 0) user = addUser(name.empty() ? "Player" + std::to_string(nextAccount) : name, true);
    }
    User* u = findUser(user);
    if (!u) return false;
    c.user = user;
    Writer welcome(wire::WELCOME);
    welcome.u64(u->id).text(u->name).u8(u->loggedOn).u32(appId).u32(static_cast<std::uint32_t>(u->friends.size()));
    for (std::uint64_t f : u->friends) welcome.u64(f);
    Writer directory(wire::DIRECTORY);
    directory.u32(static_cast<std::uint32_t>(users.size()));
    for (auto& [id, other] : users) directory.u64(id).text(other.name);
    // The directory first: a client is ready once it has its welcome.
    out.push_back(std::move(directory.bytes()));
    out.push_back(std::move(welcome.bytes()));
    return true;
}

std::int32_t HubCore::ticketResponse(std::uint64_t of, const std::string& ticket) const {
    // 0 OK, 5 not a ticket of that user, 6 cancelled.
    const auto it = tickets.find(ticket);
    if (it == tickets.end() || it->second.user != of) return 5;
    return it->second.cancelled ? 6 : 0;
}

void HubCore::answerValidation(std::uint64_t connection, std::uint64_t of, std::int32_t response) {
    const auto it = connections.find(connection);
    if (it == connections.end() || it->second->closing) return;
    Writer result(wire::TICKET_RESULT);
    result.u64(of).s32(response);
    send(*it->second, result);
}

void HubCore::settlePendingValidations(std::uint64_t now) {
    for (std::size_t i = 0; i < pendingValidations.size();) {
        const PendingValidation& p = pendingValidations[i];
        if (tickets.count(p.ticket) || now >= p.deadline) {
            answerValidation(p.connection, p.of, ticketResponse(p.of, p.ticket));
            pendingValidations.erase(pendingValidations.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void HubCore::handle(Connection& c, const std::uint8_t* data, std::size_t size) {
    if (!pendingValidations.empty()) settlePendingValidations(wire::nowMs());
    wire::Reader in(data, size);
    const std::uint8_t kind = in.u8();
    User* user = findUser(c.user);
    if (!user || in.failed()) return;
    switch (kind) {
        case wire::REQUEST_STATS: {
            Writer stats(wire::STATS);
            stats.u64(appId).s32(user->loggedOn ? kResultOK : 2).u64(user->id);
            stats.u32(static_cast<std::uint32_t>(user->achievements.size()));
            for (auto& [name, on] : user->achievements) stats.text(name).u8(on);
            send(c, stats);
            break;
        }
        case wire::STORE_STATS: {
            const std::uint32_t n = in.count(5);
            std::map<std::string, bool> changed;
            for (std::uint32_t i = 0; i < n && !in.failed(); ++i) {
                std::string name = in.text();
                changed[name] = in.u8() != 0;
            }
            if (in.failed()) return;  // malformed: dropped whole
            for (auto& [name, on] : changed) user->achievements[name] = on;
            statsStored(c, changed);
            break;
        }
        case wire::REQUEST_LOBBY: {
            const std::uint64_t id = in.u64();
            if (in.failed()) return;
            auto lobby = lobbies.find(id);
            Writer answer(wire::LOBBY_DATA);
            answer.u64(id).u8(lobby != lobbies.end());
            if (lobby == lobbies.end()) {
                answer.u32(0);
            } else {
                answer.u32(static_cast<std::uint32_t>(lobby->second.data.size()));
                for (auto& [key, value] : lobby->second.data) answer.text(key).text(value);
            }
            send(c, answer);
            break;
        }
        case wire::P2P_CONNECT: {
            const std::uint64_t to = in.u64();
            if (in.failed()) return;
            User* target = findUser(to);
            bool online = false;
            for (auto& [id, other] : connections) online = online || (other->user == to && !other->closing);
            if (!target || !online || !target->loggedOn) {
                Writer fail(wire::P2P_FAIL);
                fail.u64(to).u8(target && target->loggedOn ? 1 : 3);
                send(c, fail);
                return;
            }
            Writer request(wire::P2P_REQUEST);
            request.u64(user->id);
            sendToUser(to, request);
            break;
        }
        case wire::P2P_SEND: {
            const std::uint64_t to = in.u64();
            const std::uint32_t channel = in.u32();
            std::string bytes = in.text();
            if (in.failed() || bytes.size() > 1200) return;
            for (auto& [id, other] : connections) {
                if (other->user != to || other->closing) continue;
                Writer packet(wire::P2P_PACKET);
                packet.u64(user->id).u32(channel).text(bytes);
                send(*other, packet, true);
            }
            break;
        }
        case wire::P2P_ACCEPT: {
            const std::uint64_t to = in.u64();
            if (in.failed()) return;
            Writer accepted(wire::P2P_ACCEPTED);
            accepted.u64(user->id);
            sendToUser(to, accepted);
            break;
        }
        case wire::LOBBY_CREATE: {
            const std::uint32_t type = in.u32();
            const std::uint32_t limit = in.u32();
            if (in.failed()) return;
            Writer created(wire::LOBBY_CREATED);
            if (!user->loggedOn || limit == 0 || limit > 250 || type > 3) {
                created.s32(2).u64(0);
                send(c, created);
                return;
            }
            Lobby lobby;
            lobby.id = makeId(nextLobby++, kInstanceLobby, kTypeChat, kUniversePublic);
            lobby.owner = user->id;
            lobby.type = type;
            lobby.limit = limit;
            lobby.members.push_back(user->id);
            lobbies[lobby.id] = lobby;
            sendLobby(c, lobby);
            created.s32(kResultOK).u64(lobby.id);
            send(c, created);
            break;
        }
        case wire::LOBBY_JOIN: {
            const std::uint64_t id = in.u64();
            if (in.failed()) return;
            Writer entered(wire::LOBBY_ENTERED);
            auto it = lobbies.find(id);
            std::uint32_t response = 1;
            if (it == lobbies.end()) {
                response = 2;
            } else if (!it->second.joinable) {
                response = 5;
            } else if (std::find(it->second.members.begin(), it->second.members.end(), user->id) ==
                       it->second.members.end()) {
                if (it->second.members.size() >= it->second.limit) {
                    response = 4;
                } else {
                    it->second.members.push_back(user->id);
                    Writer chat(wire::LOBBY_CHAT);
                    chat.u64(id).u64(user->id).u64(user->id).u32(1);
                    for (std::uint64_t member : it->second.members)
                        if (member != user->id) sendToUser(member, chat);
                    publishLobby(it->second);
                }
            }
            if (response == 1) sendLobby(c, it->second);
            entered.u64(id).u32(response);
            send(c, entered);
            break;
        }
        case wire::LOBBY_LEAVE: {
            const std::uint64_t id = in.u64();
            if (!in.failed()) leaveLobby(user->id, id);
            break;
        }
        case wire::LOBBY_SET_DATA: {
            const std::uint64_t id = in.u64();
            std::string key = in.text();
            std::string value = in.text();
            auto it = lobbies.find(id);
            if (in.failed() || it == lobbies.end() || it->second.owner != user->id) return;
            it->second.data[key] = value;
            publishLobby(it->second);
            break;
        }
        case wire::LOBBY_LIST: {
            const std::uint32_t maxResults = in.u32();
            std::vector<std::tuple<std::string, std::int32_t, std::int32_t>> filters(in.count(12));
            for (auto& [key, value, comparison] : filters) {
                key = in.text();
                value = in.s32();
                comparison = in.s32();
            }
            if (in.failed()) return;
            std::vector<std::uint64_t> found;
            for (auto& [id, lobby] : lobbies) {
                if (maxResults && found.size() >= maxResults) break;
                if (lobby.type != 2 || !lobby.joinable || lobby.members.size() >= lobby.limit) continue;
                if (!matches(lobby, filters)) continue;
                found.push_back(id);
                sendLobby(c, lobby);
            }
            Writer list(wire::LOBBY_MATCHES);
            list.u32(static_cast<std::uint32_t>(found.size()));
            for (std::uint64_t id : found) list.u64(id);
            send(c, list);
            break;
        }
        case wire::LOBBY_SET_OWNER:
        case wire::LOBBY_SET_TYPE:
        case wire::LOBBY_SET_JOINABLE: {
            const std::uint64_t id = in.u64();
            const std::uint64_t value = kind == wire::LOBBY_SET_OWNER ? in.u64()
                                        : kind == wire::LOBBY_SET_TYPE ? in.u32()
                                                                       : in.u8();
            auto it = lobbies.find(id);
            if (in.failed() || it == lobbies.end() || it->second.owner != user->id) return;
            Lobby& lobby = it->second;
            if (kind == wire::LOBBY_SET_OWNER) {
                if (std::find(lobby.members.begin(), lobby.members.end(), value) == lobby.members.end()) return;
                lobby.owner = value;
            } else if (kind == wire::LOBBY_SET_TYPE) {
                if (value > 3) return;
                lobby.type = static_cast<std::uint32_t>(value);
            } else {
                lobby.joinable = value != 0;
            }
            publishLobby(lobby);
            break;
        }
        case wire::TICKET_ISSUE: {
            const std::uint32_t handle = in.u32();
            std::string ticket = in.text();
            if (in.failed() || ticket.empty()) return;
            tickets[ticket] = Ticket{user->id, handle, false};
            settlePendingValidations(wire::nowMs());
            break;
        }
        case wire::TICKET_CANCEL: {
            const std::uint32_t handle = in.u32();
            if (in.failed()) return;
            for (auto& [bytes, ticket] : tickets)
                if (ticket.user == user->id && ticket.handle == handle) ticket.cancelled = true;
            break;
        }
        case wire::TICKET_VALIDATE: {
            const std::uint64_t of = in.u64();
            std::string ticket = in.text();
            if (in.failed()) return;
            bool issuerOnline = false;
            for (const auto& [id, other] : connections) issuerOnline = issuerOnline || (other->user == of && !other->closing);
            if (tickets.count(ticket) || !issuerOnline) {
                answerValidation(c.id, of, ticketResponse(of, ticket));
            } else {
                pendingValidations.push_back({c.id, of, std::move(ticket), wire::nowMs() + kPendingValidationMs});
            }
            break;
        }
        default:
            handleService(c, *user, kind, in);  // other kinds are dropped there
            break;
    }
}

void HubCore::sendLobby(Connection& c, const Lobby& lobby) {
    Writer data(wire::LOBBY_DATA);
    data.u64(lobby.id).u8(1).u32(static_cast<std::uint32_t>(lobby.data.size()));
    for (auto& [key, value] : lobby.data) data.text(key).text(value);
    send(c, data);
    Writer info(wire::LOBBY_INFO);
    info.u64(lobby.id).u64(lobby.owner).u32(lobby.limit).u32(lobby.type).u8(lobby.joinable);
    info.u32(static_cast<std::uint32_t>(lobby.members.size()));
    for (std::uint64_t member : lobby.members) info.u64(member);
    send(c, info);
}

void HubCore::publishLobby(const Lobby& lobby) {
    for (auto& [id, c] : connections)
        if (std::find(lobby.members.begin(), lobby.members.end(), c->user) != lobby.members.end()) sendLobby(*c, lobby);
}

void HubCore::leaveLobby(std::uint64_t user, std::uint64_t id) {
    auto it = lobbies.find(id);
    if (it == lobbies.end()) return;
    Lobby& lobby = it->second;
    auto at = std::find(lobby.members.begin(), lobby.members.end(), user);
    if (at == lobby.members.end()) return;
    lobby.members.erase(at);
    if (lobby.members.empty()) {
        lobbies.erase(it);
        return;
    }
    if (lobby.owner == user) lobby.owner = lobby.members.front();
    Writer chat(wire::LOBBY_CHAT);
    chat.u64(id).u64(user).u64(user).u32(2);
    for (std::uint64_t member : lobby.members) sendToUser(member, chat);
    publishLobby(lobby);
}

bool HubCore::matches(const Lobby& lobby,
                      const std::vector<std::tuple<std::string, std::int32_t, std::int32_t>>& filters) {
    for (const auto& [key, value, comparison] : filters) {
        auto it = lobby.data.find(key);
        if (it == lobby.data.end()) return false;
        char* end = nullptr;
        const long have = std::strtol(it->second.c_str(), &end, 10);
        if (end == it->second.c_str()) return false;
        bool ok;
        switch (comparison) {
            case -2: ok = have <= value; break;
            case -1: ok = have < value; break;
            case 0: ok = have == value; break;
            case 1: ok = have > value; break;
            case 2: ok = have >= value; break;
            case 3: ok = have != value; break;
            default: ok = false; break;
        }
        if (!ok) return false;
    }
    return true;
}

void HubCore::closeAll(wire::Kind last) {
    for (auto& [id, c] : connections) {
        Writer message(last);
        sendLast(*c, message);
    }
}

void HubCore::wake() {
    if (wakePipe[1] < 0) return;
    const char byte = 1;
    [[maybe_unused]] ssize_t w = write(wakePipe[1], &byte, 1);
}

std::uint64_t HubCore::connectLocal(std::uint64_t user, const std::string& name, const wire::Quality& down,
                                    std::vector<std::vector<std::uint8_t>>& greeting) {
    auto c = std::make_unique<Connection>();
    c->id = nextConnection++;
    c->toClient.setQuality(down);
    if (!greet(*c, user, name, greeting)) return 0;
    const std::uint64_t id = c->id;
    connections[id] = std::move(c);
    return id;
}

void HubCore::receiveLocal(std::uint64_t connection, const std::vector<std::uint8_t>& bytes) {
    auto it = connections.find(connection);
    if (it == connections.end() || it->second->closing || !running) return;
    handle(*it->second, bytes.data(), bytes.size());
}

bool HubCore::takeDue(std::uint64_t connection, std::uint64_t now, std::vector<std::uint8_t>& out, bool* gone) {
    auto it = connections.find(connection);
    *gone = it == connections.end();
    if (*gone) return false;
    if (!pendingValidations.empty()) settlePendingValidations(now);
    Connection& c = *it->second;
    if (c.toClient.popDue(now, out)) return true;
    if (c.closing && c.toClient.empty()) {
        connections.erase(it);
        *gone = true;
    }
    return false;
}

void HubCore::disconnect(std::uint64_t connection) {
    auto it = connections.find(connection);
    if (it == connections.end()) return;
    const std::uint64_t user = it->second->user;
    connections.erase(it);
    leaveAllLobbies(user);
}

void HubCore::leaveAllLobbies(std::uint64_t user) {
    // A user without a connection left is gone from its lobbies.
    for (auto& [id, c] : connections)
        if (c->user == user) return;
    std::vector<std::uint64_t> in;
    for (auto& [id, lobby] : lobbies)
        if (std::find(lobby.members.begin(), lobby.members.end(), user) != lobby.members.end()) in.push_back(id);
    for (std::uint64_t id : in) leaveLobby(user, id);
}

void HubCore::serveLoop() {
    while (serving) {
        std::vector<pollfd> fds;
        std::vector<std::uint64_t> ids;
        int timeout = 20;
        {
            std::lock_guard<std::mutex> guard(lock);
            const std::uint64_t now = wire::nowMs();
            if (!pendingValidations.empty()) settlePendingValidations(now);
            fds.push_back({wakePipe[0], POLLIN, 0});
            fds.push_back({running ? listener : -1, POLLIN, 0});
            for (auto& [id, c] : connections) {
                if (c->fd < 0) continue;
                fds.push_back({c->fd, POLLIN, 0});
                ids.push_back(id);
                const std::uint64_t due = c->toClient.nextDue();
                if (due != UINT64_MAX) timeout = std::min<int>(timeout, due > now ? static_cast<int>(due - now) : 0);
            }
        }
        poll(fds.data(), fds.size(), timeout);
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (read(wakePipe[0], drain, sizeof(drain)) > 0) {
            }
        }
        std::lock_guard<std::mutex> guard(lock);
        if (fds[1].revents & POLLIN) {
            const int fd = wire::acceptConnection(listener);
            if (fd >= 0) {
                auto c = std::make_unique<Connection>();
                c->id = nextConnection++;
                c->fd = fd;
                connections[c->id] = std::move(c);
            }
        }
        for (std::size_t i = 0; i < ids.size(); ++i) {
            auto it = connections.find(ids[i]);
            if (it == connections.end() || !(fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Connection& c = *it->second;
            std::vector<std::vector<std::uint8_t>> frames;
            const bool open = wire::readFrames(c.fd, c.readBuffer, frames);
            for (auto& frame : frames) {
                if (c.user == 0) {
                    // The first message must be the client's hello.
                    wire::Reader in(frame.data(), frame.size());
                    const std::uint8_t kind = in.u8();
                    const std::uint64_t user = in.u64();
                    const std::string name = in.text();
                    const wire::Quality down = in.quality();
                    std::vector<std::vector<std::uint8_t>> greeting;
                    if (kind != wire::HELLO || in.failed() || !greet(c, user, name, greeting)) {
                        Writer refused(wire::REFUSED);
                        wire::writeFrame(c.fd, refused.bytes());
                        c.closing = true;
                        break;
                    }
                    c.toClient.setQuality(down);
                    for (auto& m : greeting) wire::writeFrame(c.fd, m);
                } else if (!c.closing && running) {
                    handle(c, frame.data(), frame.size());
                }
            }
            if (!open) {
                wire::closeSocket(c.fd);
                const std::uint64_t gone = c.user;
                connections.erase(it);
                leaveAllLobbies(gone);
            }
        }
        // Send what is due; close connections that said their last word.
        const std::uint64_t now = wire::nowMs();
        for (auto it = connections.begin(); it != connections.end();) {
            Connection& c = *it->second;
            if (c.fd < 0) {
                ++it;
                continue;
            }
            std::vector<std::uint8_t> bytes;
            bool ok = true;
            while (ok && c.toClient.popDue(now, bytes)) ok = wire::writeFrame(c.fd, bytes);
            if (!ok || (c.closing && c.toClient.empty())) {
                wire::closeSocket(c.fd);
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// ---- the hub object ----------------------------------------------------------------

Hub::Hub() : mCore(std::make_shared<HubCore>()) {}

Hub::~Hub() {
    stop();
    if (mCore->server.joinable()) {
        // Give the serving thread the chance to tell its clients, then end it.
        const std::uint64_t until = wire::nowMs() + 1000;
        for (;;) {
            bool pending = false;
            {
                std::lock_guard<std::mutex> guard(mCore->lock);
                for (auto& [id, c] : mCore->connections) pending = pending || c->fd >= 0;
            }
            if (!pending || wire::nowMs() > until) break;
            mCore->wake();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        mCore->serving = false;
        mCore->wake();
        mCore->server.join();
    }
}

std::uint64_t Hub::addUser(const std::string& name, bool loggedOn) {
    std::lock_guard<std::mutex> guard(mCore->lock);
    return mCore->addUser(name, loggedOn);
}

bool Hub::setLoggedOn(std::uint64_t user, bool loggedOn) {
    std::lock_guard<std::mutex> guard(mCore->lock);
    HubCore::User* u = mCore->findUser(user);
    if (!u) return false;
    if (u->loggedOn != loggedOn) {
        u->loggedOn = loggedOn;
        Writer state(wire::USER_STATE);
        state.u8(loggedOn);
        mCore->sendToUser(user, state);
    }
    return true;
}

bool Hub::isLoggedOn(std::uint64_t user) const {
    std::lock_guard<std::mutex> guard(mCore->lock);
    HubCore::User* u = mCore->findUser(user);
    return u && u->loggedOn;
}

void Hub::setPersonaName(std::uint64_t user, const std::string& name) {
    std::lock_guard<std::mutex> guard(mCore->lock);
    HubCore::User* u = mCore->findUser(user);
    if (!u) return;
    u->name = name;
    Writer entry(wire::DIRECTORY);
    entry.u32(1).u64(user).text(name);
    for (auto& [id, c] : mCore->connections)
        if (c->user) mCore->send(*c, entry);
    for (auto& [id, other] : mCore->users) {
        if (std::find(other.friends.begin(), other.friends.end(), user) == other.friends.end()) continue;
        Writer persona(wire::PERSONA);
        persona.u64(user).s32(StorePersonaChangeNotice::kNameChanged);
        mCore->sendToUser(id, persona);
    }
}

std::string Hub::personaName(std::uint64_t user) const {
    std::lock_guard<std::mutex> guard(mCore->lock);
    HubCore::User* u = mCore->findUser(user);
    return u ? u->name : std::string();
}

void Hub::setFriends(std::uint64_t user, const std::vector<std::uint64_t>& friends) {
    std::lock_guard<std::mutex> guard(mCore->lock);
    HubCore::User* u = mCore->findUser(user);
    if (!u) return;
    std::vector<std::uint64_t> changed;
    for (std::uint64_t f : friends)
        if (std::find(u->friends.begin(), u->friends.end(), f) == u->friends.end()) changed.push_back(f);
    for (std::uint64_t f : u->friends)
        if (std::find(friends.begin(), friends.end(), f) == friends.end()) changed.push_back(f);
    u->friends = friends;
    Writer list(wire::FRIENDS);
    list.u32(static_cast<std::uint32_t>(friends.size()));
    for (std::uint64_t f : friends) list.u64(f);
    mCore->sendToUser(user, list);
    for (std::uint64_t f : changed) {
        Writer persona(wire::PERSONA);
        persona.u64(f).s32(StorePersonaChangeNotice::kRelationshipChanged);
        mCore->sendToUser(user, persona);
    }
}

void Hub::addFriends(std::uint64_t a, std::uint64_t b) {
    std::vector<std::uint64_t> fa = friends(a), fb = friends(b);
    if (std::find(fa.begin(), fa.end(), b) == fa.end()) fa.push_back(b);
    if (std::find(fb.begin(), fb.end(), a) == fb.end()) fb.push_back(a);
    setFriends(a, fa);
    setFriends(b, fb);
}

std::vector<std::uint64_t> Hub::friends(std::uint64_t user) const {
    std::lock_guard<std::mutex> guard(mCore->lock);
    HubCore::User* u = mCore->findUser(user);
    return u ? u->friends : std::vector<std::uint64_t>();
}

bool Hub::achieved(std::uint64_t user, const std::string& name) const {
    std::lock_guard<std::mutex> guard(mCore->lock);
    HubCore::User* u = mCore->findUser(user);
    if (!u) return false;
    auto it = u->achievements.find(name);
    return it != u->achievements.end() && it->second;
}

std::uint64_t Hub::createLobby(std::uint64_t owner, const std::map<std::string, std::string>& data) {
    std::lock_guard<std::mutex> guard(mCore->lock);
    HubCore::Lobby lobby;
    lobby.id = makeId(mCore->nextLobby++, kInstanceLobby, kTypeChat, kUniversePublic);
    lobby.owner = owner;
    lobby.data = data;
    lobby.members.push_back(owner);
    mCore->lobbies[lobby.id] = lobby;
    return lobby.id;
}

void Hub::setLobbyData(std::uint64_t lobby, const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> guard(mCore->lock);
    auto it = mCore->lobbies.find(lobby);
    if (it != mCore->lobbies.end()) it->second.data[key] = value;
}

void Hub::inviteToLobby(std::uint64_t from, std::uint64_t to, std::uint64_t lobby) {
    std::lock_guard<std::mutex> guard(mCore->lock);
    Writer request(wire::JOIN_REQUEST);
    request.u64(lobby).u64(from);
    mCore->sendToUser(to, request);
}

std::uint32_t Hub::appId() const {
    std::lock_guard<std::mutex> guard(mCore->lock);
    return mCore->appId;
}

void Hub::setAppId(std::uint32_t appId) {
    std::lock_guard<std::mutex> guard(mCore->lock);
    mCore->appId = appId;
}

void Hub::dropClient(std::uint64_t user) {
    std::lock_guard<std::mutex> guard(mCore->lock);
    for (auto& [id, c] : mCore->connections) {
        if (c->user != user) continue;
        Writer dropped(wire::DROPPED);
        mCore->sendLast(*c, dropped);
    }
}

void Hub::stop() {
    std::lock_guard<std::mutex> guard(mCore->lock);
    if (!mCore->running) return;
    mCore->running = false;
    mCore->closeAll(wire::STOPPED);
}

bool Hub::isRunning() const {
    std::lock_guard<std::mutex> guard(mCore->lock);
    return mCore->running;
}

int Hub::connectionCount(std::uint64_t user) const {
    std::lock_guard<std::mutex> guard(mCore->lock);
    int n = 0;
    for (auto& [id, c] : mCore->connections) n += (c->user == user && !c->closing) ? 1 : 0;
    return n;
}

std::uint16_t Hub::serve(std::uint16_t port) {
    std::lock_guard<std::mutex> guard(mCore->lock);
    if (mCore->serving || !mCore->running) return 0;
    if (pipe2(mCore->wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return 0;
    mCore->listener = wire::listenLoopback(&port);
    if (mCore->listener < 0) return 0;
    mCore->serving = true;
    mCore->server = std::thread([core = mCore.get()] { core->serveLoop(); });
    return port;
}

}  // namespace store
