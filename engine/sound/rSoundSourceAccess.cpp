// The voices' view of the sound sources (cSoundSourceAccess over
// rSoundSource), installed once when the program starts.
#include "engine/sound/SoundSourceAccess.h"
#include "engine/sound/rSoundSource.h"
#include "engine/sound/rSoundSourceMSADPCM.h"

namespace {

constexpr u16 kSourceNoSeekPoint = 0xFFFF;

rSoundSource* asSoundSource(cResource* resource) {
    if (!resource || !resource->isKindOf(rSoundSource::DTI)) return nullptr;
    return static_cast<rSoundSource*>(resource);
}

// The seek point at or before a sample position; none past the end of the
// played part (the loop end of a loop, else the length) or before the
// first point.
u16 seekPointAtOrBefore(const rSoundSource& source, u32 position) {
    const rSoundSource::SourceInfo& info = *source.getInfo();
    const u32 count = info.MarkerNum & 0xFFFF;
    const rSoundSource::Marker* markers = source.getMarkers();
    const u32 end = source.hasLoop() ? info.LoopEnd : info.Samples;
    if (!markers || count == 0 || position >= end || position < markers[0].position) return kSourceNoSeekPoint;
    u32 low = 0, high = count;  // the last marker whose position is <= position
    while (high - low > 1) {
        const u32 mid = low + (high - low) / 2;
        if (markers[mid].position <= position)
            low = mid;
        else
            high = mid;
    }
    return static_cast<u16>(low);
}

class cSoundSourceAccessPC final : public cSoundSourceAccess {
public:
    cSoundSourceAccessPC() {
        if (!get()) install(this);
    }
    ~cSoundSourceAccessPC() override {
        if (get() == this) install(nullptr);
    }

    bool describe(cResource* resource, SoundSourceInfo* out) override {
        rSoundSource* source = asSoundSource(resource);
        if (!source || !out) return false;
        const rSoundSource::SourceInfo& info = *source->getInfo();
        const u8* data = nullptr;
        source->getData(&data, nullptr, 0);
        // A streamed source reads its file on demand: its data is there
        // once its header was read, though nothing of it is in memory.
        out->ready = data != nullptr || source->isStreamed();
        // MS-ADPCM blocks are played as they lie in memory; an Ogg Vorbis
        // source is never held decoded and plays as a stream.
        out->decodedWhole = data != nullptr && source->getSourceType() == &rSoundSourceMSADPCM::DTI;
        out->channels = source->getChannels();
        out->length = info.Samples;
        out->loopStart = static_cast<s32>(info.LoopStart);
        out->loopEnd = static_cast<s32>(info.LoopEnd);
        return true;
    }

    u32 resolveStartPoint(cResource* resource, u32 unit, s32 value) override {
        rSoundSource* source = asSoundSource(resource);
        if (!source) return 0;
        u32 point = kSourceNoSeekPoint;
        switch (unit) {
            case 0: point = value < 0 ? kSourceNoSeekPoint : source->findMarkerById(static_cast<u32>(value)); break;
            case 1: point = value < 0 ? kSourceNoSeekPoint : seekPointAtOrBefore(*source, static_cast<u32>(value)); break;
            case 2: point = value < 0 ? kSourceNoSeekPoint : static_cast<u32>(value); break;
            default: break;
        }
        return source->getMarkerPosition(point);
    }

    // Sources keep nothing per voice: each voice's cursor and decoder live
    // in its native voice, which closes them itself.
    void releaseVoice(cResource*, const void*) override {}
};

cSoundSourceAccessPC gSoundSourceAccessPC;

}  // namespace
