#include "engine/model/TrackCursor.h"

#include <cmath>

namespace {

constexpr KzVector3 kCursorIdentity{0.0f, 0.0f, 0.0f, 1.0f};

// Fraction of an n-bit code: (c - 8) / (2^n - 16).
inline f32 cursorFraction(u32 code, f32 divisor) { return static_cast<f32>(static_cast<s32>(code) - 8) / divisor; }

// A 14-bit two's-complement integer.
inline s32 cursorSigned14(u64 bits) { return static_cast<s32>(static_cast<u32>(bits & 0x3FFF) << 18) >> 18; }

inline bool cursorIsQuaternion(u32 codec) { return codec == 6 || codec == 7 || codec == 9 || codec >= 11; }

inline KzVector3 cursorNormalise(KzVector3 q) {
    const f32 sq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // A near-zero quaternion has no direction and is left as it is.
    if (sq < 1.1920929e-7f) return q;
    const f32 inv = 1.0f / std::sqrt(sq);
    return {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

inline KzVector3 cursorLerp4(const KzVector3& a, const KzVector3& b, f32 t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

u64 cursorLe64(const u8* p) { return u64{lmt::le32(p)} | u64{lmt::le32(p + 4)} << 32; }

}  // namespace

void TrackCursor::init(const rMotionList* list, const rMotionList::MotionInfo* motion,
                       const rMotionList::MotionTrack* track) {
    *this = TrackCursor();
    if (!list || !track) return;
    mpTrack = track;
    mCodec = track->codec();
    mWeight = track->weight();
    mConstant = track->constant();
    mKeySize = rMotionList::keySize(mCodec);
    mpFirstKey = list->getKeys(track);
    mpKey = mpFirstKey;
    if (const rMotionList::TrackBounds* bounds = list->getBounds(track)) {
        for (u32 i = 0; i < 4; ++i) {
            mScale[i] = bounds->scale(i);
            mBias[i] = bounds->bias(i);
        }
    }
    if (mpFirstKey && rMotionList::isPerFrameCodec(mCodec)) {
        const u32 frames = motion && motion->frameNum() ? motion->frameNum() : 1;
        mpLastKey = mpFirstKey + u64{frames - 1} * mKeySize;
    }
}

KzVector3 TrackCursor::decode(const u8* key, f32 t) const {
    auto raw = [this](const u8* k) -> KzVector3 {
        switch (mCodec) {
            case 3:
            case 8: return {lmt::leF32(k), lmt::leF32(k + 4), lmt::leF32(k + 8), 0.0f};
            case 4:
                return {mBias[0] + mScale[0] * cursorFraction(lmt::le16(k), 65520.0f),
                        mBias[1] + mScale[1] * cursorFraction(lmt::le16(k + 2), 65520.0f),
                        mBias[2] + mScale[2] * cursorFraction(lmt::le16(k + 4), 65520.0f), 0.0f};
            case 5:
                return {mBias[0] + mScale[0] * cursorFraction(k[0], 240.0f),
                        mBias[1] + mScale[1] * cursorFraction(k[1], 240.0f),
                        mBias[2] + mScale[2] * cursorFraction(k[2], 240.0f), 0.0f};
            case 6: {
                const u64 v = cursorLe64(k);
                constexpr f32 inv = 1.0f / 4096.0f;
                return {cursorSigned14(v >> 42) * inv, cursorSigned14(v >> 28) * inv, cursorSigned14(v >> 14) * inv,
                        cursorSigned14(v) * inv};
            }
            case 7: {
                const u32 v = lmt::le32(k);
                return {mBias[0] + mScale[0] * cursorFraction((v >> 21) & 0x7F, 112.0f),
                        mBias[1] + mScale[1] * cursorFraction((v >> 14) & 0x7F, 112.0f),
                        mBias[2] + mScale[2] * cursorFraction((v >> 7) & 0x7F, 112.0f),
                        mBias[3] + mScale[3] * cursorFraction(v & 0x7F, 112.0f)};
            }
            case 9: return {lmt::leF32(k), lmt::leF32(k + 4), lmt::leF32(k + 8), lmt::leF32(k + 12)};
            case 11:
            case 12:
            case 13: {
                // One axis and w from the key, the other two from the bias.
                const u32 v = lmt::le32(k);
                const u32 axis = mCodec - 11;
                f32 q[4] = {mBias[0], mBias[1], mBias[2], 0.0f};
                q[axis] = mBias[axis] + mScale[axis] * cursorFraction(v & 0x3FFF, 16368.0f);
                q[3] = mBias[3] + mScale[3] * cursorFraction((v >> 14) & 0x3FFF, 16368.0f);
                return {q[0], q[1], q[2], q[3]};
            }
            case 14: {
                const u32 h0 = lmt::le16(k), h1 = lmt::le16(k + 2), h2 = lmt::le16(k + 4);
                const u32 cx = h0 & 0x7FF;
                const u32 cy = (h0 >> 11) << 6 | (h1 & 0x3F);
                const u32 cz = (h1 >> 6) << 1 | (h2 & 1);
                const u32 cw = (h2 >> 1) & 0x7FF;
                return {mBias[0] + mScale[0] * cursorFraction(cx, 2032.0f),
                        mBias[1] + mScale[1] * cursorFraction(cy, 2032.0f),
                        mBias[2] + mScale[2] * cursorFraction(cz, 2032.0f),
                        mBias[3] + mScale[3] * cursorFraction(cw, 2032.0f)};
            }
            case 15: {
                const u32 cx = u32{k[0]} << 1 | (k[1] & 1);
                const u32 cy = (u32{k[1]} >> 1) << 2 | (k[2] & 3);
                const u32 cz = (u32{k[2]} >> 2) << 3 | (k[3] & 7);
                const u32 cw = (u32{k[3]} >> 3) << 4 | (k[4] & 0xF);
                return {mBias[0] + mScale[0] * cursorFraction(cx, 496.0f),
                        mBias[1] + mScale[1] * cursorFraction(cy, 496.0f),
                        mBias[2] + mScale[2] * cursorFraction(cz, 496.0f),
                        mBias[3] + mScale[3] * cursorFraction(cw, 496.0f)};
            }
            default: return kCursorIdentity;
        }
    };
    const bool quaternion = cursorIsQuaternion(mCodec);
    KzVector3 q0 = raw(key);
    if (t == 0.0f) return quaternion && mCodec != 9 ? cursorNormalise(q0) : q0;
    KzVector3 q1 = raw(key + mKeySize);
    if (!quaternion) {
        KzVector3 v = cursorLerp4(q0, q1, t);
        v.w = 0.0f;
        return v;
    }
    if (mCodec != 9) {
        q0 = cursorNormalise(q0);
        q1 = cursorNormalise(q1);
    }
    if (q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w < 0.0f) q1 = {-q1.x, -q1.y, -q1.z, -q1.w};
    return cursorNormalise(cursorLerp4(q0, q1, t));
}

KzVector3 TrackCursor::sample(f32 x) {
    if (!mpTrack) return kCursorIdentity;
    if (mCodec == 1 || mCodec == 2) return mConstant;
    if (!mpKey || mKeySize == 0) return kCursorIdentity;
    if (mTime > x && mTime - x > x) {
        mpKey = mpFirstKey;
        mTime = 0.0f;
    }
    if (x >= mTime) {
        f32 d = static_cast<f32>(rMotionList::keyDuration(mCodec, mpKey));
        for (;;) {
            // An end key, or the last key of a per-frame track, holds from its start on.
            if (d == 0.0f || mpKey == mpLastKey) return decode(mpKey, 0.0f);
            if (mTime + d > x) return decode(mpKey, (x - mTime) / d);
            mpKey += mKeySize;
            mTime += d;
            d = static_cast<f32>(rMotionList::keyDuration(mCodec, mpKey));
        }
    }
    while (mpKey != mpFirstKey) {
        mpKey -= mKeySize;
        const f32 d = static_cast<f32>(rMotionList::keyDuration(mCodec, mpKey));
        mTime -= d;
        if (x >= mTime) return decode(mpKey, (x - mTime) / d);
    }
    return decode(mpKey, 0.0f);
}

// ---- single-value tracks ----

namespace {

u32 floatCursorKeySize(u32 codec) {
    switch (codec) {
        case 3: return 8;
        case 4: return 4;
        case 5: return 2;
        default: return 0;
    }
}

u32 floatCursorDuration(u32 codec, const u8* key) {
    switch (codec) {
        case 3: return lmt::le32(key + 4);
        case 4: return lmt::le16(key + 2);
        case 5: return key[1];
        default: return 0;
    }
}

}  // namespace

void FloatTrackCursor::init(const FloatTrack* track) {
    mpTrack = track;
    mTime = 0.0f;
    mpKey = track ? track->mpKeys : nullptr;
}

f32 FloatTrackCursor::decode(const u8* key, f32 t) const {
    const u32 codec = mpTrack->mCodec & 0xFF;
    auto value = [&](const u8* k) -> f32 {
        switch (codec) {
            case 3: return lmt::leF32(k);
            case 4: return mpTrack->mBias + mpTrack->mScale * cursorFraction(lmt::le16(k), 65520.0f);
            case 5: return mpTrack->mBias + mpTrack->mScale * cursorFraction(k[0], 240.0f);
            default: return 0.0f;
        }
    };
    const f32 y0 = value(key);
    if (t == 0.0f) return y0;
    return (1.0f - t) * y0 + t * value(key + floatCursorKeySize(codec));
}

f32 FloatTrackCursor::sample(f32 x) {
    if (!mpTrack) return 0.0f;
    const u32 codec = mpTrack->mCodec & 0xFF;
    if (codec == 2) return mpTrack->mBias;
    // Codecs 0 and 1 (and unknown ones) read no keys and give 0.
    const u32 size = floatCursorKeySize(codec);
    if (size == 0 || !mpKey) return 0.0f;
    const u8* first = mpTrack->mpKeys;
    if (mTime > x && mTime - x > x) {
        mpKey = first;
        mTime = 0.0f;
    }
    if (x >= mTime) {
        f32 d = static_cast<f32>(floatCursorDuration(codec, mpKey));
        for (;;) {
            if (d == 0.0f) return decode(mpKey, 0.0f);
            if (mTime + d > x) return decode(mpKey, (x - mTime) / d);
            mpKey += size;
            mTime += d;
            d = static_cast<f32>(floatCursorDuration(codec, mpKey));
        }
    }
    while (mpKey != first) {
        mpKey -= size;
        const f32 d = static_cast<f32>(floatCursorDuration(codec, mpKey));
        mTime -= d;
        if (x >= mTime) return decode(mpKey, (x - mTime) / d);
    }
    return decode(mpKey, 0.0f);
}
