#include "engine/sound/rSoundCurveXml.h"

#include <vector>

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/sound/cSoundPhysicsRequest.h"

KZ_DTI_DEFINE(rSoundDirectionalCurveXml, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rSoundDirectionalCurveXml::Element, "rSoundDirectionalCurveXml::Element", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rSoundDirectionalCurveXml::Curve, "rSoundDirectionalCurveXml::Curve", KzObject, 0, 0, true);
KZ_DTI_DEFINE(rSoundCurveXml, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rSoundCurveXml::Element, "rSoundCurveXml::Element", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rSoundCurveXml::Curve, "rSoundCurveXml::Curve", KzObject, 0, 0, true);

void rSoundDirectionalCurveXml::Element::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mAngle", 0, this, &mAngle));
    list->add(KzProperty::field("mValue", 0, this, &mValue));
}

void rSoundDirectionalCurveXml::Curve::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mEnable", 0, this, &mEnable));
    list->add(KzProperty::field("mZeroRadianValue", 0, this, &mZeroRadianValue));
    list->add(KzProperty::field("mPiRadianValue", 0, this, &mPiRadianValue));
    list->add(KzProperty::field("mElements", 0, this, &mElements));
}

rSoundDirectionalCurveXml::rSoundDirectionalCurveXml() {
    mAttr = 6;
    mCurves.mAutoDelete = true;
    for (u32 i = 0; i < INITIAL_CURVES; ++i) mCurves.add(new Curve());
}

rSoundDirectionalCurveXml::~rSoundDirectionalCurveXml() { mCurves.clear(true); }

void rSoundDirectionalCurveXml::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    list->add(KzProperty::field("mCurves", 0, this, &mCurves));
}

void rSoundDirectionalCurveXml::unload() {
    if (Curve* curve = getCurve(mCurveIndex)) curve->mElements.clear(true);
}

bool rSoundDirectionalCurveXml::load(KzStream* stream) {
    if (!stream) return false;
    KzDeserializer reader;
    const bool ok = reader.loadXml(stream, "SoundDirectionalCurve", this, 0, false) != nullptr;
    // A document may name any class, or one object twice, for an element.
    nSoundData::keepKindOf(mCurves, Curve::DTI);
    for (u32 i = 0; i < mCurves.mLength; ++i) nSoundData::keepKindOf(getCurve(i)->mElements, Element::DTI);
    return ok;
}

bool rSoundDirectionalCurveXml::save(KzStream* stream) {
    KzSerializer writer;
    return stream && writer.saveXml(stream, "SoundDirectionalCurve", this, 0, false);
}

void rSoundCurveXml::Element::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mDistance", 0, this, &mDistance));
    list->add(KzProperty::field("mValue", 0, this, &mValue));
}

rSoundCurveXml::Curve::Curve() {
    for (Part& part : mElements) part.points.mAutoDelete = true;
}

void rSoundCurveXml::Curve::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mMaxDistance", 0, this, &mMaxDistance));
    list->add(KzProperty::field("mElements[0].maxDistValue", 0, this, &mElements[0].maxDistValue));
    list->add(KzProperty::field("mElements[0].zeroDistValue", 0, this, &mElements[0].zeroDistValue));
    list->add(KzProperty::field("mElements[0].points", 0, this, &mElements[0].points));
    list->add(KzProperty::field("mElements[1].maxDistValue", 0, this, &mElements[1].maxDistValue));
    list->add(KzProperty::field("mElements[1].zeroDistValue", 0, this, &mElements[1].zeroDistValue));
    list->add(KzProperty::field("mElements[1].points", 0, this, &mElements[1].points));
}

rSoundCurveXml::rSoundCurveXml() { mAttr = 6; }

void rSoundCurveXml::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    list->add(KzProperty::field("mEnable", 0, this, &mEnable));
    list->add(KzProperty::field("mCurve", 0, this, &mCurve));
}

void rSoundCurveXml::unload() {
    for (Curve::Part& part : mCurve.mElements) part.points.clear(true);
}

bool rSoundCurveXml::load(KzStream* stream) {
    if (!stream) return false;
    KzDeserializer reader;
    const bool ok = reader.loadXml(stream, "SoundCurve", this, 0, false) != nullptr;
    for (Curve::Part& part : mCurve.mElements) nSoundData::keepKindOf(part.points, Element::DTI);
    return ok;
}

bool rSoundCurveXml::save(KzStream* stream) {
    if (!stream) return false;
    // Distances beyond the maximum are written as 1.0; every point is
    // clamped, however many, and memory gets its values back afterwards.
    std::vector<f32> kept;
    for (Curve::Part& part : mCurve.mElements)
        for (u32 i = 0; i < part.points.mLength; ++i) {
            Element* point = static_cast<Element*>(part.points.mpArray[i]);
            kept.push_back(point->mDistance);
            if (point->mDistance > 1.0f) point->mDistance = 1.0f;
        }
    KzSerializer writer;
    const bool ok = writer.saveXml(stream, "SoundCurve", this, 0, false);
    size_t k = 0;
    for (Curve::Part& part : mCurve.mElements)
        for (u32 i = 0; i < part.points.mLength; ++i) static_cast<Element*>(part.points.mpArray[i])->mDistance = kept[k++];
    return ok;
}
