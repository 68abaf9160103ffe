// uModel's motion layers: the layer record, starting a motion on a layer,
// the layer count, the motion-list slots, sequence bits and key frames.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/model/rMotionList.h"
#include "engine/model/uModel.h"
#include "engine/model/uModelMath.h"

KZ_DTI_DEFINE_NAMED(uModel::Motion, "uModel::Motion", KzObject, 0, 0, true);

namespace {

u32 motionF32Bits(f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    return bits;
}

f32 motionBitsF32(u32 bits) {
    f32 v;
    std::memcpy(&v, &bits, 4);
    return v;
}

}  // namespace

// ---- the layer record ----

uModel::Motion::Motion() = default;

uModel::Motion::~Motion() {
    // The joint work is the model's to free (it knows the heap and the count).
}

u32 uModel::Motion::getSequence(u32 index, s32 from, s32 to) const {
    if (index >= 4 || !mpSequenceTrack[index] || !mpList) return 0;
    return mpList->getSequenceBits(mpSequenceTrack[index], from, to);
}

void uModel::Motion::setMotionNo(u32 id) {
    mMotionNo = static_cast<u16>(id);
    mState |= STATE_PENDING;
    mInterCount = mInterFrame;
    if (mInterFrame != 0.0f) mState |= STATE_FADING;
}

void uModel::Motion::updateKeyFrames(f32 frame) {
    if (!mpKeyFrameTrack || !mpKeyFrameWork || !mpList) return;
    for (u32 c = 0; c < mKeyFrameNum; ++c) {
        const rMotionList::KeyFrameTrack* track = mpKeyFrameTrack + c;
        KeyFrameState& state = mpKeyFrameWork[c];
        const rMotionList::KeyFrameValue v = mpList->evaluateKeyFrame(track, frame, &state.mKey);
        if (v.kind == rMotionList::KeyFrameTrack::KIND_S32)
            state.mValue = static_cast<u32>(v.i);
        else if (v.kind == rMotionList::KeyFrameTrack::KIND_F32)
            state.mValue = motionF32Bits(v.f);
        else
            state.mValue = 0;
    }
}

s32 uModel::Motion::getKeyFrameInt(u32 channel) const {
    return channel < mKeyFrameNum && mpKeyFrameWork ? static_cast<s32>(mpKeyFrameWork[channel].mValue) : 0;
}

f32 uModel::Motion::getKeyFrameFloat(u32 channel) const {
    return channel < mKeyFrameNum && mpKeyFrameWork ? motionBitsF32(mpKeyFrameWork[channel].mValue) : 0.0f;
}

bool uModel::Motion::getHasKeyFrame(u32 i) const {
    return i < mKeyFrameNum && mpKeyFrameTrack && mpKeyFrameTrack[i].keyNum() != 0;
}
u32 uModel::Motion::getKeyFrame(u32 i) const {
    return i < mKeyFrameNum && mpKeyFrameWork ? mpKeyFrameWork[i].mValue : 0;
}
u32 uModel::Motion::getPrevKeyFrame(u32 i) const {
    return i < mKeyFrameNum && mpKeyFrameWork ? mpKeyFrameWork[i].mPrev : 0;
}
u32 uModel::Motion::getKeyFrameWork(u32 i) const {
    return i < mKeyFrameNum && mpKeyFrameTrack ? mpKeyFrameTrack[i].work() : 0;
}

