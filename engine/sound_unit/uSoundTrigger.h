#pragma once
// uSoundTrigger: fires sound actions at zone boundaries. Entering an element
// fires its side-A actions and leaving it side B; a panel fires side A when
// the listener crosses it along its normal and side B against it. Elements
// of a group with an id act as one region. The actions play sound effects
// and streams, start and stop sequence units, and switch the reverb, EQ,
// curve set and directional set. A one-shot element or group (Base option
// bit 0) switches itself off after firing.
#include "engine/sound_unit/uSoundZoneBase.h"
#include "engine/unit/cUnitRef.h"

struct KzLineSegment;
class cResource;
class rSoundCurveSet;
class rSoundDirectionalSet;
class rSoundEQ;
class rSoundRequest;
class rSoundReverb;
class rSoundSequenceSe;
class rSoundStreamRequest;
class uSoundSequenceSe;
namespace nZone {
class ShapeInfoPanel;
}

namespace nSoundTrigger {

class cCategory : public nSoundZoneBase::cSoundZoneContents {
    KZ_DTI_DECLARE(cCategory)
public:
    cCategory();
};

class cBaseContents : public cCategory {
    KZ_DTI_DECLARE(cBaseContents)
public:
    enum : u32 { OPTION_ONE_SHOT = 1u << 0 };
    cBaseContents();
    void createProperty(KzPropertyList* list) override;
    u32 mOption = 0;
};

// Contents with one resource and a request number per side.
template <class R>
class cSideResource {
public:
    ~cSideResource();
    R* get(u32 side) const { return side < 2 ? mpResource[side] : nullptr; }
    void set(u32 side, R* resource);
    R* mpResource[2] = {};
};

class cSeContents : public cCategory {
    KZ_DTI_DECLARE(cSeContents)
public:
    cSeContents();
    void createProperty(KzPropertyList* list) override;
    u32 mRequestNo[2] = {};
    cSideResource<rSoundRequest> mRequest;
private:
    template <u32 Side> KzObject* getResource() const;
    template <u32 Side> void setResource(KzObject* object);
};

class cStreamContents : public cCategory {
    KZ_DTI_DECLARE(cStreamContents)
public:
    cStreamContents();
    void createProperty(KzPropertyList* list) override;
    u32 mRequestNo[2] = {};
    cSideResource<rSoundStreamRequest> mRequest;
private:
    template <u32 Side> KzObject* getResource() const;
    template <u32 Side> void setResource(KzObject* object);
};

class cPlaySeqSeContents : public cCategory {
    KZ_DTI_DECLARE(cPlaySeqSeContents)
public:
    cPlaySeqSeContents();
    void createProperty(KzPropertyList* list) override;
    cSideResource<rSoundSequenceSe> mSequence;
private:
    template <u32 Side> KzObject* getResource() const;
    template <u32 Side> void setResource(KzObject* object);
};

class cStopSeqSeContents : public cCategory {
    KZ_DTI_DECLARE(cStopSeqSeContents)
public:
    static constexpr s16 STOP_ALL = -2;
    cStopSeqSeContents();
    void createProperty(KzPropertyList* list) override;
    s16 mStopGroupID[2][4] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}};
};

class cCurveSetContents : public cCategory {
    KZ_DTI_DECLARE(cCurveSetContents)
public:
    cCurveSetContents();
    void createProperty(KzPropertyList* list) override;
    cSideResource<rSoundCurveSet> mCurveSet;
private:
    template <u32 Side> KzObject* getResource() const;
    template <u32 Side> void setResource(KzObject* object);
};

class cDirectionalSetContents : public cCategory {
    KZ_DTI_DECLARE(cDirectionalSetContents)
public:
    cDirectionalSetContents();
    void createProperty(KzPropertyList* list) override;
    cSideResource<rSoundDirectionalSet> mDirectionalSet;
private:
    template <u32 Side> KzObject* getResource() const;
    template <u32 Side> void setResource(KzObject* object);
};

class cReverbContents : public cCategory {
    KZ_DTI_DECLARE(cReverbContents)
public:
    cReverbContents();
    void createProperty(KzPropertyList* list) override;
    u32 mReverbID[2] = {};
    u32 mEffectNo[2] = {};
    u32 mFadeTime[2] = {};
    cSideResource<rSoundReverb> mReverb;
private:
    template <u32 Side> KzObject* getResource() const;
    template <u32 Side> void setResource(KzObject* object);
};

class cEQContents : public cCategory {
    KZ_DTI_DECLARE(cEQContents)
public:
    cEQContents();
    void createProperty(KzPropertyList* list) override;
    u32 mEQID[2] = {};
    u32 mFadeTime[2] = {};
    cSideResource<rSoundEQ> mEQ;
private:
    template <u32 Side> KzObject* getResource() const;
    template <u32 Side> void setResource(KzObject* object);
};

