// Loads arbitrary bytes as an "xsew" MS-ADPCM source from memory, then
// opens it, moves cursors, reads and closes, and decodes its blocks.
// Nothing may crash or read out of bounds; a refused file leaves the source
// empty and closed.
#include <cstdlib>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/sound/nSoundMSADPCM.h"
#include "engine/sound/rSoundSourceMSADPCM.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) return 0;
    std::vector<u8> bytes(data, data + size);
    rSoundSourceMSADPCM source;
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    const bool loaded = source.load(&in);
    if (source.getOpenCount() != 0) std::abort();
    if (!loaded) {
        if (source.open() || source.getInfo()->Channels != 0) std::abort();
        return 0;
    }
    const rSoundSource::SourceInfo& info = *source.getInfo();
    if (u64{source.getDataOffset()} + info.DataSize > info.FileSize || info.Channels == 0) std::abort();
    if (!source.open()) std::abort();
    u32 cursor = 0;
    const u32 top = source.seekDataTop(&cursor);
    if (top != source.getDataOffset() || cursor != top) std::abort();
    std::vector<u8> blocks(info.DataSize);
    if (source.read(blocks.data(), info.DataSize, &cursor) != info.DataSize) std::abort();
    source.seekLoopTop(&cursor);
    u8 scratch[256];
    cursor = info.FileSize + 10;
    if (source.read(scratch, sizeof(scratch), &cursor) != 0) std::abort();
    source.findMarkerByPosition(info.LoopStart);
    if (!source.close() || source.close()) std::abort();
    std::vector<s16> pcm(4096 * 2);
    nSoundMSADPCM::decode(blocks.data(), info.DataSize, info.Channels, pcm.data(), 4096);
    return 0;
}
