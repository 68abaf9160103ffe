#include "engine/scene/sScene.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "engine/core/KzPropertyList.h"
#include "engine/render/rTexture.h"
#include "engine/render/sRender.h"
#include "engine/render/sShader2.h"
#include "engine/resource/sResource.h"
#include "engine/scene/sCamera.h"
#include "engine/scene/uGrassWind.h"
#include "engine/scene/uLight.h"
#include "engine/system/SettingValue.h"
#include "engine/unit/cUnit.h"

KZ_DTI_DEFINE_NO_FACTORY(sScene, cSceneBase, 0, 0);
KZ_DTI_DEFINE_NAMED(sScene::TextureInfo, "sScene::TextureInfo", KzObject, 0, 0, true);

sScene* sScene::spInstance = nullptr;

namespace {

// Takes the system's lock for a scope (a no-op unless the lock is enabled).
class SceneLock {
public:
    explicit SceneLock(sScene* scene) : mScene(scene) { mScene->lock(); }
    ~SceneLock() { mScene->unlock(); }
    SceneLock(const SceneLock&) = delete;
    SceneLock& operator=(const SceneLock&) = delete;

private:
    sScene* mScene;
};

const SettingValue kTextureDetailValues[] = {
    {"HIGHEST", 0}, {"HIGH", 1}, {"MEDIUM", 2}, {"LOW", 3}, {"LOWEST", 4}, {nullptr, 0},
};
const SettingValue kTextureMipLimitValues[] = {
    {"1", 0}, {"2", 1}, {"4", 2}, {"8", 3}, {"16", 4}, {"32", 5}, {"64", 6}, {"128", 7}, {"256", 8}, {nullptr, 0},
};

const SceneGroupName kLightGroupNames[] = {
    {"GROUP_0", 1u << 0},   {"GROUP_1", 1u << 1},   {"GROUP_2", 1u << 2},   {"GROUP_3", 1u << 3},
    {"GROUP_4", 1u << 4},   {"GROUP_5", 1u << 5},   {"GROUP_6", 1u << 6},   {"GROUP_7", 1u << 7},
    {"GROUP_8", 1u << 8},   {"GROUP_9", 1u << 9},   {"GROUP_10", 1u << 10}, {"GROUP_11", 1u << 11},
    {"GROUP_12", 1u << 12}, {"GROUP_13", 1u << 13}, {"GROUP_14", 1u << 14}, {"GROUP_15", 1u << 15},
    {"GROUP_16", 1u << 16}, {"GROUP_17", 1u << 17}, {"GROUP_18", 1u << 18}, {"GROUP_19", 1u << 19},
    {"GROUP_20", 1u << 20}, {"GROUP_21", 1u << 21}, {"GROUP_22", 1u << 22}, {"GROUP_23", 1u << 23},
    {"GROUP_24", 1u << 24}, {"GROUP_25", 1u << 25}, {"GROUP_26", 1u << 26}, {"GROUP_27", 1u << 27},
    {"GROUP_28", 1u << 28}, {"GROUP_29", 1u << 29}, {"GROUP_30", 1u << 30}, {"GROUP_31", 1u << 31},
    {nullptr, 0},
};
const SceneGroupName kWindGroupNames[] = {
    {"GROUP_0", 1u << 0}, {"GROUP_1", 1u << 1}, {"GROUP_2", 1u << 2}, {"GROUP_3", 1u << 3},
    {"GROUP_4", 1u << 4}, {"GROUP_5", 1u << 5}, {"GROUP_6", 1u << 6}, {"GROUP_7", 1u << 7},
    {nullptr, 0},
};

// The address word of a unit that breaks ties between equal keys.
uintptr_t addressOf(const cUnit* unit) { return reinterpret_cast<uintptr_t>(unit); }

}  // namespace

void sScene::TextureInfo::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("mEnable", 0, this, &mEnable));
    list->add(P::field("mName", P::ATTR_READONLY, this, &mName));
}

