#include "prog/game/area/bg_load/sBGLoad.h"

#include <cstdio>
#include <cstring>

#include "engine/core/KzArray.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/resource/cResource.h"
#include "engine/resource/rArchive.h"
#include "engine/resource/sResource.h"
#include "engine/unit/rScheduler.h"
#include "engine/unit/sUnit.h"
#include "engine/unit/uScheduler.h"
#include "engine/zone/rZone.h"
#include "prog/game/scroll/rScrollVisibility.h"
#include "prog/game/scroll/sScrollModel.h"
#include "prog/game/scroll/sScrollVisibility.h"
#include "prog/game/zone/sZoneManager.h"

namespace {

// Extensions compare over at most this many characters.
constexpr size_t BGLOAD_EXTENSION_MAX = 260;

bool bgLoadIsExtension(cResource* r, const char* ext) {
    const char* own = r->getExtension();
    return own && std::strncmp(own, ext, BGLOAD_EXTENSION_MAX) == 0;
}

bool bgLoadHas(const char* path, const char* word) { return path && std::strstr(path, word) != nullptr; }

void bgLoadKill(uScheduler*& unit) {
    if (!unit) return;
    unit->setFix(false);
    unit->kill();
    unit = nullptr;
}

void bgLoadRelease(cResource*& r) {
    if (!r) return;
    r->release();
    r = nullptr;
}

}  // namespace

// ---- entry ----

cBGLoadBlock::cBGLoadBlock(sBGLoad* owner, u32 slot) : mUnitGroupIndex(slot), mpOwner(owner) {}

cBGLoadBlock::~cBGLoadBlock() { release(); }

void cBGLoadBlock::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject::createProperty(list);
    list->add(P::field("mUnitGroupIndex", 0, this, &mUnitGroupIndex));
    list->add(P::field("flag", 0, this, &flag));
    list->add(P::field("mRequestData", 0, this, &mRequestData));
    list->add(P::field("mStageNo", 0, this, &mStageNo));
    list->add(P::field("mBlockNo", 0, this, &mBlockNo));
    list->add(P::field("mProcess", 0, this, &mProcess));
    list->add(P::field("mTmpSdlCount", 0, this, &mTmpSdlCount));
    list->add(P::field("mCollCount", 0, this, &mCollCount));
    list->add(P::field("mFilterHandle", 0, this, &mFilterHandle));
    list->add(P::field("mLightHandle", 0, this, &mLightHandle));
    list->add(P::field("mEffectHandle", 0, this, &mEffectHandle));
    list->add(P::field("mArrangeHandle", 0, this, &mArrangeHandle));
}

bool cBGLoadBlock::start(u32 packed) {
    if (mProcess != PROCESS_IDLE) return false;
    mRequestData = static_cast<s32>(packed);
    mStageNo = static_cast<s32>((packed >> 4) & 0xFFF);
    mBlockNo = static_cast<s32>(packed & 0xF);
    flag &= ~FLAG_RELEASE;
    mProcess = PROCESS_WAIT;
    return true;
}

void cBGLoadBlock::forget() {
    flag = 0;
    mRequestData = mStageNo = mBlockNo = 0;
    mProcess = PROCESS_IDLE;
}