void uModel::Motion::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    const u16 group = P::ATTR_NOSAVE | P::ATTR_0004;
    list->add(P::group("Param", group));
    list->add(P::accessor<P::TYPE_U32, &Motion::getMotionNoProperty, &Motion::setMotionNoProperty>("mMotionNo", 0x80,
                                                                                                    this));
    list->add(P::accessor<P::TYPE_U32, &Motion::getMotionNoProperty, &Motion::setMotionNoProperty>("mMotionNoHex",
                                                                                                    0x82, this));
    list->add(P::accessor<P::TYPE_F32, &Motion::getFrameProperty, &Motion::setFrameProperty>("mFrame", 0x80, this));
    list->add(P::field("mFrameMax", P::ATTR_READONLY, this, &mFrameMax));
    list->add(P::field("mSpeed", 0, this, &mSpeed));
    list->add(P::field("mBlend", 0, this, &mBlend));
    list->add(P::field("mInterCount", P::ATTR_READONLY, this, &mInterCount));
    list->add(P::field("mInterFrame", 0, this, &mInterFrame));
    list->add(P::field("mLoopFrame", 0, this, &mLoopFrame));
    list->add(P::field("mState", P::ATTR_READONLY | P::ATTR_NOSAVE, this, &mState));
    list->add(P::field("mAttr", P::ATTR_0800, this, &mAttr));
    list->add(P::groupEnd());
    list->add(P::field("mInterCurve", 0, this, &mInterCurve));
    list->add(P::group("Sequence", group));
    list->add(P::array("mSequence", 0x0820, this, mSequence, 4));
    list->add(P::array("mPrevSequence", 0x0820, this, mPrevSequence, 4));
    list->add(P::group("KeyFrame Num", group));
    list->add(P::accessor<P::TYPE_U32, &Motion::getKeyFrameNumProperty>("KeyFrameNum", 0x83, this));
    list->add(P::accessorArray<P::TYPE_BOOL, &Motion::getHasKeyFrame, nullptr, &Motion::getKeyFrameNumProperty,
                               nullptr>("HasKeyFrame", 0xA3, this));
    list->add(P::group("Key Frame", group));
    list->add(P::accessorArray<P::TYPE_U32, &Motion::getKeyFrame, nullptr, &Motion::getKeyFrameNumProperty, nullptr>(
        "KeyFrame", 0xA3, this));
    list->add(P::group("Preve KeyFrame", group));
    list->add(P::accessorArray<P::TYPE_U32, &Motion::getPrevKeyFrame, nullptr, &Motion::getKeyFrameNumProperty,
                               nullptr>("PrevKeyFrame", 0xA3, this));
    list->add(P::group("KeyFrame Work", group));
    list->add(P::accessorArray<P::TYPE_U32, &Motion::getKeyFrameWork, nullptr, &Motion::getKeyFrameNumProperty,
                               nullptr>("KeyFrameWork", 0xA3, this));
    list->add(P::group("Null", P::ATTR_NOSAVE));
    list->add(P::field("mPrevTrans", P::TYPE_VECTOR3, P::ATTR_READONLY, this, &mPrevTrans));
    list->add(P::field("mPrevQuat", P::TYPE_QUATERNION, P::ATTR_READONLY, this, &mPrevQuat));
    list->add(P::field("mBaseTrans", P::TYPE_VECTOR3, P::ATTR_READONLY, this, &mBaseTrans));
    list->add(P::field("mBaseQuat", P::TYPE_QUATERNION, P::ATTR_READONLY, this, &mBaseQuat));
    list->add(P::groupEnd());
}

// ---- the model's layer operations ----

const rMotionList::MotionInfo* uModel::getMotionInfo(u32 id) const {
    if ((id & 0xFFFF) == NO_MOTION) return nullptr;
    const rMotionList* list = mpMotionList[(id >> 8) & 0xF];
    return list ? list->getMotion(id & 0xFF) : nullptr;
}

bool uModel::setMotion0(u32 id, f32 interFrames, f32 start, f32 speed, u32 flags) {
    return setMotion(0, id, interFrames, start, speed, flags);
}

