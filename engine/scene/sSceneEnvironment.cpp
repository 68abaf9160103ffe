// The scene's draw-time queries over the other lighting-environment units:
// shadows to bind for an object, the fog and tone map of a view, and the
// grass winds acting on a box. Like the lighting queries they read the
// sorted ranges and the wind tree without the scene's lock.
#include <cstdint>

#include "engine/geometry/KzGeomShapes.h"
#include "engine/render/cDraw.h"
#include "engine/scene/sScene.h"
#include "engine/scene/sSceneDraw.h"
#include "engine/scene/uFog.h"
#include "engine/scene/uGrassWind.h"
#include "engine/scene/uShadow.h"
#include "engine/scene/uToneMapControl.h"

namespace {

bool fitsPass(const cUnit* unit, const cDraw* draw) {
    return unit->isActiveShown() && scenedraw::hasView(unit, draw->state().viewNumber) &&
           (unit->mDrawMode & draw->state().drawMode) != 0;
}

bool boxesTouch(const KzAABB& a, const KzAABB& b) {
    return a.minpos.x <= b.maxpos.x && b.minpos.x <= a.maxpos.x && a.minpos.y <= b.maxpos.y &&
           b.minpos.y <= a.maxpos.y && a.minpos.z <= b.maxpos.z && b.minpos.z <= a.maxpos.z;
}

bool windMeets(const uGrassWind* wind, u32 typeMask, u32 groupMask) {
    return wind->isActiveShown() && (wind->mShapeKind & typeMask) != 0 && (wind->mWindGroup & groupMask) != 0;
}

// Local winds by descending priority value, at most `most`.
struct WindList {
    uGrassWind** winds;
    u32 count = 0;
    u32 most = 0;

    void insert(uGrassWind* wind, bool byAddress) {
        for (u32 i = 0; i < count; ++i) {
            if (winds[i] == wind) return;  // the tree may report a wind twice
        }
        const u32 p = wind->mPriority;
        u32 at = 0;
        for (; at < count; ++at) {
            const u32 q = winds[at]->mPriority;
            if (q < p) break;
            if (q == p && byAddress && before(wind, winds[at])) break;
        }
        if (at >= most) return;
        const u32 last = count < most ? count : most - 1;
        for (u32 i = last; i > at; --i) winds[i] = winds[i - 1];
        winds[at] = wind;
        if (count < most) ++count;
    }
    static bool before(const uGrassWind* a, const uGrassWind* b) {
        const auto ka = (reinterpret_cast<uintptr_t>(a) >> 4) & 0xFFFFF;
        const auto kb = (reinterpret_cast<uintptr_t>(b) >> 4) & 0xFFFFF;
        if (ka != kb) return ka < kb;
        return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
    }
};

struct WindQuery {
    u32 typeMask;
    u32 groupMask;
    WindList* list;
};

u32 windLeaf(void* receiver, KzGeometry*, void* object, void*) {
    auto* q = static_cast<WindQuery*>(receiver);
    auto* wind = static_cast<uGrassWind*>(object);
    if (wind && windMeets(wind, q->typeMask, q->groupMask)) q->list->insert(wind, true);
    return 0;
}

}  // namespace

// ---- shadows --------------------------------------------------------------------------------------
bool sScene::bindShadow(cDraw* draw, u32 group) {
    if (!draw) return false;
    const KindRange r = mKindRange[KIND_SHADOW];
    for (u32 i = r.start; i < r.start + r.count && i < mUnitNum; ++i) {
        cUnit* unit = mppUnits[i];
        if (!unit->isKindOf(uShadow::DTI)) continue;
        auto* shadow = static_cast<uShadow*>(unit);
        if (shadow->isActiveShown() && scenedraw::hasView(shadow, draw->state().viewNumber) &&
            !shadow->mMappedToLight && shadow->mShadowGroup == group) {
            shadow->bindReceiver(draw, 1, 1);
            return true;
        }
    }
    return false;
}

void sScene::bindShadows(cDraw* draw, u32 groupMask, u32 most0, u32 most1, const KzSphere& bounds) {
    if (!draw) return;
    uShadow* lists[2][2] = {};
    u32 counts[2] = {0, 0};
    const u32 most[2] = {most0 < 2 ? most0 : 2, most1 < 2 ? most1 : 2};
    const KindRange r = mKindRange[KIND_SHADOW];
    for (u32 i = r.start; i < r.start + r.count && i < mUnitNum; ++i) {
        cUnit* unit = mppUnits[i];
        if (!unit->isKindOf(uShadow::DTI)) continue;
        auto* shadow = static_cast<uShadow*>(unit);
        const u32 g = shadow->mShadowGroup;
        // Only groups 0 and 1 have slots.
        if (g > 1 || !((groupMask >> g) & 1) || most[g] == 0) continue;
        if (!shadow->isActiveShown() || !scenedraw::hasView(shadow, draw->state().viewNumber) ||
            shadow->mMappedToLight || !shadow->overlapsSphere(bounds))
            continue;
        uShadow** list = lists[g];
        u32 at = 0;
        while (at < counts[g] && list[at]->mPriority <= shadow->mPriority) ++at;
        if (at >= most[g]) continue;
        const u32 last = counts[g] < most[g] ? counts[g] : most[g] - 1;
        for (u32 k = last; k > at; --k) list[k] = list[k - 1];
        list[at] = shadow;
        if (counts[g] < most[g]) ++counts[g];
    }
    for (u32 slot = 0; slot < uShadow::RECEIVER_SLOT_NUM; ++slot) {
        const u32 g = slot / 2, k = slot % 2;
        if (k < counts[g]) lists[g][k]->bindReceiverSlot(draw, slot);
        else uShadow::clearReceiverSlot(draw, slot);
    }
}

