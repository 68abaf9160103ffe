// uModel's motion update: starting pending layers (with the capture of the
// pose that a cross-fade fades out), the frame step with its end, sequence
// and key-frame bookkeeping, root motion and the pose-snapshot fade.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/model/rMotionList.h"
#include "engine/model/uModel.h"
#include "engine/model/uModelMath.h"

namespace {

using nModelMath::identityQuat;
using nModelMath::zeroVector;

KzVector3 muTrans(KzVector3 v) {
    v.w = 0.0f;
    return v;
}

// Mirrors a root sample across the root's x = 0 plane.
void muMirror(KzVector3* trans, KzVector3* quat) {
    if (trans) trans->x = -trans->x;
    if (quat) {
        quat->y = -quat->y;
        quat->z = -quat->z;
    }
}

bool muMirrorsRoot(u32 attr) { return (attr & (uModel::Motion::ATTR_MIRROR | uModel::Motion::ATTR_MIRROR_ROOT)) != 0; }

s32 muTrunc(f32 v) { return nModelMath::truncFrame(v); }

// Loops passed in one frame step are wrapped one at a time (each moves the
// previous root by one loop); a step of more loops than this, or a frame
// that a loop no longer changes in single precision, is brought into range
// by the remainder instead.
constexpr u32 kMuWrapMax = 256;

// Chain members set up by a typed joint's track: types for n+1, n+2, n+3
// (0 none) by the type of the joint.
struct MuChain {
    u8 member[3];
};

bool muChainOf(u8 type, MuChain* chain) {
    switch (type) {
        case 3: case 4: *chain = {{2, 19, 2}}; return true;
        case 5: case 6: case 17: case 18: case 21: case 22: case 44: case 45: case 46: case 47: case 50: case 51:
            *chain = {{2, 20, 0}};
            return true;
        case 7: case 8: case 9: case 10: case 29: case 30: case 31: case 32: case 33: case 34: case 41:
            *chain = {{2, 19, 0}};
            return true;
        case 11: case 12: case 13: case 14: *chain = {{2, 2, 19}}; return true;
        case 15: case 16: case 48: case 49: *chain = {{2, 2, 20}}; return true;
        default: return false;
    }
}

}  // namespace

void uModel::updateMotion() {
    // The joint evaluation sets it again when it writes a typed joint.
    mSolverEnable = false;
    if (!mpModel || mBlendNum == 0) return;
    for (u32 i = 0; i < mBlendNum; ++i) {
        if (mMotion[i].mState & Motion::STATE_PENDING) {
            startMotions();
            break;
        }
    }
    u32 attrs = mStickyAttr;
    for (u32 i = 0; i < mBlendNum; ++i) attrs |= mMotion[i].mAttr;
    mMotionCalcFlag = (mMotionCalcFlag & 0xFF000000u) | (attrs & 0xFFFFFFu);
    evaluateMotions();
    advanceMotions();
}

