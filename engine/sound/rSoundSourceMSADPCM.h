#pragma once
// rSoundSourceMSADPCM ("xsew"): a RIFF file of MS-ADPCM blocks. Its
// sections must stand in a fixed order (their identifiers are not compared):
// format (at least the 52 bytes kept as the format block), data (the
// blocks), sampler (a 36-byte header and one 24-byte loop record), time
// stamp (8 bytes) and version (u32, must be 1). The blocks go to the audio
// output undecoded; nSoundMSADPCM decodes them where PCM is needed.
#include "engine/sound/rSoundSource.h"

class rSoundSourceMSADPCM : public rSoundSourcePC {
    KZ_DTI_DECLARE(rSoundSourceMSADPCM)
public:
    static constexpr u32 FORMAT_BLOCK_SIZE = 52;
    static constexpr u32 SAMPLER_BODY_SIZE = 60;

    rSoundSourceMSADPCM() { mInfo.Format = FORMAT_MSADPCM; }

    const char* getExtension() override { return "xsew"; }
    u32 getDataOffset() override { return mDataOffset; }
    const KzDTI* getSourceType() override { return &rSoundSourceMSADPCM::DTI; }
    bool readHeader() override;

    // The first 52 bytes of the format section's body, as read.
    const u8* getFormatBlock() const { return mFormat; }

protected:
    void clearSource() override;

private:
    u8 mFormat[FORMAT_BLOCK_SIZE] = {};
    u32 mDataOffset = 0;
};