const char* const sScene::kShaderObjectNames[SO_NUM] = {
    "CBSceneLighting", "FSceneLighting", "FSceneLightingOn", "tSceneEnvironmentCube", "CBSceneLightRange",
    "CBSceneLightMask", "CBSceneTest", "tSceneTest", "CBScene", "FSceneColorRead", "FSceneColorReadSRGB",
    "CBSceneToneMap", "FSceneToneMap", "CBSceneWind", "FSceneWind", "FSceneWindOn", "FSceneWindDirection",
    "FSceneWindDirectionOn", "FSceneWindType2", "FSceneWindType2On", "FSceneWindOther", "FSceneWindOtherOn",
    "FSceneLightProgram0", "FSceneLightSecond0", "tSceneLightMap0", "tSceneLightCube0",
    "FSceneLightProgram1", "FSceneLightSecond1", "tSceneLightMap1", "tSceneLightCube1",
    "FSceneLightProgram2", "FSceneLightSecond2", "tSceneLightMap2", "tSceneLightCube2",
    "FSceneLightProgram3", "FSceneLightSecond3", "tSceneLightMap3", "tSceneLightCube3",
    "FSceneLightProgram4", "FSceneLightSecond4", "tSceneLightMap4", "tSceneLightCube4",
    "FSceneLightProgram5", "FSceneLightSecond5", "tSceneLightMap5", "tSceneLightCube5",
    "FSceneLightProgram6", "FSceneLightSecond6", "tSceneLightMap6", "tSceneLightCube6",
    "FSceneLightProgram7", "FSceneLightSecond7", "tSceneLightMap7", "tSceneLightCube7",
    "FSceneFog0", "FSceneFog1", "FSceneFog2"};

sScene::sScene(u32 capacity) : mCapacity(capacity) {
    spInstance = this;
    // At most UNIT_MAX units are listed, whatever the capacity given.
    const u32 slots = std::max(std::min(capacity, UNIT_MAX), 1u);
    mppUnits = new (std::nothrow) cUnit*[slots];
    if (!mppUnits) mCapacity = 0;
    mTextureDetail = 0;
    mTextureMipLimit = 1;

    // Every named object of kind 1 of the shader system, in table order,
    // and the objects of the scene's roles.
    if (const sShader2* shaders = sShader2::getInstance()) {
        for (u32 role = 0; role < SO_NUM; ++role)
            mShaderObject[role] = shaders->findObjectByName(kShaderObjectNames[role]) & 0xFFF;
        for (u32 i = 1; i < shaders->getObjectNum() && mTextureInfoNum < TEXTURE_INFO_MAX; ++i) {
            const rShader2::Object* o = shaders->getDescriptor(i);
            if (!o || o->kind() != 1 || !o->name || !o->name[0]) continue;
            TextureInfo& info = mTextureInfos[mTextureInfoNum++];
            info.mName = o->name;
            info.mIndex = i;
        }
    }

    if (sRender::Host* host = sRender::getHost()) {
        using P = KzProperty;
        host->addEnumItem(sRender::SECTION_GRAPHICS, P::field("TextureDetail", 0, this, &mTextureDetail),
                          kTextureDetailValues, nullptr);
        host->addEnumItem(sRender::SECTION_GRAPHICS, P::field("TextureMipLimite", 0, this, &mTextureMipLimit),
                          kTextureMipLimitValues, nullptr);
    }

    mpTree[TREE_LIGHT] = new cDynamicBVHCollision();
    mpTree[TREE_WIND] = new cDynamicBVHCollision();
    mUseBVH = true;
}

sScene::~sScene() {
    cleanup();
    delete mpTree[TREE_LIGHT];
    delete mpTree[TREE_WIND];
    mpTree[TREE_LIGHT] = mpTree[TREE_WIND] = nullptr;
    delete[] mppUnits;
    mppUnits = nullptr;
    if (mpTestTexture) {
        if (sResource* resources = sResource::getInstance()) resources->release(mpTestTexture);
        mpTestTexture = nullptr;
    }
    if (spInstance == this) spInstance = nullptr;
}

void sScene::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Objects"));
    list->add(P::field("mShowLightTree", 0, this, &mShowLightTree));
    list->add(P::field("mShowWindTree", 0, this, &mShowWindTree));
    list->add(P::field("mUnitNum", P::ATTR_NOSAVE | P::ATTR_READONLY, this, &mUnitNum));
    list->add(P::field("mUseBVH", 0, this, &mUseBVH));
    list->add(P::groupEnd());
    list->add(P::group("Test"));
    list->add(P::field("mDebugView", 0, this, &mDebugView));
    list->add(P::field("mTestParam", 0, this, &mTestParam));
    list->add(P::field("mTestPosition", 0, this, &mTestPosition));
    list->add(P::field("mTestDirection", 0, this, &mTestDirection));
    list->add(P::field("mTestColor", 0, this, &mTestColor));
    list->add(P::field("mTestType", 0, this, &mTestType));
    list->add(P::field("mDummyColor", 0, this, &mDummyColor));
    KzProperty testTexture;
    testTexture.initCustomAccessor(this, "mpTestTexture", "resource",
                                   P::getterOf<P::TYPE_CLASSREF, &sScene::getTestTextureObject>(),
                                   P::setterOf<P::TYPE_CLASSREF, &sScene::setTestTextureObject>(), 0, nullptr, nullptr);
    list->add(testTexture);
    list->add(P::field("mWireFrame", 0, this, &mWireFrame));
    list->add(P::groupEnd());
    list->add(P::group("TextureInfos"));
    if (mTextureInfoNum > 0) list->add(P::array("mTextureInfos", 0, this, &mTextureInfos[0], mTextureInfoNum));
    list->add(P::groupEnd());
    list->add(P::field("mUberWindThreshold", 0, this, &mUberWindThreshold));
}