void uModel::startMotions() {
    u32 first = mBlendNum;
    for (u32 i = 0; i < mBlendNum; ++i)
        if (mMotion[i].mState & Motion::STATE_PENDING) {
            first = i;
            break;
        }
    if (first == mBlendNum) return;
    u32 withMotion = mBlendNum;
    for (u32 i = 0; i < mBlendNum; ++i)
        if (mMotion[i].hasMotion()) {
            withMotion = i;
            break;
        }
    if (withMotion == mBlendNum) {
        mMotionCalcFlag &= ~CALC_PLAYING;
        if (!mpModel) return;
        u32 last = first;
        for (u32 i = first; i < mBlendNum; ++i)
            if (mMotion[i].mState & Motion::STATE_PENDING) last = i;
        for (u32 i = first; i <= last; ++i) mMotion[i].mState &= static_cast<u16>(~Motion::STATE_PENDING);
        if (mpPoseSnapshot) {
            for (u32 j = 0; j < mJointNum; ++j) {
                PoseSnapshot& s = mpPoseSnapshot[j];
                s.mQuat = mJoint[j].mQuat;
                s.mTrans = muTrans(mJoint[j].mTrans);
                s.mScale = muTrans(mJoint[j].mScale);
                s.mLayer = static_cast<s32>(last);
                s.mFlags &= PoseSnapshot::BLOCKED;
            }
        }
        mStickyAttr |= mMotionCalcFlag & 0xFFFFFFu;
        resetRestPose();
        return;
    }
    mMotionCalcFlag |= CALC_PLAYING;
    for (u32 k = mBlendNum; k-- > first;) {
        Motion& m = mMotion[k];
        if (!(m.mState & Motion::STATE_PENDING)) {
            if (m.hasMotion() && m.mBlend == 1.0f && m.mpJointWork && mpPoseSnapshot) {
                for (u32 j = 0; j < mJointNum; ++j) {
                    PoseSnapshot& s = mpPoseSnapshot[j];
                    if (s.mFlags & 0x38) continue;
                    s.mFlags |= (m.mpJointWork[j].mFlags >> 4) & 7;
                }
            }
            continue;
        }
        m.mState &= static_cast<u16>(~Motion::STATE_PENDING);
        const bool fades = m.mInterFrame > nModelMath::kEpsilon && (m.mBlend > 0.0f || k == withMotion);
        if (fades && m.mpJointWork && mpPoseSnapshot) {
            for (u32 j = 0; j < mJointNum; ++j) {
                PoseSnapshot& s = mpPoseSnapshot[j];
                if (s.mFlags & 0x38) continue;
                if (s.mLayer == static_cast<s32>(k) || ((m.mpJointWork[j].mFlags & ~(s.mFlags & 7)) & 0xF))
                    s.mFlags |= PoseSnapshot::CAPTURE;
            }
        }
        m.mRootTrans = zeroVector();
        m.mRootQuat = identityQuat();
        m.mPrevTrans = m.mBaseTrans = zeroVector();
        m.mPrevQuat = m.mBaseQuat = identityQuat();
        m.mRootTransCursor.init(nullptr, nullptr, nullptr);
        m.mRootQuatCursor.init(nullptr, nullptr, nullptr);
        for (const rMotionList::SequenceTrack*& track : m.mpSequenceTrack) track = nullptr;
        m.mKeyFrameNum = 0;
        m.mpKeyFrameTrack = nullptr;
        if (m.mpJointWork) {
            for (u32 j = 0; j < mJointNum; ++j) {
                JointTrackWork& w = m.mpJointWork[j];
                w.mRot.init(nullptr, nullptr, nullptr);
                w.mTrans.init(nullptr, nullptr, nullptr);
                w.mScale.init(nullptr, nullptr, nullptr);
                w.mFlags = 0;
            }
        }
        setupMotionTracks(k, getMotionInfo(m.mMotionNo));
        if (m.mInterCount != 0.0f) m.mState |= Motion::STATE_FADING;
        if (fades && m.mpJointWork && mpPoseSnapshot) {
            for (u32 j = 0; j < mJointNum; ++j) {
                PoseSnapshot& s = mpPoseSnapshot[j];
                if (s.mFlags & 0x30) continue;
                if (!(s.mFlags & PoseSnapshot::CAPTURE) && !((m.mpJointWork[j].mFlags & ~(s.mFlags & 7)) & 0xF))
                    continue;
                s.mQuat = mJoint[j].mQuat;
                if (m.mInterCount != 0.0f) {
                    s.mFlags |= PoseSnapshot::CAPTURED;
                    s.mTrans = muTrans(mJoint[j].mTrans);
                    s.mScale = muTrans(mJoint[j].mScale);
                    s.mLayer = static_cast<s32>(k);
                } else {
                    s.mLayer = -1;
                }
            }
        }
    }
    mStickyAttr |= mMotionCalcFlag & 0xFFFFFFu;
    if (mpPoseSnapshot)
        for (u32 j = 0; j < mJointNum; ++j) mpPoseSnapshot[j].mFlags &= PoseSnapshot::BLOCKED;
}

