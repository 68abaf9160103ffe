// The scene's lighting queries: the SH lighting block of a drawn object, the
// forward light slots, the light-mask constant and the per-frame scene
// constants. They read the sorted kind ranges and the light tree without the
// scene's lock; the scene's move never runs while drawing.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/geometry/KzGeomShapes.h"
#include "engine/render/cDraw.h"
#include "engine/render/rTexture.h"
#include "engine/render/sRender.h"
#include "engine/render/sShader2.h"
#include "engine/scene/sScene.h"
#include "engine/scene/sSceneDraw.h"
#include "engine/scene/uLight.h"
#include "engine/scene/uShadowRegion.h"

namespace {

constexpr f32 kPi = 3.14159265358979323846f;
const f32 kC0 = 1.0f / (2.0f * std::sqrt(kPi));
const f32 kC1 = std::sqrt(3.0f) / (3.0f * std::sqrt(kPi));
const f32 kC2 = std::sqrt(15.0f) / (8.0f * std::sqrt(kPi));
const f32 kC3 = std::sqrt(5.0f) / (16.0f * std::sqrt(kPi));
const f32 kC4 = kC2 / 2.0f;

constexpr u32 kPointIds[] = {0x56a64518, 0x6eef2519, 0xbde34516, 0xc1293512,
                             0xcce50513, 0xceea2515, 0xf6b65514, 0xfcde2517};
constexpr u32 kInfiniteIds[] = {0x4a0fb511, 0x5627250e, 0x705ce50f, 0x7253c510};
constexpr u32 kSpotIds[] = {0x2232d51e, 0x32cdf51f, 0x513bb51d, 0x5334951b,
                            0x6967c51c, 0x98b59520, 0xa0fcf521, 0xafb7851a};

// 0 point, 1 infinite, 2 spot, -1 none.
int lightType(u32 programId) {
    for (u32 id : kPointIds)
        if (id == programId) return 0;
    for (u32 id : kInfiniteIds)
        if (id == programId) return 1;
    for (u32 id : kSpotIds)
        if (id == programId) return 2;
    return -1;
}

bool spheresTouch(const KzSphere& a, const KzSphere& b) {
    const f32 dx = a.pos.x - b.pos.x, dy = a.pos.y - b.pos.y, dz = a.pos.z - b.pos.z;
    const f32 r = a.pos.w + b.pos.w;
    return dx * dx + dy * dy + dz * dz <= r * r;
}

// The tests every light query makes: group, view bit and active.
bool lightMatches(const uLight* light, u32 mask, u32 view) {
    return (light->mGroup & mask) != 0 && scenedraw::hasView(light, view) && light->isActiveShown();
}

// Sums SH contributions; the first is copied, later ones added.
struct ShAccumulator {
    f32 sum[36];
    bool any = false;
    void add(const f32* sh) {
        if (!any) {
            std::memcpy(sum, sh, sizeof(sum));
            any = true;
        } else {
            for (u32 i = 0; i < 36; ++i) sum[i] += sh[i];
        }
    }
};

struct LightingQuery {
    cDraw* draw;
    u32 mask;
    u32 view;
    KzSphere sphere;
    ShAccumulator* acc;
};

void accumulateLight(uLight* light, LightingQuery* q, bool sphereTest) {
    if (!lightMatches(light, q->mask, q->view)) return;
    if (!(light->getLightFlags() & uLight::LIGHT_SH)) return;
    if (sphereTest && !spheresTouch(light->mSphere, q->sphere)) return;
    f32 sh[36] = {};
    if (light->calcSH(q->draw, q->sphere, sh)) q->acc->add(sh);
}

u32 lightingLeaf(void* receiver, KzGeometry*, void* object, void*) {
    auto* light = static_cast<uLight*>(object);
    if (light) accumulateLight(light, static_cast<LightingQuery*>(receiver), true);
    return 0;
}

// The ordered light list of setLights.
struct LightList {
    uLight* lights[sScene::LIGHT_SLOT_NUM];
    bool local[sScene::LIGHT_SLOT_NUM];
    u32 count = 0;
    u32 most = 0;