KzObject* sScene::getTestTextureObject() const { return mpTestTexture; }

void sScene::setTestTextureObject(KzObject* object) {
    rTexture* texture = object && object->isKindOf(rTexture::DTI) ? static_cast<rTexture*>(object) : nullptr;
    if (texture) texture->addRef();
    if (mpTestTexture) mpTestTexture->release();
    mpTestTexture = texture;
}

void sScene::createMenu(KzPropertyList* list) { (void)list; }

// ---- group names and texture settings -----------------------------------------------------------
const SceneGroupName* sScene::getLightGroupNames() { return kLightGroupNames; }
const SceneGroupName* sScene::getWindGroupNames() { return kWindGroupNames; }
// The joint palette keeps the previous frame's matrices while the camera
// system is paused and blends them in by the camera system's weight.
bool sScene::isCameraPaused() const {
    const sCamera* camera = sCamera::getInstance();
    return camera && camera->mPause;
}
f32 sScene::getPreviousFrameWeight() const {
    const sCamera* camera = sCamera::getInstance();
    // The capture's world blur: how far skinned models lag towards their
    // previous frame's pose.
    return camera ? camera->getWorldBlurWeight() : 0.0f;
}

// ---- the list -------------------------------------------------------------------------------------
void sScene::getUnitKind(cUnit* unit, u32* kind, u32* order) {
    u32 k = KIND_OTHER, o = 0;
    const u32 state = unit->getState();
    if (state == cUnit::STATE_NEW || state == cUnit::STATE_ACTIVE) {
        unit->getSceneKind(&k, &o);
        // Out-of-range answers would index past the kind ranges.
        if (k >= KIND_NUM) k = KIND_OTHER;
        o &= 0xFF;
    }
    *kind = k;
    *order = o;
}

u32 sScene::makeSortKey(cUnit* unit) {
    u32 kind, order;
    getUnitKind(unit, &kind, &order);
    return kind << 28 | order << 20 | static_cast<u32>((addressOf(unit) >> 4) & 0xFFFFF);
}

void sScene::addObject(cUnit* unit) {
    if (!unit) return;
    SceneLock guard(this);
    const u32 slots = std::min(mCapacity, UNIT_MAX);
    if (!mppUnits || mUnitNum >= slots) return;
    mppUnits[mUnitNum++] = unit;
}

u32 sScene::removeObject(cUnit* unit) {
    SceneLock guard(this);
    u32 i = 0;
    while (i < mUnitNum && mppUnits[i] != unit) ++i;
    if (i < mUnitNum) {
        mppUnits[i] = mppUnits[mUnitNum - 1];
        mppUnits[--mUnitNum] = nullptr;
    }
    return i;
}

void sScene::sortAndRange() {
    for (KindRange& r : mKindRange) r = KindRange{0, 0};
    if (mUnitNum == 0) return;
    // Two units 16 MiB apart share their address bits 4-23; equal keys fall
    // back on the full address so that the order is total.
    struct Entry {
        u32 key;
        cUnit* unit;
    };
    Entry entries[UNIT_MAX];
    const u32 n = std::min(mUnitNum, UNIT_MAX);
    for (u32 i = 0; i < n; ++i) entries[i] = Entry{makeSortKey(mppUnits[i]), mppUnits[i]};
    std::sort(entries, entries + n, [](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : addressOf(a.unit) < addressOf(b.unit);
    });
    for (u32 i = 0; i < n; ++i) {
        mppUnits[i] = entries[i].unit;
        KindRange& r = mKindRange[entries[i].key >> 28];
        if (r.count == 0) r.start = i;
        ++r.count;
    }
}

