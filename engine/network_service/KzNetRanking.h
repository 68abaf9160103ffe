#pragma once
// KzNetRanking: the store's leaderboards as a service of a context. Its
// requests (pushed with the need-answer flag) go through its queue:
//   2305 upload scores (records, count): per record find the board, then
//        upload keeping the best
//   2306 download a range of ranks (board, first, last)
//   2307 download the entries of given users (board, ids, count <= 100)
//   2309 a query of four words, answered at once with two zero words
// Boards are addressed by number, named with the platform state's
// leaderboard format ("%d"). The store's asynchronous answers arrive
// through three call-result holders (find 1104, download 1105, upload 1106).
//
// Options of an upload are packed for the store as details: details[0]
// holds the kinds in 4-bit nibbles (first option highest, a zero nibble
// below the last), then two words per option, the high and low half of its
// value as a 64-bit integer.
#include "engine/network_service/KzNetRequest.h"
#include "engine/network_service/KzNetUniqueId.h"
#include "platform/store/Store.h"

class KzNetContext;
namespace nNetwork {
struct PeerSet;
}

class KzNetRanking : public KzNetObject, public KzNetRequestHandler {
public:
    enum : s32 { REQUEST_UPLOAD = 2305, REQUEST_DOWNLOAD_RANGE = 2306, REQUEST_DOWNLOAD_USERS = 2307, REQUEST_QUERY = 2309 };
    enum : s32 {
        ERROR_STORE = static_cast<s32>(0x80090012u),  // the store's statistics interface is missing
        ERROR_CLOSING = static_cast<s32>(0x80090016u),
        ERROR_NO_PARENT = static_cast<s32>(0x80090018u),
    };
    enum : u8 {
        KIND_S8 = 1,
        KIND_S16 = 2,
        KIND_S32 = 3,
        KIND_S64 = 4,
        KIND_F32 = 5,
        KIND_F64 = 6,
        KIND_U32 = 7,
    };
    static constexpr u32 OPTION_MAX = 8;
    static constexpr u32 SCORE_MAX = 101;
    static constexpr u32 USER_MAX = 100;
    static constexpr u32 DETAIL_MAX = 17;  // 1 + 2 x OPTION_MAX
    static constexpr u32 NAME_SIZE = 32;

    // An option's value: an integer, or a float of kind 5 or 6.
    union OptionValue {
        s8 mS8;
        s16 mS16;
        s32 mS32;
        s64 mInt64;
        f32 mF32;
        f64 mF64;
        u32 mU32;
    };
    struct Option {
        u8 mKind = 0;
        OptionValue mValue{};
    };

    // One leaderboard entry.
    class Score : public KzNetObject {
        KZ_DTI_DECLARE(Score)
    public:
        void createProperty(KzPropertyList* list) override;
        void clear();
        KzNetUniqueId mUniqueId;
        s32 mRank = 0;
        s64 mScore = 0;
        s32 mOptionNum = 0;
        Option mOption[OPTION_MAX];
        char mName[NAME_SIZE] = {};
    };

    struct ScoreList {
        s32 mLeaderboard = 0;
        s32 mSecond = 0;
        u32 mReceived = 0;
        s32 mTotal = 0;
        Score mScore[SCORE_MAX];
        void reset();
    };