    // Inserts by priority: before the first entry of lower priority. At an
    // equal priority a kind-1 light already placed stays first; between two
    // local lights with the tree, the lower address goes first (the full
    // address breaks what bits 4-23 leave equal); without the tree the one
    // already placed stays first.
    void insertLocal(uLight* light, bool byAddress) {
        const u32 p = light->getPriority();
        u32 at = 0;
        for (; at < count; ++at) {
            const u32 q = lights[at]->getPriority();
            if (q < p) break;
            if (q == p && byAddress && local[at] && before(light, lights[at])) break;
        }
        if (at >= most) return;
        const u32 last = count < most ? count : most - 1;
        for (u32 i = last; i > at; --i) {
            lights[i] = lights[i - 1];
            local[i] = local[i - 1];
        }
        lights[at] = light;
        local[at] = true;
        if (count < most) ++count;
    }
    static bool before(const uLight* a, const uLight* b) {
        const auto ka = (reinterpret_cast<uintptr_t>(a) >> 4) & 0xFFFFF;
        const auto kb = (reinterpret_cast<uintptr_t>(b) >> 4) & 0xFFFFF;
        if (ka != kb) return ka < kb;
        return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
    }
};

struct LightsQuery {
    u32 mask;
    u32 view;
    KzSphere sphere;
    LightList* list;
};

bool localLightFits(uLight* light, const LightsQuery* q) {
    return lightMatches(light, q->mask, q->view) && light->mFunctionId != 0 && spheresTouch(light->mSphere, q->sphere);
}

u32 lightsLeaf(void* receiver, KzGeometry*, void* object, void*) {
    auto* q = static_cast<LightsQuery*>(receiver);
    auto* light = static_cast<uLight*>(object);
    if (light && localLightFits(light, q)) q->list->insertLocal(light, true);
    return 0;
}

}  // namespace

