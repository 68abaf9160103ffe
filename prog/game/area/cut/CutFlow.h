#pragma once
// What the ten states of a cut area share: the state numbers, the flow's
// parameter, the cut-end request record with its rank and queue, the co-op
// link the states ask about the session, and the operations several states
// use (freezing play, pausing move lines, the handshakes, the network-loss
// check).
//
// A cut runs 0 (init) -> 1 (start) -> 2 (main) -> 3 (end) -> 7 (final); the
// other states branch off the main state. A handshake on a co-op kind passes
// once both halves answer true:
//
//   if (cut_flow::handshakePassed(cut_flow::KIND_CUT_START)) {
//       cut_flow::clearHandshake(cut_flow::KIND_CUT_START);
//       ...
//   }
//
// Outside a session (no co-op link installed) every half answers its
// default, so the campaign passes each handshake at once.
#include "prog/game/area/game_flow/cFlowStateBase.h"

class cArea;
class cCoopSyncData;
class cCutRushState;
class cFlagsInterface;
class cFlowStateManager;
class cUnit;

namespace cut_flow {
enum : s32 {
    STATE_INIT = 0,
    STATE_START,
    STATE_MAIN,
    STATE_END,
    STATE_BAD_END,
    STATE_DISCONNECT,
    STATE_DISP_MESSAGE,
    STATE_FINAL,
    STATE_RUSH,
    STATE_PROCESS,
    STATE_NUM
};

// The co-op request kinds the cut flow exchanges.
enum : u32 {
    KIND_LOBBY_IN = 1,
    KIND_CUT_START = 16,
    KIND_CUT_END = 18,
    KIND_ARRANGE_END = 19,
    KIND_ARRANGE_SYNC_END = 20,
    KIND_CONTINUE = 21,
    KIND_RUSH_START = 22,
    KIND_RUSH_READY_KILL = 23,
    KIND_RUSH_LOAD_END = 24,
    KIND_RUSH_ARRANGE_END = 25,
    KIND_RUSH_SYNC_END = 26,
    KIND_READY_KILL = 27,
    KIND_RESULT = 28,
};

// The move lines the flow names.
enum : u32 {
    LINE_ALWAYS_SCHEDULER = 1,
    LINE_SCHEDULER = 2,
    LINE_INTEL = 7,
    LINE_PLAYER = 10,
    LINE_NAVI = 11,
    LINE_ENEMY = 13,
    LINE_LIGHT = 20,
    LINE_COCKPIT = 22,
    LINE_MESSAGE = 28,
    LINE_FADE = 29,
    LINE_KEY_ITEM = 30,
    LINE_SETUP = 33,
};

// The unit groups of the players and of the screen units kept over a cut.
enum : u32 { GROUP_PLAYER = 17, GROUP_KEEP = 25, GROUP_KEEP_SCREEN = 26, GROUP_SOUND_ZONE = 27 };

// Flags of the sets, by number.
enum : u32 {
    CUT_INIT_DONE = 0,
    CUT_START_DONE = 1,
    CUT_ENDING = 2,
    CUT_CONTINUE = 3,
    CUT_PARTNER_LOST = 4,
    CUT_RUSH_REQUEST = 5,
    CUT_RUSH_OVER = 6,
    CUT_OUT_OF_PLAY = 7,
    CUT_ARRANGED = 8,
    CUT_DEMO_FADE = 9,
    CUT_ARRANGE_READY = 10,
};
}  // namespace cut_flow

// One reason to end a cut, as both machines queue it.
struct cCutEndRequest {
    enum : s32 { NEXT = 1, SCENE_END = 2, RESTART = 3, QUIT = 4, CONTINUE = 5, PARTNER_LOST = 6 };
    enum : u32 { FLAG_COOP = 1u << 0, FLAG_LOAD_ROOM = 1u << 1, FLAG_INFO = 1u << 2 };

    s32 mType = 0;
    u32 mFlags = 0;
    s32 mCutNo = 0;
    s32 mStageNo = 0;
    s32 mPointNo = 0;
    s32 mCheckPoint = 0;

    // The weight of the request's type (0 for a type outside 1-6).
    static s32 weight(s32 type);
    // Whether `a` must give way to `b`: a lighter type, or a local next cut
    // (type 1 without the co-op bit) against a request with it.
    static bool ranksBelow(const cCutEndRequest& a, const cCutEndRequest& b);
};

// The pending list of cut-end requests, front first.
class cCutEndQueue {
public:
    static constexpr u32 CAPACITY = 16;

    bool isEmpty() const { return mNum == 0; }
    u32 getNum() const { return mNum; }
    // The front request; a static empty record when the queue is empty.
    const cCutEndRequest& front() const;
    // Adds at the back; a full queue drops the request (false).
    bool push(const cCutEndRequest& request);
    void pop();
    void clear() { mNum = 0; }
    // Takes the lower-ranked of the first two out (the second on a tie)
    // until one request is left.
    void reduce();

private:
    void removeAt(u32 index);

