#pragma once
// rCameraBase: base of the camera settings resources. Most hold a numbered
// array of elements, one per camera number; every element begins with the
// interpolation settings (cInterp) the lag and curve processes use when that
// number becomes active.
//
// Two file forms share the element bodies (little-endian):
//   sparse: tag, u32 version 0, u32 slot count n, then per slot a presence
//           byte (positive = an element follows) and the element
//   dense:  tag, u32 count n, then n elements
// A file that ends early leaves the remaining sparse slots empty; a count
// that the rest of the file could not hold, or an element cut short, fails
// the load.
#include <vector>

#include "engine/core/KzCurve.h"
#include "engine/core/KzObject.h"
#include "engine/core/KzVector3.h"
#include "engine/resource/cResource.h"

class KzBufferedReader;
class KzBufferedWriter;
class KzStream;

// Field-by-field reads that remember whether every byte was there.
class CameraFileReader {
public:
    explicit CameraFileReader(KzBufferedReader& reader, KzStream* stream);
    u32 remaining();
    bool ok() const { return mOk; }
    u8 u8v();
    u32 u32v();
    f32 f32v();
    KzVector3 vector4();
    KzVector3 vector3();
    void bytes(void* out, u32 n);

private:
    bool need(u32 n);
    KzBufferedReader& mReader;
    u32 mSize;
    bool mOk = true;
};

class rCameraBase : public cResource {
    KZ_DTI_DECLARE(rCameraBase)
public:
    class cInterp : public KzObject_Game<KzMemoryAllocator::RESOURCE> {
        KZ_DTI_DECLARE(cInterp)
    public:
        static constexpr u32 BODY_SIZE = 5 * 4 + 64;
        cInterp();
        void createProperty(KzPropertyList* list) override;
        virtual bool read(CameraFileReader& in);
        virtual bool write(KzBufferedWriter& out);
        // The five values and the curve.
        void copyFrom(const cInterp& other);

        f32 mLagInterpGamma = 0.75f;
        f32 mLagMainGamma = 0.75f;
        f32 mLagWaitEpsilon = 0.0f;
        f32 mLagMoveEpsilon = 0.0f;
        f32 mInterpSec = 0.0f;
        KzHermiteCurve mHermiteCurve;
    };

    class cPartsSetting : public KzObject_Game<KzMemoryAllocator::RESOURCE> {
        KZ_DTI_DECLARE(cPartsSetting)
    public:
        void createProperty(KzPropertyList* list) override;
        bool read(CameraFileReader& in);
        bool write(KzBufferedWriter& out);
        u8 mFlags = 0;
        u32 mNameCrc = 0;
    };

    rCameraBase();
    ~rCameraBase() override;

    // The reserved operation: null in every camera resource.
    virtual void* reserved(void*) { return nullptr; }
    virtual void createFileProperty(KzPropertyList* list);
    virtual u32 getElementCount();
    // Entry i; null outside the array and for an empty slot.
    virtual cInterp* getElement(s32 i);

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return ""; }
    void unload() override;

    u32 mMagic = 0;

protected:
    using ElementFactory = cInterp* (*)();
    // The sparse and dense forms; the tag is checked against `tag`.
    bool loadSparse(KzStream* stream, u32 tag, ElementFactory make);
    bool loadDense(KzStream* stream, u32 tag, u32 elementSize, ElementFactory make);
    // `fallback` is written for an empty slot when given.
    bool saveSparse(KzStream* stream, cInterp* fallback);
    bool saveDense(KzStream* stream);
    void clearElements();

    std::vector<cInterp*> mArray;
};

// An eased scalar: from + (to - from) x ease(time / duration).
struct cEaseValue {
    f32 from = 0.0f;
    f32 to = 0.0f;
    f32 time = 0.0f;
    f32 duration = 0.0f;
    f32 (*ease)(f32) = nullptr;
    f32 getValue() const;
};
f32 cameraEaseLinear(f32 t);
f32 cameraEaseInOutCosine(f32 t);
