#include "engine/model/uFacial.h"

#include <cmath>
#include <cstring>

#include "engine/core/KzPropertyList.h"
#include "engine/model/rFacialAnimation.h"
#include "engine/model/uModelMath.h"

KZ_DTI_DEFINE_NO_FACTORY(rFacialPattern, cResource, 0, 0);
KZ_DTI_DEFINE(uFacial, cUnit, 0, 0);

namespace {

// Element e of a record's data for channel use: a record that is not an
// array for its usage, or whose data ends before e, gives element 0.
const KzVector3& facialElement(const rFacialPattern::Record& record, u32 e) {
    const bool array = record.mUsage == rFacialPattern::USAGE_ROTATION
                           ? record.mKind == rFacialPattern::KIND_ROTATION_ARRAY
                           : record.mKind == rFacialPattern::KIND_VECTOR_ARRAY;
    return array && e < record.mDataNum ? record.mpData[e] : record.mpData[0];
}

bool facialUsable(const rFacialPattern::Record* record) {
    return record && record->mpData && record->mDataNum > 0 && record->mUsage <= rFacialPattern::USAGE_SCALE;
}

KzVector3 facialVector(const KzVector3& v) { return KzVector3(v.x, v.y, v.z, 0.0f); }

}  // namespace

uFacial::uFacial() { mDrawMode = 1; }

uFacial::~uFacial() {
    if (mpPattern) mpPattern->release();
    if (mpAnimation) mpAnimation->release();
}

void uFacial::createProperty(KzPropertyList* list) {
    cUnit::createProperty(list);
    using P = KzProperty;
    list->add(P::accessor<P::TYPE_CLASSREF, &uFacial::getModelObject, &uFacial::setModelObject>("mpModel", 0, this));
    KzProperty pattern{};
    pattern.initCustomAccessor(this, "mpPattern", "resource", P::getterOf<P::TYPE_CLASSREF, &uFacial::getPatternObject>(),
                               P::setterOf<P::TYPE_CLASSREF, &uFacial::setPatternObject>(), 0, nullptr, nullptr);
    list->add(pattern);
    KzProperty animation{};
    animation.initCustomAccessor(this, "mpAnimation", "resource",
                                 P::getterOf<P::TYPE_CLASSREF, &uFacial::getAnimationObject>(),
                                 P::setterOf<P::TYPE_CLASSREF, &uFacial::setAnimationObject>(), 0, nullptr, nullptr);
    list->add(animation);
    list->add(P::accessor<P::TYPE_S32, &uFacial::getEyeRightProperty, &uFacial::setEyeProperty>("mEyeJointNumRight",
                                                                                                 0, this));
    list->add(
        P::accessor<P::TYPE_S32, &uFacial::getEyeLeftProperty, &uFacial::setEyeProperty>("mEyeJointNumLeft", 0, this));
    list->add(P::accessor<P::TYPE_F32, &uFacial::getFrameProperty, &uFacial::setFrameProperty>("mFrame", 0, this));
    list->add(P::field("mSpeed", 0, this, &mSpeed));
    list->add(P::field("mLoop", 0, this, &mLoop));
    list->add(P::field("mPause", 0, this, &mPause));
}

void uFacial::setModelObject(KzObject* object) {
    mpModel = object && object->isKindOf(uModel::DTI) ? static_cast<uModel*>(object) : nullptr;
}

KzObject* uFacial::getPatternObject() const { return mpPattern; }

void uFacial::setPatternObject(KzObject* object) {
    setPattern(object && object->isKindOf(cResource::DTI) ? static_cast<cResource*>(object) : nullptr);
}

KzObject* uFacial::getAnimationObject() const { return mpAnimation; }

void uFacial::setAnimationObject(KzObject* object) {
    setAnimation(object && object->isKindOf(rFacialAnimation::DTI) ? static_cast<rFacialAnimation*>(object)
                                                                   : nullptr);
}

void uFacial::setPattern(cResource* pattern) {
    if (pattern && !pattern->isKindOf(rFacialPattern::DTI)) return;
    auto* next = static_cast<rFacialPattern*>(pattern);
    if (next == mpPattern) return;
    if (mpPattern) mpPattern->release();
    mpPattern = next;
    if (mpPattern) mpPattern->addRef();
    rebuildWork();
}