void sScene::clearShadows(cDraw* draw) {
    if (!draw) return;
    for (u32 slot = 0; slot < uShadow::RECEIVER_SLOT_NUM; ++slot) uShadow::clearReceiverSlot(draw, slot);
}

uShadow* sScene::findShadow(const uLight* light) const {
    if (!light) return nullptr;
    const KindRange r = mKindRange[KIND_SHADOW];
    for (u32 i = r.start; i < r.start + r.count && i < mUnitNum; ++i) {
        cUnit* unit = mppUnits[i];
        if (!unit->isKindOf(uShadow::DTI)) continue;
        auto* shadow = static_cast<uShadow*>(unit);
        if (shadow->isActiveShown() && shadow->isMappedToLight(light)) return shadow;
    }
    return nullptr;
}

bool sScene::hasMultipleShadows() const {
    u32 counts[2] = {0, 0};
    const KindRange r = mKindRange[KIND_SHADOW];
    for (u32 i = r.start; i < r.start + r.count && i < mUnitNum; ++i) {
        cUnit* unit = mppUnits[i];
        if (!unit->isKindOf(uShadow::DTI)) continue;
        auto* shadow = static_cast<uShadow*>(unit);
        if (shadow->isActiveShown() && !shadow->mMappedToLight && shadow->mShadowGroup <= 1)
            ++counts[shadow->mShadowGroup];
    }
    return (counts[0] > counts[1] ? counts[0] : counts[1]) > 1;
}

// ---- tone map and fog -----------------------------------------------------------------------------
void sScene::bindToneMap(cDraw* draw) {
    if (!draw) return;
    uToneMapControl* last = nullptr;
    const KindRange r = mKindRange[KIND_TONE_MAP];
    for (u32 i = r.start; i < r.start + r.count && i < mUnitNum; ++i) {
        cUnit* unit = mppUnits[i];
        if (unit->isKindOf(uToneMapControl::DTI) && fitsPass(unit, draw)) last = static_cast<uToneMapControl*>(unit);
    }
    if (last) {
        last->setupEnvironment(draw);
        return;
    }
    const f32 defaults[4] = {0.5f, 2.0f, 1.0f, 1.0f};
    scenedraw::writeBlock(draw, mShaderObject[SO_TONE_MAP_BLOCK], defaults, 4);
    scenedraw::setVariant(draw, mShaderObject[SO_TONE_MAP_SWITCH], mShaderObject[SO_TONE_MAP_SWITCH]);
}

void sScene::bindEnvironment(cDraw* draw, u32 fogMask) {
    if (!draw) return;
    uFog* last = nullptr;
    const KindRange r = mKindRange[KIND_FOG];
    for (u32 i = r.start; i < r.start + r.count && i < mUnitNum; ++i) {
        cUnit* unit = mppUnits[i];
        if (!unit->isKindOf(uFog::DTI) || !fitsPass(unit, draw)) continue;
        auto* fog = static_cast<uFog*>(unit);
        if (fog->mEnvironmentKind & fogMask) last = fog;
    }
    if (last) {
        last->bindEnvironment(draw);
        return;
    }
    scenedraw::setVariant(draw, mShaderObject[SO_FOG_SWITCH_0], mShaderObject[SO_FOG_SWITCH_0]);
    scenedraw::setVariant(draw, mShaderObject[SO_FOG_SWITCH_1], mShaderObject[SO_FOG_SWITCH_1]);
    scenedraw::setVariant(draw, mShaderObject[SO_FOG_SWITCH_2], mShaderObject[SO_FOG_SWITCH_2]);
}

// ---- winds ----------------------------------------------------------------------------------------
u32 sScene::collectLocalWinds(const KzAABB& box, u32 typeMask, u32 groupMask, u32 most, uGrassWind** out) {
    WindList list;
    list.winds = out;
    list.most = most;
    if (most == 0) return 0;
    if (mUseBVH && mpTree[TREE_WIND]) {
        KzGeomAABB geometry(box);
        WindQuery q{typeMask, groupMask, &list};
        mpTree[TREE_WIND]->checkGeometry(&geometry, &q, windLeaf, nullptr, false, -1);
    } else {
        const KindRange r = mKindRange[KIND_WIND];
        for (u32 i = r.start; i < r.start + r.count && i < mUnitNum; ++i) {
            cUnit* unit = mppUnits[i];
            if (!unit->isKindOf(uGrassWind::DTI)) continue;
            auto* wind = static_cast<uGrassWind*>(unit);
            if (!windMeets(wind, typeMask, groupMask)) continue;
            KzAABB windBox = box;
            wind->getAABB(&windBox);
            if (boxesTouch(windBox, box)) list.insert(wind, false);
        }
    }
    return list.count;
}

