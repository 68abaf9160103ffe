// Feeds arbitrary bytes to the sound settings record of the save data: read
// as a record with six levels, written back, read again. The second read
// must give what the first did (the record keeps what it reads within what
// it can write), and nothing may read past the input.
#include <cstring>
#include <vector>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzStream.h"
#include "prog/game/sound/cSoundSaveParam.h"

namespace {

void readSoundRecord(cSoundSaveParam& record, const u8* data, size_t size) {
    std::vector<u8> copy(data, data + size);
    KzMemoryStream stream(copy.data(), static_cast<u32>(copy.size()), KzMemoryStream::MODE_READ);
    KzBufferedReader reader(&stream);
    record.read(0, &reader, 0);
}

std::vector<u8> writeSoundRecord(cSoundSaveParam& record) {
    KzMemoryStream stream(64, KzMemoryStream::MODE_READ | KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW,
                          nullptr);
    u32 length = 0;
    {
        KzBufferedWriter writer(&stream);
        record.write(0, &writer, 0);
        writer.flush();
        length = writer.tell();
    }
    return std::vector<u8>(stream.getBuffer(), stream.getBuffer() + length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > 4096) return 0;
    cSoundSaveParam first(nullptr);
    readSoundRecord(first, data, size);
    const std::vector<u8> bytes = writeSoundRecord(first);
    if (bytes.size() != 22) __builtin_trap();
    cSoundSaveParam second(nullptr);
    readSoundRecord(second, bytes.data(), bytes.size());
    if (second.mBgm != first.mBgm || second.mBgmRequest != first.mBgmRequest) __builtin_trap();
    if (std::memcmp(&second.mBgmPosition, &first.mBgmPosition, 12) != 0) __builtin_trap();
    for (u32 i = 0; i < cSoundSaveParam::LEVEL_NUM; ++i)
        if (second.mpLevels[i] != first.mpLevels[i]) __builtin_trap();
    return 0;
}
