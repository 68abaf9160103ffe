#pragma once
// cGameSoundOutput: the calls the game's sound manager makes on the engine
// sound system. The default forwards each one to sSound and skips it while
// sSound is absent (queries answer 0); a test installs its own to see what
// the manager asked for.
#include "engine/core/KzMatrix.h"
#include "engine/core/KzVector3.h"
#include "engine/sound/sSound.h"

class cGameSoundOutput {
public:
    virtual ~cGameSoundOutput() = default;

    // The installed output, or the default one.
    static cGameSoundOutput& get();
    // Installs `output` (null: back to the default); the caller keeps it.
    static void install(cGameSoundOutput* output);

    // Category in the manager's order (0 BGM, 1 System, 2 SE, 3 ENV, 4 Voice,
    // 5 Event), linear value.
    virtual void setMasterVolume(u32 category, f32 value);
    virtual void setActiveListeners(const KzMatrix& matrix);
    virtual void setReverbSetting(s32 preset, u32 time);
    virtual void setEqSetting(s32 entry, u32 time);
    virtual void stopAllVoices();

    virtual void requestSe(rSoundRequest* res, s32 no, intptr_t owner, sSound::Callback cb);
    virtual void requestSePos(rSoundRequest* res, s32 no, intptr_t owner, const KzVector3& pos, sSound::Callback cb);
    // `dir`: the emitter's facing as a quaternion (x, y, z, w).
    virtual void requestSePosDir(rSoundRequest* res, s32 no, intptr_t owner, const KzVector3& pos, const f32 dir[4],
                                 sSound::Callback cb);
    virtual void requestSeJoint(rSoundRequest* res, s32 no, intptr_t owner, uCoord* unit, s32 joint,
                                sSound::Callback cb);
    virtual void stopSe(rSoundRequest* res, s32 no, intptr_t owner, bool links);
    virtual void setSePitch(rSoundRequest* res, s32 no, intptr_t owner, s32 cents, bool links);
    virtual void stopSeNow(rSoundRequest* res, s32 no, intptr_t owner, bool links);
    virtual void pauseSe(rSoundRequest* res, s32 no, intptr_t owner, bool links);
    virtual void resumeSe(rSoundRequest* res, s32 no, intptr_t owner, bool links);

    virtual void requestStream(rSoundStreamRequest* res, s32 no, intptr_t owner);
    virtual void requestStreamPos(rSoundStreamRequest* res, s32 no, intptr_t owner, const KzVector3& pos);
    virtual void requestStreamPosDir(rSoundStreamRequest* res, s32 no, intptr_t owner, const KzVector3& pos,
                                     const f32 dir[4]);
    virtual void requestStreamJoint(rSoundStreamRequest* res, s32 no, intptr_t owner, uCoord* unit, s32 joint);
    virtual void stopStream(rSoundStreamRequest* res, s32 no, intptr_t owner, bool links);
    virtual void stopStreamNow(rSoundStreamRequest* res, s32 no, intptr_t owner, bool links);
    virtual void pauseStream(rSoundStreamRequest* res, s32 no, intptr_t owner, bool links);
    virtual void resumeStream(rSoundStreamRequest* res, s32 no, intptr_t owner, bool links);
    virtual void setStreamVolume(rSoundStreamRequest* res, s32 no, intptr_t owner, f32 linear);
    virtual void setStreamVolumeFactor(rSoundStreamRequest* res, s32 no, intptr_t owner, f32 value);
    virtual void setStreamStartPosition(rSoundStreamRequest* res, s32 no, intptr_t owner, u32 position);
    virtual u32 getStreamPosition(rSoundStreamRequest* res, s32 no, intptr_t owner);
    // The voice life state of the newest voice of the request (0 none).
    virtual u32 findRequest(const cResource* res, s32 no, intptr_t owner);
    virtual bool isStreamRequestLooping(const rSoundStreamRequest* res, s32 no);
    // Listener 0's world position.
    virtual KzVector3 getListenerPosition();
};
