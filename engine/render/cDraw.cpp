#include "engine/render/cDraw.h"

#include <algorithm>
#include <cstring>

#include "engine/core/KzPropertyList.h"
#include "engine/render/nDrawBuffers.h"
#include "engine/render/nDrawQuery.h"
#include "engine/render/sRender.h"
#include "engine/system/cJobQueue.h"

KZ_DTI_DEFINE(cDraw, KzObject, 0, 0);

namespace {

constexpr u32 roundUp(u32 value, u32 unit) { return (value + unit - 1) / unit * unit; }

}  // namespace

cDraw::cDraw() : mpStack(new Level[STACK_MAX]()) {}

cDraw::~cDraw() { delete[] mpStack; }

void cDraw::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mTagNum", 0, this, &mTagNum));
    list->add(P::field("mMaxTag", 0, this, &mMaxTag));
    list->add(P::field("mBranchNum", 0, this, &mBranchNum));
}

// ---- frame memory ----

void cDraw::resetFrame() {
    const sShader2* shaders = sShader2::getInstance();
    // Without a shader system every entry of the table is in use.
    mObjectNum = shaders ? std::min(shaders->getObjectNum(), CONSTANT_MAX) : CONSTANT_MAX;
    mpObjectTable = shaders ? shaders->getObjectTable() : nullptr;

    mStream = StreamRecord{};
    sRender* render = sRender::getInstance();
    mpVertexBase = render ? render->getVertexPoolBase() : nullptr;
    mpIndexBase = render ? render->getIndexPoolBase() : nullptr;
    if (render) {
        mStream.vertexBuffer[0] = render->getTempVertexBuffer();
        mStream.indexBuffer = render->getTempIndexBuffer();
    }
    mpCommandCursor = mpCommandEnd = nullptr;
    mCommandFailed = false;
    mpVertexCursor = mpVertexEnd = nullptr;
    mpIndexCursor = mpIndexEnd = nullptr;
    mStreamVertex = 0;
    mpStreamRecord = nullptr;
    mFlags = 0;
    mEntriesAtCommit = mEntriesAtMaterial = mMaterialPasses = mLogPosition = mEntriesAtCache = 0;
    mSequence = 0;
    mpMaterial = nullptr;
    mDepth = 0;
    mRefusedDepth = 0;
    mRefused = 0;
    mBranchNum = 0;
    mTotal = 0;
}

void cDraw::begin(SortEntry* listMemory, u32 size) {
    resetFrame();
    mpList = listMemory;
    mCapacity = mMaxTag = listMemory ? size / 2 : 0;
    mTagNum = 0;
    mpTemp = listMemory ? listMemory + mCapacity : nullptr;
    mJobIndex = 0;
    resetState();
}

u8* cDraw::newWorkPage(u32 size) {
    const u32 page = size <= COMMAND_PAGE ? COMMAND_PAGE : roundUp(size, COMMAND_PAGE);
    sRender* render = sRender::getInstance();
    u8* memory = render && !mCommandFailed ? static_cast<u8*>(render->allocCommandMemory(page)) : nullptr;
    if (!memory) {
        // The pool is dry for this frame: every later request fails too.
        mpCommandCursor = mpCommandEnd = nullptr;
        mCommandFailed = true;
        return nullptr;
    }
    mpCommandCursor = memory;
    mpCommandEnd = memory + page;
    return mpCommandEnd;
}

void* cDraw::allocCommand(u32 size) {
    if (mCommandFailed) return nullptr;
    size = roundUp(size, 16);
    if (!mpCommandCursor || size > static_cast<size_t>(mpCommandEnd - mpCommandCursor)) {
        if (!newWorkPage(size)) return nullptr;
    }
    void* p = mpCommandCursor;
    mpCommandCursor += size;
    std::memset(p, 0, size);
    return p;
}

