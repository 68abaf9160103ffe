#include "prog/game/pathway/sPathwayManager.h"

#include "engine/system/cFrameClock.h"
#include "engine/unit/uCoord.h"

KZ_DTI_DEFINE(sPathwayManager, cSystem, 0, 0);

namespace {

// The tracer while the AI engine's path tracer is not in the game: there is
// never a way-point graph to trace on.
class cPathwayNoGraphTracer : public cPathwayTrace::Tracer {
public:
    bool hasGraph() override { return false; }
    void reset() override {}
    void setEndPoints(const KzVector3&, const KzVector3&, u32) override {}
    s32 trace(KzVector3*, const KzVector3&, f32, u8) override { return 0; }
    s32 getCurrentPoint() override { return -1; }
};

}  // namespace

// ---- trace ----

cPathwayTrace::cPathwayTrace(Tracer* tracer)
    : mpTracer(tracer ? tracer : new cPathwayNoGraphTracer), mOwnsTracer(tracer == nullptr) {
    mActiveLink.item = this;
    mQueueLink.item = this;
}

cPathwayTrace::~cPathwayTrace() {
    mActiveLink.unlink();
    mQueueLink.unlink();
    if (mOwnsTracer) delete mpTracer;
}

void cPathwayTrace::setEnable(s32 value) {
    mEnabled = value;
    if (value != 0) return;
    mTargetPos = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    mRefreshCountdown = 0.0f;
    mLastResult = 0;
}

void cPathwayTrace::start(const KzVector3& target, f32 speed, u8 option, f32 refreshInterval) {
    mTargetPos = KzVector3(target.x, target.y, target.z, 0.0f);
    mRefreshInterval = refreshInterval;
    mRefreshCountdown = refreshInterval;
    mOption = option;
    mSpeed = speed;
    mpTracer->reset();
    // The episode manager gives the current cut once it is in the game.
    mStartCut = 0;
    mLastResult = 0;
    if (sPathwayManager* manager = sPathwayManager::ptr(0)) manager->addActive(this);
}

void cPathwayTrace::cancel() {
    if (mActiveLink.linked()) {
        if (sPathwayManager* manager = sPathwayManager::ptr(0)) {
            manager->removeActive(this);
        } else {
            mActiveLink.unlink();
        }
    }
    mEnabled = 0;
}

f32 cPathwayTrace::ownerSeconds() const {
    cFrameClock* clock = cFrameClock::getInstance();
    const f32 rate = clock ? clock->getFrameRate() : 60.0f;
    return mpOwner && rate > 0.0f ? mpOwner->mDeltaTime / rate : 0.0f;
}

KzVector3 cPathwayTrace::ownerPoint() const {
    if (!mpOwner) return KzVector3(0.0f, RAISE, 0.0f, 0.0f);
    return KzVector3(mpOwner->mPos.x, mpOwner->mPos.y + RAISE, mpOwner->mPos.z, 0.0f);
}

void cPathwayTrace::requestRoute() {
    if (mState != STATE_IDLE) return;
    mState = STATE_QUEUED;
    if (sPathwayManager* manager = sPathwayManager::ptr(0)) manager->enqueue(this);
}

void cPathwayTrace::step() {
    if (mEnabled == 0) return;
    const KzVector3 current = ownerPoint();
    s32 result = 0;
    if (mpTracer->hasGraph()) {
        const s32 point = mpTracer->getCurrentPoint();
        if (point == mLastPoint) {
            mStuckTimer -= ownerSeconds();
        } else {
            mLastPoint = point;
            mStuckTimer = STUCK_SECONDS;
        }
        result = mpTracer->trace(&mNextPos, current, mSpeed, mOption);
    }
    mLastResult = result;
    if (result == 0 || result == 4) {
        requestRoute();
    } else if (mRefreshCountdown <= 0.0f) {
        requestRoute();
        mRefreshCountdown = mRefreshInterval;
    }
    mRefreshCountdown -= ownerSeconds();
}

void cPathwayTrace::computeRoute() {
    const KzVector3 start = ownerPoint();
    const KzVector3 goal(mTargetPos.x, mTargetPos.y + RAISE, mTargetPos.z, 0.0f);
    if (!mpTracer->hasGraph()) return;  // stays queued at the front
    if (mStuckTimer <= 0.0f) {
        mpTracer->reset();
        mStuckTimer = STUCK_SECONDS;
    }
    mpTracer->setEndPoints(start, goal, 1);
    mpTracer->trace(&mNextPos, start, mSpeed, mOption);
    mState = STATE_COMPUTED;
}

void cPathwayTrace::resetForManager(bool detach) {
    mpTracer->reset();
    if (detach) mStartCut = 0;
}

// ---- manager ----

sPathwayManager::sPathwayManager() = default;

sPathwayManager::~sPathwayManager() {
    // Traces outlive the episode's manager by a frame: they must find no
    // link into these lists when they go.
    while (cPathwayTrace::QueueLink* link = mQueue.front()) mQueue.unlink(link);
    while (cPathwayTrace::ActiveLink* link = mActive.front()) mActive.unlink(link);
}

void sPathwayManager::addActive(cPathwayTrace* trace) {
    if (!trace || trace->mActiveLink.linked()) return;
    lock();
    mActive.push_back(&trace->mActiveLink);
    unlock();
}

void sPathwayManager::removeActive(cPathwayTrace* trace) {
    if (!trace || !trace->mActiveLink.linked()) return;
    lock();
    mActive.unlink(&trace->mActiveLink);
    unlock();
}

void sPathwayManager::enqueue(cPathwayTrace* trace) {
    if (trace && !trace->mQueueLink.linked()) mQueue.push_back(&trace->mQueueLink);
}

void sPathwayManager::dequeue(cPathwayTrace* trace) {
    if (trace && trace->mQueueLink.linked()) mQueue.unlink(&trace->mQueueLink);
}

void sPathwayManager::clear() {
    while (cPathwayTrace::QueueLink* link = mQueue.front()) {
        link->item->resetForManager(true);
        link->item->mState = cPathwayTrace::STATE_IDLE;
        mQueue.unlink(link);
    }
    while (cPathwayTrace::ActiveLink* link = mActive.front()) {
        link->item->resetForManager(true);
        mActive.unlink(link);
    }
}

void sPathwayManager::cleanup() {
    while (cPathwayTrace::QueueLink* link = mQueue.front()) {
        link->item->resetForManager(false);
        link->item->mState = cPathwayTrace::STATE_IDLE;
        mQueue.unlink(link);
    }
    for (cPathwayTrace::ActiveLink& link : mActive) link.item->resetForManager(false);
}

void sPathwayManager::move() {
    cFrameClock* clock = cFrameClock::getInstance();
    if (clock && clock->isPaused()) return;
    for (cPathwayTrace::ActiveLink& link : mActive) link.item->step();
    cPathwayTrace::QueueLink* front = mQueue.front();
    if (!front) return;
    cPathwayTrace* trace = front->item;
    if (trace->mState == cPathwayTrace::STATE_QUEUED) {
        trace->computeRoute();
    } else if (trace->mState == cPathwayTrace::STATE_COMPUTED) {
        trace->mState = cPathwayTrace::STATE_IDLE;
        mQueue.unlink(front);
    }
}