void cBGLoadBlock::step() {
    switch (mProcess) {
    case PROCESS_IDLE:
        flag &= ~FLAG_RELEASE;
        break;
    case PROCESS_WAIT: {
        if (flag & FLAG_RELEASE) {
            forget();
            break;
        }
        if (mpOwner->isAnyBusy(this)) break;
        flag |= FLAG_BUSY;
        mTmpSdlCount = mCollCount = 0;
        bgLoadRelease(mArchive[0]);
        bgLoadRelease(mArchive[1]);
        char path[256];
        const u32 s = static_cast<u32>(mStageNo), b = static_cast<u32>(mBlockNo);
        std::snprintf(path, sizeof(path), "archive\\model\\stage\\s%01x\\s%03x\\s%03x_%01x_scroll", (s >> 8) & 0xF, s,
                      s, b);
        mArchiveName[0] = path;
        std::snprintf(path, sizeof(path), "archive\\game\\stage\\s%03x\\s%03x_%01x_game", s, s, b);
        mArchiveName[1] = path;
        mProcess = PROCESS_LOAD;
        break;
    }
    case PROCESS_LOAD: {
        if (flag & FLAG_RELEASE) {
            for (cResource*& archive : mArchive) {
                if (archive) archive->addState(cResource::STATE_CANCELLED);
                bgLoadRelease(archive);
            }
            forget();
            break;
        }
        bool done = true;
        for (u32 i = 0; i < 2; ++i) {
            if (!mArchive[i]) {
                // A missing file counts as done: the block loads from the other.
                if (!mpOwner->archiveExists(mArchiveName[i].c_str())) continue;
                mArchive[i] = mpOwner->requestArchive(mArchiveName[i].c_str());
            }
            if (mArchive[i] && !mArchive[i]->isLoaded() && !mArchive[i]->isFailed()) done = false;
        }
        if (done) mProcess = PROCESS_PAUSE;
        break;
    }
    case PROCESS_PAUSE:
        mProcess = PROCESS_REGISTER;
        break;
    case PROCESS_REGISTER: {
        if (flag & FLAG_RELEASE) {
            release();
            break;
        }
        sScrollModel* registry = sScrollModel::getInstance();
        registry->setUnitGroup(sBGLoad::FIRST_UNIT_GROUP + mUnitGroupIndex);
        registry->mCurrentStage = mStageNo;
        registry->mCurrentBlock = mBlockNo;
        registry->mNextArrangeIndex = 0;
        for (cResource* archive : mArchive) {
            if (archive && archive->isLoaded()) registerArchive(archive);
        }
        startTimelines();
        mProcess = PROCESS_FINISH;
        break;
    }
    case PROCESS_FINISH:
        flag &= ~FLAG_BUSY;
        mProcess = PROCESS_LOADED;
        break;
    case PROCESS_LOADED:
        if (flag & FLAG_RELEASE) release();
        break;
    default:
        break;
    }
}

void cBGLoadBlock::registerArchive(cResource* archive) {
    const u32 count = mpOwner->getMemberNum(archive);
    for (u32 i = 0; i < count; ++i) {
        if (cResource* member = mpOwner->getMember(archive, i)) registerMember(member);
    }
}

void cBGLoadBlock::registerMember(cResource* member) {
    const char* path = member->getPath();
    if (bgLoadIsExtension(member, "sbc")) {
        // The stage collision is kept for the collision manager; an archive
        // with more than the slots hold has the surplus skipped.
        if (mCollCount < COLLISION_NUM) {
            member->addRef();
            mCollisions[mCollCount++] = member;
        }
    } else if (bgLoadIsExtension(member, "sdl")) {
        auto* timeline = static_cast<rScheduler*>(member);
        u32 slot = TIMELINE_NUM;
        if (bgLoadHas(path, "model")) {
            slot = 0;
        } else if ((bgLoadHas(path, "light") && !bgLoadHas(path, "s000")) || bgLoadHas(path, "filter")) {
            return;
        } else if (mTmpSdlCount < TIMELINE_NUM - OTHER_TIMELINE_FIRST) {
            slot = OTHER_TIMELINE_FIRST + mTmpSdlCount++;
        }
        if (slot == TIMELINE_NUM) return;  // more than four others: skipped
        if (mTimelines[slot]) mTimelines[slot]->release();
        timeline->addRef();
        mTimelines[slot] = timeline;
    } else if (bgLoadIsExtension(member, "zon")) {
        auto* zone = static_cast<rZone*>(member);
        struct {
            const char* word;
            u32 instance;
            u32* handle;
        } routes[] = {{"filter", sZoneManager::SLOT_FILTERS, &mFilterHandle},
                      {"light", sZoneManager::SLOT_LIGHTS, &mLightHandle},
                      {"effect", sZoneManager::SLOT_COLOR_CORRECT, &mEffectHandle},
                      {"arrange", sZoneManager::SLOT_ARRANGE, &mArrangeHandle}};
        for (const auto& r : routes) {
            if (!bgLoadHas(path, r.word)) continue;
            // A manager not made in this build is skipped.
            if (sZoneManager* manager = sZoneManager::peekInstance(r.instance)) {
                *r.handle = manager->addZoneLayout(zone, mStageNo, mBlockNo);
            }
        }
    } else if (bgLoadIsExtension(member, "svd")) {
        if (sScrollVisibility* visibility = sScrollVisibility::ptr(0)) {
            visibility->registerResource(static_cast<rScrollVisibility*>(member), mUnitGroupIndex, mStageNo, mBlockNo);
        }
    }
}

