#pragma once
// uSoundGenerator: keeps ambient sounds playing at zones. Per zone group it
// picks the element that should sound and the point it sounds from (the
// listener itself inside the element, else the element's nearest point),
// starts the element's sound effect, stream and sequence there, moves them
// with the point, switches when the choice changes and stops them beyond the
// element's stop distance. The last group is handled element by element.
//
// Every sound it starts carries the occlusion callback: when the sound
// system starts the voice it asks the occlusion units of the generator's move
// line for the voice's factor. The callback's user word names the generator
// in a registry of live generators; a generator gone by then leaves every
// line to be searched.
#include <vector>

#include "engine/sound/sSound.h"
#include "engine/sound_unit/uSoundZoneBase.h"
#include "engine/unit/cUnitRef.h"

class rSoundRequest;
class rSoundSequenceSe;
class rSoundStreamRequest;
class uSoundSequenceSe;

namespace nSoundGenerator {

class cCategory : public nSoundZoneBase::cSoundZoneContents {
    KZ_DTI_DECLARE(cCategory)
public:
    cCategory();
};

class cBaseContents : public cCategory {
    KZ_DTI_DECLARE(cBaseContents)
public:
    cBaseContents();
    void createProperty(KzPropertyList* list) override;
    void createEditProperty(KzPropertyList* list) override;
    f32 mStopDist = 0.0f;  // 0 or less: no limit
};

class cSeContents : public cCategory {
    KZ_DTI_DECLARE(cSeContents)
public:
    cSeContents();
    ~cSeContents() override;
    void createProperty(KzPropertyList* list) override;
    void createEditProperty(KzPropertyList* list) override;
    void setRequest(rSoundRequest* bank);
    u32 mSeRequestNo = 0;
    rSoundRequest* mpSeRequest = nullptr;
private:
    KzObject* getRequestObject() const;
    void setRequestObject(KzObject* object);
};

class cStreamContents : public cCategory {
    KZ_DTI_DECLARE(cStreamContents)
public:
    cStreamContents();
    ~cStreamContents() override;
    void createProperty(KzPropertyList* list) override;
    void createEditProperty(KzPropertyList* list) override;
    void setRequest(rSoundStreamRequest* bank);
    u32 mStreamRequestNo = 0;
    rSoundStreamRequest* mpStreamRequest = nullptr;
private:
    KzObject* getRequestObject() const;
    void setRequestObject(KzObject* object);
};

class cSeqSeContents : public cCategory {
    KZ_DTI_DECLARE(cSeqSeContents)
public:
    cSeqSeContents();
    ~cSeqSeContents() override;
    void createProperty(KzPropertyList* list) override;
    void createEditProperty(KzPropertyList* list) override;
    void setSequence(rSoundSequenceSe* sequence);
    rSoundSequenceSe* mpSequenceSe = nullptr;
private:
    KzObject* getSequenceObject() const;
    void setSequenceObject(KzObject* object);
};

class cFreeWorkContents : public cCategory {
    KZ_DTI_DECLARE(cFreeWorkContents)
public:
    cFreeWorkContents();
    void createProperty(KzPropertyList* list) override;
    void createEditProperty(KzPropertyList* list) override;
    s32 mFreeWork[4] = {};
};

}  // namespace nSoundGenerator

class cSoundGeneratorListener : public cSoundHitListener {
    KZ_DTI_DECLARE(cSoundGeneratorListener)
};

class cSoundGeneratorLayoutInfo : public cSoundLayoutInfo {
    KZ_DTI_DECLARE(cSoundGeneratorLayoutInfo)
public:
    enum : u32 { KIND_BASE = 0, KIND_SE = 1, KIND_STREAM = 2, KIND_SEQ_SE = 3, KIND_NUM = 4 };
    void createProperty(KzPropertyList* list) override;
    void bindContents(nZone::cLayoutElement* element) override;
    s32 getContentsIndex(u32 kind) const override { return kind < KIND_NUM ? mContentsIndex[kind] : -1; }
    const KzDTI* getContentsClass(u32 kind) const override;
    s32 mContentsIndex[KIND_NUM] = {-1, -1, -1, -1};
};

