#include "prog/game/save/cMiscData.h"

#include "prog/game/save/cPlayerSaveParam.h"

KZ_DTI_DEFINE_NO_FACTORY(cMiscDataParam, KzObject_Game<KzMemoryAllocator::SYSTEM>, 0, 0);
KZ_DTI_DEFINE_NO_FACTORY(cMiscData, cSaveProcBase, 0, 0);
KZ_DTI_DEFINE(cMiscDataCampaign, cMiscData, 0, 0);
KZ_DTI_DEFINE(cMiscDataCoop, cMiscData, 0, 0);

namespace {
cMiscData::SoundParamMaker gSoundParamMaker = nullptr;
}  // namespace

void cMiscData::setSoundParamMaker(SoundParamMaker maker) { gSoundParamMaker = maker; }

cMiscDataParam::cMiscDataParam(cMiscData* list, bool atFront) : mpList(list) {
    if (!list) return;
    if (atFront) {
        mpNext = list->mpFirst;
        if (mpNext) mpNext->mpPrev = this;
        else list->mpLast = this;
        list->mpFirst = this;
        return;
    }
    mpPrev = list->mpLast;
    if (mpPrev) mpPrev->mpNext = this;
    else list->mpFirst = this;
    list->mpLast = this;
}

cMiscDataParam::~cMiscDataParam() {
    if (!mpList) return;
    if (mpPrev) mpPrev->mpNext = mpNext;
    else mpList->mpFirst = mpNext;
    if (mpNext) mpNext->mpPrev = mpPrev;
    else mpList->mpLast = mpPrev;
}

cMiscData::cMiscData(KzObject* owner, s32 index, u32 mask) : cSaveProcBase(owner, mask, Attr::None) {
    mInstanceIndex = index;
}

cMiscData::~cMiscData() {
    delete mpPlayer;
    delete mpSound;
    // Records someone else made leave the list unlinked.
    for (cMiscDataParam* p = mpFirst; p; p = p->mpNext) p->mpList = nullptr;
}

bool cMiscData::save(s32 kind, KzBufferedWriter* writer, u32 options) {
    for (cMiscDataParam* p = mpFirst; p; p = p->mpNext) p->write(kind, writer, options);
    return true;
}

bool cMiscData::load(s32 kind, KzBufferedReader* reader, u32 options) {
    for (cMiscDataParam* p = mpFirst; p; p = p->mpNext) p->read(kind, reader, options);
    return true;
}

void cMiscData::reset(s32, u32) {
    for (cMiscDataParam* p = mpFirst; p; p = p->mpNext) p->reset();
}

cMiscDataCampaign::cMiscDataCampaign(KzObject* owner) : cMiscData(owner, 0, SaveFlag::Campaign) {
    mpPlayer = new cPlayerSaveParam(this);
    // The sound settings record goes in front of the player's.
    if (gSoundParamMaker) mpSound = gSoundParamMaker(this);
}

cMiscDataCoop::cMiscDataCoop(KzObject* owner) : cMiscData(owner, 1, SaveFlag::Coop) {
    mpPlayer = new cPlayerSaveParamCoop(this);
}
