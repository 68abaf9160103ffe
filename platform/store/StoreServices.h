#pragma once
// Store-platform stand-in: the notices and values of the statistics-stored
// callbacks, the leaderboards and the remote storage (Store.h includes this).
//
// Asynchronous leaderboard calls answer a call handle (0 when the call could
// not be made). Their answer arrives as a notice of the call's callback id
// that carries the same handle in m_hCall; a caller registers a callback
// record for the id and takes only the notice of its own handle.
//
// The remote storage is a folder per user on this machine: a file named n
// of user u lives in <folder>/<u's account number>/n. Names are single file
// names (no path separator, not "." or "..", at most kMaxFileName
// characters); anything else is refused.
#include <cstddef>
#include <cstdint>

using SteamAPICall_t = std::uint64_t;
using SteamLeaderboard_t = std::uint64_t;
using SteamLeaderboardEntries_t = std::uint64_t;

// The changed statistics were stored (m_eResult 1: OK).
struct StoreStatsStoredNotice {
    static constexpr int k_iCallback = 1102;
    std::uint64_t m_nGameID;
    int m_eResult;
};
// One achievement was stored as achieved.
struct StoreAchievementStoredNotice {
    static constexpr int k_iCallback = 1103;
    std::uint64_t m_nGameID;
    std::uint8_t m_bGroupAchievement;
    char m_rgchAchievementName[128];
    std::uint32_t m_nCurProgress;
    std::uint32_t m_nMaxProgress;
};
// The answer of FindLeaderboard: the board's handle when found.
struct StoreLeaderboardFoundNotice {
    static constexpr int k_iCallback = 1104;
    SteamAPICall_t m_hCall;
    SteamLeaderboard_t m_hSteamLeaderboard;
    std::uint8_t m_bLeaderboardFound;
};
// The answer of a download: the entries' handle and how many there are.
struct StoreScoresDownloadedNotice {
    static constexpr int k_iCallback = 1105;
    SteamAPICall_t m_hCall;
    SteamLeaderboard_t m_hSteamLeaderboard;
    SteamLeaderboardEntries_t m_hSteamLeaderboardEntries;
    int m_cEntryCount;
};
// The answer of an upload (m_bSuccess 1: stored or kept).
struct StoreScoreUploadedNotice {
    static constexpr int k_iCallback = 1106;
    SteamAPICall_t m_hCall;
    std::uint8_t m_bSuccess;
    SteamLeaderboard_t m_hSteamLeaderboard;
    int m_nScore;
    std::uint8_t m_bScoreChanged;
};

struct LeaderboardEntry_t {
    std::uint64_t m_steamIDUser;
    int m_nGlobalRank;  // from 1
    int m_nScore;
    int m_cDetails;
};

namespace store {
// Upload methods.
constexpr int kUploadKeepBest = 1;
constexpr int kUploadForceUpdate = 2;
// Download request types.
constexpr int kDownloadGlobal = 0;
// Limits the store sets.
constexpr int kMaxDetails = 64;
constexpr int kMaxUsersPerDownload = 100;
constexpr std::size_t kMaxFileName = 259;
constexpr std::int32_t kMaxFileSize = 100 * 1024 * 1024;
}  // namespace store

class ISteamRemoteStorage {
public:
    virtual ~ISteamRemoteStorage() = default;
    // False for a refused name, a size outside 1..kMaxFileSize or a write
    // that failed.
    virtual bool FileWrite(const char* name, const void* data, std::int32_t size) = 0;
    // Bytes read (at most size); 0 for a missing file or a refused name.
    virtual std::int32_t FileRead(const char* name, void* data, std::int32_t size) = 0;
    virtual bool FileDelete(const char* name) = 0;
    virtual bool FileExists(const char* name) = 0;
    // 0 for a missing file.
    virtual std::int32_t GetFileSize(const char* name) = 0;
};

// Null until SteamAPI_Init has succeeded.
ISteamRemoteStorage* SteamRemoteStorage();