void* cDraw::allocVertexMemory(u32 bytes, bool* newBlock) {
    if (newBlock) *newBlock = false;
    if (mpVertexCursor && bytes <= static_cast<size_t>(mpVertexEnd - mpVertexCursor)) {
        void* p = mpVertexCursor;
        mpVertexCursor += bytes;
        return p;
    }
    sRender* render = sRender::getInstance();
    const u32 block = roundUp(bytes ? bytes : 1, VERTEX_BLOCK);
    u8* memory = render ? static_cast<u8*>(render->allocVertexMemory(block)) : nullptr;
    if (!memory) return nullptr;
    mpVertexCursor = memory + bytes;
    mpVertexEnd = memory + block;
    if (newBlock) *newBlock = true;
    return memory;
}

u16* cDraw::allocIndexMemory(u32 count) {
    if (mpIndexCursor && count <= static_cast<size_t>(mpIndexEnd - mpIndexCursor)) {
        u16* p = mpIndexCursor;
        mpIndexCursor += count;
        return p;
    }
    sRender* render = sRender::getInstance();
    const u32 page = roundUp(count ? count : 1, INDEX_PAGE);
    u16* memory = render ? render->allocIndexMemory(page) : nullptr;
    if (!memory) return nullptr;
    mpIndexCursor = memory + count;
    mpIndexEnd = memory + page;
    return memory;
}

// ---- sort entries ----

u32 cDraw::makeKey() const {
    const u32 pass = mState.passWord & 0x1F;
    return pass << 27 | (((mState.passWord >> 5) + (mState.selector >> 5)) & 0x7FFFFFFu);
}

u32 cDraw::makeHeader(u32 kind) {
    const u32 sequence = mSequence++ & 0xFFFF;
    return sequence | (kind & 0xF) << 16 | (mLogPosition & 0xFFF) << 20;
}

bool cDraw::appendEntry(const u32* record) {
    if (!record || !mpList) return false;
    // The group area starts at mMaxTag: an entry there would overwrite a
    // closed group.
    if (mTagNum >= mMaxTag) {
        ++mRefused;
        return false;
    }
    mpList[mTagNum++] = SortEntry{makeKey(), record};
    return true;
}

bool cDraw::recordQuery(nDraw::Query* query, u32 end) {
    if (!query) return false;
    query->markUsed();
    auto* record = static_cast<QueryRecord*>(allocCommand(sizeof(QueryRecord)));
    if (!record) return false;
    record->header = makeHeader(KIND_QUERY);
    record->end = end;
    record->query = query;
    return appendEntry(&record->header);
}

// ---- tags and the state stack ----

void cDraw::copyState(StateBlock* block, ConstantEntry* table, bool save, bool full) {
    if (save) {
        *block = mState;
        if (full) {
            std::memcpy(table, mConstants, sizeof(ConstantEntry) * mObjectNum);
        } else {
            for (u32 i = 0; i < 6; ++i) block->reserved[i] = mConstants[kViewConstants[i]].object;
        }
        return;
    }
    mState = *block;
    if (full) {
        std::memcpy(mConstants, table, sizeof(ConstantEntry) * mObjectNum);
    } else {
        for (u32 i = 0; i < 6; ++i) mConstants[kViewConstants[i]].object = block->reserved[i];
        // Constants changed inside the level stay changed: the restored
        // snapshot may no longer match them.
        mState.stateFlags |= SF_CONSTANTS_CHANGED;
    }
}

bool cDraw::pushState(bool full) {
    if (mDepth >= STACK_MAX || mRefusedDepth) {
        ++mRefusedDepth;
        ++mRefused;
        return false;
    }
    mTags[mDepth] = TagLevel{nullptr, mTagNum, false};
    copyState(&mpStack[mDepth].state, mpStack[mDepth].constants, true, full);
    ++mDepth;
    return true;
}

void cDraw::popState(bool full) {
    if (mRefusedDepth) {
        --mRefusedDepth;
        return;
    }
    if (mDepth == 0) return;
    --mDepth;
    copyState(&mpStack[mDepth].state, mpStack[mDepth].constants, false, full);
}

