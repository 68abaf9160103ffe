#include "engine/unit/sUnit.h"

#include <cstdio>

#include <algorithm>

#include "engine/core/KzPropertyList.h"
#include "engine/render/cDraw.h"
#include "engine/render/sPrimitive.h"
#include "engine/system/cFrameClock.h"
#include "engine/system/cJobQueue.h"
#include "engine/system/sSyncPoint.h"

KZ_DTI_DEFINE(sUnit, cSystem, 0, 0);
KZ_DTI_DEFINE_NAMED(sUnit::MoveLine, "sUnit::MoveLine", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sUnit::UnitGroup, "sUnit::UnitGroup", KzObject, 0, 0, true);

sUnit* sUnit::spInstance = nullptr;

namespace {

struct NameTables {
    char groups[sUnit::GROUP_MAX][16];
    char lines[sUnit::MOVE_LINE_MAX][8];
    NameTables() {
        for (u32 i = 0; i < sUnit::GROUP_MAX; ++i) {
            if (i <= 4) {
                static const char* const kSystem[5] = {"SystemFilter", "SystemShadow", "SystemLight", "SystemFog",
                                                       "SystemEffect"};
                std::snprintf(groups[i], sizeof(groups[i]), "%s", kSystem[i]);
            } else if (i < sUnit::USER_GROUP_FIRST) {
                std::snprintf(groups[i], sizeof(groups[i]), "SystemGroup%u", i);
            } else {
                std::snprintf(groups[i], sizeof(groups[i]), "Group%u", i);
            }
        }
        for (u32 i = 0; i < sUnit::MOVE_LINE_MAX; ++i) std::snprintf(lines[i], sizeof(lines[i]), "Line%u", i);
    }
};
const NameTables& names() {
    static const NameTables tables;
    return tables;
}

// The job threads a batch started here would use; 1 (work on the calling
// thread) without a job queue or while a batch runs, since batches do not
// nest.
u32 batchThreads(cJobQueue* jobs) {
    if (!jobs || cSystem::getGlobalLock()) return 1;
    return std::clamp<u32>(jobs->getJobThreadCount(), 1, sUnit::WORKER_MAX);
}

}  // namespace

// ---- MoveLine ----

u32 sUnit::MoveLine::getUnitNum() const {
    u32 n = 0;
    for (cUnit* u = mpHead; u; u = u->mpNext) ++n;
    return n;
}

KzObject* sUnit::MoveLine::getUnit(u32 index) const {
    cUnit* u = mpHead;
    for (u32 i = 0; u && i < index; ++i) u = u->mpNext;
    return u;
}

void sUnit::MoveLine::setUnit(KzObject* unit, u32) {
    if (unit && unit->isKindOf(cUnit::DTI) && sUnit::getInstance()) {
        sUnit::getInstance()->addUnit(getNumber(), static_cast<cUnit*>(unit), 0);
    }
}

void sUnit::MoveLine::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mName", P::ATTR_NOSAVE, this, &mName));
    list->add(P::accessor<P::TYPE_BOOL, &MoveLine::getParallel, &MoveLine::setParallel>("mParallel", 0, this));
    list->add(P::accessor<P::TYPE_BOOL, &MoveLine::getPause, &MoveLine::setPause>("mPause", 0, this));
    list->add(P::accessor<P::TYPE_BOOL, &MoveLine::getDraw, &MoveLine::setDraw>("mDraw", 0, this));
    list->add(P::field("mDeltaTime", 0, this, &mDeltaTime));
    list->add(P::accessor<P::TYPE_U32, &MoveLine::getUnitNum, nullptr>("UnitNum", P::ATTR_NOSAVE, this));
    list->add(P::accessorArray<P::TYPE_CLASSREF, &MoveLine::getUnit, &MoveLine::setUnit, &MoveLine::getUnitNum,
                               &MoveLine::setUnitCount>("Unit", P::ATTR_NOSAVE, this));
}

// ---- sUnit ----

sUnit::sUnit(u32 lineNum, u32 groupNum)
    : mLineNum(lineNum < MOVE_LINE_MAX ? lineNum : MOVE_LINE_MAX), mGroupNum(groupNum < GROUP_MAX ? groupNum : GROUP_MAX) {
    spInstance = this;
    for (u32 i = 0; i < MOVE_LINE_MAX; ++i) mLines[i].setNumber(i);
    for (u32 i = 0; i < GROUP_MAX; ++i) mGroups[i].mName = names().groups[i];
}