u32 sScene::gatherUnits(u32 most, const KzAABB& box, uGrassWind** out, u32 typeMask, u32 groupMask) {
    if (!out || most == 0) return 0;
    u32 d = 0;
    const KindRange r = mKindRange[KIND_DIRECTION_WIND];
    for (u32 i = r.start; i < r.start + r.count && i < mUnitNum && d < most; ++i) {
        cUnit* unit = mppUnits[i];
        if (!unit->isKindOf(uGrassWindDirection::DTI)) continue;
        auto* wind = static_cast<uGrassWind*>(unit);
        if (windMeets(wind, typeMask, groupMask)) out[d++] = wind;
    }
    uGrassWind* locals[UNIT_MAX];
    const u32 room = most - d < UNIT_MAX ? most - d : UNIT_MAX;
    const u32 n = collectLocalWinds(box, typeMask, groupMask, room, locals);
    const u32 total = d + n;
    u32 front = d, back = total;
    for (u32 i = 0; i < n; ++i) {
        if (locals[i]->isKindOf(uGrassWindPoint::DTI)) out[front++] = locals[i];
        else out[--back] = locals[i];
    }
    return total;
}

void sScene::setWind(cDraw* draw, u32 most, const KzAABB& box, u32 typeMask, u32 groupMask, f32 frequencyScale,
                     f32 directionScale, f32 localScale) {
    if (!draw) return;
    if (most == 0 || typeMask == 0 || groupMask == 0) {
        scenedraw::setSwitch(draw, mShaderObject[SO_WIND_SWITCH], mShaderObject[SO_WIND_SWITCH_ON], false);
        return;
    }
    // The block has eight entries per array.
    if (most > WIND_MAX) most = WIND_MAX;
    uGrassWind* winds[WIND_MAX];
    u32 d = 0;
    const KindRange r = mKindRange[KIND_DIRECTION_WIND];
    for (u32 i = r.start; i < r.start + r.count && i < mUnitNum && d < most; ++i) {
        cUnit* unit = mppUnits[i];
        if (!unit->isKindOf(uGrassWind::DTI)) continue;
        auto* wind = static_cast<uGrassWind*>(unit);
        if (wind->mShapeKind == uGrassWind::SHAPE_DIRECTION && windMeets(wind, typeMask, groupMask)) winds[d++] = wind;
    }
    uGrassWind* locals[WIND_MAX];
    const u32 n = collectLocalWinds(box, typeMask, groupMask, most - d, locals);
    const u32 total = d + n;
    u32 front = d, back = total;
    for (u32 i = 0; i < n; ++i) {
        if (locals[i]->mShapeKind == 2) winds[front++] = locals[i];
        else winds[--back] = locals[i];
    }
    const u32 p = front - d;

    f32 block[100] = {};
    block[0] = static_cast<f32>(d);
    block[1] = static_cast<f32>(d + p);
    block[2] = static_cast<f32>(total);
    for (u32 i = 0; i < total; ++i) {
        uGrassWind* wind = winds[i];
        f32* param = &block[4 + 4 * i];
        param[0] = wind->mAmplification * (i < d ? directionScale : localScale);
        param[1] = wind->mFrequency * frequencyScale;
        param[2] = wind->mElapsedPhase;
        param[3] = 0.0f;
        const KzVector3 start = wind->getShapeStart();
        const KzVector3 axis = wind->getShapeAxis();
        f32* s = &block[36 + 4 * i];
        s[0] = start.x, s[1] = start.y, s[2] = start.z, s[3] = start.w;
        f32* a = &block[68 + 4 * i];
        a[0] = axis.x, a[1] = axis.y, a[2] = axis.z, a[3] = axis.w;
    }
    scenedraw::writeBlock(draw, mShaderObject[SO_WIND_BLOCK], block, 100);

    const bool uber = static_cast<s32>(total) > mUberWindThreshold;
    scenedraw::setSwitch(draw, mShaderObject[SO_WIND_DIRECTION_SWITCH], mShaderObject[SO_WIND_DIRECTION_SWITCH_ON],
                         uber || d != 0);
    scenedraw::setSwitch(draw, mShaderObject[SO_WIND_TYPE2_SWITCH], mShaderObject[SO_WIND_TYPE2_SWITCH_ON],
                         uber || p != 0);
    scenedraw::setSwitch(draw, mShaderObject[SO_WIND_OTHER_SWITCH], mShaderObject[SO_WIND_OTHER_SWITCH_ON],
                         uber || total > d + p);
    scenedraw::setSwitch(draw, mShaderObject[SO_WIND_SWITCH], mShaderObject[SO_WIND_SWITCH_ON], true);
}
