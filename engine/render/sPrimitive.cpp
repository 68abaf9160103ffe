#include "engine/render/sPrimitive.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzPropertyList.h"
#include "engine/render/cDraw.h"
#include "engine/render/sRender.h"
#include "engine/system/cJobQueue.h"

KZ_DTI_DEFINE(sPrimitive, cSystem, 0, 0);

sPrimitive* sPrimitive::spInstance = nullptr;

namespace {

// Sort and merge buffers: from the temporary heap, freed at the end of the
// layer.
struct TempPairs {
    explicit TempPairs(u32 count) : allocator(getAllocator(KzMemoryAllocator::TEMPORARY)) {
        if (allocator && count) pairs = static_cast<cPrimPair*>(allocator->alloc(sizeof(cPrimPair) * count, 16));
    }
    ~TempPairs() {
        if (pairs) allocator->free(pairs);
    }
    TempPairs(const TempPairs&) = delete;
    TempPairs& operator=(const TempPairs&) = delete;
    KzAllocator* allocator;
    cPrimPair* pairs = nullptr;
};

// The installed job queue when a batch may be started from here: not while
// one runs (the switch is on), since batches do not nest.
cJobQueue* batchQueue() {
    cJobQueue* jobs = cJobQueue::getInstance();
    return jobs && !cSystem::getGlobalLock() ? jobs : nullptr;
}

}  // namespace

sPrimitive::sPrimitive() = default;

sPrimitive::sPrimitive(u32 vertexBytes, u32 recordBytes) {
    if (sRender* render = sRender::getInstance()) mOcclusionVTF = render->getCaps().vertexTextureFormats != 0;
    spInstance = this;
    setup(vertexBytes, recordBytes);
}

sPrimitive::~sPrimitive() {
    release();
    if (spInstance == this) spInstance = nullptr;
}

void sPrimitive::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mOcclusionVTF", P::ATTR_READONLY | P::ATTR_NOSAVE, this, &mOcclusionVTF));
    list->add(P::field("mDrawPrimitive", P::ATTR_NOSAVE, this, &mDrawPrimitive));
    list->add(P::field("mDepthDiv", 0, this, &mDepthDiv));
    list->add(P::field("mIntensityScale", 0, this, &mIntensityScale));
    list->add(P::field("mSceneClampType", 0, this, &mSceneClampType));
    list->add(P::field("mSceneClampRange", 0, this, &mSceneClampRange));
    list->add(P::field("mPrimModelLtNum", 0, this, &mPrimModelLtNum));
    list->add(P::field("mPrimAlphaClip", 0, this, &mPrimAlphaClip));
    list->add(P::field("mDepthCmpLimit", 0, this, &mDepthCmpLimit));
    list->add(P::field("mScreenPassLayer", 0, this, &mScreenPassLayer));
    const u16 groupAttributes = P::ATTR_NOSAVE | P::ATTR_0004;
    list->add(P::group("Volume Blend", groupAttributes));
    list->add(P::field("mVolumeScale", 0, this, &mVolumeScale));
    list->add(P::field("mVolumeEnable", 0, this, &mVolumeEnable));
    list->add(P::groupEnd());
    list->add(P::group("Parallax Mapping", groupAttributes));
    list->add(P::field("mParallaxScale", 0, this, &mParallaxScale));
    list->add(P::field("mParallaxMinLoop", 0, this, &mParallaxMinLoop));
    list->add(P::field("mParallaxMaxLoop", 0, this, &mParallaxMaxLoop));
    list->add(P::field("mParallaxFadeStart", 0, this, &mParallaxFadeStart));
    list->add(P::field("mParallaxFadeEnd", 0, this, &mParallaxFadeEnd));
    list->add(P::field("mParallaxEnable", 0, this, &mParallaxEnable));
    list->add(P::groupEnd());
    list->add(P::group("Depth Blend", groupAttributes));
    list->add(P::field("mNearStart", 0, this, &mNearStart));
    list->add(P::field("mNearEnd", 0, this, &mNearEnd));
    list->add(P::field("mFarStart", 0, this, &mFarStart));
    list->add(P::field("mFarEnd", 0, this, &mFarEnd));
    list->add(P::groupEnd());
    list->add(P::group("Z-Refract", groupAttributes));
    list->add(P::field("mRefractZThreshold", 0, this, &mRefractZThreshold));
    list->add(P::field("mRefractZBlur", 0, this, &mRefractZBlur));
    list->add(P::groupEnd());
    list->add(P::group("Reduction Buffer", groupAttributes));
    list->add(P::field("mReductionDist", 0, this, &mReductionDist));
    list->add(P::field("mAutoReduction", 0, this, &mAutoReduction));
    list->add(P::groupEnd());
    list->add(P::group("Virtual screen", groupAttributes));
    list->add(P::field("mScreenLayout", 0, this, &mScreenLayout));
    list->add(P::field("mVirtualScrW", 0, this, &mVirtualScrW));
    list->add(P::field("mVirtualScrH", 0, this, &mVirtualScrH));
    list->add(P::groupEnd());
}

// ---- set-up ----

