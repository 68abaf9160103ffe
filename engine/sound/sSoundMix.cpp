// The positional mix: directions on a 4,096-step circle around each
// listener, pair panning between the enclosing speakers, spreading near the
// listener, a loudness boost for partly panned gains, distance and
// directional curves, and the doppler shift from the change of distance.
#include <cmath>

#include "engine/sound/rSoundCurveSet.h"
#include "engine/sound/rSoundDirectionalSet.h"
#include "engine/sound/sSoundVoice.h"
#include "engine/unit/uCoord.h"

namespace {

enum : u32 { PAN_FL = 0, PAN_FR = 1, PAN_C = 2, PAN_LFE = 3, PAN_LS = 4, PAN_RS = 5 };

struct MixBoostTable {
    f32 value[128];
    MixBoostTable() {
        for (u32 i = 0; i < 127; ++i)
            value[i] = static_cast<f32>(std::round(0.105 * std::sin(3.14159265358979323846 * i / 128.0) * 1e6) / 1e6);
        value[127] = 0.0f;
    }
};

const MixBoostTable& mixBoostTable() {
    static const MixBoostTable table;
    return table;
}

// The table index of a gain: limited to the table, whatever the gain.
u32 mixBoostIndex(f32 gain) {
    const f32 scaled = gain * 127.0f;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 127.0f) return 127;
    return static_cast<u32>(scaled);
}

void mixSpeakerVector(s32 step, f32 out[3]) {
    const f32 a = static_cast<f32>(step) * 3.14159265f / 2048.0f;
    out[0] = -std::cos(a);
    out[1] = 0.0f;
    out[2] = std::sin(a);
}

}  // namespace

f32 sSound::boost(u32 index) { return index < 128 ? mixBoostTable().value[index] : 0.0f; }

u16 sSound::getListenerAngle(const Listener& listener, const KzVector3& p) {
    const KzMatrix& m = listener.inverse;
    const f32 x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    const f32 z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
    if (x == 0.0f && z == 0.0f) return 1024;
    const f32 step = 5120.0f - std::atan2(-x, -z) * 2048.0f * 0.31830987f;
    if (!std::isfinite(step)) return 1024;
    return static_cast<u16>(static_cast<s32>(step) & 0xFFF);
}

void sSound::panBetweenSpeakers(f32 pan[6], s32 a) const {
    for (u32 k = 0; k < 6; ++k) pan[k] = 0.0f;
    const s32 lf = mSpeakerStep[0], rf = mSpeakerStep[1], lr = mSpeakerStep[2], rr = mSpeakerStep[3];
    auto ratio = [](s32 num, s32 den) { return den != 0 ? static_cast<f32>(num) / static_cast<f32>(den) : 1.0f; };
    if (lf < a && a <= 1024) {
        pan[PAN_C] = ratio(a - lf, 1024 - lf);
        pan[PAN_FL] = 1.0f - pan[PAN_C];
    } else if (1024 < a && a <= rf) {
        pan[PAN_FR] = ratio(a - 1024, rf - 1024);
        pan[PAN_C] = 1.0f - pan[PAN_FR];
    } else if (rf < a && a <= rr) {
        pan[PAN_RS] = ratio(a - rf, rr - rf);
        pan[PAN_FR] = 1.0f - pan[PAN_RS];
    } else if (rr < a && a <= lr) {
        pan[PAN_LS] = ratio(a - rr, lr - rr);
        pan[PAN_RS] = 1.0f - pan[PAN_LS];
    } else {
        auto w = [](s32 s) { return (s - 1024) & 0xFFF; };
        pan[PAN_LS] = ratio(w(a) - w(lf), w(lr) - w(lf));
        pan[PAN_FL] = 1.0f - pan[PAN_LS];
    }
}