void cBGLoadBlock::startTimelines() {
    sUnit* units = sUnit::getInstance();
    for (u32 i = 0; i < TIMELINE_NUM; ++i) {
        if (!mTimelines[i]) continue;
        bgLoadKill(mTimelineUnits[i]);
        auto* unit = new uScheduler;
        unit->setFix(true);
        unit->setPause(false);
        unit->setScheduler(mTimelines[i]);
        mTimelineUnits[i] = unit;
        if (units) units->addUnit(2, unit, 0);
        unit->setState(cUnit::STATE_ACTIVE);
        unit->init();
        unit->move();
    }
}

void cBGLoadBlock::release() {
    const u32 group = sBGLoad::FIRST_UNIT_GROUP + mUnitGroupIndex;
    if (sUnit* units = sUnit::getInstance()) {
        if (KzArray* members = units->getUnitGroup(group)) {
            for (u32 i = members->mLength; i-- > 0;) {
                if (auto* unit = static_cast<cUnit*>(members->mpArray[i])) unit->kill();
            }
        }
    }
    mTmpSdlCount = 0;
    for (u32 i = 0; i < TIMELINE_NUM; ++i) {
        bgLoadKill(mTimelineUnits[i]);
        if (mTimelines[i]) mTimelines[i]->release();
        mTimelines[i] = nullptr;
    }
    mCollCount = 0;
    for (cResource*& c : mCollisions) bgLoadRelease(c);
    const u32 instances[] = {sZoneManager::SLOT_FILTERS, sZoneManager::SLOT_LIGHTS, sZoneManager::SLOT_COLOR_CORRECT,
                             sZoneManager::SLOT_ARRANGE};
    u32* handles[] = {&mFilterHandle, &mLightHandle, &mEffectHandle, &mArrangeHandle};
    for (u32 i = 0; i < 4; ++i) {
        if (sZoneManager* manager = sZoneManager::peekInstance(instances[i])) manager->removeZoneLayout(*handles[i]);
        *handles[i] = NONE;
    }
    if (sScrollVisibility* visibility = sScrollVisibility::ptr(0)) visibility->releaseSlot(mUnitGroupIndex);
    bgLoadRelease(mArchive[0]);
    bgLoadRelease(mArchive[1]);
    forget();
}

// ---- loader ----

sBGLoad::sBGLoad() = default;

sBGLoad::~sBGLoad() { cleanup(); }

void sBGLoad::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    list->add(KzProperty::field("flag", 0, this, &flag));
}

void sBGLoad::cleanup() {
    for (cBGLoadBlock*& entry : mpEntries) {
        delete entry;  // its destructor releases the block
        entry = nullptr;
    }
    flag &= ~FLAG_ACTIVE;
    mRequestPhase = 0;
}

void sBGLoad::activate() {
    if (flag & FLAG_ACTIVE) return;
    flag |= FLAG_ACTIVE;
    for (u32 i = 0; i < ENTRY_NUM; ++i) mpEntries[i] = new cBGLoadBlock(this, i);
}

cBGLoadBlock* sBGLoad::findFree() const {
    for (cBGLoadBlock* entry : mpEntries) {
        if (entry && entry->mProcess == cBGLoadBlock::PROCESS_IDLE) return entry;
    }
    return nullptr;
}

bool sBGLoad::isAnyBusy(const cBGLoadBlock* except) {
    lock();
    bool busy = false;
    for (cBGLoadBlock* entry : mpEntries) {
        if (entry && entry != except && (entry->flag & cBGLoadBlock::FLAG_BUSY)) busy = true;
    }
    unlock();
    return busy;
}

bool sBGLoad::requestBlocks(const s32 stages[4], const s32 blocks[4]) {
    if (mRequestPhase == 0) {
        activate();
        for (u32 i = 0; i < 4; ++i) {
            if (stages[i] == -1 || (stages[i] == 0 && blocks[i] == 0)) continue;
            const u32 packed = pack(stages[i], blocks[i]);
            mLastCollInfo[i] = packed;
            if (cBGLoadBlock* entry = findFree()) entry->start(packed);
        }
        mRequestPhase = 1;
        return false;
    }
    bool settled = true;
    for (cBGLoadBlock* entry : mpEntries) {
        if (!entry) continue;
        const s32 before = entry->mProcess;
        bool done = true;
        if (before >= cBGLoadBlock::PROCESS_WAIT && before <= cBGLoadBlock::PROCESS_PAUSE) {
            entry->step();
            done = entry->mProcess == cBGLoadBlock::PROCESS_IDLE || entry->mProcess == cBGLoadBlock::PROCESS_REGISTER;
        }
        if (done && before < cBGLoadBlock::PROCESS_REGISTER &&
            (entry->mProcess == cBGLoadBlock::PROCESS_IDLE || entry->mProcess == cBGLoadBlock::PROCESS_REGISTER)) {
            entry->flag &= ~cBGLoadBlock::FLAG_BUSY;
        }
        settled = settled && done;
    }
    return settled;
}

