#include "engine/render/cPrim.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/KzCrc.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzSphere.h"
#include "engine/render/cDraw.h"
#include "engine/render/cSceneBase.h"
#include "engine/render/nDrawBuffers.h"
#include "engine/render/nDrawMaterial.h"
#include "engine/render/sPrimitive.h"
#include "engine/render/sShader2.h"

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
    mHasCamera = false;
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

// ---- drawing ----

const char* const cPrim::kObjectNames[OBJECT_NUM] = {
    "CBPrimWorld",          "CBPrimColor",          "CBPrimIntensity",      "CBPrimTexTransform",
    "CBPrimBlend",          "DSPrimSorted0",        "DSPrimSorted1",        "DSPrimSorted2",
    "DSPrimSorted3",        "BSPrim2D",             "BSPrim2D1",            "BSPrim2D2",
    "BSPrim2D3",            "BSPrim2D4",            "DSPrim2DTestNegative", "DSPrim2DTestZero",
    "DSPrim2DTestPositive", "DSPrim2DWriteNegative", "DSPrim2DWriteZero",   "DSPrim2DWritePositive",
};

namespace {

// The depth range of the 2D view.
constexpr f32 k2DDepthRange = 100.0f;
constexpr f32 kDegreesToRadians = 0.017453292f;
// The lighting of a primitive material is asked for once, not per part: the
// sphere reaches every light of the view around the camera.
constexpr f32 kLightingReach = 1.0e6f;
constexpr u32 kLightingOptions = 7;
constexpr u32 kAllLightGroups = 0xFFFFFFFFu;

// Attribute bits of a part.
constexpr u32 kAttrSpecial = 1u << 0 | 1u << 21 | 1u << 24;
constexpr u32 kAttrTranslucent = 1u << 25 | 1u << 29 | 1u << 30;
constexpr u32 kAttrOpaque = 1u << 12;
constexpr u32 kAttrNotOpaque = 1u << 0 | 1u << 24 | 1u << 25 | 1u << 29 | 1u << 30;

// A viewport as the context keeps it (corners) from x, y, width, height.
void toCorners(const s32 viewport[4], s32 out[4]) {
    out[0] = viewport[0];
    out[1] = viewport[1];
    out[2] = static_cast<s32>(static_cast<s64>(viewport[0]) + viewport[2]);
    out[3] = static_cast<s32>(static_cast<s64>(viewport[1]) + viewport[3]);
}

void fromCorners(const s32 corners[4], s32 out[4]) {
    out[0] = corners[0];
    out[1] = corners[1];
    out[2] = static_cast<s32>(static_cast<s64>(corners[2]) - corners[0]);
    out[3] = static_cast<s32>(static_cast<s64>(corners[3]) - corners[1]);
}

// The depth plane of a view: its third column negated, so that the plane's
// value at a point is the distance in front of the eye.
void depthPlaneOf(const KzMatrix& view, f32 out[4]) {
    for (u32 r = 0; r < 4; ++r) out[r] = -view.m[r][2];
}

}  // namespace

u32 cPrim::object(u32 which) {
    const sShader2* shaders = sShader2::getInstance();
    const void* source[2] = {shaders, shaders ? shaders->getDescription() : nullptr};
    if (source[0] != mpObjectSource[0] || source[1] != mpObjectSource[1]) {
        for (u32 i = 0; i < OBJECT_NUM; ++i) mObjects[i] = shaders ? shaders->findObjectByName(kObjectNames[i]) & 0xFFF : 0;
        mpObjectSource[0] = source[0];
        mpObjectSource[1] = source[1];
    }
    return which < OBJECT_NUM ? mObjects[which] : 0;
}

bool cPrim::isReducedView(const cDraw* context) const {
    const u32 view = context ? context->state().viewNumber : 32;
    return view < 32 && ((1u << view) & REDUCED_VIEWS) != 0;
}

u32 cPrim::passSelector(const Part& part, u32 blendMode) {
    if (part.attribute & kAttrSpecial) return SELECTOR_SPECIAL;
    if (part.color[3] < 255 || part.option != 0 || blendMode != 0 || (part.attribute & kAttrTranslucent))
        return SELECTOR_TRANSLUCENT;
    return SELECTOR_OPAQUE;
}

