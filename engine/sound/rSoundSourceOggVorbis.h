#pragma once
// rSoundSourceOggVorbis ("sngw"): an Ogg Vorbis file whose user comments
// carry the loop ("LoopStart=", "LoopEnd=", sample frames), the version
// ("Ver=", must be 1), a time stamp ("Time=YYYYMMDDhhmmss"), markers
// ("MarkerNum=" then "M=" id and position in hexadecimal) and periods
// ("PeriodNum=" then "P=first,second"). Each playing voice owns one
// libvorbisfile decoder over the source and its own cursor:
//
//   OggVorbis_File decoder;
//   u32 cursor = 0;
//   rSoundSource::DecoderSource user{source, &cursor};
//   source->openDecoder(&decoder, &user);
//   rSoundSource::DecodeRequest request{buffer, 0, 0, 0, size, &decoder};
//   source->lockSource();
//   source->decode(&request);     // 16-bit PCM, back to the loop start at its end
//   source->unlockSource();
//   source->closeDecoder(&decoder);
//
// A loop end at or before the loop start, or only one of the two, leaves
// the source without a loop.
#include "engine/sound/rSoundSource.h"

class rSoundSourceOggVorbis : public rSoundSourcePC {
    KZ_DTI_DECLARE(rSoundSourceOggVorbis)
public:
    static constexpr u32 QUALITY_LEVELS = 10;
    // Frames asked of the library per call.
    static constexpr u32 DECODE_CHUNK = 1024;
    // A "P=" comment longer than this is ignored.
    static constexpr u32 PERIOD_TEXT_MAX = 127;

    rSoundSourceOggVorbis();
    ~rSoundSourceOggVorbis() override;

    const char* getExtension() override { return "sngw"; }
    const KzDTI* getSourceType() override { return &rSoundSourceOggVorbis::DTI; }
    // True when the bit rate is the entry `level` (from 1) of the row of the
    // channel count, or when it is in no entry and `level` is 0.
    bool isQualityLevel(u32 level) override;
    bool readHeader() override;
    // Called with the source lock held; always true.
    bool decode(DecodeRequest* request) override;

    bool openDecoder(OggVorbis_File* decoder, DecoderSource* user);
    void closeDecoder(OggVorbis_File* decoder);
    bool seekDecoder(OggVorbis_File* decoder, u32 frame);

    s32 getCurrentSection() const { return mCurrentSection; }

    // The libvorbisfile callbacks over a DecoderSource. read answers the
    // bytes read at the user's cursor; seek cuts the cursor to the file's
    // last byte and answers -1 when it had to cut (and, while the source is
    // not open, moves nothing: 0 for a target of 0, else -1); close does
    // nothing; tell answers the cursor.
    static size_t readCallback(void* buffer, size_t size, size_t count, void* user);
    static int seekCallback(void* user, s64 offset, int whence);
    static int closeCallback(void* user);
    static long tellCallback(void* user);

protected:
    void clearSource() override;

private:
    s32 mCurrentSection = 0;
};