class uSoundGenerator : public uSoundZoneBase {
    KZ_DTI_DECLARE(uSoundGenerator)
public:
    class cGeneratorGroupManager : public uSoundZoneBase::cGroupManager {
        KZ_DTI_DECLARE(cGeneratorGroupManager)
    public:
        class cSoundPlayInfomation : public KzObject {
            KZ_DTI_DECLARE(cSoundPlayInfomation)
        public:
            void createProperty(KzPropertyList* list) override;
            uSoundSequenceSe* getSequenceUnit() const;
            KzVector3 mRequestPos{0.0f, 0.0f, 0.0f, 0.0f};
            s32 mLayoutUniqueId = -1;
            cUnitRef mpUSequenceSe;
        };

        ~cGeneratorGroupManager() override;
        void createProperty(KzPropertyList* list) override;
        void onSetup() override;
        u32 getPlayInfoNum() const { return static_cast<u32>(mPlayInfo.size()); }
        cSoundPlayInfomation* getPlayInfo(u32 i) const { return i < mPlayInfo.size() ? mPlayInfo[i] : nullptr; }
        // The entry of an element (its index in the group for a group
        // without id); null past the entries.
        cSoundPlayInfomation* getPlayInfoOf(const nZone::cLayoutElement* element) const;

    private:
        std::vector<cSoundPlayInfomation*> mPlayInfo;
    };

    uSoundGenerator();
    ~uSoundGenerator() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;
    void lateMove() override;
    const KzDTI* getGroupManagerDTI() const override { return &cGeneratorGroupManager::DTI; }
    cSoundZoneListener* getListener() override { return &mZoneListener; }
    const KzDTI* getLayoutInfoDTI() const override { return &cSoundGeneratorLayoutInfo::DTI; }

    nZone::cLayoutElement* findHitElement(const cZoneLayout::cInGameGroupManager* group) const;
    bool nearestPoint(const nZone::cLayoutElement* element, const KzVector3& point, KzVector3* out,
                      f32* distance) const;
    nZone::cLayoutElement* findNearestElement(const cZoneLayout::cInGameGroupManager* group,
                                              const KzVector3& point, KzVector3* out) const;
    void updateSources();
    void updateSource(cZoneLayout* layout, cGeneratorGroupManager* group, nZone::cLayoutElement* element,
                      const KzVector3& position);
    void stopPlayInfo(cGeneratorGroupManager* group, s32 uniqueId);
    void stopAll();

    // The occlusion callback of the generator's requests.
    static void occlusionCallback(sSound::cVoiceHandle voice, u32 user);
    // The registry word of this generator (what its requests carry).
    u32 getRegistryId() const { return mRegistryId; }

    cSoundGeneratorListener mZoneListener;
    s32 mOcclusionMoveLine = -1;

private:
    cSoundGeneratorLayoutInfo* infoOf(const nZone::cLayoutElement* element) const {
        return static_cast<cSoundGeneratorLayoutInfo*>(getLayoutInfo(element));
    }
    template <class T>
    T* contentsOf(const nZone::cLayoutElement* element, u32 kind) const {
        return static_cast<T*>(getContentsOfKind(element, kind));
    }
    intptr_t ownerOf(cGeneratorGroupManager* group, const nZone::cLayoutElement* element) const;
    cGeneratorGroupManager* generatorGroupOf(const nZone::cLayoutElement* element);
    void playSequenceAt(nZone::cLayoutElement* element, const nSoundGenerator::cSeqSeContents* contents,
                        const KzVector3& position);
    void moveSequence(const nZone::cLayoutElement* element, const KzVector3& position);
    void stopSequence(const nZone::cLayoutElement* element);
    void runStopAll() { stopAll(); }

    u32 mRegistryId = 0;
};