bool cPrim::isOpaque(const Part& part, u32 scenePass, u32 blendMode) {
    return part.color[3] == 255 && part.option == 0 && scenePass != 16 && (part.attribute & kAttrOpaque) &&
           !(part.attribute & kAttrNotOpaque) && blendMode == 0;
}

void cPrim::begin2D(cDraw* context) {
    if (!context) return;
    const cDraw::TargetGroup& target = context->state().target;
    s32 current[4];
    fromCorners(target.viewport, current);
    // The whole target; a context without one keeps its viewport's size.
    const s32 width = target.width ? target.width : current[2];
    const s32 height = target.height ? target.height : current[3];
    mView2D = KzMatrix::identity();
    mProjection2D = KzMatrix::identity();
    if (width > 0 && height > 0) {
        // Pixels to clip space: x right, y down, depth 0..100 to 0..1.
        mProjection2D.m[0][0] = 2.0f / static_cast<f32>(width);
        mProjection2D.m[1][1] = -2.0f / static_cast<f32>(height);
        mProjection2D.m[2][2] = 1.0f / k2DDepthRange;
        mProjection2D.m[3][0] = -1.0f;
        mProjection2D.m[3][1] = 1.0f;
    }
    mViewport[0] = 0;
    mViewport[1] = 0;
    mViewport[2] = width;
    mViewport[3] = height;
    mHasCamera = false;
    if (std::memcmp(current, mViewport, sizeof(mViewport)) != 0) {
        s32 corners[4];
        toCorners(mViewport, corners);
        context->setViewport(corners);
    }
}

void cPrim::setCamera(cDraw* context, const cPrimMaterial* material, const CameraRecord& camera, u32 pass) {
    const KzVector3 eye(camera.eye[0], camera.eye[1], camera.eye[2]);
    const KzVector3 up(camera.up[0], camera.up[1], camera.up[2]);
    const KzVector3 target(camera.target[0], camera.target[1], camera.target[2]);
    mCameraView.setLookAtRH(eye, target, up);
    mCameraProjection.setPerspectiveRH(camera.nearPlane, camera.farPlane, camera.fovY * kDegreesToRadians, 1.0f);
    mHasCamera = true;
    if (context) {
        mView2D = context->getView();
        mProjection2D = context->getProjection();
        fromCorners(context->state().target.viewport, mViewport);
    }
    mPass = pass & 31;
    if (material != mpMaterial) mTechnique = -1;
    mpMaterial = material;
    if (!isReducedView(context)) {
        mBlend = BlendRecord{};
        applyMaterial(context);
    }
    mSortBias = 0;
}

void cPrim::setMaterial(cDraw* context, const cPrimMaterial* material, u32 pass, const BlendRecord* blend,
                        s32 sortBias) {
    mPass = pass & 31;
    if (material != mpMaterial) mTechnique = -1;
    mpMaterial = material;
    if (!isReducedView(context)) {
        mBlend = blend ? *blend : BlendRecord{};
        applyMaterial(context);
    }
    mSortBias = std::clamp(sortBias, -SORT_BIAS_MAX, SORT_BIAS_MAX);
}

void cPrim::applyMaterial(cDraw* context) {
    if (!context) return;
    if (cSceneBase* scene = cSceneBase::get()) {
        KzSphere sphere{context->getCameraPosition()};
        sphere.pos.w = kLightingReach;
        scene->setLighting(context, kAllLightGroups, kLightingOptions, sphere);
        if (const sPrimitive* primitives = sPrimitive::getInstance())
            scene->setLights(context, kAllLightGroups, std::min<u32>(primitives->mPrimModelLtNum, 8), sphere);
    }
    // The shader itself is made the context's for each part, once its pass
    // selector is known.
    mTechnique = -1;
    if (mBlend.mode != 0) {
        if (const u32 index = object(OBJ_BLEND_CONSTANT)) {
            if (u32* block = context->writeConstant(index)) {
                block[0] = mBlend.constant[0];
                block[1] = mBlend.constant[1];
            }
        }
    }
}