s32 cDraw::beginTag(u32 mode, const char* name) {
    if (!pushState(true)) return -1;
    mTags[mDepth - 1] = TagLevel{name, mTagNum, true};
    mState.drawMode = static_cast<u16>(mode);
    mState.scene = nullptr;
    mState.sceneColor = nullptr;
    mState.sceneDepth = nullptr;
    return 0;
}

cDraw::BranchRecord* cDraw::endTag() {
    if (mRefusedDepth) {
        --mRefusedDepth;
        return nullptr;
    }
    if (mDepth == 0) return nullptr;
    const TagLevel tag = mTags[mDepth - 1];
    popState(true);
    const u32 n = mTagNum - tag.start;
    BranchRecord* branch =
        mBranchNum < BRANCH_MAX ? static_cast<BranchRecord*>(allocCommand(sizeof(BranchRecord))) : nullptr;
    if (!branch) {
        // No branch can hold the group: what it recorded is dropped.
        ++mRefused;
        mTagNum = tag.start;
        return nullptr;
    }
    mMaxTag -= n;
    std::memmove(mpList + mMaxTag, mpList + tag.start, sizeof(SortEntry) * n);
    mTagNum = tag.start;
    branch->header = makeHeader(KIND_BRANCH);
    branch->name = tag.name;
    branch->entries = mpList + mMaxTag;
    branch->count = n;
    if (!appendEntry(&branch->header)) return nullptr;
    mBranches[mBranchNum++] = branch;
    return branch;
}

// ---- parallel recording ----

void cDraw::beginParallel(cDraw** contexts, u32 n) {
    if (!n || !mpTemp) return;
    const u32 share = mMaxTag / n;
    for (u32 i = 0; i < n; ++i) {
        cDraw* job = contexts[i];
        job->resetFrame();
        job->mpList = mpTemp + static_cast<size_t>(i) * share;
        job->mCapacity = job->mMaxTag = share;
        job->mTagNum = 0;
        job->mpTemp = nullptr;
        job->mJobIndex = i;
        job->mState = mState;
        std::memcpy(job->mConstants, mConstants, sizeof(ConstantEntry) * mObjectNum);
    }
}

void cDraw::endParallel(cDraw** contexts, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        cDraw* job = contexts[i];
        const u32 room = mMaxTag - mTagNum;
        const u32 count = std::min(job->mTagNum, room);
        mRefused += job->mTagNum - count + job->mRefused;
        std::memcpy(mpList + mTagNum, job->mpList, sizeof(SortEntry) * count);
        mTagNum += count;
        for (u32 b = 0; b < job->mBranchNum; ++b) {
            BranchRecord* branch = job->mBranches[b];
            if (mBranchNum >= BRANCH_MAX || branch->count > mMaxTag - mTagNum) {
                // Its entry is still in the list: it replays as an empty group.
                ++mRefused;
                branch->count = 0;
                branch->entries = mpList + mMaxTag;
                continue;
            }
            mMaxTag -= branch->count;
            std::memcpy(mpList + mMaxTag, branch->entries, sizeof(SortEntry) * branch->count);
            branch->entries = mpList + mMaxTag;
            mBranches[mBranchNum++] = branch;
        }
        job->mBranchNum = 0;
        job->mTagNum = 0;
    }
}

// ---- sorting ----

cDraw::SortEntry* cDraw::mergeSort(SortEntry* entries, u32 count, SortEntry* scratch) {
    if (count < 2) return entries;
    SortEntry* from = entries;
    SortEntry* to = scratch;
    u32 width = 1;
    for (u32 step = 0; step < 32 && width < count; ++step, width *= 2) {
        for (u32 lo = 0; lo < count; lo += 2 * width) {
            const u32 mid = std::min(lo + width, count);
            const u32 hi = std::min(lo + 2 * width, count);
            u32 a = lo, b = mid, o = lo;
            while (a < mid && b < hi) to[o++] = from[a].key <= from[b].key ? from[a++] : from[b++];
            while (a < mid) to[o++] = from[a++];
            while (b < hi) to[o++] = from[b++];
        }
        std::swap(from, to);
    }
    return from;
}

