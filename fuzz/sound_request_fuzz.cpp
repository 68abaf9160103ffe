// Byte-driven sound requests: a request file made from the first bytes (its
// entries' kinds, links, limits, delays and buses as the bytes give them),
// then request operations, parameter commands, frames and update passes on
// the manual clock as the remaining bytes choose. No crash, no read or
// write outside a table, no sanitizer report.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/sound/rSoundBank.h"
#include "engine/sound/rSoundRequest.h"
#include "engine/sound/rSoundStreamRequest.h"
#include "engine/sound/sSoundNative.h"
#include "engine/sound/sSoundVoice.h"
#include "platform/win32/Clock.h"

namespace {

// The passes run on the fuzzing thread only.
class FuzzSoundNative : public sSound::NativeSystem {
public:
    void updateStep(sSound&) override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
    void loadStep(sSound&) override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
    bool isDeviceUp() const override { return true; }
};

class FuzzBytes {
public:
    FuzzBytes(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool empty() const { return mAt >= mSize; }
    u8 byte() { return mAt < mSize ? mData[mAt++] : 0; }
    u32 word() {
        u32 v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<u32>(byte()) << (8 * i);
        return v;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

void fuzzPut32(std::vector<u8>& b, size_t at, u32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<u8>(v >> (8 * i));
}

std::vector<u8> fuzzRequestFile(FuzzBytes& in) {
    const u32 count = in.byte() % 8 + 1;
    std::vector<u8> b(48 + count * rSoundRequest::ENTRY_SIZE, 0);
    std::memcpy(b.data(), "SRQR", 4);
    fuzzPut32(b, 4, 2);
    fuzzPut32(b, 8, count);
    for (u32 i = 0; i < count; ++i) {
        u8* e = b.data() + 48 + i * rSoundRequest::ENTRY_SIZE;
        for (u32 k = 0; k < 64; ++k) e[k] = in.byte();
        e[0] = static_cast<u8>(i);  // distinct numbers
        e[1] = 0;
        fuzzPut32(b, static_cast<size_t>(e + 84 - b.data()), 0xFFFFFFFFu);  // no bank path
        fuzzPut32(b, static_cast<size_t>(e + 124 - b.data()), 0xFFFFFFFFu);  // no speaker set
        for (u32 k = 96; k < 124; ++k) e[k] = in.byte();
    }
    for (u32 off = 28; off <= 44; off += 4) fuzzPut32(b, off, static_cast<u32>(b.size()));
    return b;
}

std::vector<u8> fuzzBankFile(FuzzBytes& in) {
    std::vector<u8> b;
    auto u32v = [&](u32 v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
    };
    b.insert(b.end(), {'S', 'B', 'K', 'R'});
    u32v(2);
    u32v(1);
    u32v(2);
    u32v(0);
    u32v(0u | 2u << 17);
    u32v(0);
    u32v(0);
    for (int entry = 0; entry < 2; ++entry) {
        b.push_back(0);  // no source path
        const size_t at = b.size();
        b.resize(at + 80, 0);
        for (u32 k = 4; k < 80; ++k) b[at + k] = in.byte();
        b[at + 4] = static_cast<u8>(1 + b[at + 4] % 15);  // a synthesized note kind
        b[at + 6] &= ~1u;                                 // not a linked entry
        b[at + 8] = 0;                                    // no weight: always plays
        b[at + 24] = 0;
        b[at + 25] = 127;
        b[at + 76] = 0;
        b[at + 77] = 127;
    }
    return b;
}

template <class R>
bool fuzzLoad(R& resource, std::vector<u8>& bytes) {
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return resource.load(&stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    win32::ManualClock clock(1000 * win32::kCountsPerMs);
    FuzzBytes in(data, size);
    std::vector<u8> requestBytes = fuzzRequestFile(in);
    std::vector<u8> bankBytes = fuzzBankFile(in);

    auto* bank = new rSoundBank;
    rSoundRequest* res = new rSoundRequest;
    if (!fuzzLoad(*res, requestBytes)) {
        res->release();
        res = nullptr;
    }
    if (res && fuzzLoad(*bank, bankBytes))
        for (u32 i = 0; i < res->getEntryNum(); ++i) res->attachBank(i, bank);
    bank->release();

    {
        sSound sound(new FuzzSoundNative);
        for (int steps = 0; steps < 400 && !in.empty(); ++steps) {
            const u8 op = in.byte();
            const s32 no = static_cast<s32>(in.byte() % 10) - 1;
            const intptr_t owner = static_cast<intptr_t>(in.byte() % 3) - 1;
            const bool links = (op & 0x80) != 0;
            KzVector3 pos(static_cast<f32>(static_cast<s8>(in.byte())), 0.0f, static_cast<f32>(static_cast<s8>(in.byte())), 0.0f);
            switch (op % 16) {
                case 0: sound.requestSe(res, no, owner); break;
                case 1: sound.requestSePos(res, no, owner, pos); break;
                case 2: sound.stopSe(res, no, owner, links); break;
                case 3: sound.releaseSe(res, no, owner, links); break;
                case 4: sound.pauseSe(res, no, owner, links); break;
                case 5: sound.resumeSe(res, no, owner, links); break;
                case 6: {
                    sSound::Params p{};
                    const u32 code = in.byte() % 48;
                    for (auto& w : p.w) w.u = in.word();
                    p.unit = nullptr;
                    sSound::applyVoiceCommand(&sound.getSeVoice(in.byte() % 128), code, p);
                    break;
                }
                case 7: sound.addSePitch(res, no, owner, static_cast<s32>(in.word()), links); break;
                case 8: sound.stopSeNow(res, no, owner, links); break;
                case 9: sound.move(); break;
                case 10:
                case 11:
                    clock.advanceMs(in.byte() % 64);
                    sound.updatePass();
                    break;
                case 12: {
                    KzMatrix m = KzMatrix::identity();
                    m.m[3][0] = pos.x;
                    m.m[3][2] = pos.z;
                    sound.setListener(m, in.byte() % 6);
                    break;
                }
                case 13: sound.setSeVolumeScale(res, no, owner, static_cast<f32>(in.byte()) / 64.0f, links); break;
                case 14: {
                    sSound::cStreamVoice& v = sound.getStreamVoice(in.byte() % 8);
                    v.startFade(5 + in.byte() % 5, in.byte() * 10u, 0.5f, 0.5f, 0.5f);
                    v.mSinceUpdate = in.byte();
                    v.stepFade();
                    break;
                }
                default: sound.stopStream(nullptr, no, owner, links); break;
            }
        }
        sound.move();
        sound.updatePass();
    }
    if (res) res->release();
    return 0;
}