void cPrim::bindShader(cDraw* context, u32 selector) {
    context->setSelector((context->state().selector & ~0x1Fu) | selector);
    context->setMaterial(mpMaterial->shader);
    mTechnique = static_cast<s32>(selector);
}

void cPrim::writePartConstants(cDraw* context, const Part& part) {
    const f32 intensity = static_cast<f32>(part.intensity) / 256.0f;
    const f32 scale = part.option ? 1.0f : intensity;
    if (const u32 index = object(OBJ_COLOR)) {
        if (auto* block = reinterpret_cast<f32*>(context->writeConstant(index))) {
            for (u32 i = 0; i < 3; ++i) block[i] = static_cast<f32>(part.color[i]) / 255.0f * scale;
            block[3] = static_cast<f32>(part.color[3]) / 255.0f;
        }
    }
    if (part.option) {
        if (const u32 index = object(OBJ_INTENSITY)) {
            if (auto* block = reinterpret_cast<f32*>(context->writeConstant(index))) block[0] = intensity;
        }
    }
    const u32 offsets = part.offsets ? std::min<u32>(part.offsetNum, 3) : 0;
    if (offsets == 0) return;
    if (const u32 index = object(OBJ_TEX_TRANSFORM)) {
        if (auto* block = reinterpret_cast<f32*>(context->writeConstant(index))) {
            // Transform i: rows u and v of four floats, the offset last.
            for (u32 i = 0; i < offsets; ++i) {
                block[8 * i + 3] = part.offsets[i][0];
                block[8 * i + 7] = part.offsets[i][1];
            }
        }
    }
}

bool cPrim::recordGroup(cDraw* context, const cPrimMaterial::Group& group) {
    const cPrimMaterial& material = *mpMaterial;
    // Geometry comes with the effect's data: a range its buffers do not hold
    // is not drawn.
    const nDraw::IndexBuffer* indices = material.indexBuffer;
    const nDraw::VertexBuffer* vertices = material.vertexBuffer;
    if (!indices || !vertices || group.indexCount == 0 || group.stride == 0 ||
        static_cast<u64>(group.firstIndex) + group.indexCount > indices->getSize() / 2 ||
        group.vertexOffset >= vertices->getSize())
        return false;

    cDraw::StateBlock& s = context->state();
    cDraw::StreamRecord streams{};
    streams.vertexBuffer[0] = vertices;
    streams.stride[0] = group.stride;
    streams.offset[0] = group.vertexOffset;
    streams.indexBuffer = indices;
    streams.changed = s.userStream.changed;
    if (std::memcmp(&streams, &s.userStream, sizeof(streams)) != 0) {
        s.userStream = streams;
        s.userStream.changed = 1;
    }
    context->setInputLayout(0, group.inputLayout);
    for (u32 i = 1; i < 4; ++i) context->setInputLayout(i, 0);
    context->setPrimitiveKind(group.primitiveKind);

    context->commitState();
    const u32 flags = context->getFlags();
    bool recorded = false;
    if (!(flags & (cDraw::CTX_SUSPENDED | cDraw::CTX_COMMIT_FAILED)) && (flags & cDraw::CTX_COMMIT_OK) &&
        s.userStreamRecord) {
        if (auto* record = static_cast<cDraw::DrawRecord*>(context->allocCommand(sizeof(cDraw::DrawRecord)))) {
            record->header = context->makeHeader(cDraw::KIND_DRAW_INDEXED);
            record->target = s.targetRecord;
            record->renderState = s.renderStateRecord;
            record->snapshot = s.snapshot;
            record->stream = s.userStreamRecord;
            record->count = group.indexCount;
            record->first = group.firstIndex;
            record->baseVertex = group.baseVertex;
            record->instanceCount = 0;
            record->firstInstance = 0;
            recorded = context->appendEntry(&record->header);
        }
    }
    // Finishes the commit whatever came of it (a failed one is cleared).
    context->draw();
    return recorded;
}