void uModel::setupMotionTracks(u32 layer, const rMotionList::MotionInfo* info) {
    if (!info) return;
    Motion& m = mMotion[layer];
    const rMotionList* list = mpMotionList[(m.mMotionNo >> 8) & 0xF];
    if (!list) return;
    m.mpList = list;
    m.mRootTransCursor.init(nullptr, nullptr, nullptr);
    m.mRootQuatCursor.init(nullptr, nullptr, nullptr);
    m.mFrameMax = static_cast<f32>(info->frameNum() - 1u);
    for (u32 i = 0; i < 4; ++i) m.mpSequenceTrack[i] = list->getSequenceTrack(info, i);
    m.mKeyFrameNum = std::min(info->keyFrameTrackNum(), mKeyFrameNumSetting);
    m.mpKeyFrameTrack = list->getKeyFrameTrack(info, 0);
    if (info->loopFrame() < 0) {
        m.mAttr |= Motion::ATTR_ONESHOT;
        m.mLoopFrame = 0.0f;
    } else {
        m.mLoopFrame = static_cast<f32>(info->loopFrame());
    }
    if (info->flags() & 1) m.mAttr |= Motion::ATTR_INFO_FLAG0;
    if (info->flags() & 2) m.mAttr |= Motion::ATTR_INFO_FLAG1;
    for (u32 t = 0; t < info->trackNum(); ++t) {
        const rMotionList::MotionTrack* track = list->getTrack(info, t);
        if (!track) break;
        const u8 index = mpJointNoMap[track->jointNo()];
        Joint* joint = index < mJointNum && mJoint ? &mJoint[index] : nullptr;
        JointTrackWork* work = joint && m.mpJointWork ? &m.mpJointWork[index] : nullptr;
        switch (track->usage()) {
            case rMotionList::USAGE_JOINT_ROTATION:
                if (work) work->mRot.init(list, info, track);
                break;
            case rMotionList::USAGE_JOINT_TRANSLATION:
                if (work) work->mTrans.init(list, info, track);
                break;
            case rMotionList::USAGE_JOINT_SCALE:
                if (work) {
                    work->mScale.init(list, info, track);
                    m.mAttr |= Motion::ATTR_SCALE;
                }
                break;
            case rMotionList::USAGE_ROOT_ROTATION: m.mRootQuatCursor.init(list, info, track); break;
            case rMotionList::USAGE_ROOT_TRANSLATION: m.mRootTransCursor.init(list, info, track); break;
            default: break;
        }
        if (!joint || !work) continue;
        if (track->jointType() != 2 && track->jointType() != joint->mType) {
            joint->mType = track->jointType();
            joint->mTrans = muTrans(joint->mOffset);
        }
        if (joint->mType != 0) mMotionCalcFlag |= CALC_TYPED_JOINT;
        MuChain chain;
        if (muChainOf(joint->mType, &chain)) {
            const f32 w = work->mTrans.getWeight();
            work->mRot.setWeight(w);
            work->mTrans.setWeight(w);
            work->mFlags |= JointTrackWork::CHAIN;
            for (u32 c = 0; c < 3 && chain.member[c]; ++c) {
                const u8 mi = mpJointNoMap[(track->jointNo() + c + 1) & 0xFF];
                if (mi >= mJointNum) continue;
                mJoint[mi].mType = chain.member[c];
                JointTrackWork& mw = m.mpJointWork[mi];
                mw.mRot.setWeight(w);
                mw.mTrans.setWeight(w);
                mw.mFlags |= JointTrackWork::CHAIN;
            }
        }
        if (work->mRot.getWeight() != 0.0f) work->mFlags |= JointTrackWork::ROT;
        if (work->mTrans.getWeight() != 0.0f) work->mFlags |= JointTrackWork::TRANS;
        if (work->mScale.getWeight() != 0.0f) work->mFlags |= JointTrackWork::SCALE;
        if (work->mRot.getWeight() == 1.0f) work->mFlags |= JointTrackWork::ROT_FULL;
        if (work->mTrans.getWeight() == 1.0f) work->mFlags |= JointTrackWork::TRANS_FULL;
        if (work->mScale.getWeight() == 1.0f) work->mFlags |= JointTrackWork::SCALE_FULL;
    }
    // Root references.
    const bool mirror = muMirrorsRoot(m.mAttr);
    if (m.mAttr & Motion::ATTR_NO_LOOP_TRANS) {
        m.mBaseTrans = zeroVector();
    } else {
        m.mBaseTrans = muTrans(m.mRootTransCursor.sample(m.mFrameMax) - m.mRootTransCursor.sample(m.mLoopFrame));
    }
    if (m.mAttr & Motion::ATTR_NO_LOOP_ROT) {
        m.mBaseQuat = identityQuat();
    } else {
        const KzVector3 a = m.mRootQuatCursor.sample(m.mLoopFrame);
        const KzVector3 b = m.mRootQuatCursor.sample(m.mFrameMax);
        m.mBaseQuat = nModelMath::mul(nModelMath::inverse(a), b);
    }
    if (mirror) muMirror(&m.mBaseTrans, &m.mBaseQuat);
    if (m.mAttr & Motion::ATTR_ROOT_PREV_STEP) {
        const f32 f = m.mFrame - m.mSpeed * mDeltaTime;
        if (f <= 0.0f) {
            m.mPrevTrans = zeroVector();
            m.mPrevQuat = identityQuat();
        } else {
            m.mPrevTrans = muTrans(m.mRootTransCursor.sample(f));
            m.mPrevQuat = m.mRootQuatCursor.sample(f);
        }
        if (mirror) muMirror(&m.mPrevTrans, &m.mPrevQuat);
    } else if (m.mAttr & Motion::ATTR_ROOT_FROM_ZERO) {
        m.mPrevTrans = zeroVector();
        m.mPrevQuat = identityQuat();
    } else if (m.mAttr & Motion::ATTR_CONTINUE_ROOT) {
        KzVector3 t = muTrans(m.mRootTransCursor.sample(m.mStartFrame));
        KzVector3 r = m.mRootQuatCursor.sample(m.mStartFrame);
        if (mirror) muMirror(&t, &r);
        m.mPrevQuat = nModelMath::mul(r, nModelMath::inverse(m.mRestQuat));
        m.mPrevTrans = t - nModelMath::rotate(m.mPrevQuat, m.mRestTrans);
    } else {
        m.mPrevTrans = muTrans(m.mRootTransCursor.sample(m.mFrame));
        m.mPrevQuat = m.mRootQuatCursor.sample(m.mFrame);
        if (mirror) muMirror(&m.mPrevTrans, &m.mPrevQuat);
    }
}