bool uModel::setMotion(u32 layer, u32 id, f32 interFrames, f32 start, f32 speed, u32 flags) {
    // A layer the model does not use has no work to write into.
    if (layer >= mBlendNum || layer >= LAYER_NUM) return false;
    Motion& m = mMotion[layer];
    f32 b = (flags & Motion::ATTR_FROM_OVER_FRAME) ? m.mOverFrame + start : start;
    m.mInterFrame = interFrames;
    m.mState = m.mPrevState = Motion::STATE_PENDING;
    if (layer == 0 && m.mMotionNo == NO_MOTION) {
        m.mInterCount = 0.0f;
        m.mInterRate = 0.0f;
    } else {
        m.mInterCount = interFrames;
        m.mInterRate = 1.0f;
        m.mState = Motion::STATE_PENDING | Motion::STATE_FADING;
    }
    m.mMotionNo = static_cast<u16>(id);
    m.mSpeed = speed;
    m.mAttr = flags;
    m.mBlend = 1.0f;
    m.mLoopFrame = 0.0f;
    const rMotionList::MotionInfo* info = getMotionInfo(id);
    const rMotionList* list = info ? mpMotionList[(id >> 8) & 0xF] : nullptr;
    if (mpModel && info) {
        m.mpList = list;
        m.mFrameMax = static_cast<f32>(info->frameNum() - 1u);
        const f32 s = std::clamp(start, 0.0f, std::max(m.mFrameMax, 0.0f));
        b = std::min(b, m.mFrameMax);
        if (info->loopFrame() < 0) m.mAttr |= Motion::ATTR_ONESHOT;
        m.mFrame = m.mPrevFrame = b;
        m.mStartFrame = start;
        for (u32 i = 0; i < 4; ++i) {
            m.mpSequenceTrack[i] = list->getSequenceTrack(info, i);
            m.mSequence[i] = m.getSequence(i, nModelMath::truncFrame(s), nModelMath::truncFrame(b));
        }
        if (m.mpKeyFrameWork) {
            for (u32 j = 0; j < mKeyFrameNumSetting; ++j) {
                m.mpKeyFrameWork[j].mPrev = m.mpKeyFrameWork[j].mValue;
                m.mpKeyFrameWork[j].mValue = 0;
                m.mpKeyFrameWork[j].mKey = 0;
            }
        }
        m.mKeyFrameNum = std::min(info->keyFrameTrackNum(), mKeyFrameNumSetting);
        m.mpKeyFrameTrack = list->getKeyFrameTrack(info, 0);
        m.updateKeyFrames(std::trunc(b));
        return true;
    }
    m.mAttr &= 0xFFEFBFBFu;
    m.mFrame = m.mStartFrame = m.mPrevFrame = m.mFrameMax = 0.0f;
    for (u32& word : m.mSequence) word = 0;
    for (const rMotionList::SequenceTrack*& track : m.mpSequenceTrack) track = nullptr;
    m.mMotionNo = NO_MOTION;
    m.mKeyFrameNum = 0;
    m.mpKeyFrameTrack = nullptr;
    if (m.mpKeyFrameWork)
        for (u32 j = 0; j < mKeyFrameNumSetting; ++j) m.mpKeyFrameWork[j].mKey = 0;
    return false;
}

void uModel::freeLayerWork() {
    KzAllocator* heap = DTI.getAllocator();
    for (u32 i = 0; i < mBlendNum && i < LAYER_NUM; ++i) {
        heap->free(mMotion[i].mpJointWork);
        mMotion[i].mpJointWork = nullptr;
    }
    heap->free(mpKeyFrameBlock);
    mpKeyFrameBlock = nullptr;
    for (Motion& layer : mMotion) {
        layer.mpKeyFrameWork = nullptr;
        layer.mKeyFrameNum = 0;
    }
}

void uModel::allocLayerWork() {
    KzAllocator* heap = DTI.getAllocator();
    for (u32 i = 0; i < mBlendNum; ++i) {
        JointTrackWork* work = nullptr;
        if (mJointNum) {
            work = static_cast<JointTrackWork*>(heap->alloc(sizeof(JointTrackWork) * mJointNum, 16));
            if (work) std::memset(static_cast<void*>(work), 0, sizeof(JointTrackWork) * mJointNum);
        }
        mMotion[i].mpJointWork = work;
        mMotion[i].mState |= Motion::STATE_PENDING;
    }
    const size_t bytes = sizeof(KeyFrameState) * mBlendNum * mKeyFrameNumSetting;
    if (bytes) {
        mpKeyFrameBlock = static_cast<KeyFrameState*>(heap->alloc(bytes, 16));
        if (mpKeyFrameBlock) std::memset(mpKeyFrameBlock, 0, bytes);
        for (u32 i = 0; i < mBlendNum; ++i)
            mMotion[i].mpKeyFrameWork = mpKeyFrameBlock ? mpKeyFrameBlock + i * mKeyFrameNumSetting : nullptr;
    }
}

bool uModel::setBlendNum(u32 n) {
    if (n > LAYER_NUM) return false;
    if (n == mBlendNum) return true;
    // The key-frame block was sized for the old count: without a resource it
    // is made again for the new one when a resource is bound.
    freeLayerWork();
    mBlendNum = n;
    if (mpModel) allocLayerWork();
    return true;
}

bool uModel::setMotionList(rMotionList* list, u32 slot) {
    if (slot >= MOTION_LIST_NUM) return false;
    if (list) list->addRef();
    rMotionList* old = mpMotionList[slot];
    mpMotionList[slot] = list;
    for (u32 i = 0; i < mBlendNum; ++i) {
        Motion& m = mMotion[i];
        if (((m.mMotionNo >> 8) & 0xF) != slot) continue;
        m.mState = Motion::STATE_PENDING;
        if (old != list) {
            // The tracks pointed into the list that left the slot.
            for (const rMotionList::SequenceTrack*& track : m.mpSequenceTrack) track = nullptr;
            m.mpKeyFrameTrack = nullptr;
            m.mKeyFrameNum = 0;
            m.mpList = nullptr;
        }
    }
    if (old) old->release();
    return true;
}
