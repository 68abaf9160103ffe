#include "engine/sound/rSoundSpeakerSetXml.h"

#include <cmath>

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"

KZ_DTI_DEFINE(rSoundSpeakerSetXml, cResource, 0, 0);

namespace {

// p.x × row0 + p.y × row1 + p.z × row2 (+ row3 for a point).
void speakerTransform(const f32 p[3], const KzMatrix& m, bool point, f32 out[3]) {
    for (u32 c = 0; c < 3; ++c)
        out[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + (point ? m.m[3][c] : 0.0f);
}

}  // namespace

rSoundSpeakerSetXml::rSoundSpeakerSetXml() {
    mAttr = 6;
    for (u32 i = 0; i < SPEAKER_NUM; ++i) {
        mSpeakerPosition[i] = KzVector3(0.0f, 0.0f, 0.0f);
        mSpeakerOrientation[i] = KzVector3(0.0f, 0.0f, 0.0f);
    }
}

rSoundSpeakerSetXml::~rSoundSpeakerSetXml() {
    for (cResource*& curve : mpDirectionalCurve) {
        if (curve) curve->release();
        curve = nullptr;
    }
}

void rSoundSpeakerSetXml::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mCoordinate", 0, this, &mCoordinate));
    list->add(P::field("mSpeakerSetting", 0, this, &mSpeakerSetting));
    list->add(P::array("mSpeakerPosition", 0, this, &mSpeakerPosition[0], SPEAKER_NUM));
    list->add(P::array("mSpeakerOrientation", 0, this, &mSpeakerOrientation[0], SPEAKER_NUM));
    KzProperty curves{};
    curves.initCustomField(this, "mpDirectionalCurve", "resource", &mpDirectionalCurve[0], P::ATTR_ARRAY,
                           SPEAKER_NUM);
    list->add(curves);
}

bool rSoundSpeakerSetXml::load(KzStream* stream) {
    if (!stream) return false;
    KzDeserializer reader;
    return reader.loadXml(stream, "SoundSpeakerSet", this, 0, false) != nullptr;
}

bool rSoundSpeakerSetXml::save(KzStream* stream) {
    KzSerializer writer;
    return stream && writer.saveXml(stream, "SoundSpeakerSet", this, 0, false);
}

f32 rSoundSpeakerSetXml::toLinear(f32 db) { return db <= -96.0f ? 0.0f : std::pow(10.0f, db * 0.05f); }

f32 rSoundSpeakerSetXml::getDirectionalLevel(const DirectionalCurve* curve, f32 cosine) {
    if (!curve) return 1.0f;
    if (cosine >= 1.0f) return toLinear(curve->frontLevel);
    if (cosine <= -1.0f) return toLinear(curve->backLevel);
    const f32 t = std::acos(cosine) * 0.31830987f;
    if (t <= 0.0f) return toLinear(curve->frontLevel);
    if (t >= 1.0f) return toLinear(curve->backLevel);
    f32 previousAngle = 0.0f;
    f32 previousLevel = toLinear(curve->frontLevel);
    f32 nextAngle = 1.0f;
    f32 nextLevel = toLinear(curve->backLevel);
    for (u32 i = 0; curve->points && i < curve->pointNum; ++i) {
        const CurvePoint& point = curve->points[i];
        if (point.angle > t) {
            nextAngle = point.angle;
            nextLevel = toLinear(point.level);
            break;
        }
        previousAngle = point.angle;
        previousLevel = toLinear(point.level);
    }
    const f32 span = nextAngle - previousAngle;
    if (!(span > 0.0f)) return previousLevel;
    return previousLevel + (t - previousAngle) / span * (nextLevel - previousLevel);
}

void rSoundSpeakerSetXml::getSpeakerPlacement(f32 result[4], const SpeakerSet* set, u32 speaker,
                                              const KzMatrix& listener, const KzMatrix& emitter) {
    result[0] = result[1] = result[2] = 0.0f;
    result[3] = 1.0f;
    if (!set || !set->speakers || speaker >= set->speakerNum || set->coordinate > COORDINATE_EMITTER) return;
    const Speaker& s = set->speakers[speaker];
    KzMatrix combined;
    if (set->coordinate == COORDINATE_EMITTER) combined = emitter * listener;
    const KzMatrix& space = set->coordinate == COORDINATE_EMITTER ? combined : listener;
    f32 p[3];
    if (set->coordinate == COORDINATE_LISTENER) {
        p[0] = s.position[0];
        p[1] = s.position[1];
        p[2] = s.position[2];
    } else {
        speakerTransform(s.position, space, true, p);
    }
    result[0] = p[0];
    result[1] = p[1];
    result[2] = p[2];
    if (!s.curve) return;
    const bool yawOnly = set->coordinate == COORDINATE_LISTENER;
    const f32 ax = yawOnly ? 0.0f : s.rotation[0];
    const f32 ay = s.rotation[1];
    const f32 az = yawOnly ? 0.0f : s.rotation[2];
    const f32 cx = std::cos(ax), sx = std::sin(ax);
    const f32 cy = std::cos(ay), sy = std::sin(ay);
    const f32 cz = std::cos(az), sz = std::sin(az);
    // The facing is the local +z axis: row 2 of the orientation.
    f32 facing[3] = {cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy};
    if (!yawOnly) {
        f32 turned[3];
        speakerTransform(facing, space, false, turned);
        facing[0] = turned[0];
        facing[1] = turned[1];
        facing[2] = turned[2];
    }
    const f32 lengthSq = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
    if (lengthSq < 1.1920929e-07f) return;
    const f32 inverse = 1.0f / std::sqrt(lengthSq);
    const f32 cosine = -(facing[0] * p[0] + facing[1] * p[1] + facing[2] * p[2]) * inverse;
    result[3] = getDirectionalLevel(s.curve, cosine);
}
