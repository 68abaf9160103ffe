#include "engine/render/cPrim.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/KzCrc.h"
#include "engine/core/KzPropertyList.h"
#include "engine/render/cDraw.h"

KZ_DTI_DEFINE(cPrimTagList, cPrimObj, 0, 0);
KZ_DTI_DEFINE(cPrimTagManager, cPrimObj, 0, 0);
KZ_DTI_DEFINE(cPrimBufferManager, cPrimObj, 0, 0);
KZ_DTI_DEFINE(cPrimTexHandleManager, cPrimObj, 0, 0);
KZ_DTI_DEFINE(cBlendState, KzObject, 0, 0);
KZ_DTI_DEFINE(cPrim, cPrimObj, 0, 0);

namespace {
constexpr u16 kReadOnlyNoSave = KzProperty::ATTR_READONLY | KzProperty::ATTR_NOSAVE;
}

// ---- cPrimTagList ----

void cPrimTagList::createProperty(KzPropertyList* list) {
    cPrimObj::createProperty(list);
    list->add(KzProperty::field("mTagSize", kReadOnlyNoSave, this, &mTagSize));
}

void cPrimTagList::setSlice(cPrimRecord* records, cPrimPair* keys, u32 base, u32 size) {
    mpRecords = records;
    mpKeys = keys;
    mBaseRecord = mBaseKey = base;
    mTagSize = size;
    reset();
}

void cPrimTagList::reset() {
    mRecord = mBaseRecord;
    mKey = mBaseKey;
    mUsedTotal = 0;
    mLevels[0] = Level{mRecord, mKey, 0, 0};
    mLevelNum = 1;
}

u32 cPrimTagList::push() {
    if (mLevelNum >= LEVEL_MAX) return RESULT_FULL;
    mLevels[mLevelNum++] = Level{mRecord, mKey, 0, 0};
    return 0;
}

u32 cPrimTagList::pop() {
    if (mLevelNum <= 1) return RESULT_EMPTY;
    const Level& top = mLevels[--mLevelNum];
    mRecord = top.recordPosition;
    mKey = top.keyPosition;
    mUsedTotal -= top.count;
    return 0;
}

u32 cPrimTagList::add(const cPrimRecord& record) {
    if (!mpRecords || mLevelNum == 0 || mRecord - mBaseRecord >= mTagSize) return RESULT_NO_ROOM;
    cPrimRecord& stored = mpRecords[mRecord];
    stored = record;
    stored.kind &= 0x3FFFFFFFu;
    mpKeys[mKey] = cPrimPair{mRecord, stored.key};
    ++mRecord;
    ++mKey;
    ++mLevels[mLevelNum - 1].count;
    ++mUsedTotal;
    return 0;
}

cPrimPair* cPrimTagList::getLevelPairs() const {
    return mpKeys && mLevelNum ? mpKeys + mLevels[mLevelNum - 1].keyPosition : nullptr;
}

u32 cPrimTagList::getLevelPairNum() const { return mLevelNum ? mKey - mLevels[mLevelNum - 1].keyPosition : 0; }

// ---- cPrimTagManager ----

cPrimTagManager::cPrimTagManager(u32 totalSize) {
    const u32 count = totalSize / RECORD_COST;
    if (count == 0) return;
    mpRecords = new (std::nothrow) cPrimRecord[count];
    mpKeys = new (std::nothrow) cPrimPair[count];
    if (!mpRecords || !mpKeys) {
        delete[] mpRecords;
        delete[] mpKeys;
        mpRecords = nullptr;
        mpKeys = nullptr;
        return;
    }
    mTotalSize = totalSize;
    mCount = count;
}

cPrimTagManager::~cPrimTagManager() {
    delete[] mpRecords;
    delete[] mpKeys;
}

void cPrimTagManager::distribute(cPrim* const* prims, u32 n) {
    if (n == 0) return;
    const u32 share = mCount / n;
    for (u32 i = 0; i < n; ++i) {
        if (prims[i]) prims[i]->getTagList()->setSlice(mpRecords, mpKeys, i * share, share);
    }
}