void sPrimitive::setup(u32 vertexBytes, u32 recordBytes) {
    if (mState == STATE_READY) return;
    lock();
    mpTexHandleManager = new cPrimTexHandleManager(cPrimTexHandleManager::DEFAULT_ENTRIES);
    mCommandNum = COMMAND_MAX;
    mpBufferManager = new cPrimBufferManager(vertexBytes);
    mpTagManager = new cPrimTagManager(recordBytes);
    bool complete = true;
    for (u32 i = 0; i < COMMAND_MAX; ++i) {
        mpCommands[i] = new cPrim;
        if (!mpCommands[i] || !mpCommands[i]->getTagList() || !mpCommands[i]->getBuffer()) {
            complete = false;
            break;
        }
    }
    if (complete) {
        resetCommands();
        mState = STATE_READY;
    }
    unlock();
}

void sPrimitive::release() {
    lock();
    for (cPrim*& command : mpCommands) {
        delete command;
        command = nullptr;
    }
    delete mpTexHandleManager;
    delete mpBufferManager;
    delete mpTagManager;
    mpTexHandleManager = nullptr;
    mpBufferManager = nullptr;
    mpTagManager = nullptr;
    mState = STATE_RELEASED;
    unlock();
}

void sPrimitive::resetCommands() {
    cJobQueue* jobs = cJobQueue::getInstance();
    const u32 n = std::clamp<u32>(jobs ? jobs->getJobThreadCount() : 1, 1, COMMAND_MAX);
    if (mpTagManager) mpTagManager->distribute(mpCommands, n);
    for (u32 i = 0; i < COMMAND_MAX; ++i) {
        cPrim* command = mpCommands[i];
        if (!command) continue;
        // Idle commands get no records this frame.
        if (i >= n || !mpTagManager) command->getTagList()->setSlice(nullptr, nullptr, 0, 0);
        command->reset();
    }
}

void sPrimitive::beginFrame() {
    resetCommands();
    if (mpTexHandleManager) mpTexHandleManager->rewind();
    if (mpBufferManager) mpBufferManager->rewind();
}

// ---- clients ----

cPrim* sPrimitive::getCommand(cDraw* context, u32 target, const void* owner) {
    if (!context) return nullptr;
    cPrim* command = getCommandAt(context->getJobIndex());
    if (!command) return nullptr;
    command->setContext(context);
    command->setTarget(target & 31);
    command->setOwner(static_cast<u32>(reinterpret_cast<uintptr_t>(owner) >> 8));
    return command;
}

cPrim* sPrimitive::getScreenCommand(cDraw* context, u32 mode, const void* owner) {
    return getCommand(context, mode == 2 ? TARGET_SCREEN : TARGET_DEFAULT, owner);
}

u32 sPrimitive::takeVertexMemory(u8** start, u32 bytes) {
    lock();
    u32 granted = 0;
    *start = nullptr;
    if (mpBufferManager) granted = mpBufferManager->take(start, bytes);
    unlock();
    return granted;
}

u32 sPrimitive::takeTextureHandles(cPrimTexHandle::Entry** entries, u32* first, u32 count) {
    lock();
    u32 granted = 0;
    *entries = nullptr;
    *first = 0;
    if (mpTexHandleManager) granted = mpTexHandleManager->takeBlock(entries, first, count);
    unlock();
    return granted;
}

s32 sPrimitive::depthKey(const KzVector3& point, const f32 plane[4], f32 scale) {
    const f32 value = (point.x * plane[0] + point.y * plane[1] + point.z * plane[2] + plane[3]) * scale;
    if (value > 32765.0f) return 32765;
    // Not bounded below, but a value no s32 holds (or no number) must not
    // reach the conversion.
    if (!(value > -2147483648.0f)) return std::isnan(value) ? 0 : INT32_MIN;
    return static_cast<s32>(value);
}

const cPrimRecord* sPrimitive::getRecord(const cPrimPair& pair) const {
    return mpTagManager && pair.value < mpTagManager->getCount() ? &mpTagManager->getRecords()[pair.value] : nullptr;
}

u32 sPrimitive::portionSize(u32 total, u32 count, u32 j) {
    if (count == 0) return 0;
    const u32 share = total / count;
    return j + 1 < count ? share : total - share * (count - 1);
}

// ---- layers ----

u32 sPrimitive::beginLayer(cDraw* context, cDraw**, u32 count, u8 value) {
    if (count == 0) {
        cPrim* command = context ? getCommandAt(context->getJobIndex()) : nullptr;
        return command ? command->pushTag(value) : cPrim::RESULT_FULL;
    }
    u32 failed = 0;
    for (cPrim* command : mpCommands) {
        if (!command || command->pushTag(value) != 0) failed = 1;
    }
    return failed;
}

void sPrimitive::drawList(cDraw*, const List&) {
    // Sorted records become batches here once batch drawing exists; until
    // then a layer's records are sorted, merged and split, and dropped.
}

void sPrimitive::sortJob(void* job) {
    auto* sort = static_cast<SortJob*>(job);
    sort->prim->sortTags(sort->scratch);
}

