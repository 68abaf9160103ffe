#include "prog/game/area/quenvar/aEndDemo.h"

#include <cstring>

#include "engine/core/KzFatalError.h"
#include "prog/game/area/AreaFlowHelpers.h"
#include "prog/game/area/aGame.h"
#include "prog/game/game_systems/sGameFlags.h"

KZ_DTI_DEFINE(aEndDemoBase, cFlowManageArea, 0, KzDTI::FLAG_ABSTRACT);
AENDDEMO_DEFINE(aGame);
template class aEndDemo<aGame>;

namespace {

constexpr u32 kEndDemoEpisodeResume = 9;  // Episode flag: the voice resumes in the cut
constexpr u32 kEndDemoCutKind = 0x92u;
constexpr char kEndDemoLeafPrefix[] = "aEndDemo<";

}  // namespace

aEndDemoBase::~aEndDemoBase() {
    // The free cameras come with the game's camera units.
    mpNextArea = nullptr;
}

KzDTI* aEndDemoBase::getEndDemoArea(u32 areaId) {
    for (KzDTI* leaf = DTI.getChild(); leaf; leaf = leaf->getNext()) {
        const char* name = leaf->getName();
        const size_t prefix = sizeof(kEndDemoLeafPrefix) - 1;
        if (!name || std::strncmp(name, kEndDemoLeafPrefix, prefix) != 0) continue;
        const char* area = name + prefix;
        const size_t length = std::strlen(area);
        if (length < 2 || area[length - 1] != '>') continue;
        char areaName[64];
        if (length - 1 >= sizeof(areaName)) continue;
        std::memcpy(areaName, area, length - 1);
        areaName[length - 1] = '\0';
        const KzDTI* target = KzDTI::find(areaName);
        if (target && target->getID() == areaId) return leaf;
    }
    return nullptr;
}

void aEndDemoBase::begin() {
    KZ_ASSERT_AT("prog\\game\\area\\quenvar\\aEndDemo", 0, mpNextArea != nullptr, "null pointer(mpNextArea)");
    cFlowManageArea::begin();
    mStep = 0;
    // The free cameras of empty viewports come with the game's camera units.
    if (areaCurrentCutId() == CLOSING_CUT) {
        mbSpecialEnding = true;
        Request request;
        const bool held = getCurrentRequest(&request);
        mbBlackEnding = !(held && request.streamId == WHITE_END_STREAM);
    }
    // The common game system's status bit 0 comes with its status word.
}

void aEndDemoBase::move() {
    cFlowManageArea::move();
    switch (mStep) {
        case 0:
            startNextDemo();
            break;
        case 1:
            updatePlaying();
            break;
        default:
            break;
    }
}

void aEndDemoBase::startNextDemo() {
    Request request;
    const bool held = getCurrentRequest(&request);
    mBgmId = held && request.hasBgm ? request.bgm : -1;
    if (mBgmId != -1) mBgmDelay = request.bgmDelay;
    for (s32 voice : {VOICE_FIRST, VOICE_SECOND}) {
        if (!isVoicePlaying(voice)) continue;
        mStoppedVoice = voice;
        stopVoice(voice);
        break;
    }
    if (held) startDemo(request.name, request.streamId);
    mStep = 1;
}

void aEndDemoBase::updatePlaying() {
    if (isDemoRunning()) {
        if (getDemoStep() != DEMO_PLAYING_STEP) return;
        if (mbSpecialEnding) {
            showSpecialScreen(mbBlackEnding);
        } else if (isFadeRunning()) {
            mFadeCountdown -= areaFrameDelta();
            if (mFadeCountdown <= 0.0f) {
                mFadeCountdown = 0.0f;
                clearFade();
            }
        }
        if (mBgmId != -1) {
            mBgmDelay -= areaFrameSeconds();
            if (mBgmDelay <= 0.0f) {
                mBgmDelay = 0.0f;
                playBgm(mBgmId);
                mBgmId = -1;
            }
        }
        return;
    }
    // The demo is over.
    mFadeCountdown = FADE_COUNTDOWN;
    nextRequest();
    if (hasRequest()) {
        mStep = 0;
        startNextDemo();
        return;
    }
    finishDemos();
}

void aEndDemoBase::finishDemos() {
    endFade(mbSpecialEnding);
    // The loading screen comes with the GUI.
    areaRequestJump(mpNextArea);
    if (mpNextArea && (mpNextArea->getID() >> 24) == kEndDemoCutKind) {
        if (cFlagsInterface* episode = areaEpisodeFlags()) episode->on(kEndDemoEpisodeResume);
        if (mStoppedVoice != -1) playVoice(mStoppedVoice);
    }
    mStep = 2;
}

void aEndDemoBase::unload() {
    mpNextArea = nullptr;
    cFlowManageArea::unload();
}