    cCutEndRequest mRequests[CAPACITY];
    u32 mNum = 0;
};

// What the co-op side tells the cut flow about the session. The co-op
// manager installs it; without one the machine plays alone: no session, no
// partner, every handshake half at its default and the flow's own queue.
class cCutCoopLink {
public:
    virtual ~cCutCoopLink() = default;
    // The handshake counters (null: the defaults answer).
    virtual cCoopSyncData* getSyncData() { return nullptr; }
    // The queue of cut-end requests the partner's requests also land in
    // (null: the flow keeps its own).
    virtual cCutEndQueue* getPendingQueue() { return nullptr; }
    virtual bool isInSession() { return false; }
    virtual bool isHost() { return false; }
    virtual bool isCoopPlay() { return false; }
    // The co-op play mode (0 to 2).
    virtual s32 getPlayMode() { return 0; }
    // This machine's member number in the co-op manager (-1 alone).
    virtual s32 getSelfMemberNo() { return -1; }
    virtual s32 getMemberNum() { return 0; }
    virtual s32 getErrorCode() { return 0; }
    virtual void leaveSession(s32 reason) {}
    // Sends a message of the kind to the partner; the counters count it.
    virtual void send(u32 kind) {}
    // Sends a cut-end request to the partner.
    virtual void sendCutEnd(const cCutEndRequest& request) {}
};

// The data the ten cut states share.
class cCutFlowStateParam : public cFlowStateParam {
    KZ_DTI_DECLARE(cCutFlowStateParam)
public:
    ~cCutFlowStateParam() override;

    KzDTI* mpNextArea = nullptr;
    // The sound categories' volumes saved when a game over begins; negative
    // means not saved.
    f32 mSavedVolume[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    // The timeline shown while the partner is down in another block.
    cUnit* mpSdlOtherDead = nullptr;
    // The game over's decision (1 continue, 2 quit) while no co-op manager
    // keeps it.
    s32 mContinueChoice = 0;
    // The cut-end requests while no co-op manager keeps them.
    cCutEndQueue mPending;
};

namespace cut_flow {
void setCoopLink(cCutCoopLink* link);
cCutCoopLink* getCoopLink();

// The flag sets (null while the flag system is absent) and their tests.
cFlagsInterface* playerFlags();
cFlagsInterface* enemyFlags();
cFlagsInterface* loadRoomFlags();
cFlagsInterface* gameFlags();
cFlagsInterface* episodeFlags();
cFlagsInterface* cutFlags();
cFlagsInterface* commonFlags();
cFlagsInterface* eventFlags();
bool isOn(cFlagsInterface* set, u32 bit);
void setFlag(cFlagsInterface* set, u32 bit, bool on);
bool isLoadRoom();

// The session, through the co-op link.
bool isInSession();
bool isHost();
bool isCoopPlay();
s32 getPlayMode();
s32 getSelfMemberNo();
s32 getMemberNum();
s32 getErrorCode();
void leaveSession(s32 reason);
// The host, or a machine outside a session.
bool actsAsHost();

// The handshake halves of a kind and their reset.
bool isOwnHalfDone(u32 kind, bool otherwise = true);
bool isPartnerHalfDone(u32 kind, bool otherwise = true);
bool handshakePassed(u32 kind);
void clearOwnHalf(u32 kind);
void clearPartnerHalf(u32 kind);
void clearHandshake(u32 kind);
void send(u32 kind);

// The cut-end queue in use and the raising of a request: queued here and,
// in a session, sent unless it is a local next cut.
cCutEndQueue& pendingQueue(cFlowStateManager* manager);
void raiseCutEnd(cFlowStateManager* manager, const cCutEndRequest& request);
// The checkpoint value a restart carries.
s32 checkPointValue();

// Play and the move lines.
void setPadInput(bool on);
void freezePlay(bool freeze);
void pauseCharaLines(bool pause);
void pauseCharaLinesAndIntel(bool pause);
bool isCockpitLine(u32 line);
void pauseWorld(bool pause);
void pauseAllLines(bool pause, s32 except);
void saveLinePauses();
void restoreLinePauses();
bool checkCheckpointPause(bool charaPaused);
bool checkNetworkLoss(cFlowStateManager* manager, bool main);
void markArrangedCharas();
void jumpToStartContinue(bool extended);
bool endEventScripts();
u32 getCutSceneID(const cArea* area);
bool isMemberPlayerDown();
bool hasNetworkDeadPlayer();
cCutRushState* getCutRushState();
bool waitGuide();

// The sound categories first..last to `volume` over `seconds`.
void fadeSound(u32 first, u32 last, f32 volume, f32 seconds);
// The music kept playing across areas (57 and 64 to 74).
bool isKeptBgm(u32 music);
// The main fade: no fade manager, so nothing is ever still fading.
bool isFadeComplete(u32 kind);
}  // namespace cut_flow
