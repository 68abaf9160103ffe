// Loads arbitrary bytes as an "sngw" Ogg Vorbis source from memory; an
// accepted one opens a decoder and decodes to its end into a small buffer,
// with a seek back to the start and a second pass. Nothing may crash, read
// out of bounds or write past the buffer.
#include <vorbis/vorbisfile.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/sound/rSoundSourceOggVorbis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) return 0;
    std::vector<u8> bytes(data, data + size);
    rSoundSourceOggVorbis source;
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    const bool loaded = source.load(&in);
    if (source.getOpenCount() != 0) std::abort();
    if (!loaded) return 0;
    const rSoundSource::SourceInfo& info = *source.getInfo();
    if (info.MarkerNum) source.findMarkerByPosition(info.Samples / 2);
    for (u32 i = 0; i < 4; ++i) source.findMarkerById(i);
    OggVorbis_File decoder;
    u32 cursor = 0;
    rSoundSource::DecoderSource user{&source, &cursor};
    if (!source.openDecoder(&decoder, &user)) return 0;
    // A small buffer with a guard behind it.
    constexpr u32 kBufferBytes = 4096;
    std::vector<u8> buffer(kBufferBytes + 64, 0xEE);
    rSoundSource::DecodeRequest request{buffer.data(), 0, 0, 0, kBufferBytes, &decoder};
    for (int pass = 0; pass < 2; ++pass) {
        // A loop may keep it going: the calls are bounded.
        for (int calls = 0; calls < 2000 && request.position < info.Samples; ++calls) {
            source.lockSource();
            source.decode(&request);
            source.unlockSource();
            if (request.decoded * info.Channels * 4 > kBufferBytes) std::abort();
            if (request.decoded == 0 && request.position < info.Samples && !source.hasLoop()) break;
        }
        source.seekDecoder(&decoder, 0);
        request.position = 0;
    }
    for (u32 i = kBufferBytes; i < buffer.size(); ++i)
        if (buffer[i] != 0xEE) std::abort();
    source.closeDecoder(&decoder);
    if (source.getOpenCount() != 0) std::abort();
    return 0;
}
