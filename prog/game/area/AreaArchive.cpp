#include "prog/game/area/AreaArchive.h"

#include "engine/resource/rArchive.h"
#include "engine/resource/sResource.h"

bool pollAreaArchive(cResource*& slot, const char* path, u32 flags) {
    if (!slot) {
        sResource* resources = sResource::getInstance();
        if (!resources) return true;
        slot = resources->create(&rArchive::DTI, path, flags);
        if (!slot) return false;
    }
    return slot->isLoaded() && !slot->isFailed();
}

void releaseAreaArchive(cResource*& slot) {
    if (!slot) return;
    slot->addState(cResource::STATE_CANCELLED);
    slot->release();
    slot = nullptr;
}