void sScene::setLighting(cDraw* draw, u32 groupMask, u32 options, const KzSphere& sphere) {
    if (!draw) return;
    const u32 view = draw->state().viewNumber;

    // Shadow regions: the largest factor per channel.
    f32 factor[2] = {0.0f, 0.0f};
    if (options & LIGHTING_SHADOW_REGION) {
        const KindRange r = mKindRange[KIND_SHADOW_REGION];
        for (u32 i = r.start; i < r.start + r.count && i < mUnitNum; ++i) {
            cUnit* unit = mppUnits[i];
            if (!unit->isKindOf(uShadowRegion::DTI) || !unit->isActiveShown() || !scenedraw::hasView(unit, view))
                continue;
            auto* region = static_cast<uShadowRegion*>(unit);
            KzVector3 bounds(0, 0, 0, 0);
            if (!region->getBoundingSphere(&bounds) || !spheresTouch(KzSphere{bounds}, sphere)) continue;
            const f32 f = region->getIntensity(sphere);
            f32& slot = factor[region->mShadowGroup != 0 ? 1 : 0];
            if (f > slot) slot = f;
        }
    }

    ShAccumulator acc;
    if (options & LIGHTING_SH) {
        LightingQuery q{draw, groupMask, view, sphere, &acc};
        const KindRange r1 = mKindRange[KIND_LIGHT];
        for (u32 i = r1.start; i < r1.start + r1.count && i < mUnitNum; ++i) {
            if (mppUnits[i]->isKindOf(uLight::DTI)) accumulateLight(static_cast<uLight*>(mppUnits[i]), &q, false);
        }
        if (mUseBVH && mpTree[TREE_LIGHT]) {
            KzGeomSphere geometry(sphere);
            mpTree[TREE_LIGHT]->checkGeometry(&geometry, &q, lightingLeaf, nullptr, false, -1);
        } else {
            const KindRange r0 = mKindRange[KIND_LOCAL_LIGHT];
            for (u32 i = r0.start; i < r0.start + r0.count && i < mUnitNum; ++i) {
                if (mppUnits[i]->isKindOf(uLight::DTI)) accumulateLight(static_cast<uLight*>(mppUnits[i]), &q, true);
            }
        }
    }
    scenedraw::setSwitch(draw, mShaderObject[SO_LIGHTING_SWITCH], mShaderObject[SO_LIGHTING_SWITCH_ON], acc.any);

    // The first fitting ambient light.
    uAmbientLight* ambient = nullptr;
    const KindRange r3 = mKindRange[KIND_AMBIENT];
    for (u32 i = r3.start; i < r3.start + r3.count && i < mUnitNum; ++i) {
        cUnit* unit = mppUnits[i];
        if (!unit->isKindOf(uAmbientLight::DTI)) continue;
        auto* a = static_cast<uAmbientLight*>(unit);
        if (lightMatches(a, groupMask, view)) {
            ambient = a;
            break;
        }
    }
    const KzVector3 ambientColor = ambient ? ambient->mColor : KzVector3(0, 0, 0, 0);
    const f32 scale0 = ambient ? ambient->mLightMapAtten : 1.0f;
    const f32 scale1 = ambient ? ambient->mEnvMapAtten : 1.0f;

    if (options & LIGHTING_ENV_CUBE) {
        // The scene's default cube stands in for a missing one once the
        // built-in textures provide it; until then nothing is bound.
        rTexture* cube = ambient ? ambient->getEnvCubeTexture() : nullptr;
        if (cube && cube->getTexture()) scenedraw::setTexture(draw, mShaderObject[SO_ENV_CUBE], cube->getTexture());
    } else {
        scenedraw::setTexture(draw, mShaderObject[SO_ENV_CUBE], nullptr);
    }

    f32 block[36] = {};
    const sRender* render = sRender::getInstance();
    block[0] = ambientColor.x;
    block[1] = ambientColor.y;
    block[2] = ambientColor.z;
    block[3] = scale0;
    block[4] = scale1;
    block[5] = factor[0];
    block[6] = factor[1];
    block[7] = render ? render->mDeferredLightingDiffuseLuminanceThreshold : 0.125f;
    if (!acc.any) {
        std::memset(acc.sum, 0, sizeof(acc.sum));
        acc.sum[0] = ambientColor.x;
        acc.sum[12] = ambientColor.y;
        acc.sum[24] = ambientColor.z;
    }
    for (u32 c = 0; c < 3; ++c) {
        const f32* L = &acc.sum[12 * c];  // L00 L1-1 L10 L11 L2-2 L2-1 L20 L21 L22
        f32* a = &block[8 + 4 * c];
        a[0] = -kC1 * L[3];
        a[1] = -kC1 * L[1];
        a[2] = kC1 * L[2];
        a[3] = kC0 * L[0] - kC3 * L[6];
        f32* b = &block[20 + 4 * c];
        b[0] = kC2 * L[4];
        b[1] = -kC2 * L[5];
        b[2] = 3.0f * kC3 * L[6];
        b[3] = -kC2 * L[7];
    }
    block[32] = kC4 * acc.sum[8];
    block[33] = kC4 * acc.sum[12 + 8];
    block[34] = kC4 * acc.sum[24 + 8];
    block[35] = 1.0f;
    scenedraw::writeBlock(draw, mShaderObject[SO_LIGHTING_BLOCK], block, 36);
}