bool sBGLoad::isBlockLoaded(s32 stage, s32 block) {
    const u32 packed = pack(stage, block);
    lock();
    bool loaded = false;
    for (cBGLoadBlock* entry : mpEntries) {
        if (entry && (packed >> 4) != 0 && entry->mRequestData == static_cast<s32>(packed) &&
            entry->mProcess == cBGLoadBlock::PROCESS_LOADED) {
            loaded = true;
        }
    }
    unlock();
    return loaded;
}

bool sBGLoad::areBlocksLoaded(const s32 stages[4], const s32 blocks[4]) {
    for (u32 i = 0; i < 4; ++i) {
        if (stages[i] == -1 || (stages[i] == 0 && blocks[i] == 0)) continue;
        if (!isBlockLoaded(stages[i], blocks[i])) return false;
    }
    return true;
}

void sBGLoad::setBlocks(const s32 stages[4], const s32 blocks[4]) {
    lock();
    for (u32 i = 0; i < 4; ++i) {
        const bool empty = stages[i] == -1 || (stages[i] == 0 && blocks[i] == 0);
        mLastCollInfo[i] = empty ? 0 : pack(stages[i], blocks[i]);
    }
    unlock();
}

s32 sBGLoad::getCurrentStage() {
    lock();
    const u32 stage = (mLastCollInfo[0] >> 4) & 0xFFF;
    unlock();
    return stage == 0 ? -1 : static_cast<s32>(stage);
}

s32 sBGLoad::getCurrentBlock() {
    lock();
    const u32 word = mLastCollInfo[0];
    unlock();
    return ((word >> 4) & 0xFFF) == 0 ? -1 : static_cast<s32>(word & 0xF);
}

void sBGLoad::move() {
    if (!(flag & FLAG_ACTIVE)) return;
    if (!(flag & FLAG_STOPPED)) updateBlocks();
}

void sBGLoad::updateBlocks() {
    flag &= ~FLAG_CHANGED;
    // The blocks under the local player come from the stage collision,
    // which is not part of this build: the wanted set stays as it is.
    for (cBGLoadBlock* entry : mpEntries) {
        if (!entry || entry->mRequestData == 0 || entry->mProcess == cBGLoadBlock::PROCESS_IDLE) continue;
        bool wanted = false;
        for (u32 word : mLastCollInfo) wanted = wanted || word == static_cast<u32>(entry->mRequestData);
        if (!wanted) entry->flag |= cBGLoadBlock::FLAG_RELEASE;
    }
    bool stopped = false;
    for (u32 word : mLastCollInfo) {
        if (word == 0) continue;
        bool served = false;
        for (cBGLoadBlock* entry : mpEntries) {
            served = served || (entry && entry->mRequestData == static_cast<s32>(word));
        }
        if (served) continue;
        cBGLoadBlock* entry = findFree();
        if (!entry) {
            stopped = true;
            break;
        }
        entry->start(word);
    }
    if (stopped) return;
    for (cBGLoadBlock* entry : mpEntries) {
        if (entry) entry->step();
    }
}

bool sBGLoad::archiveExists(const char* path) {
    sResource* resources = sResource::getInstance();
    return resources && resources->exists(&rArchive::DTI, path);
}

cResource* sBGLoad::requestArchive(const char* path) {
    sResource* resources = sResource::getInstance();
    return resources ? resources->create(&rArchive::DTI, path, 2) : nullptr;
}

u32 sBGLoad::getMemberNum(cResource* archive) {
    return archive && archive->isKindOf(rArchive::DTI) ? static_cast<rArchive*>(archive)->getResourceNum() : 0;
}

cResource* sBGLoad::getMember(cResource* archive, u32 index) {
    return archive && archive->isKindOf(rArchive::DTI) ? static_cast<rArchive*>(archive)->getResource(index) : nullptr;
}