void sSound::spreadPan(f32 pan[6], f32 x, s32 a) const {
    f32 h = pan[PAN_FL] + pan[PAN_FR] + pan[PAN_C] + pan[PAN_LS] + pan[PAN_RS];
    h = (1.4749999f - h) * (1.0f - x) + h;
    const f32 g = static_cast<f32>(a) * 0.00048828125f * 3.1415927f;
    const f32 s[3] = {-std::cos(g) * x, 0.0f, std::sin(g) * x};
    f32 vec[6][3] = {};
    mixSpeakerVector(mSpeakerStep[0], vec[PAN_FL]);
    mixSpeakerVector(mSpeakerStep[1], vec[PAN_FR]);
    vec[PAN_C][2] = 1.0f;
    mixSpeakerVector(mSpeakerStep[2], vec[PAN_LS]);
    mixSpeakerVector(mSpeakerStep[3], vec[PAN_RS]);
    auto closeness = [&](u32 k) {
        const f32 dx = vec[k][0] - s[0], dy = vec[k][1] - s[1], dz = vec[k][2] - s[2];
        return 2.0f - std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    const s32 lf = mSpeakerStep[0], rf = mSpeakerStep[1], lr = mSpeakerStep[2], rr = mSpeakerStep[3];
    bool inPair[6] = {};
    if (a <= lf || a > lr) {
        inPair[PAN_FL] = inPair[PAN_LS] = true;
    } else if (lf < a && a < 1024) {
        inPair[PAN_FL] = inPair[PAN_C] = true;
    } else if (a == 1024) {
        inPair[PAN_C] = true;
    } else if (a <= rf) {
        inPair[PAN_FR] = inPair[PAN_C] = true;
    } else if (a <= rr) {
        inPair[PAN_FR] = inPair[PAN_RS] = true;
    } else {
        inPair[PAN_LS] = inPair[PAN_RS] = true;
    }
    static const u32 kFive[5] = {PAN_FL, PAN_FR, PAN_C, PAN_LS, PAN_RS};
    f32 pairSum = 0.0f;
    f32 closeSum = 0.0f;
    for (u32 k : kFive) {
        if (inPair[k]) {
            pan[k] = (pan[k] - 0.295f) * x + 0.295f;
            pairSum += pan[k];
        } else {
            closeSum += closeness(k);
        }
    }
    for (u32 k : kFive)
        if (!inPair[k]) pan[k] = closeSum > 0.0f ? closeness(k) * (h - pairSum) / closeSum : 0.0f;
    const f32 front = 0.83333f + 0.16666f * x;
    const f32 rear = 1.25f - 0.25f * x;
    pan[PAN_FL] *= front;
    pan[PAN_FR] *= front;
    pan[PAN_C] *= front;
    pan[PAN_LS] *= rear;
    pan[PAN_RS] *= rear;
}

void sSound::applyCentrePercent(f32 pan[6], u32 centrePercent) {
    const f32 j = static_cast<f32>(centrePercent) * 0.01f;
    const f32 c = pan[PAN_C];
    const f32 side = (c - j * c) * 0.5f;
    pan[PAN_FL] += side;
    pan[PAN_FR] += side;
    pan[PAN_C] = j * c;
}

void sSound::correctVolume(f32 pan[6], u32 centrePercent, f32 x) const {
    if (!mCorrectVolume) return;
    const f32 c = pan[PAN_C] == 0.0f ? 1.0f : (1.0f - static_cast<f32>(centrePercent) * 0.01f) * 0.18f + 0.82f;
    pan[PAN_FL] += boost(mixBoostIndex(pan[PAN_FL])) * x * c;
    pan[PAN_FR] += boost(mixBoostIndex(pan[PAN_FR])) * x * c;
    pan[PAN_C] += boost(mixBoostIndex(pan[PAN_C])) * x * c;
    pan[PAN_LFE] += boost(mixBoostIndex(pan[PAN_LFE])) * x;
    pan[PAN_LS] += boost(mixBoostIndex(pan[PAN_LS])) * x;
    pan[PAN_RS] += boost(mixBoostIndex(pan[PAN_RS])) * x;
}

void sSound::cVoice::mix(f32 main, f32 send, f32 lfe) {
    for (f32& v : mOutput) v = 0.0f;
    mSendLevel = 0.0f;
    mMeanGain = 0.0f;
    if (!mpSystem) return;
    const sSound& sys = *mpSystem;
    const u32 bits = listenerBits();
    const rSoundCurveSet* curves = sys.mpCurveSet;
    const rSoundDirectionalSet* directional = sys.mpDirectionalSet;

    auto directionalGain = [&](s32 step) {
        if (!directional || mDirectionalCurve == -1) return 1.0f;
        s32 m = (step - 1024) & 0xFFF;
        if (m > 2048) m = 4096 - m;
        return directional->getValue(static_cast<u32>(mDirectionalCurve), static_cast<f32>(m) * 0.00048828125f);
    };
    auto curve = [&](s32 entry, u32 column, f32 distance, s32 step) {
        if (!curves || entry < 0) return 1.0f;
        if (column == 0) return curves->getGain(static_cast<u32>(entry), distance, step);
        if (column == 1) return curves->getReverbSend(static_cast<u32>(entry), distance, step);
        return curves->getLfeSend(static_cast<u32>(entry), distance, step);
    };

    if (mpSpeakerSet) {
        // The channels' places come from the speaker-set evaluation, which
        // is not here yet: such a voice adds no output.
        for (auto& row : mChannelOutput)
            for (f32& v : row) v = 0.0f;
        for (f32& v : mChannelSend) v = 0.0f;
    } else if (mChannels == 1) {
        f32 pan[6];
        if (mPositionMode != 0) {
            f32 largest = 0.0f, sum = 0.0f, lfeMax = 0.0f, sendMax = 0.0f;
            u32 counted = 0;
            for (u32 j = 0; j < LISTENER_NUM; ++j) {
                if (!(bits >> j & 1)) continue;
                s32 step = mDirection == -1 ? sys.getListenerAngle(sys.mListeners[j], mPosition) : mDirection * 16;
                step = (step + static_cast<s32>(mPanOffset * 2048.0f)) & 0xFFF;
                mAngle[j] = static_cast<u16>(step);
                const f32 d = directionalGain(step);
                const f32 a = curve(mCurveA, 0, mDistance[j], step);
                const f32 b = curve(mCurveB, 1, mDistance[j], step);
                const f32 cc = curve(mCurveC, 2, mDistance[j], step);
                mCurveAValue[j] = a;
                mCurveBValue[j] = b;
                mCurveCValue[j] = cc;
                sys.panBetweenSpeakers(pan, step);
                f32 x = 1.0f;
                if (mDistance[j] < mSpreadRadius) {
                    x = mDistance[j] / mSpreadRadius;
                    sys.spreadPan(pan, x, step);
                }
                applyCentrePercent(pan, mCenterPercent);
                sys.correctVolume(pan, mCenterPercent, x);
                const f32 n = a * main * mListenerGain[j] * d * mChannelGain[0] * mGain;
                mMeanGain += n;
                f32 part = 0.0f;
                for (u32 k = 0; k < 6; ++k) {
                    if (k == PAN_LFE) continue;
                    mOutput[k] += n * pan[k];
                    part += n * pan[k];
                }
                if (part > largest) largest = part;
                sum += part;
                const f32 lfeJ = cc * lfe * mListenerGain[j] * d * mChannelGain[0] * mLfeSendScale;
                if (lfeJ > lfeMax) lfeMax = lfeJ;
                const f32 sendJ = send * b * mListenerGain[j] * d * mSendGain;
                if (sendJ > sendMax) sendMax = sendJ;
                ++counted;
            }
            mOutput[PAN_LFE] = lfeMax;
            mSendLevel = sendMax;
            if (counted >= 2) {
                if (sum > 0.0f)
                    for (u32 k = 0; k < 6; ++k)
                        if (k != PAN_LFE) mOutput[k] *= largest / sum;
                mMeanGain /= static_cast<f32>(counted);
            }
        } else {
            const s32 step = (mDirection * 16 + static_cast<s32>(mPanOffset * 2048.0f)) & 0xFFF;
            const f32 d = directionalGain(step);
            f32 l = 1.0f;
            for (u32 j = 0; j < LISTENER_NUM; ++j)
                if (bits >> j & 1) l *= mListenerGain[j];
            sys.panBetweenSpeakers(pan, step);
            applyCentrePercent(pan, mCenterPercent);
            sys.correctVolume(pan, mCenterPercent, 1.0f);
            const f32 a = l * main * d * mChannelGain[0] * mGain;
            mMeanGain = a;
            for (u32 k = 0; k < 6; ++k)
                if (k != PAN_LFE) mOutput[k] = pan[k] * a;
            mOutput[PAN_LFE] = l * lfe * d * mChannelGain[0] * mLfeSendScale;
            mSendLevel = l * send * d * mSendGain;
        }
    } else if (mChannels == 2 || mChannels == 6) {
        const bool surround = mChannels == 6;
        static const u32 kFive[5] = {PAN_FL, PAN_FR, PAN_C, PAN_LS, PAN_RS};
        const bool withLfe = surround || sys.mIsStereoLFE;
        if (mPositionMode != 0) {
            f32 largest = 0.0f, sum = 0.0f, lfeMax = 0.0f, bMax = 0.0f;
            u32 counted = 0;
            for (u32 j = 0; j < LISTENER_NUM; ++j) {
                if (!(bits >> j & 1)) continue;
                const u16 step = sys.getListenerAngle(sys.mListeners[j], mPosition);
                mAngle[j] = step;
                const f32 a = curve(mCurveA, 0, mDistance[j], step);
                const f32 b = curve(mCurveB, 1, mDistance[j], step);
                mCurveAValue[j] = a;
                mCurveBValue[j] = b;
                const f32 aj = a * main * mGain;
                f32 part = 0.0f;
                if (surround) {
                    for (u32 k : kFive) {
                        mOutput[k] += mChannelGain[k] * aj;
                        part += mChannelGain[k] * aj;
                    }
                } else {
                    mOutput[PAN_FL] += mChannelGain[0] * aj;
                    mOutput[PAN_FR] += mChannelGain[1] * aj;
                    part = (mChannelGain[0] + mChannelGain[1]) * aj;
                }
                mMeanGain += aj;
                if (part > largest) largest = part;
                sum += part;
                if (b > bMax) bMax = b;
                if (withLfe) {
                    const f32 cc = curve(mCurveC, 2, mDistance[j], step);
                    mCurveCValue[j] = cc;
                    const f32 lfeJ = cc * lfe * mChannelGain[3] * mLfeSendScale;
                    if (lfeJ > lfeMax) lfeMax = lfeJ;
                }
                ++counted;
            }
            mSendLevel = bMax * send * mSendGain;
            if (withLfe) mOutput[PAN_LFE] = lfeMax;
            if (counted >= 2) {
                if (sum > 0.0f)
                    for (u32 k : kFive) mOutput[k] *= largest / sum;
                mMeanGain /= static_cast<f32>(counted);
            }
        } else {
            const f32 a = main * mGain;
            if (surround) {
                for (u32 k : kFive) mOutput[k] = mChannelGain[k] * a;
            } else {
                mOutput[PAN_FL] = mChannelGain[0] * a;
                mOutput[PAN_FR] = mChannelGain[1] * a;
            }
            mMeanGain = a;
            mSendLevel = mSendGain * send;
            if (withLfe) mOutput[PAN_LFE] = mChannelGain[3] * lfe * mLfeSendScale;
        }
    }
    for (f32& v : mOutput) {
        if (!std::isfinite(v)) v = 0.0f;
        if (v > 2.0f) v = 2.0f;
    }
    if (!std::isfinite(mSendLevel)) mSendLevel = 0.0f;
    if (mSendLevel > 2.0f) mSendLevel = 2.0f;
}

void sSound::cVoice::measure() {
    if (!mpSystem) return;
    const sSound& sys = *mpSystem;
    if (mPositionMode == 2 && mpFollowUnit) {
        const u32 state = mpFollowUnit->getState();
        if (state != cUnit::STATE_NEW && state != cUnit::STATE_ACTIVE) {
            mpFollowUnit = nullptr;
        } else if (const KzMatrix* joint = mpFollowUnit->getJointMatrix(mJointNo)) {
            if (mOffset[0] == 0.0f && mOffset[1] == 0.0f && mOffset[2] == 0.0f) {
                mPosition = KzVector3(joint->m[3][0], joint->m[3][1], joint->m[3][2], 0.0f);
            } else {
                mPosition = joint->transformPoint(KzVector3(mOffset[0], mOffset[1], mOffset[2], 0.0f));
            }
        }
    }
    f32 q = 0.0f;
    if (!mpSpeakerSet && mPositionMode != 0) {
        const u32 bits = listenerBits();
        f32 sumNew = 0.0f, sumOld = 0.0f;
        u32 count = 0;
        f32 fresh[4] = {};
        for (u32 j = 0; j < LISTENER_NUM; ++j) {
            if (!(bits >> j & 1)) continue;
            const KzMatrix& m = sys.mListeners[j].matrix;
            const KzVector3 at(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f);
            fresh[j] = (mPosition - at).length();
            sumNew += fresh[j];
            sumOld += mDistance[j];
            ++count;
        }
        // No listener hears the voice: nothing to measure against.
        if (count > 0) {
            q = (sumNew - sumOld) / static_cast<f32>(count);
            mMeanDistance = sumOld / static_cast<f32>(count);
            for (u32 j = 0; j < LISTENER_NUM; ++j)
                if (bits >> j & 1) mDistance[j] = fresh[j];
        }
    }
    if (!(mDopplerFactor > 0.0f)) {
        mDopplerCents = 0;
        return;
    }
    const f32 delta = sys.getDeltaTime();
    const f32 sonic = sys.mSonicSpeed;
    if (!(delta > 0.0f) || !(sonic > 0.0f)) {
        mDopplerCents = 0;
        return;
    }
    const f32 v = q * sys.getFps() / delta;
    const f32 d = sonic + v;
    const f32 ratio = 0.1f * sonic > d ? 10.0f : sonic / d;
    const f32 cents = std::log(ratio) * 1200.0f / 0.6931472f * mDopplerFactor * sys.mDopplerMasterScaler;
    mDopplerCents = std::isfinite(cents) ? static_cast<s32>(cents) : 0;
}