void sScene::move() {
    sortAndRange();
    if (!mUseBVH) return;

    const KindRange lights = mKindRange[KIND_LOCAL_LIGHT];
    for (u32 i = lights.start; i < lights.start + lights.count; ++i) {
        cUnit* unit = mppUnits[i];
        if (!unit->isKindOf(uLight::DTI)) continue;
        auto* light = static_cast<uLight*>(unit);
        const bool wanted = light->isActiveShown() && light->isLocal();
        if (light->mSceneEntry.node) {
            if (!wanted) removeFromTree(&light->mSceneEntry);
            else updateTreeNode(light->mBox, &light->mSceneEntry);
        } else if (wanted) {
            insertLight(light, &light->mSceneEntry);
        }
    }

    const KindRange winds = mKindRange[KIND_WIND];
    for (u32 i = winds.start; i < winds.start + winds.count; ++i) {
        cUnit* unit = mppUnits[i];
        if (!unit->isKindOf(uGrassWind::DTI)) continue;
        auto* wind = static_cast<uGrassWind*>(unit);
        SceneTreeHandle* handle = wind->getSceneTreeLink();
        if (!handle) continue;
        if (handle->node) {
            if (!wind->isActiveShown()) {
                removeFromTree(handle);
            } else {
                KzAABB box = handle->node->getAABB();
                wind->getAABB(&box);
                updateTreeNode(box, handle);
            }
        } else if (wind->isActiveShown()) {
            insertWind(wind, handle);
        }
    }
}

void sScene::cleanup() {
    clearPaletteMasks();
    sortAndRange();
    // Every listed light and wind leaves its tree. Not only the kind-0 lights
    // and kind-7 winds: a light that stopped being local still has its node,
    // and its link must not outlive the tree emptied below.
    for (u32 i = 0; i < mUnitNum; ++i) {
        cUnit* unit = mppUnits[i];
        if (unit->isKindOf(uLight::DTI)) {
            removeFromTree(&static_cast<uLight*>(unit)->mSceneEntry);
        } else if (unit->isKindOf(uGrassWind::DTI)) {
            if (SceneTreeHandle* handle = static_cast<uGrassWind*>(unit)->getSceneTreeLink()) removeFromTree(handle);
        }
    }
    for (cDynamicBVHCollision* tree : mpTree) {
        if (tree) tree->clear();
    }
    for (KindRange& r : mKindRange) r = KindRange{0, 0};
    mUnitNum = 0;
}

void sScene::shiftOrigin(const KzVector3& offset, const KzVector3& origin) {
    (void)origin;
    for (cDynamicBVHCollision* tree : mpTree) {
        if (tree) tree->shiftOrigin(offset);
    }
}

// ---- the trees ------------------------------------------------------------------------------------
bool sScene::insertLight(uLight* light, SceneTreeHandle* handle) {
    if (!light || !handle || !light->isLocal() || !mpTree[TREE_LIGHT]) return false;
    SceneLock guard(this);
    cDynamicBVHCollision::Node* node = mpTree[TREE_LIGHT]->insertLeaf(light->mBox, light);
    if (!node) return false;
    handle->tree = TREE_LIGHT;
    handle->node = node;
    return true;
}

bool sScene::insertWind(uGrassWind* wind, SceneTreeHandle* handle) {
    if (!wind || !handle || !mpTree[TREE_WIND]) return false;
    if (!wind->isKindOf(uGrassWindPoint::DTI) && !wind->isKindOf(uGrassWindLine::DTI)) return false;
    KzAABB box = {KzVector3(0, 0, 0, 0), KzVector3(0, 0, 0, 0)};
    wind->getAABB(&box);
    SceneLock guard(this);
    cDynamicBVHCollision::Node* node = mpTree[TREE_WIND]->insertLeaf(box, wind);
    if (!node) return false;
    handle->tree = TREE_WIND;
    handle->node = node;
    return true;
}

void sScene::updateTreeNode(const KzAABB& box, SceneTreeHandle* handle) {
    if (!handle || !handle->node) return;
    const u32 tree = handle->tree & 0xF;
    if (tree > TREE_WIND || !mpTree[tree]) return;
    const KzAABB& now = handle->node->getAABB();
    if (now.minpos.x == box.minpos.x && now.minpos.y == box.minpos.y && now.minpos.z == box.minpos.z &&
        now.maxpos.x == box.maxpos.x && now.maxpos.y == box.maxpos.y && now.maxpos.z == box.maxpos.z)
        return;
    SceneLock guard(this);
    mpTree[tree]->updateLeaf(box, handle->node, 2);
}

void sScene::removeFromTree(SceneTreeHandle* handle) {
    if (!handle) return;
    const u32 tree = handle->tree & 0xF;
    if (handle->node && tree <= TREE_WIND && mpTree[tree] && mpTree[tree]->getRoot()) {
        SceneLock guard(this);
        mpTree[tree]->removeLeaf(handle->node, true);
        if (!mpTree[tree]->getRoot()) mpTree[tree]->clear();
    }
    handle->tree = 0;
    handle->node = nullptr;
}
