#include "engine/render/sShader2.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/KzCrc.h"
#include "engine/core/KzFatalError.h"
#include "engine/core/KzFile.h"
#include "engine/core/KzPropertyList.h"
#include "engine/render/nDrawBuffers.h"
#include "engine/render/nDrawMaterial.h"
#include "engine/render/nDrawState.h"
#include "engine/render/rShaderPackage.h"
#include "engine/render/sRender.h"
#include "engine/resource/sResource.h"

KZ_DTI_DEFINE(sShader2, cSystem, 0, 0);

sShader2* sShader2::spInstance = nullptr;

const char* const sShader2::kOutputEncodingNames[OUTPUT_ENCODING_NUM] = {
    "FOutputEncodeNone",      "FOutputEncodeRCRGB",     "FOutputEncodeRRRGBI",     "FOutputEncodeRRRGB",
    "FOutputEncodeRGBI",      "FOutputEncodeSRGB",      "FOutputEncodeSRGBRCRGB",  "FOutputEncodeSRGBRRRGBI",
    "FOutputEncodeSRGBRRRGB", "FOutputEncodeSRGBRGBI",  "FOutputEncodeDepth24",    "FOutputEncodeNormal",
    "FOutputEncodeVariance",  "FOutputEncodeZero",
};

namespace {

u32 crcHalf(const char* name) { return name ? crc32Text(name, 0xFFFFFFFFu) & 0xFFFFFu : 0; }

bool shader2IsStateKind(u32 kind) {
    return (kind >= rShader2::KIND_SAMPLER && kind <= rShader2::KIND_RASTERIZER) || kind == rShader2::KIND_INPUT_LAYOUT ||
           kind == rShader2::KIND_SAMPLER2;
}

}  // namespace

sShader2::sShader2(const char* path, bool openRootPackage) : mOpenRootPackage(openRootPackage) {
    setLockFlag(true);
    spInstance = this;
    if (const sRender* render = sRender::getInstance()) mSRGBRead = render->isSRGBRead();
    const char* report = std::getenv(MISS_REPORT_VARIABLE);
    mMissReport = report && report[0] && std::strcmp(report, "0") != 0;

    if (!path) path = DEFAULT_PATH;
    // Without a resource manager there is nothing to ask for the description.
    if (sResource* resources = sResource::getInstance()) {
        cResource* resource = resources->create(&rShader2::DTI, path, sResource::FLAG_LOAD);
        if (!resource || !resource->isKindOf(rShader2::DTI) || !resource->isLoaded()) {
            if (resource) resource->release();
            fatalError("Shader compile failed. %s", path);
        }
        mpShader = static_cast<rShader2*>(resource);
        mShaderVersion = mpShader->getVersionWord();
    }
    buildObjectTable();
    buildOutputEncodings();
    // The default material takes its states from the table just built.
    mpDefaultMaterial = new nDraw::MaterialNull;
    // The game's shaders come from the root package; the area package
    // follows the areas.
    if (mOpenRootPackage) mpRootPackage = openPackage(nullptr);
    rebuildConflicts();
}

sShader2::~sShader2() {
    releasePackages();
    releaseCachedShaders();
    releaseDeviceObjects();
    if (mpDefaultMaterial) mpDefaultMaterial->release();
    mpDefaultMaterial = nullptr;
    releaseObjectTable();
    if (mpShader) mpShader->release();
    mpShader = nullptr;
    mIdTable.clear();
    mChildPool.clear();
    mSortedIndex.clear();
    mDescriptors.clear();
    mObjectNum = 0;
    if (spInstance == this) spInstance = nullptr;
}

void sShader2::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    using P = KzProperty;
    list->add(P::event<&sShader2::invokeClearShader>("clear shader", this));
    KzProperty shader{};
    shader.initCustomAccessor(this, "mpShader", "resource", P::getterOf<P::TYPE_CUSTOM, &sShader2::getShaderObject>(),
                              nullptr, P::ATTR_NOSAVE, nullptr, nullptr);
    list->add(shader);
    list->add(P::field("mShaderNum", P::ATTR_NOSAVE, this, &mShaderNum));
    list->add(P::field("mCacheNum", P::ATTR_NOSAVE, this, &mCacheNum));
    list->add(P::accessor<P::TYPE_BOOL, &sShader2::getDynamicShaderLoading, &sShader2::setDynamicShaderLoading>(
        "mDynamicShaderLoading", P::ATTR_NOSAVE, this));
    list->add(P::group("Debug"));
    list->add(P::field("mTraceHLSLCode", 0, this, &mTraceHLSLCode));
    list->add(P::field("mTracePreHLSLCode", 0, this, &mTracePreHLSLCode));
    list->add(P::field("mTracePreAssemblyCode", 0, this, &mTracePreAssemblyCode));
    list->add(P::field("mUseReferenceShader", 0, this, &mUseReferenceShader));
    list->add(P::field("mConflictSIDNum", 0, this, &mConflictSIDNum));
    list->add(P::field("mDuplicatedShader", 0, this, &mDuplicatedShader));
    list->add(P::groupEnd());
}