// ---- cPrimBufferManager ----

cPrimBufferManager::cPrimBufferManager(u32 totalSize) {
    if (totalSize == 0) return;
    mpStart = new (std::nothrow) u8[totalSize];
    if (!mpStart) return;
    mTotalSize = totalSize;
    rewind();
}

cPrimBufferManager::~cPrimBufferManager() { delete[] mpStart; }

void cPrimBufferManager::createProperty(KzPropertyList* list) {
    cPrimObj::createProperty(list);
    list->add(KzProperty::field("mTotalSize", kReadOnlyNoSave, this, &mTotalSize));
}

u32 cPrimBufferManager::take(u8** start, u32 bytes) {
    if (!mpStart) {
        *start = nullptr;
        return 0;
    }
    const u32 granted = std::min(bytes, mTotalSize - mUsed);
    *start = granted ? mpCursor : nullptr;
    mpCursor += granted;
    mUsed += granted;
    return granted;
}

void cPrimBufferManager::rewind() {
    mpCursor = mpStart;
    mUsed = 0;
}

// ---- cPrimTexHandleManager ----

cPrimTexHandleManager::cPrimTexHandleManager(u32 capacity) {
    if (capacity == 0) return;
    mpEntries = new (std::nothrow) cPrimTexHandle::Entry[capacity]();
    if (!mpEntries) return;
    mTextureMax = capacity;
    mCount = 1;
}

cPrimTexHandleManager::~cPrimTexHandleManager() { delete[] mpEntries; }

void cPrimTexHandleManager::createProperty(KzPropertyList* list) {
    cPrimObj::createProperty(list);
    list->add(KzProperty::field("mTextureMax", kReadOnlyNoSave, this, &mTextureMax));
}

u32 cPrimTexHandleManager::takeBlock(cPrimTexHandle::Entry** entries, u32* first, u32 count) {
    if (mCount >= mTextureMax) {
        *entries = nullptr;
        *first = 0;
        return 0;
    }
    const u32 granted = std::min(count, mTextureMax - mCount);
    *entries = mpEntries + mCount;
    *first = mCount;
    mCount += count;
    return granted;
}

// ---- cBlendState ----

u32 cBlendState::stateOf(u32 mode) {
    // Within each half of the table modes 12 and 14 share one state.
    static const u8 kState[MODE_NUM] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 25, 26, 25, 27, 12,
                                        13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 28, 29, 28, 30, 31};
    return kState[mode < MODE_NUM ? mode : 1];
}

cBlendState::cBlendState() {
    // The states stand consecutively in the shader description under these
    // names; an id's index half is resolved by its name half.
    for (u32 mode = 0; mode < MODE_NUM; ++mode) {
        char name[16];
        std::snprintf(name, sizeof(name), "PrimBlend%02u", stateOf(mode));
        mIds[mode] = (crc32Text(name, 0xFFFFFFFFu) & 0xFFFFFu) << 12;
    }
}

// ---- cPrim ----

cPrim::cPrim() : mpTagList(new cPrimTagList), mpBuffer(new cPrimBuffer) {}

cPrim::~cPrim() {
    delete mpTagList;
    delete mpBuffer;
}

void cPrim::createProperty(KzPropertyList* list) {
    if (mpTagList) mpTagList->createProperty(list);
    if (mpBuffer) mpBuffer->createProperty(list);
}

void cPrim::reset() {
    if (mpBuffer) mpBuffer->clear();
    mpMaterial = nullptr;
    mTechnique = -1;
    m2DFlags = 0;
    mSortBias = 0;
    mBlend = BlendRecord{};
    mTexHandles.reset();
    mTexHandle = 0;
    mTexKey = cPrimTexHandle::Entry{};
    mLevelNum = 0;
}

