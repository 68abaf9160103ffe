#include "engine/model/TrackCursor.h"

#include <emmintrin.h>

#include <cmath>

namespace {

constexpr KzVector3 kCursorIdentity{0.0f, 0.0f, 0.0f, 1.0f};

// Fraction of an n-bit code: (c - 8) / (2^n - 16).
inline f32 cursorFraction(u32 code, f32 divisor) { return static_cast<f32>(static_cast<s32>(code) - 8) / divisor; }

inline bool cursorIsQuaternion(u32 codec) { return codec == 6 || codec == 7 || codec == 9 || codec >= 11; }

u64 cursorLe64(const u8* p) { return u64{lmt::le32(p)} | u64{lmt::le32(p + 4)} << 32; }

// Four codes as a vector of their fractions: (c - 8) * inverse divisor.
inline __m128 cursorCodes(u32 x, u32 y, u32 z, u32 w, f32 inverse) {
    const __m128i codes = _mm_setr_epi32(static_cast<int>(x), static_cast<int>(y), static_cast<int>(z), static_cast<int>(w));
    return _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(codes, _mm_set1_epi32(8))), _mm_set1_ps(inverse));
}

inline __m128 cursorDot4(__m128 a, __m128 b) {
    __m128 m = _mm_mul_ps(a, b);
    m = _mm_add_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_add_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
}

// A near-zero quaternion has no direction and is left as it is.
inline __m128 cursorNormalise(__m128 q) {
    const __m128 sq = cursorDot4(q, q);
    const __m128 keep = _mm_cmplt_ps(sq, _mm_set1_ps(1.1920929e-7f));
    const __m128 n = _mm_div_ps(q, _mm_sqrt_ps(_mm_max_ps(sq, _mm_set1_ps(1.1920929e-7f))));
    return _mm_or_ps(_mm_and_ps(keep, q), _mm_andnot_ps(keep, n));
}

inline KzVector3 cursorStore(__m128 v) {
    KzVector3 out;
    _mm_store_ps(&out.x, v);
    return out;
}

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

__m128 TrackCursor::decodeKey(const u8* k) const {
    const __m128 scale = _mm_load_ps(mScale);
    const __m128 bias = _mm_load_ps(mBias);
    switch (mCodec) {
        case 3: {
            // x, y, z and the duration word, which is dropped.
            const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
            return _mm_and_ps(_mm_loadu_ps(reinterpret_cast<const f32*>(k)), xyz);
        }
        case 8: return _mm_setr_ps(lmt::leF32(k), lmt::leF32(k + 4), lmt::leF32(k + 8), 0.0f);
        case 4:
            return _mm_add_ps(bias, _mm_mul_ps(scale, cursorCodes(lmt::le16(k), lmt::le16(k + 2), lmt::le16(k + 4), 8,
                                                                  1.0f / 65520.0f)));
        case 5: return _mm_add_ps(bias, _mm_mul_ps(scale, cursorCodes(k[0], k[1], k[2], 8, 1.0f / 240.0f)));
        case 6: {
            const u64 v = cursorLe64(k);
            const __m128i shifted = _mm_setr_epi32(static_cast<int>(v >> 42), static_cast<int>(v >> 28),
                                                   static_cast<int>(v >> 14), static_cast<int>(v));
            // Sign-extend the 14-bit integers.
            const __m128i ints = _mm_srai_epi32(_mm_slli_epi32(shifted, 18), 18);
            return _mm_mul_ps(_mm_cvtepi32_ps(ints), _mm_set1_ps(1.0f / 4096.0f));
        }
        case 7: {
            const u32 v = lmt::le32(k);
            return _mm_add_ps(bias, _mm_mul_ps(scale, cursorCodes((v >> 21) & 0x7F, (v >> 14) & 0x7F, (v >> 7) & 0x7F,
                                                                  v & 0x7F, 1.0f / 112.0f)));
        }
        case 9: return _mm_loadu_ps(reinterpret_cast<const f32*>(k));
        case 11:
        case 12:
        case 13: {
            // One axis and w from the key; the other two are the bias (code 8).
            const u32 v = lmt::le32(k);
            const u32 axis = v & 0x3FFF;
            const u32 w = (v >> 14) & 0x3FFF;
            const __m128 f = mCodec == 11   ? cursorCodes(axis, 8, 8, w, 1.0f / 16368.0f)
                             : mCodec == 12 ? cursorCodes(8, axis, 8, w, 1.0f / 16368.0f)
                                            : cursorCodes(8, 8, axis, w, 1.0f / 16368.0f);
            return _mm_add_ps(bias, _mm_mul_ps(scale, f));
        }
        case 14: {
            const u32 h0 = lmt::le16(k), h1 = lmt::le16(k + 2), h2 = lmt::le16(k + 4);
            return _mm_add_ps(bias, _mm_mul_ps(scale, cursorCodes(h0 & 0x7FF, (h0 >> 11) << 6 | (h1 & 0x3F),
                                                                  (h1 >> 6) << 1 | (h2 & 1), (h2 >> 1) & 0x7FF,
                                                                  1.0f / 2032.0f)));
        }
        case 15:
            return _mm_add_ps(bias, _mm_mul_ps(scale, cursorCodes(u32{k[0]} << 1 | (k[1] & 1),
                                                                  (u32{k[1]} >> 1) << 2 | (k[2] & 3),
                                                                  (u32{k[2]} >> 2) << 3 | (k[3] & 7),
                                                                  (u32{k[3]} >> 3) << 4 | (k[4] & 0xF), 1.0f / 496.0f)));
        default: return _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

KzVector3 TrackCursor::decode(const u8* key, f32 t) const {
    const bool quaternion = cursorIsQuaternion(mCodec);
    __m128 q0 = decodeKey(key);
    if (t == 0.0f) return cursorStore(quaternion && mCodec != 9 ? cursorNormalise(q0) : q0);
    __m128 q1 = decodeKey(key + mKeySize);
    const __m128 tt = _mm_set1_ps(t);
    if (!quaternion) return cursorStore(_mm_add_ps(q0, _mm_mul_ps(_mm_sub_ps(q1, q0), tt)));
    if (mCodec != 9) {
        q0 = cursorNormalise(q0);
        q1 = cursorNormalise(q1);
    }
    // The next key turned to the near side when the two point apart.
    const __m128 apart = _mm_cmplt_ps(cursorDot4(q0, q1), _mm_setzero_ps());
    q1 = _mm_xor_ps(q1, _mm_and_ps(apart, _mm_set1_ps(-0.0f)));
    return cursorStore(cursorNormalise(_mm_add_ps(q0, _mm_mul_ps(_mm_sub_ps(q1, q0), tt))));
}

KzVector3 TrackCursor::sampleKeys(f32 x) {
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
