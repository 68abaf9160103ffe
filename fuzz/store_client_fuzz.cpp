// Feeds the store client what its hub could send: the input is cut into
// messages (a 16-bit length, then that many bytes, the first its kind), each
// applied as a hub message, then the raised notices are dispatched and the
// caches the messages filled are read back through the store calls:
// downloaded leaderboard entries with their details, board sizes,
// achievements, lobby data and members, the directory's names and queued peer
// packets. Everything must be refused or read within its bytes. With
// STORE_CLIENT_SEED_DIR set, writes a seed per reply family there first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/store/Store.h"
#include "platform/store/StoreClient.h"
#include "platform/store/StoreWire.h"

namespace {

using store::wire::Writer;

void writeStoreSeed(const char* dir, const char* name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = std::string(dir) + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

void appendMessage(std::vector<std::uint8_t>& input, Writer& message) {
    const std::vector<std::uint8_t>& bytes = message.bytes();
    input.push_back(static_cast<std::uint8_t>(bytes.size()));
    input.push_back(static_cast<std::uint8_t>(bytes.size() >> 8));
    input.insert(input.end(), bytes.begin(), bytes.end());
}

void writeStoreSeeds(const char* dir) {
    std::vector<std::uint8_t> scores;
    Writer found(store::wire::LEADERBOARD_FOUND);
    found.u64(1).u64(7);
    appendMessage(scores, found);
    Writer downloaded(store::wire::SCORES_DOWNLOADED);
    downloaded.u64(2).u64(7).u32(40).u32(2);
    downloaded.u64(100).s32(1).s32(900).u32(2).s32(5).s32(6);
    downloaded.u64(101).s32(2).s32(800).u32(0);
    appendMessage(scores, downloaded);
    Writer uploaded(store::wire::SCORE_UPLOADED);
    uploaded.u64(3).u8(1).u64(7).s32(950).u8(1);
    appendMessage(scores, uploaded);
    writeStoreSeed(dir, "scores.bin", scores);

    std::vector<std::uint8_t> stats;
    Writer received(store::wire::STATS);
    received.u64(0).s32(1).u64(0).u32(2).text("ACH_FIRST").u8(1).text("ACH_SECOND").u8(0);
    appendMessage(stats, received);
    Writer stored(store::wire::STATS_STORED);
    stored.u64(0).s32(1).u32(1).text("ACH_FIRST");
    appendMessage(stats, stored);
    writeStoreSeed(dir, "stats.bin", stats);

    std::vector<std::uint8_t> lobby;
    Writer data(store::wire::LOBBY_DATA);
    data.u64(55).u8(1).u32(2).text("OwnerId").text("76561190000000001").text("Mode").text("3");
    appendMessage(lobby, data);
    Writer info(store::wire::LOBBY_INFO);
    info.u64(55).u64(9).u32(4).u32(2).u8(1).u32(2).u64(9).u64(10);
    appendMessage(lobby, info);
    Writer matches(store::wire::LOBBY_MATCHES);
    matches.u32(1).u64(55);
    appendMessage(lobby, matches);
    Writer ticket(store::wire::TICKET_RESULT);
    ticket.u64(9).s32(0);
    appendMessage(lobby, ticket);
    Writer packet(store::wire::P2P_PACKET);
    packet.u64(9).u32(0).text("hello");
    appendMessage(lobby, packet);
    writeStoreSeed(dir, "lobby.bin", lobby);
}

store::Client* gStoreClient = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("STORE_CLIENT_SEED_DIR")) writeStoreSeeds(dir);
    gStoreClient = new store::Client();
    gStoreClient->makeCurrent();
    if (!SteamAPI_Init()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::vector<std::uint64_t> mentioned;  // ids the messages name, read back below
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = data[at] | static_cast<size_t>(data[at + 1]) << 8;
        at += 2;
        if (length > size - at) break;
        std::vector<std::uint8_t> message(data + at, data + at + length);
        at += length;
        for (size_t i = 1; i + 8 <= message.size() && mentioned.size() < 8; i += 8) {
            std::uint64_t id = 0;
            for (int b = 0; b < 8; ++b) id |= static_cast<std::uint64_t>(message[i + b]) << (8 * b);
            mentioned.push_back(id);
        }
        gStoreClient->handle(message);
    }
    SteamAPI_RunCallbacks();

    ISteamUserStats* stats = SteamUserStats();
    for (SteamLeaderboardEntries_t entries = 0; entries < 64; ++entries) {
        for (int index = -1; index < 4; ++index) {
            LeaderboardEntry_t entry{};
            std::int32_t details[64];
            stats->GetDownloadedLeaderboardEntry(entries, index, &entry, details, 64);
        }
    }
    bool achieved = false;
    stats->GetAchievement("ACH_FIRST", &achieved);
    ISteamMatchmaking* matchmaking = SteamMatchmaking();
    for (std::uint64_t id : mentioned) {
        stats->GetLeaderboardEntryCount(id);
        matchmaking->GetLobbyData(id, "OwnerId");
        matchmaking->GetNumLobbyMembers(id);
        matchmaking->GetLobbyMemberLimit(id);
        matchmaking->GetLobbyOwner(id);
        SteamFriends()->GetFriendPersonaName(id);
    }
    for (int i = -1; i < 4; ++i) matchmaking->GetLobbyByIndex(i);
    ISteamNetworking* networking = SteamNetworking();
    std::uint32_t available = 0;
    std::uint8_t buffer[2048];
    for (int channel = 0; channel < 2; ++channel) {
        while (networking->IsP2PPacketAvailable(&available, channel)) {
            std::uint32_t got = 0;
            std::uint64_t from = 0;
            if (!networking->ReadP2PPacket(buffer, sizeof(buffer), &got, &from, channel)) break;
            if (got > sizeof(buffer)) std::abort();
        }
    }
    return 0;
}
