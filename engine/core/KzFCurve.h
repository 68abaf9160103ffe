#pragma once
// KzFCurve: a function curve from frame numbers to a float value through a
// list of keys, each with its own interpolation kind and tangents. The keys
// and the curve are reflected so that tools and object files edit them;
// resources that keep their curves as rows of raw key records evaluate them
// with KzFCurve::evaluateKeys.
//
// Evaluating frame f on segment b of a row of n keys:
//   b + 1 >= n ? keys[n - 1].value : KzFCurve::evaluateKeys(f, &keys[b], &keys[b + 1], rowDefault)
#include "engine/core/KzArray.h"
#include "engine/core/KzObject.h"
#include "engine/core/KzTypes.h"

class KzFCurve : public KzObject {
    KZ_DTI_DECLARE(KzFCurve)
public:
    // How the segment from a key to the next one is evaluated.
    enum Interpolation : u32 {
        INTERP_DEFAULT = 0,  // the curve's default value
        INTERP_CONSTANT = 1,
        INTERP_LINEAR = 2,
        INTERP_BEZIER = 3,
        INTERP_HERMITE = 4,
    };

    // The raw key record (36 bytes) that resources store in rows.
    struct KeyRecord {
        s32 frame = 0;
        u32 interpolation = INTERP_LINEAR;
        f32 value = 0.0f;  // value at the key (constant, linear, Bezier)
        f32 rtany = 0.0f;  // Bezier: right control offset in value; Hermite: outgoing slope per frame
        f32 ltany = 0.0f;  // Bezier: left control offset in value; Hermite: incoming slope per frame
        f32 right = 0.0f;  // value leaving the key (Hermite start value)
        f32 left = 0.0f;   // value arriving at the key (Hermite end value)
        f32 rtanx = 0.0f;  // Bezier: right control offset in frames
        f32 ltanx = 0.0f;  // Bezier: left control offset in frames
    };

    // One reflected key: the object header followed by the raw record.
    class Key : public KzObject, public KeyRecord {
        KZ_DTI_DECLARE(Key)
    public:
        Key() = default;
        void createProperty(KzPropertyList* list) override;
    };

    // Default value 0 and two linear keys at frame 0.
    KzFCurve();
    // Deletes every key and gives the array storage back.
    ~KzFCurve() override;
    KzFCurve(const KzFCurve&) = delete;
    KzFCurve& operator=(const KzFCurve&) = delete;

    void createProperty(KzPropertyList* list) override;

    u32 getKeyCount() const { return mKeys.mLength; }
    Key* getKey(u32 index) const {
        return index < mKeys.mLength ? static_cast<Key*>(mKeys.mpArray[index]) : nullptr;
    }

    // The value at frame f on the segment from k0 to k1, by k0's kind; 0 for
    // an unknown kind. Two keys on the same frame give k0's end of the segment.
    static f32 evaluateKeys(f32 frame, const KeyRecord* k0, const KeyRecord* k1, f32 defaultValue);

    // Basis conversions to power-basis coefficients (c3, c2, c1, c0) of
    // ((c3 u + c2) u + c1) u + c0.
    static void bezierToPower(f32 out[4], const f32 in[4]);  // P0, P1, P2, P3
    static void hermiteToPower(f32 out[4], const f32 in[4]); // p0, m0, p1, m1

    f32 mDefaultValue = 0.0f;
    KzArray mKeys;  // Key objects in frame order; the curve deletes them itself
};

static_assert(sizeof(KzFCurve::KeyRecord) == 36);
