// The hub's leaderboards and the stored-statistics answer.
#include <algorithm>

#include "platform/store/Store.h"
#include "platform/store/StoreHub.h"
#include "platform/store/StoreHubCore.h"

namespace store {

using wire::Writer;

namespace {

void writeScores(Writer& out, const HubCore::Leaderboard& board, const std::vector<std::size_t>& indexes) {
    out.u32(static_cast<std::uint32_t>(indexes.size()));
    for (std::size_t i : indexes) {
        const HubCore::Score& s = board.scores[i];
        out.u64(s.user).s32(static_cast<std::int32_t>(i + 1)).s32(s.score);
        out.u32(static_cast<std::uint32_t>(s.details.size()));
        for (std::int32_t d : s.details) out.s32(d);
    }
}

HubCore::Leaderboard* boardById(HubCore& core, std::uint64_t id) {
    for (auto& [name, board] : core.leaderboards)
        if (board.id == id) return &board;
    return nullptr;
}

}  // namespace

void HubCore::statsStored(Connection& c, const std::map<std::string, bool>& changed) {
    Writer stored(wire::STATS_STORED);
    std::uint32_t achieved = 0;
    for (auto& [name, on] : changed) achieved += on ? 1 : 0;
    stored.u64(appId).s32(kResultOK).u32(achieved);
    for (auto& [name, on] : changed)
        if (on) stored.text(name);
    send(c, stored);
}

bool HubCore::handleService(Connection& c, User& user, std::uint8_t kind, wire::Reader& in) {
    switch (kind) {
        case wire::FIND_LEADERBOARD: {
            const std::uint64_t call = in.u64();
            const std::string name = in.text();
            if (in.failed()) return true;
            auto it = leaderboards.find(name);
            Writer answer(wire::LEADERBOARD_FOUND);
            answer.u64(call).u64(it == leaderboards.end() ? 0 : it->second.id);
            send(c, answer);
            return true;
        }
        case wire::UPLOAD_SCORE: {
            const std::uint64_t call = in.u64();
            const std::uint64_t id = in.u64();
            const std::uint8_t method = in.u8();
            const std::int32_t score = in.s32();
            std::vector<std::int32_t> details(in.count(4));
            for (std::int32_t& d : details) d = in.s32();
            if (in.failed() || details.size() > static_cast<std::size_t>(kMaxDetails)) return true;
            Leaderboard* board = boardById(*this, id);
            Writer answer(wire::SCORE_UPLOADED);
            bool changed = false;
            if (board) {
                auto own = std::find_if(board->scores.begin(), board->scores.end(),
                                        [&](const Score& s) { return s.user == user.id; });
                if (own == board->scores.end() || method != kUploadKeepBest || score > own->score) {
                    if (own != board->scores.end()) board->scores.erase(own);
                    Score entry{user.id, score, std::move(details), nextScoreOrder++};
                    auto at = std::find_if(board->scores.begin(), board->scores.end(),
                                           [&](const Score& s) { return s.score < score; });
                    board->scores.insert(at, std::move(entry));
                    changed = true;
                }
            }
            answer.u64(call).u8(board ? 1 : 0).u64(id).s32(score).u8(changed ? 1 : 0);
            send(c, answer);
            return true;
        }
        case wire::DOWNLOAD_RANGE:
        case wire::DOWNLOAD_USERS: {
            const std::uint64_t call = in.u64();
            const std::uint64_t id = in.u64();
            std::vector<std::size_t> indexes;
            Leaderboard* board = boardById(*this, id);
            if (kind == wire::DOWNLOAD_RANGE) {
                const std::int32_t first = std::max<std::int32_t>(in.s32(), 1);
                const std::int32_t last = in.s32();
                if (in.failed()) return true;
                if (board)
                    for (std::int64_t rank = first; rank <= last && rank <= static_cast<std::int64_t>(board->scores.size());
                         ++rank)
                        indexes.push_back(static_cast<std::size_t>(rank - 1));
            } else {
                std::vector<std::uint64_t> wanted(in.count(8));
                for (std::uint64_t& u : wanted) u = in.u64();
                if (in.failed() || wanted.size() > static_cast<std::size_t>(kMaxUsersPerDownload)) return true;
                if (board)
                    for (std::size_t i = 0; i < board->scores.size(); ++i)
                        if (std::find(wanted.begin(), wanted.end(), board->scores[i].user) != wanted.end())
                            indexes.push_back(i);
            }
            Writer answer(wire::SCORES_DOWNLOADED);
            answer.u64(call).u64(board ? id : 0).u32(board ? static_cast<std::uint32_t>(board->scores.size()) : 0);
            if (board) {
                writeScores(answer, *board, indexes);
            } else {
                answer.u32(0);
            }
            send(c, answer);
            return true;
        }
        default:
            return false;
    }
}

std::uint64_t Hub::createLeaderboard(const std::string& name) {
    std::lock_guard<std::mutex> guard(mCore->lock);
    HubCore::Leaderboard& board = mCore->leaderboards[name];
    if (board.id == 0) board.id = mCore->nextLeaderboard++;
    return board.id;
}

void Hub::setStorageFolder(const std::string& folder) {
    std::lock_guard<std::mutex> guard(mCore->lock);
    mCore->storageFolder = folder;
}

std::string Hub::storageFolder() const {
    std::lock_guard<std::mutex> guard(mCore->lock);
    return mCore->storageFolder;
}

}  // namespace store