void sScene::setLights(cDraw* draw, u32 groupMask, u32 most, const KzSphere& sphere) {
    if (!draw) return;
    if (most > LIGHT_SLOT_NUM) most = LIGHT_SLOT_NUM;
    const u32 view = draw->state().viewNumber;
    LightList list;
    list.most = most;

    if (most > 0) {
        const KindRange r1 = mKindRange[KIND_LIGHT];
        for (u32 i = r1.start; i < r1.start + r1.count && i < mUnitNum && list.count < most; ++i) {
            if (!mppUnits[i]->isKindOf(uLight::DTI)) continue;
            auto* light = static_cast<uLight*>(mppUnits[i]);
            if (!lightMatches(light, groupMask, view) || light->mFunctionId == 0) continue;
            list.lights[list.count] = light;
            list.local[list.count] = false;
            ++list.count;
        }
        LightsQuery q{groupMask, view, sphere, &list};
        if (mUseBVH && mpTree[TREE_LIGHT]) {
            KzGeomSphere geometry(sphere);
            mpTree[TREE_LIGHT]->checkGeometry(&geometry, &q, lightsLeaf, nullptr, false, -1);
        } else {
            const KindRange r0 = mKindRange[KIND_LOCAL_LIGHT];
            for (u32 i = r0.start; i < r0.start + r0.count && i < mUnitNum; ++i) {
                if (!mppUnits[i]->isKindOf(uLight::DTI)) continue;
                auto* light = static_cast<uLight*>(mppUnits[i]);
                if (localLightFits(light, &q)) list.insertLocal(light, false);
            }
        }
    }

    // By the low 12 bits of the program id, selection sort.
    for (u32 i = 0; i + 1 < list.count; ++i) {
        u32 best = i;
        for (u32 j = i + 1; j < list.count; ++j) {
            if ((list.lights[j]->mFunctionId & 0xFFF) < (list.lights[best]->mFunctionId & 0xFFF)) best = j;
        }
        if (best != i) {
            uLight* t = list.lights[i];
            list.lights[i] = list.lights[best];
            list.lights[best] = t;
        }
    }

    f32 range[6] = {8.0f, 0.0f, 8.0f, 0.0f, 8.0f, 0.0f};
    for (u32 j = 0; j < list.count; ++j) {
        list.lights[j]->setShaderConstants(draw, j);
        const int type = lightType(list.lights[j]->mFunctionId);
        if (type < 0) continue;
        f32& first = range[2 * type];
        if (static_cast<f32>(j) < first) first = static_cast<f32>(j);
        range[2 * type + 1] = static_cast<f32>(j);
    }
    scenedraw::writeBlock(draw, mShaderObject[SO_LIGHT_RANGE], range, 6);

    for (u32 j = list.count; j < LIGHT_SLOT_NUM; ++j) {
        const u32* slot = mShaderObject + SO_LIGHT_SLOT_BASE + 4 * j;
        scenedraw::setVariant(draw, slot[0], slot[0]);
        scenedraw::setVariant(draw, slot[1], slot[1]);
        scenedraw::setTexture(draw, slot[2], nullptr);
        scenedraw::setTexture(draw, slot[3], nullptr);
    }
    setLightMaskConstant(draw, groupMask);
}

void sScene::setLightMaskConstant(cDraw* draw, u32 groupMask) {
    if (!draw) return;
    const u32 index = mShaderObject[SO_LIGHT_MASK];
    if (!index) return;
    const f32 value = static_cast<f32>(groupMask & 0xFF) / 255.0f;
    const auto* current = static_cast<const f32*>(draw->getConstant(index).object);
    if (current && *current == value) return;
    scenedraw::writeBlock(draw, index, &value, 1);
}

void sScene::setSceneConstants(cDraw* draw) {
    if (!draw) return;
    const f32 test[16] = {mTestParam.x,  mTestParam.y,  mTestParam.z,     mTestParam.w,
                          mTestDirection.x, mTestDirection.y, mTestDirection.z, mTestType,
                          mTestColor.x,  mTestColor.y,  mTestColor.z,     mTestColor.w,
                          mDummyColor.x, mDummyColor.y, mDummyColor.z,    mDummyColor.w};
    scenedraw::writeBlockOverDefaults(draw, mShaderObject[SO_SCENE_TEST_BLOCK], test, 16);
    scenedraw::setTexture(draw, mShaderObject[SO_TEST_TEXTURE], mpTestTexture ? mpTestTexture->getTexture() : nullptr);
    const u32 ones = 0xFFFFFFFFu;
    f32 first;
    std::memcpy(&first, &ones, 4);
    scenedraw::writeBlockOverDefaults(draw, mShaderObject[SO_SCENE_BLOCK], &first, 1);
    scenedraw::setTexture(draw, mShaderObject[SO_ENV_CUBE], getDefaultCubeTexture());
    // The second variant reads textures as sRGB.
    const sRender* render = sRender::getInstance();
    scenedraw::setSwitch(draw, mShaderObject[SO_SCENE_SWITCH], mShaderObject[SO_SCENE_SWITCH_SRGB],
                         render && render->isSRGBRead());
}