void uFacial::setAnimation(rFacialAnimation* animation) {
    if (animation == mpAnimation) return;
    if (mpAnimation) mpAnimation->release();
    mpAnimation = animation;
    if (mpAnimation) mpAnimation->addRef();
    rebuildWork();
}

void uFacial::rebuildWork() {
    if (!mpPattern || !mpAnimation) {
        mWork.clear();
        mWork.shrink_to_fit();
        mKeyIndex.clear();
        mWorkNum = 0;
        return;
    }
    const u32 records = mpPattern->getRecordNum();
    if (records != mWorkNum || mWork.size() != records) {
        mWork.assign(records, FacialWork{});
        mWorkNum = static_cast<u16>(records);
    }
    const u32 tracks = mpAnimation->getTrackNum();
    mKeyIndex.assign(tracks, 0);
    for (u32 t = 0; t < tracks; ++t) mKeyIndex[t] = static_cast<s32>(mpAnimation->findKey(t, mFrame, 0));
}

void uFacial::setFrame(f32 frame) {
    mFrame = frame;
    if (!mpAnimation) return;
    for (u32 t = 0; t < mKeyIndex.size(); ++t) mKeyIndex[t] = static_cast<s32>(mpAnimation->findKey(t, frame, 0));
}

s32 uFacial::getEyeJointNumRight() const { return mpAnimation ? mpAnimation->getEyeJointNumRight() : -1; }

s32 uFacial::getEyeJointNumLeft() const { return mpAnimation ? mpAnimation->getEyeJointNumLeft() : 0; }

