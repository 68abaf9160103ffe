#pragma once
// The editable XML forms of the sound curves. rSoundDirectionalCurveXml
// ("sdcr.xml", document "SoundDirectionalCurve") holds directional curves
// over the angle from 0 to pi; rSoundCurveXml ("scvr.xml", document
// "SoundCurve") holds one two-element distance curve, whose point distances
// are written clamped to 1.0 while the values in memory stay.
#include "engine/core/KzArray.h"
#include "engine/resource/cResource.h"

class rSoundDirectionalCurveXml : public cResource {
    KZ_DTI_DECLARE(rSoundDirectionalCurveXml)
public:
    static constexpr u32 INITIAL_CURVES = 4;

    class Element : public KzObject {
        KZ_DTI_DECLARE(Element)
    public:
        void createProperty(KzPropertyList* list) override;
        f32 mAngle = 0.0f;
        f32 mValue = 0.0f;
    };
    class Curve : public KzObject {
        KZ_DTI_DECLARE(Curve)
    public:
        Curve() { mElements.mAutoDelete = true; }
        void createProperty(KzPropertyList* list) override;
        bool mEnable = false;
        f32 mZeroRadianValue = 0.0f;
        f32 mPiRadianValue = 0.0f;
        KzArray mElements;
    };

    rSoundDirectionalCurveXml();
    ~rSoundDirectionalCurveXml() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "sdcr.xml"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    // Empties the point list of the selected curve.
    void unload() override;

    u32 getCurveNum() const { return mCurves.mLength; }
    Curve* getCurve(u32 index) const {
        return index < mCurves.mLength ? static_cast<Curve*>(mCurves.mpArray[index]) : nullptr;
    }
    u32 mCurveIndex = 0;

private:
    KzArray mCurves;
};

class rSoundCurveXml : public cResource {
    KZ_DTI_DECLARE(rSoundCurveXml)
public:
    class Element : public KzObject {
        KZ_DTI_DECLARE(Element)
    public:
        void createProperty(KzPropertyList* list) override;
        f32 mDistance = 0.0f;
        f32 mValue = 0.0f;
    };
    class Curve : public KzObject {
        KZ_DTI_DECLARE(Curve)
    public:
        struct Part {
            f32 zeroDistValue = 0.0f;
            f32 maxDistValue = -96.0f;
            KzArray points;
        };
        Curve();
        void createProperty(KzPropertyList* list) override;
        f32 mMaxDistance = 1000.0f;
        Part mElements[2];
    };

    rSoundCurveXml();

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "scvr.xml"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    // Empties both point lists.
    void unload() override;

    bool mEnable = false;
    Curve mCurve;
};
