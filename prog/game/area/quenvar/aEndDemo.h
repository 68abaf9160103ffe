#pragma once
// The end-demo areas: after a cut, a scene or an episode has ended, they
// play the story demos waiting in the demo-request queue one after another
// (fades, a delayed BGM, the voice that was playing) and then jump to the
// area stored in mpNextArea. aEndDemoBase holds the behaviour; one leaf
// aEndDemo<T> per area T only places the demo above T in the area tree.
//
//   aEndDemoBase::mpNextArea = &aStaffRoll::DTI;
//   areas->requestJump(&aEndDemo<aGame>::DTI);
//
// A leaf is declared with its area:  AENDDEMO_DEFINE(aGame);
//
// The demo-request queue, the FSM manager that plays a demo, the fade and
// the sound manager are reached through the protected operations below; the
// default answers are those of systems that are not there: no request is
// queued, no demo runs, every fade is done and no voice plays.
#include "prog/game/area/game_flow/cFlowManageArea.h"

class aEndDemoBase : public cFlowManageArea {
    KZ_DTI_DECLARE(aEndDemoBase)
public:
    // The closing cut after the final episode: its demos end in white or black.
    static constexpr u32 CLOSING_CUT = 0x920c0302u;
    // The closing demo's stream that ends in white rather than black.
    static constexpr s32 WHITE_END_STREAM = 149;
    static constexpr s32 VOICE_FIRST = 123;
    static constexpr s32 VOICE_SECOND = 125;
    static constexpr f32 FADE_COUNTDOWN = 2.0f;
    // The FSM manager's run step while a demo plays.
    static constexpr s32 DEMO_PLAYING_STEP = 5;

    // One queued end-demo request as the area reads it.
    struct Request {
        const char* name = "";
        s32 streamId = 0;
        bool hasBgm = false;
        s32 bgm = -1;
        f32 bgmDelay = 0.0f;
    };

    ~aEndDemoBase() override;

    void begin() override;
    void move() override;
    void unload() override;

    // The leaf whose area has the class id `areaId`, or null.
    static KzDTI* getEndDemoArea(u32 areaId);

    static inline KzDTI* mpNextArea = nullptr;

    s32 getStep() const { return mStep; }
    bool isSpecialEnding() const { return mbSpecialEnding; }
    bool isBlackEnding() const { return mbBlackEnding; }
    s32 getBgmId() const { return mBgmId; }
    f32 getBgmDelay() const { return mBgmDelay; }
    f32 getFadeCountdown() const { return mFadeCountdown; }
    s32 getStoppedVoice() const { return mStoppedVoice; }

protected:
    aEndDemoBase() = default;

    // The demo-request queue: the oldest request (false when none) and the
    // step to the next one.
    virtual bool getCurrentRequest(Request* request) { return false; }
    virtual void nextRequest() {}
    virtual bool hasRequest() { return false; }
    // The FSM manager.
    virtual void startDemo(const char* name, s32 streamId) {}
    virtual bool isDemoRunning() { return false; }
    virtual s32 getDemoStep() { return 0; }
    // The sound manager.
    virtual bool isVoicePlaying(s32 voice) { return false; }
    virtual void stopVoice(s32 voice) {}
    virtual void playVoice(s32 voice) {}
    virtual void playBgm(s32 bgm) {}
    // The main fade: kind 0 still fading; the special ending's screen
    // (black or white, at once, drawn first); clearing the kind 0 fade; the
    // last demo's end (special: black at once, drawn last; otherwise a
    // 0.2 s fade to black).
    virtual bool isFadeRunning() { return false; }
    virtual void showSpecialScreen(bool black) {}
    virtual void clearFade() {}
    virtual void endFade(bool special) {}

private:
    void startNextDemo();
    void updatePlaying();
    void finishDemos();

    bool mbSpecialEnding = false;
    bool mbBlackEnding = false;
    s32 mStep = 0;
    s32 mBgmId = -1;
    f32 mBgmDelay = 0.0f;
    f32 mFadeCountdown = 0.0f;
    s32 mStoppedVoice = -1;
};

template <class T>
class aEndDemo : public aEndDemoBase {
    KZ_DTI_DECLARE(aEndDemo)
public:
    KzDTI* getParentArea() override { return &T::DTI; }
};

// Defines the descriptor of the leaf of area T, named "aEndDemo<T>", which
// is how getEndDemoArea finds T.
#define AENDDEMO_DEFINE(T) \
    template <>            \
    KZ_DTI_DEFINE_NAMED(aEndDemo<T>, "aEndDemo<" #T ">", aEndDemoBase, 0, 0, true)

class aGame;
// The leaf's descriptor is specialised (declared here, defined with
// AENDDEMO_DEFINE) before the class is instantiated anywhere.
template <>
KzDTIClass<aEndDemo<aGame>> aEndDemo<aGame>::DTI;
extern template class aEndDemo<aGame>;