const char* uFacial::getName() {
    if (!mpAnimation) return getDTI()->getName();
    const char* path = mpAnimation->getPath();
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

f32 uFacial::channelValue(u32 channel) const {
    if (!mpAnimation || channel >= mpAnimation->getTrackNum() || channel >= mKeyIndex.size()) return 0.0f;
    return mpAnimation->evaluate(channel, mFrame, static_cast<u32>(mKeyIndex[channel]));
}

uModel::Joint* uFacial::jointOf(s32 jointNo) const {
    if (!mpModel || jointNo < 0 || jointNo > 255 || !mpModel->getJointNoMap()) return nullptr;
    const u8 index = mpModel->getJointNoMap()[jointNo];
    return index == uModel::NO_JOINT ? nullptr : mpModel->getJoint(index);
}

void uFacial::move() {
    if (mpModel) {
        const u32 state = mpModel->getState();
        if (state != STATE_NEW && state != STATE_ACTIVE) mpModel = nullptr;
    }
    if (!mpModel || !mpPattern || !mpAnimation) return;
    applyChannels();
    updateEyes();
    mpModel->updateWorldMatrixEx(0);
    if (!mPause) advanceFrame();
    const f32 frames = static_cast<f32>(mpAnimation->getFrameNum());
    if (mFrame >= frames) {
        if (mLoop && frames > 0.0f) {
            mFrame -= frames;
            for (s32& k : mKeyIndex) k = 0;
        } else {
            mFrame = frames > 0.0f ? frames - 1.0f : 0.0f;
        }
    }
}

void uFacial::applyChannels() {
    const u32 channels = mpAnimation->getTrackNum();
    const u32 records = mpPattern->getRecordNum();
    if (channels <= 3 || records != mWork.size()) return;
    const bool motion = mpModel->getMotionList(0) != nullptr;
    for (u32 i = 0; i < records; ++i) {
        const rFacialPattern::Record* record = mpPattern->getRecord(i);
        uModel::Joint* joint = facialUsable(record) ? jointOf(record->mJointNo) : nullptr;
        if (!joint) continue;
        const KzVector3& v = record->mpData[0];
        FacialWork& work = mWork[i];
        switch (record->mUsage) {
        case rFacialPattern::USAGE_ROTATION:
            if (motion) {
                work.mQuat = v;
            } else {
                KzVector3 q = nModelMath::dot4(v, joint->mQuat) < 0.0f ? KzVector3(-v.x, -v.y, -v.z, -v.w) : v;
                q = nModelMath::normalize4(q);
                joint->mQuat = q;
                work.mQuat = q;
            }
            break;
        case rFacialPattern::USAGE_TRANSLATION:
            joint->mTrans = facialVector(v);
            work.mTrans = v;
            break;
        default:
            if (!motion) joint->mScale = facialVector(v);
            work.mScale = v;
            break;
        }
    }
    for (u32 c = 4; c < channels; ++c) {
        const f32 w = channelValue(c);
        if (std::fabs(w) < 1e-9f) continue;
        for (u32 i = 0; i < records; ++i) {
            const rFacialPattern::Record* record = mpPattern->getRecord(i);
            uModel::Joint* joint = facialUsable(record) ? jointOf(record->mJointNo) : nullptr;
            if (!joint || joint->mParent == uModel::NO_JOINT) continue;
            const KzVector3& v = facialElement(*record, c - 3);
            const FacialWork& work = mWork[i];
            switch (record->mUsage) {
            case rFacialPattern::USAGE_ROTATION:
                joint->mQuat.x += (v.x - work.mQuat.x) * w;
                joint->mQuat.y += (v.y - work.mQuat.y) * w;
                joint->mQuat.z += (v.z - work.mQuat.z) * w;
                joint->mQuat.w += (v.w - work.mQuat.w) * w;
                break;
            case rFacialPattern::USAGE_TRANSLATION:
                joint->mTrans.x += (v.x - work.mTrans.x) * w;
                joint->mTrans.y += (v.y - work.mTrans.y) * w;
                joint->mTrans.z += (v.z - work.mTrans.z) * w;
                break;
            default:
                joint->mScale.x += (v.x - work.mScale.x) * w;
                joint->mScale.y += (v.y - work.mScale.y) * w;
                joint->mScale.z += (v.z - work.mScale.z) * w;
                break;
            }
        }
    }
}

void uFacial::applyPatternBase(u32 jointNo) {
    uModel::Joint* joint = jointOf(static_cast<s32>(jointNo));
    if (!joint) return;
    for (u32 i = 0; i < mpPattern->getRecordNum(); ++i) {
        const rFacialPattern::Record* record = mpPattern->getRecord(i);
        if (!facialUsable(record) || record->mJointNo != jointNo) continue;
        const KzVector3& v = record->mpData[0];
        if (record->mUsage == rFacialPattern::USAGE_ROTATION) {
            joint->mQuat = v;
        } else if (record->mUsage == rFacialPattern::USAGE_TRANSLATION) {
            joint->mTrans = facialVector(v);
        } else {
            joint->mScale = facialVector(v);
        }
    }
}

void uFacial::updateEyes() {
    if (mpAnimation->isEyeControlOff()) return;
    const s32 eyes[2] = {mpAnimation->getEyeJointNumRight(), mpAnimation->getEyeJointNumLeft()};
    for (u32 side = 0; side < 2; ++side) {
        uModel::Joint* joint = jointOf(eyes[side]);
        if (!joint) continue;
        applyPatternBase(static_cast<u32>(eyes[side]));
        KzMatrix m = quaternionToMatrix(joint->mQuat);
        m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
        m.m[3][3] = 1.0f;
        const KzVector3 angles(channelValue(side * 2), channelValue(side * 2 + 1), 0.0f, 0.0f);
        m.rotateXYZ(angles, KzVector3(0.0f, 0.0f, 0.0f, 0.0f));
        joint->mQuat = nModelMath::matrixQuat(m);
    }
}

void uFacial::advanceFrame() {
    mFrame += mSpeed * mDeltaTime;
    for (u32 t = 0; t < mKeyIndex.size(); ++t) {
        const u32 k = static_cast<u32>(mKeyIndex[t]) + 1;
        const KzCurveKey* key = mpAnimation->getKey(t, k);
        if (key && static_cast<s32>(mFrame) > key->frame) {
            mKeyIndex[t] = static_cast<s32>(mpAnimation->findKey(t, mFrame, k));
        }
    }
}
