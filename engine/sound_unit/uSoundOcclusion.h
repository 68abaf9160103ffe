#pragma once
// uSoundOcclusion: damps sounds heard through walls. Its zone's elements are
// panels with "SoundOcclusion" contents; a voice whose straight path to the
// listener crosses a panel is scaled by the panel's VolumeRate, fading to no
// damping within each edge's fade distance. Panels pair with their nearest
// partner (the two faces of a wall) so only pairs whose box the path touches
// are tested, and a hollow lets a higher-priority panel (an opening) stand in
// for the wall around it.
//
// The sound system asks calcOcclusion from its voice callbacks, on its own
// thread: the pairs, hollows and moving panels are rebuilt under a lock that
// calcOcclusion holds while it reads them.
#include <mutex>
#include <vector>

#include "engine/geometry/KzAABB.h"
#include "engine/geometry/KzLineSegment.h"
#include "engine/sound_unit/uSoundZoneBase.h"

namespace nZone {
class ShapeInfoPanel;
}

namespace nSoundOcclusion {

class cCategory : public nSoundZoneBase::cSoundZoneContents {
    KZ_DTI_DECLARE(cCategory)
public:
    cCategory();
};

class cBaseContents : public cCategory {
    KZ_DTI_DECLARE(cBaseContents)
public:
    enum : u32 { OPTION_DYNAMIC = 1u << 0, OPTION_INVERT_FADE = 1u << 1 };
    enum : u32 { LINE_01 = 0, LINE_03 = 1, LINE_12 = 2, LINE_23 = 3 };
    cBaseContents();
    void createProperty(KzPropertyList* list) override;

    u32 mOption = 0;
    s16 mHollowID = -1;
    s16 mHollowPriority = 0;
    f32 mVolumeRate = 1.0f;
    f32 mLine[4] = {};
};

class cFreeWorkContents : public cCategory {
    KZ_DTI_DECLARE(cFreeWorkContents)
public:
    cFreeWorkContents();
    void createProperty(KzPropertyList* list) override;
    s32 mFreeWork[4] = {};
};

}  // namespace nSoundOcclusion

class cSoundOcclusionListener : public cSoundZoneListener {
    KZ_DTI_DECLARE(cSoundOcclusionListener)
};

class cSoundOcclusionLayoutInfo : public cSoundLayoutInfo {
    KZ_DTI_DECLARE(cSoundOcclusionLayoutInfo)
public:
    enum : u32 { KIND_BASE = 0, KIND_FREE_WORK = 1, KIND_NUM = 2 };
    enum : u32 { USE_NONE = 0, USE_STATIC = 1, USE_DYNAMIC = 2 };
    void createProperty(KzPropertyList* list) override;
    void bindContents(nZone::cLayoutElement* element) override;
    s32 getContentsIndex(u32 kind) const override { return kind < KIND_NUM ? mContentsIndex[kind] : -1; }
    const KzDTI* getContentsClass(u32 kind) const override;

    u32 mUseType = USE_NONE;
    u16 mBoundingBoxIndex = 0;
    s16 mHollowManagerIndex = -1;
    s32 mContentsIndex[KIND_NUM] = {-1, -1};
};

class uSoundOcclusion : public uSoundZoneBase {
    KZ_DTI_DECLARE(uSoundOcclusion)
public:
    static constexpr f32 PAIR_DISTANCE = 3000.0f;

    class cOcclusionGroupManager : public uSoundZoneBase::cGroupManager {
        KZ_DTI_DECLARE(cOcclusionGroupManager)
    };

    class cHollowManager : public KzObject {
        KZ_DTI_DECLARE(cHollowManager)
    public:
        void createProperty(KzPropertyList* list) override;
        s16 mHollowId = -1;
        std::vector<u32> mIndexArray;  // element indices, highest priority first
    };

    struct Pair {
        s32 first = -1;
        s32 second = -1;
        KzAABB box{};
        bool empty = true;  // no panel: no segment touches it
    };

    // A hit of a panel: which triangle (1 for (c3, c0, c1), 2 for
    // (c2, c3, c1)) and where.
    struct PanelHit {
        u32 triangle = 0;
        KzVector3 point{0.0f, 0.0f, 0.0f, 0.0f};
    };

    uSoundOcclusion();
    ~uSoundOcclusion() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;
    void setZone(rZone* zone) override;
    const KzDTI* getGroupManagerDTI() const override { return &cOcclusionGroupManager::DTI; }
    cSoundZoneListener* getListener() override { return &mZoneListener; }
    const KzDTI* getLayoutInfoDTI() const override { return &cSoundOcclusionLayoutInfo::DTI; }

    // The volume factor (0..1) of a voice at `voice` heard at `listener`.
    f32 calcOcclusion(const KzVector3& listener, const KzVector3& voice);

    const std::vector<Pair>& getPairs(bool dynamic) const { return dynamic ? mDynamicPairs : mStaticPairs; }
    u32 getHollowManagerNum() const { return static_cast<u32>(mHollowManagers.size()); }
    const cHollowManager* getHollowManager(u32 i) const {
        return i < mHollowManagers.size() ? mHollowManagers[i] : nullptr;
    }

    static bool segmentHitsPanel(const nZone::ShapeInfoPanel* panel, const KzLineSegment& segment, PanelHit* hit);
    static f32 edgeFactor(const nZone::ShapeInfoPanel* panel, const nSoundOcclusion::cBaseContents* base,
                          const PanelHit& hit);

    cSoundOcclusionListener mZoneListener;
    bool mIsUseZoneSystemSpaceDivision = true;

private:
    cSoundOcclusionLayoutInfo* infoOf(const nZone::cLayoutElement* element) const {
        return static_cast<cSoundOcclusionLayoutInfo*>(getLayoutInfo(element));
    }
    nSoundOcclusion::cBaseContents* baseOf(const nZone::cLayoutElement* element) const;
    nSoundOcclusion::cBaseContents* resourceBaseOf(rZone* zone, const nZone::cLayoutElement* element) const;
    void classifyPanels();
    void buildPairs(bool dynamic);
    void buildHollowManagers(rZone* zone);
    void clearHollowManagers();
    bool moveDynamicPanels();
    f32 calcListOcclusion(cZoneLayout* layout, const KzLineSegment& segment, bool dynamic);
    const nZone::cLayoutElement* resolveHollow(cZoneLayout* layout, const nZone::cLayoutElement* element,
                                               const KzLineSegment& segment, PanelHit* hit) const;

    std::mutex mDataLock;
    std::vector<Pair> mStaticPairs;
    std::vector<Pair> mDynamicPairs;
    std::vector<cHollowManager*> mHollowManagers;
};
