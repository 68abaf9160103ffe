#include "prog/game/sound/cGameSoundOutput.h"

namespace {
cGameSoundOutput gDefaultGameSoundOutput;
cGameSoundOutput* gpGameSoundOutput = nullptr;
}  // namespace

cGameSoundOutput& cGameSoundOutput::get() { return gpGameSoundOutput ? *gpGameSoundOutput : gDefaultGameSoundOutput; }

void cGameSoundOutput::install(cGameSoundOutput* output) { gpGameSoundOutput = output; }

void cGameSoundOutput::setMasterVolume(u32 category, f32 value) {
    sSound* s = sSound::getInstance();
    if (!s) return;
    switch (category) {
    case 0: s->setBgmMasterVol(value, false); break;
    case 1: s->setSystemMasterVol(value, false); break;
    case 2: s->setSeMasterVol(value, false); break;
    case 3: s->setEnvMasterVol(value, false); break;
    case 4: s->setVoiceMasterVol(value, false); break;
    case 5: s->setEventMasterVol(value, false); break;
    default: break;
    }
}

void cGameSoundOutput::setActiveListeners(const KzMatrix& matrix) {
    if (sSound* s = sSound::getInstance()) s->setActiveListeners(matrix);
}
void cGameSoundOutput::setReverbSetting(s32 preset, u32 time) {
    if (sSound* s = sSound::getInstance()) s->setReverbSetting(preset, 0, time);
}
void cGameSoundOutput::setEqSetting(s32 entry, u32 time) {
    if (sSound* s = sSound::getInstance()) s->setEqSetting(entry, time);
}
void cGameSoundOutput::stopAllVoices() {
    if (sSound* s = sSound::getInstance()) s->stopAllVoices();
}

void cGameSoundOutput::requestSe(rSoundRequest* res, s32 no, intptr_t owner, sSound::Callback cb) {
    if (sSound* s = sSound::getInstance()) s->requestSe(res, no, owner, cb);
}
void cGameSoundOutput::requestSePos(rSoundRequest* res, s32 no, intptr_t owner, const KzVector3& pos,
                                    sSound::Callback cb) {
    if (sSound* s = sSound::getInstance()) s->requestSePos(res, no, owner, pos, cb);
}
void cGameSoundOutput::requestSePosDir(rSoundRequest* res, s32 no, intptr_t owner, const KzVector3& pos,
                                       const f32 dir[4], sSound::Callback cb) {
    if (sSound* s = sSound::getInstance()) s->requestSePosDir(res, no, owner, pos, dir, cb);
}
void cGameSoundOutput::requestSeJoint(rSoundRequest* res, s32 no, intptr_t owner, uCoord* unit, s32 joint,
                                      sSound::Callback cb) {
    if (sSound* s = sSound::getInstance()) s->requestSeJoint(res, no, owner, unit, joint, cb);
}
void cGameSoundOutput::stopSe(rSoundRequest* res, s32 no, intptr_t owner, bool links) {
    if (sSound* s = sSound::getInstance()) s->stopSe(res, no, owner, links);
}
void cGameSoundOutput::setSePitch(rSoundRequest* res, s32 no, intptr_t owner, s32 cents, bool links) {
    if (sSound* s = sSound::getInstance()) s->setSePitch(res, no, owner, cents, links);
}
void cGameSoundOutput::stopSeNow(rSoundRequest* res, s32 no, intptr_t owner, bool links) {
    if (sSound* s = sSound::getInstance()) s->stopSeNow(res, no, owner, links);
}
void cGameSoundOutput::pauseSe(rSoundRequest* res, s32 no, intptr_t owner, bool links) {
    if (sSound* s = sSound::getInstance()) s->pauseSe(res, no, owner, links);
}
void cGameSoundOutput::resumeSe(rSoundRequest* res, s32 no, intptr_t owner, bool links) {
    if (sSound* s = sSound::getInstance()) s->resumeSe(res, no, owner, links);
}

void cGameSoundOutput::requestStream(rSoundStreamRequest* res, s32 no, intptr_t owner) {
    if (sSound* s = sSound::getInstance()) s->requestStream(res, no, owner);
}
void cGameSoundOutput::requestStreamPos(rSoundStreamRequest* res, s32 no, intptr_t owner, const KzVector3& pos) {
    if (sSound* s = sSound::getInstance()) s->requestStreamPos(res, no, owner, pos);
}
void cGameSoundOutput::requestStreamPosDir(rSoundStreamRequest* res, s32 no, intptr_t owner, const KzVector3& pos,
                                           const f32 dir[4]) {
    if (sSound* s = sSound::getInstance()) s->requestStreamPosDir(res, no, owner, pos, dir);
}
void cGameSoundOutput::requestStreamJoint(rSoundStreamRequest* res, s32 no, intptr_t owner, uCoord* unit,
                                          s32 joint) {
    if (sSound* s = sSound::getInstance()) s->requestStreamJoint(res, no, owner, unit, joint);
}
void cGameSoundOutput::stopStream(rSoundStreamRequest* res, s32 no, intptr_t owner, bool links) {
    if (sSound* s = sSound::getInstance()) s->stopStream(res, no, owner, links);
}
void cGameSoundOutput::stopStreamNow(rSoundStreamRequest* res, s32 no, intptr_t owner, bool links) {
    if (sSound* s = sSound::getInstance()) s->stopStreamNow(res, no, owner, links);
}
void cGameSoundOutput::pauseStream(rSoundStreamRequest* res, s32 no, intptr_t owner, bool links) {
    if (sSound* s = sSound::getInstance()) s->pauseStream(res, no, owner, links);
}
void cGameSoundOutput::resumeStream(rSoundStreamRequest* res, s32 no, intptr_t owner, bool links) {
    if (sSound* s = sSound::getInstance()) s->resumeStream(res, no, owner, links);
}
void cGameSoundOutput::setStreamVolume(rSoundStreamRequest* res, s32 no, intptr_t owner, f32 linear) {
    if (sSound* s = sSound::getInstance()) s->setStreamVolume(res, no, owner, linear, false, false);
}
void cGameSoundOutput::setStreamVolumeFactor(rSoundStreamRequest* res, s32 no, intptr_t owner, f32 value) {
    if (sSound* s = sSound::getInstance()) s->setStreamVolumeFactor(res, no, owner, value, false);
}
void cGameSoundOutput::setStreamStartPosition(rSoundStreamRequest* res, s32 no, intptr_t owner, u32 position) {
    if (sSound* s = sSound::getInstance()) s->setStreamStartPosition(res, no, owner, position, false);
}
u32 cGameSoundOutput::getStreamPosition(rSoundStreamRequest* res, s32 no, intptr_t owner) {
    sSound* s = sSound::getInstance();
    return s ? s->getStreamPosition(res, no, owner) : 0;
}
u32 cGameSoundOutput::findRequest(const cResource* res, s32 no, intptr_t owner) {
    sSound* s = sSound::getInstance();
    return s ? s->findRequest(res, no, owner) : 0;
}
bool cGameSoundOutput::isStreamRequestLooping(const rSoundStreamRequest* res, s32 no) {
    sSound* s = sSound::getInstance();
    return s && s->isStreamRequestLooping(res, no);
}
KzVector3 cGameSoundOutput::getListenerPosition() {
    sSound* s = sSound::getInstance();
    if (!s) return {};
    const KzMatrix& m = s->getListener(0);
    return {m.m[3][0], m.m[3][1], m.m[3][2], 0.0f};
}
