#include "engine/network_service/KzNetRequest.h"

#include <atomic>

#include "engine/core/KzPropertyList.h"
#include "engine/network_service/KzNetClock.h"

namespace {
std::atomic<u32> gSequence{0};
}  // namespace

u32 kzNetNextSequence() {
    u32 sequence;
    do sequence = gSequence.fetch_add(1) + 1;
    while (sequence == 0);
    return sequence;
}

KzNetRequest::KzNetRequest(s32 kind, u32 sequence) : mId(kind), mSequence(sequence) {}

void KzNetRequest::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzNetObject::createProperty(list);
    list->add(P::field("mId", 0, this, &mId));
    list->add(P::field("mSequence", 0, this, &mSequence));
    list->add(P::field("mStatus", 0, this, &mStatus));
    list->add(P::field("mArgumentNum", 0, this, &mArgumentNum));
    list->add(P::field("mPhase", 0, this, &mPhase));
    list->add(P::field("mStartTime", 0, this, &mStartTime));
    list->add(P::field("mLimitTime", 0, this, &mLimitTime));
    list->add(P::field("mIsAbort", 0, this, &mIsAbort));
    list->add(P::field("mIsNeedAnswer", 0, this, &mIsNeedAnswer));
    list->add(P::field("mIsFinalize", 0, this, &mIsFinalize));
    list->add(P::field("mIsReentrant", 0, this, &mIsReentrant));
    list->add(P::field("mIsMove", 0, this, &mIsMove));
}

void KzNetRequest::setTimeLimit(u64 limit) {
    Lock guard(this);
    mStartTime = KzNetClock::currentTime();
    mLimitTime = limit;
}

bool KzNetRequest::isTimedOut() {
    Lock guard(this);
    return mLimitTime != 0 && KzNetClock::currentTime() - mStartTime > mLimitTime;
}

KzNetRequestQueue::KzNetRequestQueue(KzNetRequestHandler* handler) : mpHandler(handler) {}

KzNetRequestQueue::~KzNetRequestQueue() {
    Lock guard(mpLockOwner);
    for (KzNetRequest*& slot : mpSlot) {
        if (!slot) continue;
        if (slot->mStatus != KzNetRequest::STATUS_FINISHED) finish(slot);
        delete slot;
        slot = nullptr;
    }
}

void KzNetRequestQueue::setHandler(KzNetRequestHandler* handler) {
    Lock guard(mpLockOwner);
    mpHandler = handler;
}

s32 KzNetRequestQueue::push(u32* sequenceOut, s32 kind, u32 flags, std::initializer_list<uintptr_t> arguments) {
    return push(sequenceOut, kind, flags, static_cast<u32>(arguments.size()), arguments.begin());
}

s32 KzNetRequestQueue::post(u32* sequenceOut, s32 kind, u32 flags, std::initializer_list<uintptr_t> arguments) {
    u32 sequence = 0;
    push(&sequence, kind, flags, arguments);
    if (sequenceOut) *sequenceOut = sequence;
    return static_cast<s32>(sequence);
}

s32 KzNetRequestQueue::push(u32* sequenceOut, s32 kind, u32 flags, u32 argumentCount, const uintptr_t* arguments) {
    if (sequenceOut) *sequenceOut = 0;
    KzNetRequest* request = new KzNetRequest(kind, kzNetNextSequence());
    if (!request) return sequenceOut ? 0 : -1;
    s32 answer = 0;
    {
        Lock guard(mpLockOwner);
        KzNetRequest** free = nullptr;
        for (KzNetRequest*& slot : mpSlot) {
            if (!slot) {
                free = &slot;
                break;
            }
        }
        if (!free) {
            delete request;
            return sequenceOut ? 0 : -1;
        }
        *free = request;
        if (argumentCount > KzNetRequest::ARGUMENT_MAX) argumentCount = KzNetRequest::ARGUMENT_MAX;
        for (u32 i = 0; i < argumentCount && arguments; ++i) request->mArgument[i] = arguments[i];
        request->mArgumentNum = arguments ? argumentCount : 0;
        request->mStatus = KzNetRequest::STATUS_QUEUED;
        request->mIsNeedAnswer = (flags & FLAG_NEED_ANSWER) != 0;
        request->mIsFinalize = (flags & FLAG_FINALIZE) != 0;
        request->mIsReentrant = (flags & FLAG_REENTRANT) != 0;
        if (mpHandler) answer = mpHandler->onStart(request);
        if (answer < 0) request->mStatus = KzNetRequest::STATUS_REFUSED;
    }
    if (sequenceOut) {
        *sequenceOut = request->mSequence;
        return static_cast<s32>(request->mSequence);
    }
    return answer;
}

void KzNetRequestQueue::update() {
    Lock guard(mpLockOwner);
    s32 met[SLOT_MAX];
    u32 metCount = 0;
    for (u32 i = 0; i < SLOT_MAX; ++i) {
        KzNetRequest* request = mpSlot[i];
        if (!request) continue;
        bool seen = false;
        for (u32 k = 0; k < metCount; ++k) seen = seen || met[k] == request->mId;
        if (seen && !request->mIsReentrant) continue;
        if (!seen && metCount < SLOT_MAX) met[metCount++] = request->mId;
        switch (request->mStatus) {
            case KzNetRequest::STATUS_QUEUED:
                if (mpHandler && !mpHandler->canStart(request)) break;
                request->mStatus = KzNetRequest::STATUS_RUNNING;
                [[fallthrough]];
            case KzNetRequest::STATUS_RUNNING: {
                const s32 done = mpHandler ? mpHandler->step(request) : 0;
                request->mIsMove = true;
                if (done != 0) finish(request);
                break;
            }
            case KzNetRequest::STATUS_REFUSED:
                if (mpHandler) mpHandler->notify(request);
                finish(request);
                break;
            default:
                break;
        }
    }
    u32 kept = 0;
    for (u32 i = 0; i < SLOT_MAX; ++i) {
        KzNetRequest* request = mpSlot[i];
        mpSlot[i] = nullptr;
        if (!request) continue;
        if (request->mStatus == KzNetRequest::STATUS_FINISHED) {
            delete request;
        } else {
            mpSlot[kept++] = request;
        }
    }
}

bool KzNetRequestQueue::isBusy() {
    Lock guard(mpLockOwner);
    for (KzNetRequest* slot : mpSlot)
        if (slot) return true;
    return false;
}

bool KzNetRequestQueue::isRunning(s32 kind) {
    Lock guard(mpLockOwner);
    for (KzNetRequest* slot : mpSlot)
        if (slot && slot->mId == kind && slot->mStatus == KzNetRequest::STATUS_RUNNING) return true;
    return false;
}

void KzNetRequestQueue::finish(KzNetRequest* request) {
    if (!request) return;
    request->mStatus = KzNetRequest::STATUS_FINISHED;
    if (mpHandler) mpHandler->onFinish(request);
}

bool KzNetRequestQueue::abort(u32 sequence) {
    Lock guard(mpLockOwner);
    for (KzNetRequest* slot : mpSlot) {
        if (slot && slot->mSequence == sequence) {
            slot->mIsAbort = true;
            return true;
        }
    }
    return false;
}

KzNetRequest* KzNetRequestQueue::getSlot(u32 index) { return index < SLOT_MAX ? mpSlot[index] : nullptr; }
