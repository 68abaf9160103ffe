#pragma once
// uFacial: drives the face joints of a skeletal model from two resources. A
// pattern gives each face joint a base pose and one pose per animation
// channel; a facial animation ("fca") gives one curve per channel. Every
// move puts the base pose on the joints (channel 3), adds each pose weighted
// by its channel's value (channels 4 and up), turns the eyes by channels
// 0-3, rebuilds the model's joint matrices and advances the frame.
//
//   facial->mpModel = model;                 // no reference held
//   facial->setPattern(pattern);             // an rFacialPattern
//   facial->setAnimation(animation);
//
// rFacialPattern is what the unit reads of a pattern: a resource class that
// offers its records with their data bounded. Any other resource class is
// refused. Element 0 of a record's data is the base pose, element k the pose
// of channel 3 + k; a record that is not an array for its usage holds one
// pose for every channel.
#include <vector>

#include "engine/model/uModel.h"
#include "engine/resource/cResource.h"

class rFacialAnimation;

class rFacialPattern : public cResource {
    KZ_DTI_DECLARE(rFacialPattern)
public:
    enum : u8 { USAGE_ROTATION = 0, USAGE_TRANSLATION = 1, USAGE_SCALE = 2 };
    // Array kinds that hold one element per channel.
    enum : u8 { KIND_ROTATION_ARRAY = 3, KIND_VECTOR_ARRAY = 1 };

    struct Record {
        u8 mKind;
        u8 mUsage;
        u8 mJointNo;
        // Quaternions (x, y, z, w) or vectors (x, y, z, 0); mDataNum of them.
        const KzVector3* mpData;
        u32 mDataNum;
    };

    virtual u32 getRecordNum() const = 0;
    // Null past the last record.
    virtual const Record* getRecord(u32 index) const = 0;
};

class uFacial : public cUnit {
    KZ_DTI_DECLARE(uFacial)
public:
    struct FacialWork {
        KzVector3 mQuat;
        KzVector3 mTrans;
        KzVector3 mScale;
    };

    uFacial();
    ~uFacial() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;
    const char* getName() override;
    u64 getDefaultUnitGroup() override { return 0; }
    u64 getFixedUnitGroup() override { return 0; }

    // The same resource again changes nothing; a resource that is not a
    // pattern is refused (the current one stays).
    void setPattern(cResource* pattern);
    void setAnimation(rFacialAnimation* animation);
    void setFrame(f32 frame);
    s32 getEyeJointNumRight() const;
    s32 getEyeJointNumLeft() const;

    rFacialPattern* getPattern() const { return mpPattern; }
    rFacialAnimation* getAnimation() const { return mpAnimation; }
    u32 getWorkNum() const { return mWorkNum; }
    const FacialWork* getWork() const { return mWork.data(); }
    s32 getKeyIndex(u32 track) const { return track < mKeyIndex.size() ? mKeyIndex[track] : -1; }

    uModel* mpModel = nullptr;
    f32 mFrame = 0.0f;
    f32 mSpeed = 1.0f;
    bool mLoop = true;
    bool mPause = false;

private:
    void rebuildWork();
    void applyChannels();
    void updateEyes();
    // Element 0 of every record of the joint number, put on the joint.
    void applyPatternBase(u32 jointNo);
    void advanceFrame();
    // A channel's value at mFrame; 0 for a channel the animation lacks.
    f32 channelValue(u32 channel) const;
    uModel::Joint* jointOf(s32 jointNo) const;

    KzObject* getModelObject() const { return mpModel; }
    void setModelObject(KzObject* object);
    KzObject* getPatternObject() const;
    void setPatternObject(KzObject* object);
    KzObject* getAnimationObject() const;
    void setAnimationObject(KzObject* object);
    s32 getEyeRightProperty() const { return getEyeJointNumRight(); }
    void setEyeProperty(s32) {}
    s32 getEyeLeftProperty() const { return getEyeJointNumLeft(); }
    f32 getFrameProperty() const { return mFrame; }
    void setFrameProperty(f32 frame) { setFrame(frame); }

    rFacialPattern* mpPattern = nullptr;
    rFacialAnimation* mpAnimation = nullptr;
    std::vector<FacialWork> mWork;
    u16 mWorkNum = 0;
    std::vector<s32> mKeyIndex;
};