void uModel::evaluateMotions() {
    if (mMotionCalcFlag & CALC_PLAYING) {
        calcSampleFrames();
        updateRootMotion();
        if (mJointNum && !(mMotion[0].mAttr & Motion::ATTR_NO_JOINTS)) {
            if (mMotionCalcFlag & 0x82004140u)
                blendJointsFull();
            else
                blendJoints();
        }
        return;
    }
    for (u32 i = 0; i < mBlendNum; ++i) {
        if (mMotion[i].mState & Motion::STATE_FADING) {
            resetRestPose();
            return;
        }
    }
}

void uModel::resetRestPose() {
    const bool identity = isRestPoseIdentity();
    for (u32 j = 0; j < mJointNum; ++j) {
        Joint& joint = mJoint[j];
        joint.mScale = KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
        if (identity) {
            joint.mQuat = identityQuat();
            joint.mTrans = zeroVector();
        } else {
            joint.mTrans = muTrans(joint.mOffset);
            joint.mQuat = mpModel && mpModel->mpLocalMatrix ? nModelMath::matrixQuat(mpModel->mpLocalMatrix[j])
                                                            : identityQuat();
        }
    }
}

void uModel::calcSampleFrames() {
    for (u32 i = 0; i < mBlendNum; ++i) {
        Motion& m = mMotion[i];
        if (!m.hasMotion()) continue;
        f32 s = std::max(std::min(m.mFrame, m.mFrameMax), 0.0f);
        if (m.mAttr & Motion::ATTR_WHOLE_FRAMES) s = std::floor(s);
        m.mSampleFrame = s;
        m.mNextSampleFrame = std::max(std::min(m.mFrame + m.mSpeed * mDeltaTime, m.mFrameMax), 0.0f);
    }
}