sUnit::~sUnit() {
    cleanup();
    if (spInstance == this) spInstance = nullptr;
    for (UnitGroup& g : mGroups) g.mUnits.clear(true);
    for (cDraw*& worker : mpWorkers) {
        delete worker;
        worker = nullptr;
    }
}

void sUnit::cleanup() {
    for (u32 n = 0; n < mLineNum; ++n) {
        MoveLine& line = mLines[n];
        cUnit* u = line.mpHead;
        line.mpHead = line.mpTail = nullptr;
        while (u) {
            cUnit* next = u->mpNext;
            delete u;
            u = next;
        }
    }
    // The group lists would otherwise keep pointers to the deleted units.
    for (u32 g = 0; g < mGroupNum; ++g) mGroups[g].mUnits.clear(false);
}

void sUnit::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    using P = KzProperty;
    list->add(P::group("MoveLine"));
    list->add(P::array("mMoveLine", 0, this, mLines, mLineNum));
    list->add(P::groupEnd());
}

const char* sUnit::getLineName(u32 n) { return n < MOVE_LINE_MAX ? names().lines[n] : "Undefined"; }

const char* sUnit::getGroupName(u32 n) { return n < GROUP_MAX ? names().groups[n] : "undefined"; }

void sUnit::setDefaultUnitGroup(cUnit* unit) {
    if (unit) unit->mUnitGroup = unit->getDefaultUnitGroup();
}

// A line outside the lines in use (the "no line" number included) or a unit
// that already hangs on a line is refused: linking it would write past the
// line table or corrupt the unit's old line.
bool sUnit::canLink(u32 line, const cUnit* unit) const {
    return unit && line < mLineNum && unit->getMoveLine() == cUnit::NO_LINE;
}

bool sUnit::addUnit(u32 line, cUnit* unit, u64 groups) {
    lock();
    if (!canLink(line, unit)) {
        unlock();
        return false;
    }
    MoveLine& l = mLines[line];
    unit->mpNext = nullptr;
    unit->mpPrev = l.mpTail;
    if (l.mpTail) {
        l.mpTail->mpNext = unit;
    } else {
        l.mpHead = unit;
    }
    l.mpTail = unit;
    unit->setMoveLine(line);
    setUnitGroup(unit, groups);
    unlock();
    return true;
}

bool sUnit::addUnitFront(u32 line, cUnit* unit, u64 groups) {
    lock();
    if (!canLink(line, unit)) {
        unlock();
        return false;
    }
    MoveLine& l = mLines[line];
    unit->mpPrev = nullptr;
    unit->mpNext = l.mpHead;
    if (l.mpHead) {
        l.mpHead->mpPrev = unit;
    } else {
        l.mpTail = unit;
    }
    l.mpHead = unit;
    unit->setMoveLine(line);
    setUnitGroup(unit, groups);
    unlock();
    return true;
}

bool sUnit::addUnitLike(u32 line, cUnit* unit, cUnit* like) { return addUnit(line, unit, like ? like->mUnitGroup : 0); }

bool sUnit::removeUnit(cUnit* unit) {
    if (!unit || unit->getMoveLine() >= MOVE_LINE_MAX) return false;
    lock();
    MoveLine& l = mLines[unit->getMoveLine()];
    if (unit->mpPrev) {
        unit->mpPrev->mpNext = unit->mpNext;
    } else {
        l.mpHead = unit->mpNext;
    }
    if (unit->mpNext) {
        unit->mpNext->mpPrev = unit->mpPrev;
    } else {
        l.mpTail = unit->mpPrev;
    }
    unit->mpNext = unit->mpPrev = nullptr;
    unit->setMoveLine(cUnit::NO_LINE);
    removeFromAllGroups(unit);
    unlock();
    return true;
}

u32 sUnit::getUnitNum(u32 line) {
    if (line >= MOVE_LINE_MAX) return 0;
    lock();
    const u32 n = mLines[line].getUnitNum();
    unlock();
    return n;
}

void sUnit::killLine(u32 line) {
    if (line >= MOVE_LINE_MAX) return;
    lock();
    for (cUnit* u = mLines[line].mpHead; u; u = u->mpNext) {
        if (u->getState() != cUnit::STATE_KILL && u->getState() != cUnit::STATE_DYING) u->kill();
    }
    unlock();
}

void sUnit::killAll() {
    for (u32 n = 0; n < mLineNum; ++n) killLine(n);
}

