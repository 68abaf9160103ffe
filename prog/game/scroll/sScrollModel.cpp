#include "prog/game/scroll/sScrollModel.h"

#include <cstring>

#include "engine/unit/sUnit.h"
#include "engine/unit/uScheduler.h"

KZ_DTI_DEFINE(sScrollModel, cSystem, 0, 0);

sScrollModel::sScrollModel() = default;

sScrollModel::~sScrollModel() {
    // Cores that outlive the registry must not unlink into a freed list.
    while (cScrollCore::Link* link = mCores.front()) mCores.unlink(link);
}

void sScrollModel::setUnitGroup(u32 group) {
    lock();
    mStageUnitGroup = (1ull << (group & 63)) | (1ull << STAGE_GROUP);
    unlock();
}

void sScrollModel::append(cScrollCore* core) {
    lock();
    mCores.push_back(core ? &core->mLink : nullptr);
    unlock();
}

cScrollCore* sScrollModel::findCore(const char* name) {
    if (!name) return nullptr;
    lock();
    cScrollCore* found = nullptr;
    for (cScrollCore::Link& link : mCores) {
        if (link.item->isName(name)) {
            found = link.item;
            break;
        }
    }
    unlock();
    return found;
}

bool sScrollModel::setVisibleByName(const char* name, bool visible) {
    lock();
    cScrollCore* core = findCore(name);
    if (core) core->setVisible(visible, false);
    unlock();
    return core != nullptr;
}

bool sScrollModel::setTextureSlotByName(const char* name, u32 slot, u32 value) {
    cScrollCore* core = findCore(name);
    if (!core) return false;
    core->setTextureSlot(slot, value);
    return true;
}

uScheduler* sScrollModel::findScheduler(const char* name) {
    sUnit* units = sUnit::getInstance();
    if (!name || !units) return nullptr;
    sUnit::MoveLine* line = units->getLine(2);
    if (!line) return nullptr;
    lock();
    uScheduler* found = nullptr;
    for (cUnit* unit = line->mpHead; unit && !found; unit = unit->mpNext) {
        if (!unit->isKindOf(uScheduler::DTI)) continue;
        const char* own = unit->getName();
        if (!own) continue;
        const char* slash = std::strrchr(own, '\\');
        if (std::strcmp(slash ? slash + 1 : own, name) == 0) found = static_cast<uScheduler*>(unit);
    }
    unlock();
    return found;
}