void uModel::advanceMotions() {
    for (u32 i = 0; i < mBlendNum; ++i) {
        Motion& m = mMotion[i];
        const f32 step = m.mSpeed * mDeltaTime;
        const s32 maxI = muTrunc(m.mFrameMax);
        if ((m.mState & Motion::STATE_FADING) && (m.mInterCount != 0.0f || m.mInterRate != 0.0f)) {
            m.mInterCount -= mDeltaTime;
            if (m.mInterCount <= 0.0f) {
                m.mState &= static_cast<u16>(~Motion::STATE_FADING);
                m.mInterCount = m.mInterRate = 0.0f;
                if (mpPoseSnapshot)
                    for (u32 j = 0; j < mJointNum; ++j)
                        if (mpPoseSnapshot[j].mLayer == static_cast<s32>(i)) mpPoseSnapshot[j].mLayer = -1;
            } else {
                m.mInterRate = m.mInterFrame != 0.0f ? evalBezierEase(m.mInterCurve, m.mInterCount / m.mInterFrame)
                                                     : 0.0f;
            }
        }
        if (!m.hasMotion()) {
            m.mState |= Motion::STATE_ENDING | Motion::STATE_END;
            continue;
        }
        if ((m.mState & Motion::STATE_END) && !(m.mPrevState & Motion::STATE_ENDING))
            m.mOverFrame = m.mPrevFrame + m.mLastStep + step - m.mFrameMax;
        else if (m.mState & Motion::STATE_ENDING) {
            m.mOverFrame = m.mFrame + step - m.mFrameMax;
            if (m.mOverFrame < 0.0f) m.mOverFrame = m.mLastStep + m.mFrame - m.mFrameMax;
        } else {
            m.mOverFrame = 0.0f;
        }
        m.mOverFrame = std::max(m.mOverFrame, 0.0f);
        m.mPrevFrame = m.mFrame;
        if (!(m.mAttr & Motion::ATTR_FROZEN)) m.mFrame += step;
        m.mPrevState = m.mState;
        m.mState &= 0xFF02;
        const bool oneShot = (m.mAttr & Motion::ATTR_ONESHOT) != 0;
        bool wrapped = false;
        s32 cur;
        if (step >= 0.0f) {
            cur = muTrunc(m.mFrame + 0.0005f);
            const s32 next = muTrunc(m.mFrame + step + 0.0005f);
            if (muTrunc(m.mFrame) != cur) m.mFrame = static_cast<f32>(cur);
            if (next >= maxI) m.mState |= Motion::STATE_ENDING;
            if (oneShot) {
                if (cur >= maxI) {
                    m.mState &= static_cast<u16>(~Motion::STATE_ENDING);
                    m.mState |= Motion::STATE_END;
                    m.mFrame = m.mFrameMax;
                } else {
                    m.mState &= static_cast<u16>(~Motion::STATE_END);
                }
            } else if (maxI > 0) {
                if (cur < maxI) {
                    m.mState &= static_cast<u16>(~Motion::STATE_END);
                } else {
                    wrapped = true;
                    m.mState &= static_cast<u16>(~Motion::STATE_ENDING);
                    m.mState |= Motion::STATE_END;
                    const f32 span = m.mFrameMax - m.mLoopFrame;
                    if (span > 0.0f) {
                        u32 loops = 0;
                        do {
                            const f32 before = m.mFrame;
                            m.mFrame -= span;
                            cur = muTrunc(m.mFrame + 0.0005f);
                            m.mPrevTrans -= m.mBaseTrans;
                            m.mPrevQuat = nModelMath::mul(nModelMath::inverse(m.mBaseQuat), m.mPrevQuat);
                            if (++loops >= kMuWrapMax || !(m.mFrame < before)) {
                                m.mFrame = m.mLoopFrame + std::fmod(std::max(m.mFrame - m.mLoopFrame, 0.0f), span);
                                cur = muTrunc(m.mFrame + 0.0005f);
                                break;
                            }
                        } while (cur >= maxI);
                    } else {
                        m.mFrame = m.mFrameMax;
                    }
                }
            }
        } else {
            cur = muTrunc(m.mFrame - 0.0005f);
            if (muTrunc(m.mFrame) != cur) m.mFrame = std::trunc(m.mFrame);
            if (m.mFrame + step < 0.0f) m.mState |= Motion::STATE_ENDING;
            if (oneShot) {
                if (m.mFrame < 0.0f) {
                    m.mState |= Motion::STATE_END;
                    m.mFrame = 0.0f;
                } else {
                    m.mState &= static_cast<u16>(~Motion::STATE_END);
                }
            } else if (m.mFrameMax > 0.0f) {
                if (m.mFrame < 0.0f)
                    m.mState |= Motion::STATE_END;
                else
                    m.mState &= static_cast<u16>(~Motion::STATE_END);
                const f32 span = m.mFrameMax - m.mLoopFrame;
                if (span > 0.0f) {
                    u32 loops = 0;
                    while (m.mFrame < 0.0f) {
                        const f32 before = m.mFrame;
                        m.mFrame += span;
                        m.mPrevTrans += m.mBaseTrans;
                        m.mPrevQuat = nModelMath::mul(m.mBaseQuat, m.mPrevQuat);
                        if (++loops >= kMuWrapMax || !(m.mFrame > before)) {
                            const f32 r = std::fmod(-m.mFrame, span);
                            m.mFrame = r > 0.0f ? span - r : 0.0f;
                            break;
                        }
                    }
                } else if (m.mFrame < 0.0f) {
                    m.mFrame = 0.0f;
                }
                cur = muTrunc(m.mFrame + 0.0005f);
            }
        }
        if (m.mFrameMax == 1.0f) m.mState |= Motion::STATE_ENDING;
        // Sequence spans.
        const s64 prevI = muTrunc(m.mPrevFrame);
        bool hasA = false, hasB = false;
        s64 a0 = 0, a1 = 0, b0 = 0, b1 = 0;
        if (step >= 0.0f && wrapped) {
            if (prevI < maxI) {
                hasA = true;
                a0 = prevI + 1;
                a1 = maxI;
            }
            hasB = true;
            b0 = muTrunc(m.mLoopFrame);
            b1 = cur;
        } else if (step >= 0.0f) {
            hasA = true;
            a0 = cur > prevI ? prevI + 1 : prevI;
            a1 = cur;
            if (cur >= maxI) a1 = maxI;
            if (prevI >= maxI) a0 = maxI;
            if ((m.mState & Motion::STATE_ENDING) && !(m.mAttr & Motion::ATTR_NO_LOOKAHEAD)) {
                hasB = true;
                b0 = a1;
                b1 = maxI;
            }
        } else {
            hasA = true;
            a0 = cur;
            a1 = prevI;
        }
        const s64 limit = static_cast<s64>(maxI) - 1;
        auto spanEnd = [&](s64 v) { return static_cast<s32>(std::max<s64>(std::min(v, limit), INT32_MIN)); };
        const s32 sa0 = spanEnd(a0), sa1 = spanEnd(a1), sb0 = spanEnd(b0), sb1 = spanEnd(b1);
        if (!(m.mAttr & Motion::ATTR_FROZEN)) {
            for (u32 t = 0; t < 4; ++t) {
                m.mPrevSequence[t] = m.mSequence[t];
                m.mSequence[t] = (hasA ? m.getSequence(t, sa0, sa1) : 0) | (hasB ? m.getSequence(t, sb0, sb1) : 0);
            }
            if (m.mpKeyFrameWork)
                for (u32 c = 0; c < mKeyFrameNumSetting; ++c) m.mpKeyFrameWork[c].mPrev = m.mpKeyFrameWork[c].mValue;
            m.updateKeyFrames(m.mFrame);
        }
        m.mLastStep = step;
    }
}

