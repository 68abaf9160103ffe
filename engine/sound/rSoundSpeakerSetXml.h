#pragma once
// rSoundSpeakerSetXml ("sssr.xml"): the editable form of a speaker set, six
// virtual speakers with a position, rotation angles (radians about x, y, z)
// and a directional curve each, in one of three coordinate modes (0 listener
// space, 1 world space, 2 emitter space). The running system places the
// speakers of the records that sound requests carry: every frame, for each
// speaker of a playing sound and each listener, getSpeakerPlacement gives
// the speaker's position in listener space and its level there. Both
// calculations allocate nothing.
#include "engine/core/KzMatrix.h"
#include "engine/core/KzVector3.h"
#include "engine/resource/cResource.h"

class rSoundSpeakerSetXml : public cResource {
    KZ_DTI_DECLARE(rSoundSpeakerSetXml)
public:
    static constexpr u32 SPEAKER_NUM = 6;
    enum : u32 {
        COORDINATE_LISTENER = 0,
        COORDINATE_WORLD = 1,
        COORDINATE_EMITTER = 2,
    };

    // The records a sound request carries.
    struct CurvePoint {
        f32 angle;  // 0: the speaker faces the listener, 1: it faces away
        f32 level;  // dB
    };
    struct DirectionalCurve {
        u32 pointNum;
        f32 frontLevel;  // dB
        f32 backLevel;   // dB
        const CurvePoint* points;
    };
    struct Speaker {
        f32 position[3];
        f32 rotation[3];  // radians about x, y, z
        const DirectionalCurve* curve;
    };
    struct SpeakerSet {
        u32 coordinate;
        u32 speakerNum;
        const Speaker* speakers;
    };

    rSoundSpeakerSetXml();
    ~rSoundSpeakerSetXml() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "sssr.xml"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;

    // A level in dB as a linear gain; -96 dB or less is silence.
    static f32 toLinear(f32 db);
    // The linear level of a speaker whose facing makes `cosine` with the
    // direction toward the listener.
    static f32 getDirectionalLevel(const DirectionalCurve* curve, f32 cosine);
    // The speaker's position in listener space (x, y, z) and its linear
    // level (w). Matrices take row vectors: `listener` world to listener
    // space, `emitter` emitter to world space. No set, a speaker number past
    // the set, or an unknown coordinate mode give (0, 0, 0, 1).
    static void getSpeakerPlacement(f32 result[4], const SpeakerSet* set, u32 speaker, const KzMatrix& listener,
                                    const KzMatrix& emitter);

    u32 mCoordinate = 0;
    u32 mSpeakerSetting = 0;
    KzVector3 mSpeakerPosition[SPEAKER_NUM];
    KzVector3 mSpeakerOrientation[SPEAKER_NUM];
    cResource* mpDirectionalCurve[SPEAKER_NUM] = {};
};