void sPrimitive::drawJob(void* job, uintptr_t context, uintptr_t) {
    auto* draw = static_cast<DrawJob*>(job);
    draw->system->drawList(reinterpret_cast<cDraw*>(context), draw->list);
}

void sPrimitive::merge(cPrimPair* out, u32 total) {
    for (u32 o = 0; o < total; ++o) {
        Stream* best = nullptr;
        for (Stream& s : mStreams) {
            // A later stream wins a tie.
            if (s.read < s.end && (!best || s.pairs[s.read].key >= best->pairs[best->read].key)) best = &s;
        }
        if (!best) break;
        out[o] = best->pairs[best->read++];
    }
}

u32 sPrimitive::endLayer(cDraw* context, cDraw** contexts, u32 count) {
    if (count == 0) {
        cPrim* command = context ? getCommandAt(context->getJobIndex()) : nullptr;
        if (!command) return cPrim::RESULT_EMPTY;
        const u32 n = command->getTagList()->getLevelPairNum();
        if (n != 0) {
            TempPairs buffer(n);
            // Without a buffer the layer's records are dropped; the layer
            // is still closed.
            if (buffer.pairs) {
                command->sortTags(buffer.pairs);
                std::memcpy(buffer.pairs, command->getTagList()->getLevelPairs(), sizeof(cPrimPair) * n);
                drawList(context, List{0, buffer.pairs, n, command->getLevelKind()});
            }
        }
        return command->popTag();
    }

    const u8 value = mpCommands[0] ? mpCommands[0]->getLevelKind() : 0;
    u32 total = 0;
    for (const cPrim* command : mpCommands) {
        if (command) total += command->getTagList()->getLevelPairNum();
    }
    if (total != 0) {
        TempPairs buffer(total);
        if (buffer.pairs) {
            cJobQueue* jobs = batchQueue();
            u32 offset = 0;
            bool queued = false;
            for (u32 i = 0; i < COMMAND_MAX; ++i) {
                cPrim* command = mpCommands[i];
                const u32 n = command ? command->getTagList()->getLevelPairNum() : 0;
                mStreams[i] = Stream{n ? command->getTagList()->getLevelPairs() : nullptr, 0, n};
                if (n == 0) continue;
                mSortJobs[i] = SortJob{command, buffer.pairs + offset};
                offset += n;
                if (!jobs) {
                    sortJob(&mSortJobs[i]);
                } else if (!jobs->queueJob(&mSortJobs[i], &sortJob)) {
                    // The batch is full (or holds other jobs): run it, then
                    // queue again.
                    if (queued) jobs->runJobs(cJobQueue::JOB_PLAIN);
                    if (!jobs->queueJob(&mSortJobs[i], &sortJob)) sortJob(&mSortJobs[i]);
                } else {
                    queued = true;
                }
            }
            if (jobs && queued) jobs->runJobs(cJobQueue::JOB_PLAIN);
            merge(buffer.pairs, total);

            const u32 portions = std::min(count, COMMAND_MAX);
            u32 first = 0;
            for (u32 j = 0; j < portions; ++j) {
                const u32 size = portionSize(total, portions, j);
                mDrawJobs[j] = DrawJob{this, List{j, buffer.pairs + first, size, value}};
                first += size;
            }
            // Every thread that runs a portion needs a context of its own:
            // drawn as jobs only when there are contexts for all of them.
            const u32 threads = jobs ? jobs->getJobThreadCount() : 1;
            cDraw* serial = contexts && contexts[0] ? contexts[0] : context;
            if (mParallelDraw && jobs && contexts && threads <= portions) {
                for (u32 j = 0; j < portions; ++j) jobs->setJobUserValue(j, reinterpret_cast<uintptr_t>(contexts[j]));
                bool drawQueued = false;
                for (u32 j = 0; j < portions; ++j) {
                    if (jobs->queueJob(&mDrawJobs[j], &drawJob, 0)) {
                        drawQueued = true;
                        continue;
                    }
                    if (drawQueued) jobs->runJobs(cJobQueue::JOB_USER_SECOND);
                    drawQueued = jobs->queueJob(&mDrawJobs[j], &drawJob, 0);
                    if (!drawQueued) drawList(serial, mDrawJobs[j].list);
                }
                if (drawQueued) jobs->runJobs(cJobQueue::JOB_USER_SECOND);
            } else {
                for (u32 j = 0; j < portions; ++j) drawList(serial, mDrawJobs[j].list);
            }
        }
    }

    u32 failed = 0;
    for (cPrim* command : mpCommands) {
        if (!command || command->popTag() != 0) failed = 1;
    }
    return failed;
}

u32 primBeginLayer(cDraw* context, cDraw** contexts, u32 count, u8 value) {
    sPrimitive* system = sPrimitive::getInstance();
    return system ? system->beginLayer(context, contexts, count, value) : 1;
}

u32 primEndLayer(cDraw* context, cDraw** contexts, u32 count) {
    sPrimitive* system = sPrimitive::getInstance();
    return system ? system->endLayer(context, contexts, count) : 1;
}