KzObject* sShader2::getShaderObject() const { return mpShader; }

void sShader2::move() {
    // The area package follows the area system's current area once it is
    // started.
    if (!sAreaQuery) return;
    const char* name = sAreaQuery();
    if (name && std::strcmp(name, mAreaName) != 0) changeArea(name);
}

u32 sShader2::getPlatform() {
    // The render system's feature level (Direct3D 9 on this platform); the
    // same without a render system.
    const sRender* render = sRender::getInstance();
    return render ? static_cast<u32>(render->mFeatureLevel) : 2u;
}

const char* sShader2::getPlatformName(s32 platform) {
    const u32 p = platform == -1 ? getPlatform() : static_cast<u32>(platform);
    switch (p) {
        case 0:
        case 1:
        case 2: return "DX9";
        case 3: return "DX10";
        case 4: return "DX101";
        case 5: return "DX11";
        case 6: return "X360";
        case 7: return "PS3";
        case 9: return "VITA";
        case 10: return "CAFE";
        default: return "Undefined";
    }
}

void sShader2::buildObjectIds() {
    mIdTable.clear();
    mChildPool.clear();
    mSortedIndex.clear();
    const u32 n = mObjectNum;
    mIdTable.assign(n, IdEntry{0, nullptr});

    // The child pool first, so that the entries can point into it.
    std::vector<u32> runStart(n, 0);
    for (u32 i = 0; i < n; ++i) {
        const rShader2::Object* o = mDescriptors[i];
        if (!o || o->kind() != rShader2::KIND_FUNCTION || o->children.empty()) continue;
        runStart[i] = static_cast<u32>(mChildPool.size());
        for (u16 c : o->children) {
            const rShader2::Object* child = mDescriptors[c];
            if (child && child->kind() == rShader2::KIND_FUNCTION) mChildPool.push_back(c);
        }
        for (u16 c : o->children) {
            const rShader2::Object* child = mDescriptors[c];
            if (!child || child->kind() != rShader2::KIND_FUNCTION) mChildPool.push_back(c);
        }
    }
    for (u32 i = 0; i < n; ++i) {
        const rShader2::Object* o = mDescriptors[i];
        if (!o) continue;
        u32 id = crcHalf(o->name);
        if (o->kind() == rShader2::KIND_FUNCTION && !o->children.empty()) {
            u32 functions = 0;
            for (u16 c : o->children)
                if (mDescriptors[c] && mDescriptors[c]->kind() == rShader2::KIND_FUNCTION) ++functions;
            const u32 others = static_cast<u32>(o->children.size()) - functions;
            id |= (functions & 0x3F) << 20 | (others & 0x3F) << 26;
            mIdTable[i].children = mChildPool.data() + runStart[i];
        }
        mIdTable[i].id = id;
    }

    // Equal CRC halves would make two objects one id.
    mSortedIndex.resize(n);
    for (u32 i = 0; i < n; ++i) mSortedIndex[i] = static_cast<u16>(i);
    auto crcOf = [&](u16 i) { return mIdTable[i].id & 0xFFFFF; };
    std::stable_sort(mSortedIndex.begin(), mSortedIndex.end(), [&](u16 a, u16 b) { return crcOf(a) < crcOf(b); });
    // In CRC order, objects with one CRC are neighbours in index order; the
    // pair reported is the first pair i < j by index.
    u32 first = n, second = n;
    for (u32 k = 0, previous = n; k < n; ++k) {
        const u16 b = mSortedIndex[k];
        if (!mDescriptors[b]) continue;
        // `previous` is the first object of the current run of equal CRCs;
        // the run's second object pairs with it.
        if (previous != n && crcOf(static_cast<u16>(previous)) == crcOf(b)) {
            if (previous < first) {
                first = previous;
                second = b;
            }
        } else {
            previous = b;
        }
    }
    if (first != n) {
        fatalError("Shader object id conflict. %s : %s", mDescriptors[first]->name ? mDescriptors[first]->name : "",
                   mDescriptors[second]->name ? mDescriptors[second]->name : "");
    }
}

