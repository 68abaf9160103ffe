#pragma once
// uSoundStream: plays one request of a stream bank on demand (at a point,
// at a model's joint or without position) when its call flag rises, pushes
// its volume and pitch to the request every frame, and pauses and resumes the
// request with the scheduler unit that lists it.
#include "engine/core/KzVector3.h"
#include "engine/unit/cUnit.h"

class rSoundStreamRequest;
class uCoord;
class uScheduler;

class uSoundStream : public cUnit {
    KZ_DTI_DECLARE(uSoundStream)
public:
    enum Mode : u32 { MODE_POS = 0, MODE_JOINT = 1, MODE_NONE = 2 };
    enum StartState : u32 { START_PENDING = 0, START_IDLE = 1 };
    static constexpr u32 LINE_END = 0xFFFF;

    uSoundStream();
    ~uSoundStream() override;

    void createProperty(KzPropertyList* list) override;
    void init() override;
    void move() override;
    void lateMove() override;

    virtual u32 findStream(rSoundStreamRequest* bank, s32 no, intptr_t owner);
    virtual bool reservedQuery() { return true; }
    virtual void setStreamVolume(rSoundStreamRequest* bank, s32 no, intptr_t owner, f32 db);
    virtual void setStreamPitch(rSoundStreamRequest* bank, s32 no, intptr_t owner, f32 pitch);
    virtual void stopStream(rSoundStreamRequest* bank, s32 no, intptr_t owner);
    virtual void requestStreamJoint(rSoundStreamRequest* bank, s32 no, intptr_t owner, uCoord* model, s32 joint);
    virtual void requestStreamPos(rSoundStreamRequest* bank, s32 no, intptr_t owner, const KzVector3& pos);
    virtual void requestStream(rSoundStreamRequest* bank, s32 no, intptr_t owner);
    virtual void onPause(rSoundStreamRequest*, s32, intptr_t) {}
    virtual void onResume(rSoundStreamRequest*, s32, intptr_t) {}
    virtual void resetSchedulerLines();

    static bool isEndLink(const rSoundStreamRequest* bank, s32 no);
    static bool isPlayType(const rSoundStreamRequest* bank, s32 no);

    void setStream(rSoundStreamRequest* bank);
    rSoundStreamRequest* getStream() const { return mpStream; }
    uScheduler* getScheduler() const { return mpScheduler; }
    bool isPausedWithScheduler() const { return mPaused; }
    intptr_t getOwner() const;

    u32 mStreamMode = MODE_NONE;
    u32 mJointId = 0;
    u32 mStreamId = 0;
    f32 mStreamVolume = 0.0f;
    f32 mEndStreamVolume = 0.0f;
    f32 mPrevVolume = 0.0f;
    f32 mStreamPitch = 0.0f;
    f32 mPrevPitch = 0.0f;
    u32 mSchedulerLines[5] = {0, 1, 2, 3, LINE_END};
    uCoord* mpTgtModel = nullptr;
    KzVector3 mStreamPos{0.0f, 0.0f, 0.0f, 0.0f};
    bool mStreamJointAttach = true;
    bool mIsUseThisID = true;
    bool mStreamCallFlag = false;
    bool mPrevCallFlag = false;
    bool mDemoStartFlag = false;
    u8 mEndReqMode = 0;
    u32 mEndStreamId = 0;
    s32 mStartFrame = -1;
    s32 mLastFrame = 0;

protected:
    rSoundStreamRequest* mpEndStream = nullptr;

private:
    KzObject* getStreamObject() const;
    void setStreamObject(KzObject* object);
    KzObject* getEndStreamObject() const;
    void setEndStreamObject(KzObject* object);
    void start();
    void checkPause();
    s32 pauseTarget() const;

    rSoundStreamRequest* mpStream = nullptr;
    uScheduler* mpScheduler = nullptr;
    bool mPaused = false;
};
