#include "prog/game/unit/uGameModel.h"

#include <cstdio>
#include <cstring>

#include "engine/core/KzPropertyList.h"
#include "engine/model/rMotionList.h"
#include "engine/resource/sResource.h"
#include "prog/game/resource/rResourceMap.h"
#include "prog/game/system/sGameResource.h"
#include "prog/system/utility/check.h"

KZ_DTI_DEFINE(uGameModel, uModel, 0, 0);

namespace {

s32 gModelLoadBlock = 0;

struct GameModelKind {
    u32 bits;
    const char* prefix;
};
constexpr GameModelKind kGameModelKinds[] = {{0x80010000, "pl"}, {0x80020000, "np"}, {0x80030000, "em"},
                                             {0x80040000, "it"}, {0x80050000, "wp"}, {0x80060000, "om"}};

constexpr const char* kGameModelFile = "prog/game/unit/uGameModel";

}  // namespace

cModelLoadBlock::cModelLoadBlock() : mHeld(true) { ++gModelLoadBlock; }

void cModelLoadBlock::release() {
    if (!mHeld) return;
    mHeld = false;
    --gModelLoadBlock;
}

s32 uGameModel::getLoadBlockCount() { return gModelLoadBlock; }

uGameModel::uGameModel() : mResourceMap(new cResourceMap) {}

uGameModel::~uGameModel() { delete mResourceMap; }

void uGameModel::createProperty(KzPropertyList* list) {
    uModel::createProperty(list);
    list->add(KzProperty::objectField("mResourceMap", KzProperty::TYPE_CLASSREF, KzProperty::ATTR_NOSAVE, this,
                                      &mResourceMap, &cResourceMap::DTI));
}

std::string uGameModel::resourceMapPath(const KzDTI* dti) {
    if (!dti) return {};
    const u32 id = dti->getID();
    if (static_cast<s32>(id) >= -0x70000000) return {};
    const char* prefix = nullptr;
    for (const GameModelKind& kind : kGameModelKinds) {
        if ((id & 0xF00F0000u) == kind.bits) prefix = kind.prefix;
    }
    if (!prefix) return {};
    // The downloadable classes are the ones the game's resource manager
    // keeps under "dlc\"; without it no class is.
    bool dlc = false;
    if (const sGameResource* resources = sGameResource::getInstance()) {
        dlc = std::strncmp(resources->archiveName(dti, false).c_str(), "dlc\\", 4) == 0;
    }
    char name[16];
    std::snprintf(name, sizeof(name), "%s%04x", prefix, id & 0xFFFFu);
    return std::string(dlc ? "dlc\\game\\chara\\" : "game\\chara\\") + prefix + "\\" + name + "\\" + name;
}

void uGameModel::init() {
    uModel::init();
    mResourceMap->setOwner(this, nullptr);
    if (!mResourceMap->getMap() && gModelLoadBlock <= 0) bindResourceMap();
    if (mResourceMap->getMap()) {
        setupResource();
    } else if (gModelLoadBlock <= 0) {
        loadResourceList();
    }
    setup();
    enableMove();
}

void uGameModel::kill() {
    uModel::kill();
    const u32 state = getState();
    if (state != STATE_NEW && state != STATE_ACTIVE) cleanup();
}

void uGameModel::bindResourceMap() {
    const std::string path = resourceMapPath(getDTI());
    sResource* manager = sResource::getInstance();
    if (path.empty() || !manager) return;
    // Only a map someone already loaded: the unit never loads one itself.
    bool found = false;
    manager->lock();
    for (u32 i = 0; i < sResource::SLOTS && !found; ++i) {
        cResource* r = manager->getSlot(i);
        found = r && r->isKindOf(rResourceMap::DTI) && r->isLoaded() && std::strcmp(r->getPath(), path.c_str()) == 0;
    }
    manager->unlock();
    if (!found) return;
    cResource* map = manager->create(&rResourceMap::DTI, path.c_str(), sResource::FLAG_LOAD);
    if (!map) return;
    if (map->isKindOf(rResourceMap::DTI)) mResourceMap->setMap(static_cast<rResourceMap*>(map));
    map->release();
}

void uGameModel::getResourceList(ResourceList*) {}

void uGameModel::loadResourceList() {
    sResource* manager = sResource::getInstance();
    if (!manager) return;
    ResourceList list;
    getResourceList(&list);
    s32 index = 0;
    for (const ResourceEntry& entry : list) {
        if (!entry.dti) continue;
        cResource* resource = manager->create(entry.dti, entry.path.c_str(), sResource::FLAG_LOAD);
        if (resource) {
            setResource(resource, index);
            resource->release();
        }
        // The n-th motion list of the list goes to slot n, also when an
        // earlier one failed to load.
        if (entry.dti->isKindOf(&rMotionList::DTI)) ++index;
    }
}

bool uGameModel::setResource(cResource* resource, s32 index) {
    if (!resource) return false;
    if (resource->getDTI()->getID() == rModel::DTI.getID() && !getModel()) {
        setModel(static_cast<rModel*>(resource));
        return true;
    }
    if (resource->isKindOf(rMotionList::DTI)) {
        return index >= 0 && setMotionList(static_cast<rMotionList*>(resource), static_cast<u32>(index));
    }
    return false;
}

void uGameModel::setPartsDisp(u32 no, u32 bits) {
    UTILITY_CHECK(kGameModelFile, 215, no < PARTS_MAX / 32, "no < system::range::size(mPartsDisp)");
    mParts[no] |= bits;
}

void uGameModel::clearPartsDisp(u32 no, u32 bits) {
    UTILITY_CHECK(kGameModelFile, 222, no < PARTS_MAX / 32, "no < system::range::size(mPartsDisp)");
    mParts[no] &= ~bits;
}