void uModel::applyPoseSnapshots() {
    bool fading = false;
    for (u32 i = 0; i < mBlendNum; ++i) fading = fading || (mMotion[i].mState & Motion::STATE_FADING);
    if (!fading) {
        mStickyAttr = 0;
        return;
    }
    if (!mpPoseSnapshot) return;
    for (u32 j = 0; j < mJointNum; ++j) {
        const PoseSnapshot& s = mpPoseSnapshot[j];
        if (s.mLayer < 0 || s.mLayer >= static_cast<s32>(LAYER_NUM)) continue;
        Joint& joint = mJoint[j];
        if (joint.mAttr & (Joint::ATTR_NO_MOTION | Joint::ATTR_NO_SNAPSHOT)) continue;
        const f32 w = mMotion[s.mLayer].mInterRate;
        if (w == 0.0f) continue;
        joint.mQuat = nModelMath::nlerp(joint.mQuat, s.mQuat, w);
        joint.mTrans = nModelMath::lerp3(joint.mTrans, s.mTrans, w);
        joint.mScale = nModelMath::lerp3(joint.mScale, s.mScale, w);
    }
}

// ---- root motion ----

void uModel::updateRootMotion() {
    using namespace nModelMath;
    KzVector3 a = zeroVector(), q = identityQuat();
    bool first = true;
    for (u32 i = 0; i < mBlendNum; ++i) {
        Motion& m = mMotion[i];
        if (!m.hasMotion()) continue;
        const bool mirror = muMirrorsRoot(m.mAttr);
        auto sampleRoot = [&](f32 frame, KzVector3* t, KzVector3* r) {
            *t = muTrans(m.mRootTransCursor.sample(frame));
            *r = m.mRootQuatCursor.sample(frame);
            if (mirror) muMirror(t, r);
        };
        KzVector3 t, rq;
        sampleRoot(m.mSampleFrame, &t, &rq);
        m.mRootTrans = t;
        m.mRootQuat = rq;
        if (!(m.mAttr & Motion::ATTR_NO_ROOT)) {
            const f32 wt = m.mRootTransCursor.getWeight() * m.mBlend;
            const f32 wr = m.mRootQuatCursor.getWeight() * m.mBlend;
            KzVector3 ct, cr;
            if (m.mAttr & (Motion::ATTR_ABS_TRANS | Motion::ATTR_ABS_TRANS_SCALED)) {
                ct = t;
                cr = rq;
            } else {
                const KzVector3 prevInv = inverse(m.mPrevQuat);
                cr = mul(prevInv, rq);
                ct = rotate(mul(mQuat, prevInv), t - m.mPrevTrans);
            }
            if (first) {
                a = ct;
                q = cr;
                first = false;
            } else if (m.mAttr & Motion::ATTR_ADDITIVE) {
                a += ct * wt;
                q = mul(nlerp(identityQuat(), cr, wr), q);
            } else {
                a = lerp3(a, ct, wt);
                q = nlerp(q, cr, wr);
            }
        }
        KzVector3 e, er;
        if (m.mState & Motion::STATE_ENDING) {
            sampleRoot(m.mFrameMax, &e, &er);
            const KzVector3 inv = inverse(rq);
            m.mRestTrans = rotate(inv, e - t);
            m.mRestQuat = mul(inv, er);
        } else if (!(m.mState & Motion::STATE_END)) {
            sampleRoot(m.mNextSampleFrame, &e, &er);
            const KzVector3 inv = inverse(rq);
            m.mRestTrans = rotate(inv, e - t);
            m.mRestQuat = mul(inv, er);
        } else if (!(m.mPrevState & Motion::STATE_ENDING)) {
            KzVector3 p, pr;
            sampleRoot(m.mFrameMax, &e, &er);
            sampleRoot(m.mPrevFrame, &p, &pr);
            const KzVector3 inv = inverse(pr);
            m.mRestTrans = rotate(inv, e - p);
            m.mRestQuat = mul(inv, er);
        }
        m.mPrevTrans = muTrans(t);
        m.mPrevQuat = rq;
    }
    if (first) {
        mDeltaPos = zeroVector();
        mDeltaQuat = identityQuat();
        return;
    }
    const u32 attr0 = mMotion[0].mAttr;
    if (attr0 & Motion::ATTR_ABS_TRANS_SCALED) {
        mPos = KzVector3(a.x * mScale.x, a.y * mScale.y, a.z * mScale.z, 0.0f);
        mDeltaPos = zeroVector();
    } else if (attr0 & Motion::ATTR_ABS_TRANS) {
        mPos = muTrans(a);
        mDeltaPos = zeroVector();
    } else {
        const KzVector3 local = rotate(inverse(mQuat), a);
        const KzVector3 scaled(local.x * mNullTransScale.x * mScale.x, local.y * mNullTransScale.y * mScale.y,
                               local.z * mNullTransScale.z * mScale.z, 0.0f);
        const KzVector3 world = rotate(mQuat, scaled);
        mPos = muTrans(mPos + world);
        mDeltaPos = world;
    }
    if (attr0 & Motion::ATTR_ABS_ROT) {
        mQuat = q;
        mDeltaQuat = identityQuat();
    } else {
        mQuat = normalize4(mul(mQuat, q));
        mDeltaQuat = q;
    }
}
