// The client's leaderboards, stored-statistics notices and remote storage.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/store/StoreClient.h"
#include "platform/store/StoreHubCore.h"

namespace store {

namespace {

constexpr std::size_t kKeptDownloads = 16;

// A single file name: not empty, not "." or "..", no path separator, not
// longer than the store allows.
bool isFileName(const char* name) {
    if (!name) return false;
    const std::size_t length = std::strlen(name);
    if (length == 0 || length > kMaxFileName) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return std::strpbrk(name, "/\\") == nullptr;
}

}  // namespace

class Client::RemoteStorageApi final : public ISteamRemoteStorage {
public:
    explicit RemoteStorageApi(Client& c) : mClient(c) {}

    bool FileWrite(const char* name, const void* data, std::int32_t size) override {
        const std::filesystem::path path = pathOf(name);
        if (path.empty() || !data || size <= 0 || size > kMaxFileSize) return false;
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        // Written beside the file and moved over it, so a failed write never
        // leaves half a file in place of the old one.
        std::filesystem::path part = path;
        part += ".part";
        {
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            if (!out) return false;
            out.write(static_cast<const char*>(data), size);
            if (!out) {
                out.close();
                std::filesystem::remove(part, error);
                return false;
            }
        }
        std::filesystem::rename(part, path, error);
        return !error;
    }

    std::int32_t FileRead(const char* name, void* data, std::int32_t size) override {
        const std::filesystem::path path = pathOf(name);
        if (path.empty() || !data || size <= 0) return 0;
        std::ifstream in(path, std::ios::binary);
        if (!in) return 0;
        in.read(static_cast<char*>(data), size);
        return static_cast<std::int32_t>(in.gcount());
    }

    bool FileDelete(const char* name) override {
        const std::filesystem::path path = pathOf(name);
        std::error_code error;
        return !path.empty() && std::filesystem::remove(path, error);
    }

    bool FileExists(const char* name) override {
        const std::filesystem::path path = pathOf(name);
        std::error_code error;
        return !path.empty() && std::filesystem::is_regular_file(path, error);
    }

    std::int32_t GetFileSize(const char* name) override {
        const std::filesystem::path path = pathOf(name);
        std::error_code error;
        if (path.empty() || !std::filesystem::is_regular_file(path, error)) return 0;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (error) return 0;
        return static_cast<std::int32_t>(std::min<std::uintmax_t>(size, INT32_MAX));
    }

private:
    // The file's path, or empty for a refused name or without a folder.
    std::filesystem::path pathOf(const char* name) {
        if (!isFileName(name)) return {};
        const std::string folder = mClient.userStorageFolder();
        if (folder.empty()) return {};
        return std::filesystem::path(folder) / name;
    }

    Client& mClient;
};

ISteamRemoteStorage* Client::remoteStorage() {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!mInitialised) return nullptr;
    if (!mRemoteStorageApi) mRemoteStorageApi = std::make_shared<RemoteStorageApi>(*this);
    return mRemoteStorageApi.get();
}

void Client::setStorageFolder(const std::string& folder) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mStorageFolder = folder;
}

std::string Client::userStorageFolder() const {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    std::string folder = mStorageFolder;
    if (folder.empty() && mHub) {
        std::lock_guard<std::mutex> hubLock(mHub->lock);
        folder = mHub->storageFolder;
    }
    if (folder.empty() || mUser == 0) return {};
    return (std::filesystem::path(folder) / std::to_string(static_cast<std::uint32_t>(mUser))).string();
}

// ---- leaderboards ----------------------------------------------------------------------

SteamAPICall_t Client::findLeaderboard(const char* name) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!name || !signedOn() || std::strlen(name) > wire::kMaxText) return 0;
    const SteamAPICall_t call = mNextCall++;
    wire::Writer request(wire::FIND_LEADERBOARD);
    request.u64(call).text(name);
    send(request);
    return call;
}

SteamAPICall_t Client::uploadScore(SteamLeaderboard_t board, int method, int score, const std::int32_t* details,
                                   int detailCount) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!signedOn() || detailCount < 0 || detailCount > kMaxDetails || (detailCount > 0 && !details)) return 0;
    const SteamAPICall_t call = mNextCall++;
    wire::Writer request(wire::UPLOAD_SCORE);
    request.u64(call).u64(board).u8(static_cast<std::uint8_t>(method)).s32(score);
    request.u32(static_cast<std::uint32_t>(detailCount));
    for (int i = 0; i < detailCount; ++i) request.s32(details[i]);
    send(request);
    return call;
}