void sUnit::setUnitGroup(cUnit* unit, u64 groups) {
    if (!unit || mGroupNum == 0) return;
    removeFromAllGroups(unit);
    unit->mUnitGroup = groups;
    if (groups == 0) setDefaultUnitGroup(unit);
    unit->mUnitGroup |= unit->getFixedUnitGroup();
    for (u32 g = 0; g < mGroupNum; ++g) {
        if ((unit->mUnitGroup >> g) & 1) mGroups[g].mUnits.add(unit);
    }
}

u32 sUnit::addUnitGroup(cUnit* unit, u32 group) {
    if (!unit || group >= mGroupNum || group < USER_GROUP_FIRST) return 0;
    if (!unit->isUnitGroup(group)) {
        unit->mUnitGroup |= 1ull << group;
        mGroups[group].mUnits.add(unit);
    }
    return 1;
}

void sUnit::removeUnitGroup(cUnit* unit, u32 group) {
    if (!unit || group >= mGroupNum || group < USER_GROUP_FIRST) return;
    if (unit->isUnitGroup(group)) {
        unit->mUnitGroup &= ~(1ull << group);
        mGroups[group].mUnits.erase(unit);
    }
}

void sUnit::removeFromAllGroups(cUnit* unit) {
    if (!unit) return;
    for (u32 g = 0; g < mGroupNum; ++g) {
        if (unit->isUnitGroup(g)) mGroups[g].mUnits.erase(unit);
    }
    unit->mUnitGroup = 0;
}

void sUnit::removeFromUserGroups(cUnit* unit) {
    if (!unit) return;
    for (u32 g = USER_GROUP_FIRST; g < mGroupNum; ++g) {
        if (unit->isUnitGroup(g)) mGroups[g].mUnits.erase(unit);
    }
    unit->mUnitGroup &= 0xFFFF;
}

KzArray* sUnit::getUnitGroup(u32 group) { return group < mGroupNum ? &mGroups[group].mUnits : nullptr; }

bool sUnit::isDrawGroupEnabled(const cUnit* unit) const { return unit && (unit->mUnitGroup & ~mDrawFilter) == 0; }

bool sUnit::mainPaused() {
    cFrameClock* clock = cFrameClock::getInstance();
    return clock && clock->isPaused();
}

void sUnit::moveJob(void* unit) { static_cast<cUnit*>(unit)->move(); }
void sUnit::finalMoveJob(void* unit) { static_cast<cUnit*>(unit)->finalMove(); }

void sUnit::runLine(u32 n, Pass pass) {
    if (n >= mLineNum || mainPaused()) return;
    MoveLine& line = mLines[n];
    if (line.isPaused()) return;
    cFrameClock* clock = cFrameClock::getInstance();
    const f32 mainDelta = clock ? clock->getDeltaTime() : 1.0f;
    // The move and final passes of a parallel line queue the units' calls;
    // with one job thread they run in place, exactly as on a serial line.
    cJobQueue* jobs = cJobQueue::getInstance();
    const bool queue = pass != PASS_LATE && (line.mFlags & MoveLine::FLAG_PARALLEL) && batchThreads(jobs) > 1;
    cJobQueue::JobFunction job = pass == PASS_MOVE ? &moveJob : &finalMoveJob;
    bool queued = false;
    cUnit* next = nullptr;
    for (cUnit* u = line.mpHead; u; u = next) {
        next = u->mpNext;
        if (u->mUnitGroup & ~mMoveFilter) continue;
        if (pass == PASS_MOVE) u->mDeltaTime = line.mDeltaTime * mainDelta;
        if (u->getState() == cUnit::STATE_NEW) {
            // Catch up with the passes this frame already ran for the others.
            u->setState(cUnit::STATE_ACTIVE);
            u->init();
            if (pass != PASS_MOVE && u->isMoveEnable()) u->move();
            if (pass == PASS_FINAL && u->isMoveEnable()) u->lateMove();
        }
        if (u->isMoveEnable()) {
            if (queue) {
                // The batch has no bound of ours: a full one runs early and
                // the walk goes on.
                if (!jobs->queueJob(u, job)) {
                    if (queued) jobs->runJobs(cJobQueue::JOB_PLAIN);
                    queued = jobs->queueJob(u, job);
                    if (!queued) job(u);
                } else {
                    queued = true;
                }
            } else {
                switch (pass) {
                    case PASS_MOVE: u->move(); break;
                    case PASS_LATE: u->lateMove(); break;
                    case PASS_FINAL: u->finalMove(); break;
                }
            }
        }
        if (pass == PASS_MOVE) {
            if (u->getState() == cUnit::STATE_KILL) {
                u->setState(cUnit::STATE_DYING);
            } else if (u->getState() == cUnit::STATE_DYING) {
                u->setState(cUnit::STATE_OUT);
                removeUnit(u);
                delete u;
            }
        }
    }
    if (queued) jobs->runJobs(cJobQueue::JOB_PLAIN);
}

