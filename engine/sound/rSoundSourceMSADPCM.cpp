#include "engine/sound/rSoundSourceMSADPCM.h"

#include <cstring>

#include "engine/sound/SoundDataBytes.h"

KZ_DTI_DEFINE(rSoundSourceMSADPCM, rSoundSourcePC, 0, 0);

namespace {

// Sizes of the pieces after the data section: sampler header and body, time
// stamp header and body, version header and word.
constexpr u64 kAdpcmTailSize = 8 + rSoundSourceMSADPCM::SAMPLER_BODY_SIZE + 8 + 8 + 8 + 4;

}  // namespace

void rSoundSourceMSADPCM::clearSource() {
    rSoundSourcePC::clearSource();
    mInfo.Format = FORMAT_MSADPCM;
    std::memset(mFormat, 0, sizeof(mFormat));
    mDataOffset = 0;
}

bool rSoundSourceMSADPCM::readHeader() {
    if (!open()) return false;
    mDefaultCursor = 0;
    const u64 fileSize = mInfo.FileSize;
    auto refuse = [&]() {
        close();
        return false;
    };
    auto readAll = [&](void* to, u32 size) { return read(to, size, nullptr) == size; };

    u8 riff[12];
    u8 section[8];
    u8 format[FORMAT_BLOCK_SIZE];
    if (!readAll(riff, 12) || !readAll(section, 8) || !readAll(format, FORMAT_BLOCK_SIZE)) return refuse();
    const u64 formatSize = nSoundData::getU32(section + 4);
    // Every offset is checked against the file in 64 bits before the cursor
    // goes there: a size that wraps or runs past the end refuses the file.
    const u64 dataHeader = 20 + formatSize;
    if (dataHeader + 8 > fileSize) return refuse();
    moveCursor(nullptr, static_cast<u32>(dataHeader));
    if (!readAll(section, 8)) return refuse();
    const u64 dataSize = nSoundData::getU32(section + 4);
    const u64 dataOffset = dataHeader + 8;
    if (dataOffset + dataSize + kAdpcmTailSize > fileSize) return refuse();
    moveCursor(nullptr, static_cast<u32>(dataOffset + dataSize));

    u8 sampler[SAMPLER_BODY_SIZE];
    u8 stamp[8];
    u8 version[4];
    if (!readAll(section, 8) || !readAll(sampler, SAMPLER_BODY_SIZE) || !readAll(section, 8) || !readAll(stamp, 8) ||
        !readAll(section, 8) || !readAll(version, 4))
        return refuse();
    close();

    const u32 channels = nSoundData::getU16(format + 2);
    mVersion = nSoundData::getU32(version);
    if (mVersion != 1 || channels == 0) return false;
    std::memcpy(mFormat, format, FORMAT_BLOCK_SIZE);
    mTimeStamp.year = nSoundData::getU16(stamp);
    mTimeStamp.month = stamp[2];
    mTimeStamp.day = stamp[3];
    mTimeStamp.hour = stamp[4];
    mTimeStamp.minute = stamp[5];
    mTimeStamp.second = stamp[6];
    mInfo.Channels = channels;
    mInfo.BitPerSample = 16;
    mInfo.BitRate = 0;
    mInfo.Duration = 0.0f;
    mInfo.Format = FORMAT_MSADPCM;
    mInfo.Samples = 0;
    const u32 lastFrame = nSoundData::getU32(sampler + 48);
    mInfo.LoopStart = nSoundData::getU32(sampler + 44);
    mInfo.LoopEnd = lastFrame != 0 ? lastFrame + 1 : 0;
    mInfo.DataSize = static_cast<u32>(dataSize);
    mDataOffset = static_cast<u32>(dataOffset);
    return true;
}
