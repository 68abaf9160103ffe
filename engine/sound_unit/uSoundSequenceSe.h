#pragma once
// uSoundSequenceSe: runs every sequence of one rSoundSequenceSe side by side,
// one pass a frame: plays, waits, random waits, volume changes and loops.
// Sounds play without a position, at a joint of the target model (once or
// attached) or at a call position; the unit owns every request it makes, so a
// stop reaches exactly its voices. Scripts drive it through mSeqState.
#include <vector>

#include "engine/core/KzVector3.h"
#include "engine/unit/cUnit.h"

class rSoundRequest;
class rSoundSequenceSe;
class uCoord;

class uSoundSequenceSe : public cUnit {
    KZ_DTI_DECLARE(uSoundSequenceSe)
public:
    enum State : s8 { STATE_IDLE = 0, STATE_PLAY = 1, STATE_STOP = 2, STATE_PAUSE = 3, STATE_RESET = 4 };
    enum RequestMode : s8 { MODE_NONE = 0, MODE_JOINT_POS = 1, MODE_JOINT = 2, MODE_CALL_POS = 3 };
    static constexpr u32 LOOP_MAX = 4;
    // Commands one sequence may run in one pass: loops nested without a
    // wait end the sequence rather than stall the frame.
    static constexpr u32 PASS_COMMAND_MAX = 65536;

    struct SequenceState {
        u8 finished = 0;
        u16 cursor = 0;
        f32 wait = 0.0f;          // milliseconds
        f32 volumeOffset = 0.0f;  // dB
        s8 depth = 0;
        u16 loopStart[LOOP_MAX] = {};
        s16 loopCount[LOOP_MAX] = {};
    };

    uSoundSequenceSe();
    ~uSoundSequenceSe() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;

    virtual s32 reservedValue() { return 0; }
    virtual void requestSeJoint(rSoundRequest* bank, s32 no, intptr_t owner, uCoord* model, s32 joint);
    virtual void requestSePos(rSoundRequest* bank, s32 no, intptr_t owner, const KzVector3& pos);
    virtual void requestSe(rSoundRequest* bank, s32 no, intptr_t owner);
    virtual void stopSeWithRelease(rSoundRequest* bank, s32 no, intptr_t owner);
    virtual void setSeVolume(rSoundRequest* bank, s32 no, intptr_t owner, f32 linear);
    virtual void setSePosition(rSoundRequest* bank, s32 no, intptr_t owner, const KzVector3& pos);
    virtual bool isPauseRequested() { return false; }

    // Ignores null and the resource already held; otherwise holds it and
    // gives each of its sequences a fresh state.
    void setSequenceSe(rSoundSequenceSe* resource);
    rSoundSequenceSe* getSequenceSe() const { return mpSequenceSe; }
    void resetSequences();
    const SequenceState* getSequenceState(u32 i) const { return i < mStates.size() ? &mStates[i] : nullptr; }

    // A float of a script as an integer: truncated, clamped to the range,
    // 0 when not finite.
    static s32 scriptInteger(f32 value);

    s8 mSeqState = STATE_IDLE;
    s8 mPrevSeqState = STATE_IDLE;
    s8 mRequestMode = MODE_NONE;
    s16 mJointNo = 0;
    f32 mVolume = 0.0f;
    bool mFollowPosition = false;
    bool mKillWhenFinished = false;
    uCoord* mpTgtModel = nullptr;
    KzVector3 mCallPos{0.0f, 0.0f, 0.0f, 0.0f};

private:
    KzObject* getSequenceSeObject() const;
    void setSequenceSeObject(KzObject* object);
    void runSequences();
    void runSequence(u32 index, f32 elapsed);
    void play(u32 index);

    rSoundSequenceSe* mpSequenceSe = nullptr;
    std::vector<SequenceState> mStates;
};