SteamAPICall_t Client::downloadRange(SteamLeaderboard_t board, int type, int first, int last) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!signedOn() || type != kDownloadGlobal) return 0;
    const SteamAPICall_t call = mNextCall++;
    wire::Writer request(wire::DOWNLOAD_RANGE);
    request.u64(call).u64(board).s32(first).s32(last);
    send(request);
    return call;
}

SteamAPICall_t Client::downloadUsers(SteamLeaderboard_t board, const std::uint64_t* users, int count) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!signedOn() || count < 0 || count > kMaxUsersPerDownload || (count > 0 && !users)) return 0;
    const SteamAPICall_t call = mNextCall++;
    wire::Writer request(wire::DOWNLOAD_USERS);
    request.u64(call).u64(board).u32(static_cast<std::uint32_t>(count));
    for (int i = 0; i < count; ++i) request.u64(users[i]);
    send(request);
    return call;
}

bool Client::downloadedEntry(SteamLeaderboardEntries_t entries, int index, LeaderboardEntry_t* entry,
                             std::int32_t* details, int detailsMax) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    auto it = mDownloads.find(entries);
    if (it == mDownloads.end() || index < 0 || static_cast<std::size_t>(index) >= it->second.entries.size())
        return false;
    if (entry) *entry = it->second.entries[static_cast<std::size_t>(index)];
    const std::vector<std::int32_t>& own = it->second.details[static_cast<std::size_t>(index)];
    if (details && detailsMax > 0)
        std::copy_n(own.begin(), std::min<std::size_t>(own.size(), static_cast<std::size_t>(detailsMax)), details);
    return true;
}

int Client::boardEntryCount(SteamLeaderboard_t board) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    auto it = mBoardCounts.find(board);
    return it == mBoardCounts.end() ? 0 : it->second;
}

bool Client::handleService(std::uint8_t kind, wire::Reader& in) {
    switch (kind) {
        case wire::STATS_STORED: {
            StoreStatsStoredNotice stored{};
            stored.m_nGameID = in.u64();
            stored.m_eResult = in.s32();
            std::vector<std::string> names(in.count(4));
            for (std::string& name : names) name = in.text();
            if (in.failed()) return true;
            raise(stored);
            for (const std::string& name : names) {
                StoreAchievementStoredNotice achieved{};
                achieved.m_nGameID = stored.m_nGameID;
                std::snprintf(achieved.m_rgchAchievementName, sizeof(achieved.m_rgchAchievementName), "%s",
                              name.c_str());
                raise(achieved);
            }
            return true;
        }
        case wire::LEADERBOARD_FOUND: {
            StoreLeaderboardFoundNotice found{};
            found.m_hCall = in.u64();
            found.m_hSteamLeaderboard = in.u64();
            found.m_bLeaderboardFound = found.m_hSteamLeaderboard != 0;
            if (!in.failed()) raise(found);
            return true;
        }
        case wire::SCORE_UPLOADED: {
            StoreScoreUploadedNotice uploaded{};
            uploaded.m_hCall = in.u64();
            uploaded.m_bSuccess = in.u8();
            uploaded.m_hSteamLeaderboard = in.u64();
            uploaded.m_nScore = in.s32();
            uploaded.m_bScoreChanged = in.u8();
            if (!in.failed()) raise(uploaded);
            return true;
        }
        case wire::SCORES_DOWNLOADED: {
            StoreScoresDownloadedNotice downloaded{};
            downloaded.m_hCall = in.u64();
            downloaded.m_hSteamLeaderboard = in.u64();
            const std::uint32_t total = in.u32();
            Download download;
            const std::uint32_t n = in.count(20);
            for (std::uint32_t i = 0; i < n && !in.failed(); ++i) {
                LeaderboardEntry_t entry{};
                entry.m_steamIDUser = in.u64();
                entry.m_nGlobalRank = in.s32();
                entry.m_nScore = in.s32();
                std::vector<std::int32_t> details(in.count(4));
                for (std::int32_t& d : details) d = in.s32();
                if (details.size() > static_cast<std::size_t>(kMaxDetails)) return true;  // malformed: dropped
                entry.m_cDetails = static_cast<int>(details.size());
                download.entries.push_back(entry);
                download.details.push_back(std::move(details));
            }
            if (in.failed()) return true;
            downloaded.m_cEntryCount = static_cast<int>(download.entries.size());
            downloaded.m_hSteamLeaderboardEntries = mNextEntries++;
            mDownloads[downloaded.m_hSteamLeaderboardEntries] = std::move(download);
            while (mDownloads.size() > kKeptDownloads) mDownloads.erase(mDownloads.begin());
            if (downloaded.m_hSteamLeaderboard)
                mBoardCounts[downloaded.m_hSteamLeaderboard] = static_cast<int>(std::min<std::uint32_t>(total, INT32_MAX));
            raise(downloaded);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace store