void sUnit::moveLine(u32 n) { runLine(n, PASS_MOVE); }
void sUnit::lateMoveLine(u32 n) { runLine(n, PASS_LATE); }
void sUnit::finalMoveLine(u32 n) { runLine(n, PASS_FINAL); }

void sUnit::move() {
    sSyncPoint::Scope scope(1);
    if (mainPaused()) return;
    for (u32 n = 0; n < mLineNum; ++n) moveLine(n);
}

void sUnit::lateMove() {
    sSyncPoint::Scope scope(2);
    if (mainPaused()) return;
    for (u32 n = 0; n < mLineNum; ++n) lateMoveLine(n);
}

void sUnit::finalMove() {
    sSyncPoint::Scope scope(3);
    if (mainPaused()) return;
    for (u32 n = 0; n < mLineNum; ++n) finalMoveLine(n);
}

void sUnit::broadcastLine(const KzVector3* offset, u32 n, u32 word) {
    if (n >= MOVE_LINE_MAX) return;
    for (cUnit* u = mLines[n].mpHead; u; u = u->mpNext) u->shiftPosition(offset, word);
}

void sUnit::shiftOrigin(const KzVector3& offset, const KzVector3&) {
    for (u32 n = 0; n < mLineNum; ++n) broadcastLine(&offset, n, 0);
}

bool sUnit::isDrawn(const cUnit* unit, u32 viewBit, u32 modeMask, u32 filterMask, u32 filterValue) const {
    return unit->isActiveShown() && (unit->mDrawMode & modeMask) != 0 &&
           ((unit->mDrawMode & filterMask) & 0xFFFF) == filterValue && (unit->getDrawView() & viewBit) != 0 &&
           isDrawGroupEnabled(unit);
}

void sUnit::drawJob(void* unit, uintptr_t context) { static_cast<cUnit*>(unit)->draw(reinterpret_cast<cDraw*>(context)); }

bool sUnit::makeWorkers() {
    for (cDraw*& worker : mpWorkers) {
        if (!worker) worker = new cDraw;
        if (!worker) return false;
    }
    return true;
}

void sUnit::draw(cDraw* context) {
    sSyncPoint::Scope scope(4);
    if (!context) return;
    const cDraw::StateBlock& state = context->state();
    // Only views 0 to 9 have a bit in a unit's view mask.
    const u32 viewBit = state.viewNumber < 10 ? 1u << state.viewNumber : 0;
    const u32 modeMask = state.drawMode;
    const u32 filterMask = state.drawModeFilterMask;
    const u32 filterValue = state.drawModeFilterValue;
    cJobQueue* jobs = cJobQueue::getInstance();
    const u32 threads = batchThreads(jobs);

    if (threads <= 1 || !makeWorkers()) {
        primBeginLayer(context, nullptr, 0, 1);
        for (u32 n = 0; n < mLineNum; ++n) {
            if (!mLines[n].isDrawn()) continue;
            for (cUnit* u = mLines[n].mpHead; u; u = u->mpNext) {
                if (isDrawn(u, viewBit, modeMask, filterMask, filterValue)) u->draw(context);
            }
        }
        primEndLayer(context, nullptr, 0);
        return;
    }

    context->beginParallel(mpWorkers, threads);
    primBeginLayer(context, mpWorkers, threads, 1);
    for (u32 i = 0; i < WORKER_MAX; ++i) jobs->setJobUserValue(i, reinterpret_cast<uintptr_t>(mpWorkers[i]));
    bool queued = false;
    for (u32 n = 0; n < mLineNum; ++n) {
        if (!mLines[n].isDrawn()) continue;
        for (cUnit* u = mLines[n].mpHead; u; u = u->mpNext) {
            if (!isDrawn(u, viewBit, modeMask, filterMask, filterValue)) continue;
            if (jobs->queueJob(u, &drawJob)) {
                queued = true;
                continue;
            }
            // A full batch runs early; the walk goes on.
            if (queued) jobs->runJobs(cJobQueue::JOB_USER);
            queued = jobs->queueJob(u, &drawJob);
            if (!queued) u->draw(mpWorkers[0]);
        }
    }
    if (queued) jobs->runJobs(cJobQueue::JOB_USER);
    primEndLayer(context, mpWorkers, threads);
    context->endParallel(mpWorkers, threads);
}