void sShader2::buildObjectTable() {
    releaseObjectTable();
    mDescriptors.clear();
    mObjectNum = mpShader ? mpShader->getObjectNum() : 0;
    mDescriptors.resize(mObjectNum, nullptr);
    for (u32 i = 0; i < mObjectNum; ++i) mDescriptors[i] = mpShader->getObject(i);
    buildObjectIds();

    for (u32 i = 0; i < mObjectNum; ++i) {
        const rShader2::Object* o = mDescriptors[i];
        if (!o) continue;
        RuntimeEntry& e = mObjectTable[i];
        switch (o->kind()) {
            case rShader2::KIND_CONSTANT_BUFFER: e = {o->data, 0}; break;
            case rShader2::KIND_OPTION: break;
            case rShader2::KIND_FUNCTION: e = {o, i}; break;
            case rShader2::KIND_SAMPLER:
            case rShader2::KIND_SAMPLER2: e = {new nDraw::SamplerState(static_cast<const void*>(o->data)), 0}; break;
            case rShader2::KIND_BLEND: e = {new nDraw::BlendState(static_cast<const void*>(o->data)), 0}; break;
            case rShader2::KIND_DEPTH_STENCIL:
                e = {new nDraw::DepthStencilState(static_cast<const void*>(o->data)), 0};
                break;
            case rShader2::KIND_RASTERIZER:
                e = {new nDraw::RasterizerState(static_cast<const void*>(o->data)), 0};
                break;
            case rShader2::KIND_TECHNIQUE:
            case rShader2::KIND_STRUCT: e = {o, 0}; break;
            case rShader2::KIND_INPUT_LAYOUT: {
                // A declaration holds at most 16 elements; more are refused.
                if (o->elements.size() > nDraw::InputLayout::MAX_ELEMENTS) break;
                nDraw::InputLayout::Element elements[nDraw::InputLayout::MAX_ELEMENTS];
                const u32 count = static_cast<u32>(o->elements.size());
                for (u32 k = 0; k < count; ++k)
                    elements[k] = {crcHalf(o->elements[k].name), o->elements[k].packed};
                e = {new nDraw::InputLayout(elements, count), 0};
                break;
            }
            default: break;  // kinds above 10 stay empty
        }
    }
}

void sShader2::releaseObjectTable() {
    for (u32 i = 0; i < OBJECT_MAX; ++i) {
        RuntimeEntry& e = mObjectTable[i];
        const rShader2::Object* o = i < mDescriptors.size() ? mDescriptors[i] : nullptr;
        if (e.object && o && shader2IsStateKind(o->kind()))
            static_cast<nDraw::Resource*>(const_cast<void*>(e.object))->release();
        e = {nullptr, 0};
    }
}

void sShader2::buildOutputEncodings() {
    for (u32 n = 0; n < OUTPUT_ENCODING_NUM; ++n) mOutputEncoding[n] = 0;
    for (u32 i = 0; i < mObjectNum; ++i) {
        const rShader2::Object* o = mDescriptors[i];
        if (!o || o->kind() != rShader2::KIND_FUNCTION || !o->name) continue;
        for (u32 n = 0; n < OUTPUT_ENCODING_NUM; ++n)
            if (strcasecmp(o->name, kOutputEncodingNames[n]) == 0) mOutputEncoding[n] = i;
    }
}

u32 sShader2::findObjectById(u32 id) const {
    const u32 key = id & ~0xFFFu;
    const u32 n = mObjectNum;
    if (n == 0 || key == 0) return 0;
    if (n <= 2) {
        for (u32 i = 0; i < n; ++i)
            if (mDescriptors[i] && (mIdTable[i].id << 12) == key) return key | i;
        return 0;
    }
    u32 lo = 0, hi = n - 1;
    for (;;) {
        const u32 mid = (lo + hi) / 2;
        const u32 index = mSortedIndex[mid];
        const u32 value = mIdTable[index].id << 12;
        if (value == key) return mDescriptors[index] ? value | index : 0;
        if (lo >= hi) return 0;
        if (value < key) {
            lo = mid + 1;
        } else {
            if (mid == 0) return 0;
            hi = mid - 1;
        }
    }
}

u32 sShader2::findVertexFormat(u32 key) const {
    const u32 found = findObjectById(key & ~0xFFFu);
    const rShader2::Object* o = found ? getDescriptor(found & 0xFFF) : nullptr;
    return o && o->kind() == rShader2::KIND_INPUT_LAYOUT ? found : 0;
}

u32 sShader2::findObjectByName(const char* name) const {
    if (!name) return 0;
    for (u32 i = 1; i < mObjectNum; ++i) {
        const rShader2::Object* o = mDescriptors[i];
        if (o && o->name && std::strcmp(o->name, name) == 0) return i | (crc32Text(name, 0xFFFFFFFFu) << 12);
    }
    return 0;
}

u32 sShader2::getObjectId(u32 index) const {
    return index < mObjectNum ? index | (mIdTable[index].id << 12) : 0;
}

void sShader2::clearShader() {
    if (const sRender* render = sRender::getInstance(); render && render->isParallelRendering()) return;
    if (const sResource* resources = sResource::getInstance()) {
        char folder[KzFile::PATH_SIZE];
        const int n = std::snprintf(folder, sizeof(folder), "%s\\sc", resources->mNativePath.c_str());
        // A link inside the folder is removed as a link: what it names stays.
        if (n > 0 && static_cast<size_t>(n) < sizeof(folder)) deleteFolderTree(folder);
    }
    lock();
    releaseDeviceObjects();
    releaseCachedShaders();
    unlock();
}

void sShader2::setDynamicShaderLoading(bool on) {
    if (on == mDynamicShaderLoading) return;
    mDynamicShaderLoading = on;
    lock();
    releaseCachedShaders();
    unlock();
}