class cSubMixerContents : public cCategory {
    KZ_DTI_DECLARE(cSubMixerContents)
public:
    cSubMixerContents();
    void createProperty(KzPropertyList* list) override;
    u16 mSubMixerID[2] = {};
    cSideResource<cResource> mSubMixer;
private:
    template <u32 Side> KzObject* getResource() const;
    template <u32 Side> void setResource(KzObject* object);
};

class cFreeWorkContents : public cCategory {
    KZ_DTI_DECLARE(cFreeWorkContents)
public:
    static constexpr s32 EMPTY = -65535;
    cFreeWorkContents();
    void createProperty(KzPropertyList* list) override;
    s32 mFreeWork[2][4] = {{EMPTY, EMPTY, EMPTY, EMPTY}, {EMPTY, EMPTY, EMPTY, EMPTY}};
};

}  // namespace nSoundTrigger

class cSoundTriggerListener : public cSoundHitListener {
    KZ_DTI_DECLARE(cSoundTriggerListener)
};

class cSoundTriggerLayoutInfo : public cSoundLayoutInfo {
    KZ_DTI_DECLARE(cSoundTriggerLayoutInfo)
public:
    enum : u32 {
        KIND_BASE, KIND_SE, KIND_STREAM, KIND_PLAY_SEQ, KIND_STOP_SEQ, KIND_CURVE_SET, KIND_DIRECTIONAL_SET,
        KIND_REVERB, KIND_EQ, KIND_SUB_MIXER, KIND_FREE_WORK, KIND_NUM
    };
    enum : u32 { SIDE_A_BIT = 1u << 0, SIDE_B_BIT = 1u << 1 };
    ~cSoundTriggerLayoutInfo() override;
    void createProperty(KzPropertyList* list) override;
    void bindContents(nZone::cLayoutElement* element) override;
    s32 getContentsIndex(u32 kind) const override { return kind < KIND_NUM ? mContentsIndex[kind] : -1; }
    const KzDTI* getContentsClass(u32 kind) const override;

    uSoundSequenceSe* getSequenceUnit(u32 side) const;
    // Asks each sequence unit held to stop (state 2).
    void stopSequences();

    cUnitRef mSequenceUnit[2];
    KzVector3 mPanelNormal[2] = {};
    u32 mPanelType = 0;
    s32 mContentsIndex[KIND_NUM] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

class uSoundTrigger : public uSoundZoneBase {
    KZ_DTI_DECLARE(uSoundTrigger)
public:
    class cTriggerGroupManager : public uSoundZoneBase::cGroupManager {
        KZ_DTI_DECLARE(cTriggerGroupManager)
    public:
        void createProperty(KzPropertyList* list) override;
        u16 mHitCount = 0;
    };

    uSoundTrigger();
    ~uSoundTrigger() override;

    void createProperty(KzPropertyList* list) override;
    void init() override;
    void move() override;
    void lateMove() override;
    const KzDTI* getGroupManagerDTI() const override { return &cTriggerGroupManager::DTI; }
    cSoundZoneListener* getListener() override { return &mZoneListener; }
    const KzDTI* getLayoutInfoDTI() const override { return &cSoundTriggerLayoutInfo::DTI; }

    void setupPanels();
    void calcPanelNormals(cSoundTriggerLayoutInfo* info, const nZone::ShapeInfoPanel* panel);
    void calcPanelSides(nZone::cLayoutElement* element);
    static KzVector3 calcTriangleNormal(const KzVector3& p, const KzVector3& q, const KzVector3& r);
    void fireSideA(nZone::cLayoutElement* element) { fireSide(element, 0); }
    void fireSideB(nZone::cLayoutElement* element) { fireSide(element, 1); }
    void playSequence(cSoundTriggerLayoutInfo* info, rSoundSequenceSe* resource, u32 side);
    void stopSequenceGroups(const nSoundTrigger::cStopSeqSeContents* contents, u32 side);

    cSoundTriggerListener mZoneListener;
    KzVector3 mPrevListenerPos{0.0f, 0.0f, 0.0f, 0.0f};

private:
    cSoundTriggerLayoutInfo* infoOf(const nZone::cLayoutElement* element) const {
        return static_cast<cSoundTriggerLayoutInfo*>(getLayoutInfo(element));
    }
    bool isOneShot(const nZone::cLayoutElement* element) const;
    void fireSide(nZone::cLayoutElement* element, u32 side);
    void detectCrossings();
    void testCrossing(cSoundTriggerLayoutInfo* info, const nZone::ShapeInfoPanel* panel, const KzLineSegment& seg);
    void processHits();
    void processCrossings();
    void disableGroup(cZoneLayout::cInGameGroupManager* group);
};