u32 cDraw::sliceCount(u32 count, u32* sliceSize) {
    u32 slices = count < 1024 ? 1 : (count / 1024 < 8 ? count / 1024 : 7);
    const u32 size = count / slices;
    if (sliceSize) *sliceSize = size;
    if (size == 0) return count ? 1 : 0;
    return count / size + (count % size ? 1 : 0);
}

namespace {

struct SliceJob {
    cDraw::SortEntry* source;
    cDraw::SortEntry* temp;  // the slice's place in the temporary half
    u32 count;
};

void sortSlice(void* argument) {
    SliceJob* job = static_cast<SliceJob*>(argument);
    // The result stays in the temporary half.
    cDraw::SortEntry* result = cDraw::mergeSort(job->source, job->count, job->temp);
    if (result != job->temp) std::memcpy(job->temp, result, sizeof(cDraw::SortEntry) * job->count);
}

struct MergeJob {
    cDraw::SortEntry* target;
    SliceJob* slices;
    u32 sliceNum;
};

void mergeSlices(void* argument) {
    MergeJob* job = static_cast<MergeJob*>(argument);
    u32 at[8] = {};
    u32 out = 0;
    for (;;) {
        s32 best = -1;
        for (u32 s = 0; s < job->sliceNum; ++s) {
            if (at[s] >= job->slices[s].count) continue;
            // On a tie the slice with the lowest index wins.
            if (best < 0 || job->slices[s].temp[at[s]].key < job->slices[best].temp[at[best]].key)
                best = static_cast<s32>(s);
        }
        if (best < 0) break;
        job->target[out++] = job->slices[best].temp[at[best]++];
    }
}

void runBatch(cJobQueue* jobs, void** arguments, u32 n, cJobQueue::JobFunction function) {
    if (!jobs) {
        for (u32 i = 0; i < n; ++i) function(arguments[i]);
        return;
    }
    for (u32 i = 0; i < n; ++i) {
        if (!jobs->queueJob(arguments[i], function)) {
            jobs->runJobs(cJobQueue::JOB_PLAIN);
            if (!jobs->queueJob(arguments[i], function)) function(arguments[i]);
        }
    }
    jobs->runJobs(cJobQueue::JOB_PLAIN);
}

}  // namespace

u32 cDraw::sortCommands() {
    u32 total = mTagNum;
    if (mpTemp && mBranchNum) {
        // At most 8 slices per branch, 256 branches.
        SliceJob* slices = new SliceJob[static_cast<size_t>(mBranchNum) * 8];
        MergeJob* merges = new MergeJob[mBranchNum];
        void** arguments = new void*[static_cast<size_t>(mBranchNum) * 8];
        u32 sliceNum = 0, mergeNum = 0;
        for (u32 b = 0; b < mBranchNum; ++b) {
            BranchRecord* branch = mBranches[b];
            total += branch->count;
            if (branch->count == 0) continue;
            u32 size = 0;
            const u32 n = sliceCount(branch->count, &size);
            const size_t base = static_cast<size_t>(branch->entries - mpList);
            merges[mergeNum] = MergeJob{branch->entries, slices + sliceNum, n};
            ++mergeNum;
            for (u32 s = 0; s < n; ++s) {
                const u32 start = s * size;
                const u32 count = s + 1 == n ? branch->count - start : size;
                slices[sliceNum++] = SliceJob{branch->entries + start, mpTemp + base + start, count};
            }
        }
        cJobQueue* jobs = cJobQueue::getInstance();
        for (u32 i = 0; i < sliceNum; ++i) arguments[i] = &slices[i];
        runBatch(jobs, arguments, sliceNum, sortSlice);
        for (u32 i = 0; i < mergeNum; ++i) arguments[i] = &merges[i];
        runBatch(jobs, arguments, mergeNum, mergeSlices);
        delete[] arguments;
        delete[] merges;
        delete[] slices;
    } else {
        for (u32 b = 0; b < mBranchNum; ++b) total += mBranches[b]->count;
    }
    if (mpTemp) mpList = mergeSort(mpList, mTagNum, mpTemp);
    mTotal = total;
    return mTagNum;
}