bool cPrim::drawGroup(cDraw* context, const Part& part, const f32 depthPlane[4], const Part2D* flat) {
    cDraw::StateBlock& s = context->state();
    const cPrimMaterial::Group& group = mpMaterial->groups[part.group];
    const u32 ownPriority = mOwner & 0xFFF;

    // The world matrix's columns, as three rows of four floats.
    auto writeWorld = [&] {
        if (const u32 index = object(OBJ_WORLD)) {
            if (auto* block = reinterpret_cast<f32*>(context->writeConstant(index))) {
                for (u32 r = 0; r < 3; ++r)
                    for (u32 c = 0; c < 4; ++c) block[4 * r + c] = part.world.m[c][r];
            }
        }
    };

    if (isReducedView(context)) {
        // Only the shape: the technique, the world matrix and the draw.
        if (mpMaterial->shader) context->setTechnique(mpMaterial->shader->getTechniqueId(), 0);
        context->setPass(mPass);
        context->setPriority(ownPriority);
        writeWorld();
        return recordGroup(context, group);
    }

    const u32 blendMode = mBlend.mode;
    context->setPass(mPass);
    bindShader(context, passSelector(part, blendMode));
    writeWorld();
    writePartConstants(context, part);

    const u32 scenePass = s.passWord & 0x1F;
    u32 priority;
    if (isOpaque(part, scenePass, blendMode)) {
        priority = scenePass == 14 ? static_cast<u32>(group.sortByte) * 512 : ownPriority;
    } else {
        const f32 depth = part.world.m[3][0] * depthPlane[0] + part.world.m[3][1] * depthPlane[1] +
                          part.world.m[3][2] * depthPlane[2] + depthPlane[3];
        priority = depthSortKey(mSortBias, depth) | ownPriority;
        if (!flat) {
            if (const u32 index = object(OBJ_SORTED_STATE + sortedState(part.attribute)))
                context->setDepthStencilEntry(index);
        }
    }
    if (flat) {
        const u32 blend = blendMode >= 1 && blendMode <= 4 ? blendMode : 0;
        if (const u32 index = object(OBJ_2D_BLEND + blend)) context->setBlendEntry(index);
        if (flat->flags & FLAG2D_DEPTH) {
            const bool writes = (flat->flags & FLAG2D_DEPTH_WRITE) && !(flat->flags & FLAG2D_SEE_THROUGH);
            const u32 sign = flat->depth < 0.0f ? 0 : flat->depth > 0.0f ? 2 : 1;
            if (const u32 index = object(OBJ_2D_DEPTH + (writes ? 3 : 0) + sign)) context->setDepthStencilEntry(index);
        }
    }
    context->setPriority(priority);
    const bool recorded = recordGroup(context, group);
    context->applyMaterialPasses();
    mTechnique = -1;
    return recorded;
}

bool cPrim::drawPart(cDraw* context, const Part& part) {
    if (!context || !mpMaterial || !mpMaterial->groups || part.group >= mpMaterial->groupNum) return false;
    // The part's pass, priority and selector are its own: the context keeps
    // the caller's.
    cDraw::StateBlock& s = context->state();
    const u32 passWord = s.passWord;
    const u32 selector = s.selector;
    const bool recorded = drawGroup(context, part, mDepthPlane, nullptr);
    s.passWord = passWord;
    s.selector = selector;
    return recorded;
}

bool cPrim::draw2D(cDraw* context, const Part2D& part) {
    if (!context || !mpMaterial || !mpMaterial->groups || part.part.group >= mpMaterial->groupNum) return false;
    // The 2D view replaces the context's for this draw only; without a
    // level to keep the context's view on, nothing is drawn.
    if (!context->pushState(false)) {
        context->popState(false);
        return false;
    }
    const KzMatrix& view = mHasCamera ? mCameraView : mView2D;
    const KzMatrix& projection = mHasCamera ? mCameraProjection : mProjection2D;
    s32 corners[4];
    toCorners(mViewport, corners);
    context->setView(view, projection, corners, k2DDepthRange);
    f32 plane[4];
    depthPlaneOf(view, plane);
    const bool recorded = drawGroup(context, part.part, plane, &part);
    context->popState(false);
    return recorded;
}