    // What the caller hands to an upload, one per score.
    struct UploadRecord {
        s32 mLeaderboard = 0;
        s32 mScore = 0;
        s32 mOptionNum = 0;  // 0..8; a negative count uploads no options
        Option mOption[OPTION_MAX];
    };

    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void onDetach() {}
        virtual void onClosed() {}
        virtual void onError(const KzNetErrorRecord* error) {}
        virtual void onUploadDone(u32 sequence) {}
        virtual void onUploadError(u32 sequence, const KzNetErrorRecord* error) {}
        virtual void onDownloadDone(u32 sequence, const ScoreList* list) {}
        virtual void onDownloadError(u32 sequence, const KzNetErrorRecord* error) {}
        virtual void onQueryDone(u32 sequence, u32 word0, u32 word1) {}
        virtual void onQueryError(u32 sequence, const KzNetErrorRecord* error) {}
    };

    // Registers with the context (a null context makes the service fatal).
    explicit KzNetRanking(KzNetContext* parent);
    // Closes in order, tells the listener it is detached, leaves the context.
    ~KzNetRanking() override;

    void setListener(Listener* listener);
    // The context is going away: lets go of it and turns fatal.
    void releaseParent(KzNetObject* parent) override;
    void clearListener();

    // The records, ids and their counts must live until the request ends.
    s32 upload(u32* sequenceOut, const UploadRecord* records, s32 count);
    s32 downloadRange(u32* sequenceOut, s32 leaderboard, s32 first, s32 last);
    s32 downloadUsers(u32* sequenceOut, s32 leaderboard, const KzNetUniqueId* ids, s32 count);
    s32 query(u32* sequenceOut, u32 w0, u32 w1, u32 w2, u32 w3);

    // The parent's fatal error, the one fatal report, the queue, the closed
    // report.
    void update();
    // Drains the queue (failing what is left with ERROR_CLOSING).
    void close();

    // Marks the queued request with that sequence number to be abandoned. One
    // that has not taken its first step ends there without a store call and
    // without an answer; one that has already asked the store runs on to its
    // answer, as the store's reply is still owed.
    bool abort(u32 sequence) { return mQueue.abort(sequence); }
    // The phase of the queued request with that sequence number, -1 when none.
    s32 getRequestPhase(u32 sequence);
    KzNetContext* getParent() const { return mpParent; }

    const ScoreList& getScoreList() const { return mScoreList; }
    KzNetRequestQueue& getRequestQueue() { return mQueue; }
    s32 getUpdateState() const { return mUpdateState; }

    // The details of one record (at most DETAIL_MAX words); answers the count.
    static u32 packDetails(const UploadRecord& record, s32* details);
    // One option back from the downloaded details.
    static Option unpackOption(const s32* details, u32 detailCount, u32 optionCount, u32 index);

    // The request handler.
    bool canStart(KzNetRequest* request) override;
    s32 onStart(KzNetRequest* request) override;
    s32 step(KzNetRequest* request) override;
    void onFinish(KzNetRequest* request) override {}
    void notify(KzNetRequest* request) override;

private:
    // A store call result: the handle of the call under way, and the record
    // of its callback id, registered again for every new call.
    template <class Notice>
    class CallResult {
    public:
        using Handler = void (KzNetRanking::*)(Notice*);
        CallResult(KzNetRanking* owner, Handler handler) : mOwner(owner), mHandler(handler), mRecord(this, &CallResult::take) {}
        void set(SteamAPICall_t call) {
            if (mRecord.isRegistered()) SteamAPI_UnregisterCallback(&mRecord);
            mCall = call;
            if (call) SteamAPI_RegisterCallback(&mRecord, Notice::k_iCallback);
        }
        void clear() { set(0); }

    private:
        void take(Notice* notice) {
            if (!notice || notice->m_hCall != mCall || mCall == 0) return;
            (mOwner->*mHandler)(notice);
        }
        KzNetRanking* mOwner;
        Handler mHandler;
        SteamAPICall_t mCall = 0;
        StoreCallback<CallResult, Notice> mRecord;
    };

    s32 stepUpload(KzNetRequest* request);
    s32 stepDownload(KzNetRequest* request);
    // Asks the store for the board of that number; false without the store.
    bool findBoard(s32 leaderboard);
    void onFound(StoreLeaderboardFoundNotice* notice);
    void onDownloaded(StoreScoresDownloadedNotice* notice);
    void onUploaded(StoreScoreUploadedNotice* notice);
    template <class Deliver>
    void answer(KzNetRequest* request, Deliver deliver);
    // The error report of the request's kind.
    void reportError(KzNetRequest* request, const KzNetErrorRecord* error);
    // A store call could not be made: the request takes the store error and
    // goes to its failed phase, which reports it (-1).
    static constexpr s32 PHASE_FAILED = 7;
    void storeFailed(KzNetRequest* request);
    s32 reportFailed(KzNetRequest* request);

    nNetwork::PeerSet* mpSet;
    KzNetRequestQueue mQueue;
    KzNetContext* mpParent;
    Listener* mpListener = nullptr;
    s32 mUpdateState = 0;
    bool mClosing = false;
    ScoreList mScoreList;
    s32 mUploadIndex = 0;
    s32 mCallResult = 0;  // 0 waiting, 1 done, 2 failed
    u64 mUsers[USER_MAX] = {};
    SteamLeaderboard_t mBoard = 0;
    CallResult<StoreLeaderboardFoundNotice> mFind{this, &KzNetRanking::onFound};
    CallResult<StoreScoresDownloadedNotice> mDownload{this, &KzNetRanking::onDownloaded};
    CallResult<StoreScoreUploadedNotice> mUpload{this, &KzNetRanking::onUploaded};
};