u32 cPrim::pushTag(u8 kind) {
    if (mLevelNum >= LEVEL_MAX) return RESULT_FULL;
    // The list has a level for each of ours besides its base level: a sixth
    // layer's records are not mixed into the fifth's.
    if (mpTagList) mpTagList->push();
    mLevels[mLevelNum++] = TagLevel{kind, {nullptr, nullptr}, nullptr};
    return 0;
}

u32 cPrim::popTag() {
    if (mLevelNum == 0) return RESULT_EMPTY;
    if (mpTagList) mpTagList->pop();
    --mLevelNum;
    return 0;
}

bool cPrim::setContext(cDraw* context) {
    if (mLevelNum == 0 || !context) return false;
    mLevels[mLevelNum - 1].context = context;
    mpMaterial = nullptr;
    const KzMatrix view = context->getView();
    for (u32 r = 0; r < 4; ++r) mDepthPlane[r] = -view.m[r][2];
    mViewMatrix = view;
    return true;
}

void cPrim::sortTags(cPrimPair* scratch) {
    cPrimPair* pairs = mpTagList ? mpTagList->getLevelPairs() : nullptr;
    const u32 count = mpTagList ? mpTagList->getLevelPairNum() : 0;
    if (!pairs || count < 2 || !scratch) return;
    cPrimPair* from = pairs;
    cPrimPair* to = scratch;
    for (u32 width = 1; width < count; width *= 2) {
        for (u32 left = 0; left < count; left += 2 * width) {
            const u32 mid = std::min(left + width, count);
            const u32 end = std::min(left + 2 * width, count);
            u32 i = left, j = mid, o = left;
            // Descending; on equal keys the left run's element stays first.
            while (i < mid && j < end) to[o++] = from[j].key > from[i].key ? from[j++] : from[i++];
            while (i < mid) to[o++] = from[i++];
            while (j < end) to[o++] = from[j++];
        }
        std::swap(from, to);
    }
    if (from != pairs) std::memcpy(pairs, from, sizeof(cPrimPair) * count);
}

u32 cPrim::setDrawStateKey(const void* first, const void* second, const void* third, const void* fourth) {
    u32 flags = cPrimTexHandle::FLAG_RESOURCE;
    if (second) flags |= cPrimTexHandle::FLAG_B;
    if (third) flags |= cPrimTexHandle::FLAG_C;
    if (fourth) flags |= cPrimTexHandle::FLAG_D;
    mTexKey = cPrimTexHandle::Entry{flags, {first, second, third, fourth}};
    u32 handle = mTexHandles.find(mTexKey);
    if (handle == 0) handle = mTexHandles.add(mTexKey);
    mTexHandle = handle;
    return handle;
}

void cPrim::setMaterial(cDraw* context, nDraw::Material* material, u32 pass, const BlendRecord* blend, s32 sortBias) {
    mPass = pass & 31;
    const u32 view = context ? context->state().viewNumber : 32;
    const u32 views = view < 32 ? 1u << view : 0;
    if ((views & (0x8 | 0x200)) == 0) mBlend = blend ? *blend : BlendRecord{};
    mpMaterial = material;
    mSortBias = std::clamp(sortBias, -SORT_BIAS_MAX, SORT_BIAS_MAX);
}

u32 cPrim::push(const cPrimRecord& record) {
    if (!mpTagList) return RESULT_NO_ROOM;
    cPrimRecord stored = record;
    stored.key = (mTarget << 27) | (record.key & 0x07FFF000u) | (mOwner & 0xFFFu);
    stored.buffer = mpBuffer;
    return mpTagList->add(stored);
}

u32 cPrim::depthSortKey(s32 sortBias, f32 depth) {
    // At the camera or behind it counts as depth 0, beyond 0x7FFF as 0x7FFF.
    const s64 d = depth >= 32767.0f ? 0x7FFF : depth > 0.0f ? static_cast<s64>(depth) : 0;
    const s64 key = static_cast<s64>(sortBias) + (0x7FFF - d) * 0x1000;
    return static_cast<u32>(std::clamp<s64>(key, 0, 0x7FFF000));
}
