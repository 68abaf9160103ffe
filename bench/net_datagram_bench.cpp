// Build plus unpack of one 512-byte peer datagram (a 16-byte frame header
// and a 490-byte body, padded from 510 to 512 bytes, keyed check and
// scramble), per second, against the same work with zlib's CRC-32 for the
// two passes of the keyed check. The scramble is this system's own and has
// no library form, so the reference runs the same loop.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "engine/network/nNetworkDatagram.h"

namespace {

using nNetwork::Datagram::CHECK_SIZE;
using nNetwork::Datagram::KEY_SIZE;

constexpr u32 BODY = 490;

std::vector<u8> makeBody() {
    std::vector<u8> body(BODY);
    for (u32 i = 0; i < BODY; ++i) body[i] = static_cast<u8>(i * 131 + 7);
    return body;
}

nNetwork::FrameHeader makeHeader() {
    nNetwork::FrameHeader header;
    header.setSlot(0);
    header.mSequence = 77;
    header.mSenderKey = 0x1001;
    header.mDestKey = 0x1002;
    header.setLengths(BODY, 0);
    return header;
}

void BM_DatagramBuildUnpack(benchmark::State& state) {
    const std::vector<u8> body = makeBody();
    const nNetwork::FrameHeader header = makeHeader();
    const u8* key = nNetwork::Datagram::defaultKeyBlock();
    nNetwork::SendBuilder out;
    nNetwork::ReceiveBuilder in;
    u8 headerBytes[64];
    const u32 headerLength = header.writeTo(headerBytes, sizeof(headerBytes));
    u8 received[BODY];
    for (auto _ : state) {
        out.begin(nNetwork::SendBuilder::STREAM_SIZE);
        out.first().write(headerBytes, headerLength);
        out.first().write(body.data(), BODY);
        const u32 length = out.finish(key, 0);
        if (length != 512) state.SkipWithError("the datagram is not 512 bytes");
        in.begin(out.data(), length);
        if (!in.unpack(key)) state.SkipWithError("the check did not match");
        nNetwork::FrameHeader read;
        read.read(in);
        in.read(received, read.mLength1);
        benchmark::DoNotOptimize(received);
        out.end();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 512);
}
BENCHMARK(BM_DatagramBuildUnpack);

// ---- reference: the same layout, check through zlib ----

u32 zlibKeyedCheck(const u8* key, const u8* data, u32 length) {
    u8 pad[KEY_SIZE];
    for (u32 i = 0; i < KEY_SIZE; ++i) pad[i] = static_cast<u8>(key[i] ^ 0x36);
    uLong inner = crc32(0L, pad, KEY_SIZE);
    inner = crc32(inner, data, length);
    const u8 innerBytes[4] = {static_cast<u8>(inner >> 24), static_cast<u8>(inner >> 16), static_cast<u8>(inner >> 8),
                              static_cast<u8>(inner)};
    for (u32 i = 0; i < KEY_SIZE; ++i) pad[i] = static_cast<u8>(key[i] ^ 0x5C);
    uLong outer = crc32(0L, pad, KEY_SIZE);
    outer = crc32(outer, innerBytes, 4);
    return static_cast<u32>(outer);
}

void BM_ReferenceBuildUnpack(benchmark::State& state) {
    const std::vector<u8> body = makeBody();
    const nNetwork::FrameHeader header = makeHeader();
    const u8* key = nNetwork::Datagram::defaultKeyBlock();
    u8 headerBytes[64];
    const u32 headerLength = header.writeTo(headerBytes, sizeof(headerBytes));
    // Both checks agree, so the two loops do the same work.
    {
        const u32 a = zlibKeyedCheck(key, body.data(), BODY);
        const u32 b = nNetwork::Datagram::keyedCheck(key, body.data(), BODY);
        if (a != b) state.SkipWithError("the zlib check differs from the datagram's");
    }
    u8 datagram[512];
    u8 received[BODY];
    for (auto _ : state) {
        std::memset(datagram, 0, CHECK_SIZE);
        std::memcpy(datagram + CHECK_SIZE, headerBytes, headerLength);
        std::memcpy(datagram + CHECK_SIZE + headerLength, body.data(), BODY);
        u32 length = CHECK_SIZE + headerLength + BODY;
        while (length % 8) datagram[length++] = 0;
        u32 check = zlibKeyedCheck(key, datagram + CHECK_SIZE, length - CHECK_SIZE);
        datagram[0] = static_cast<u8>(check >> 24);
        datagram[1] = static_cast<u8>(check >> 16);
        datagram[2] = static_cast<u8>(check >> 8);
        datagram[3] = static_cast<u8>(check);
        nNetwork::Datagram::scramble(datagram, length);
        u8 copy[512];
        std::memcpy(copy, datagram, length);
        nNetwork::Datagram::descramble(copy, length);
        check = static_cast<u32>(copy[0]) << 24 | static_cast<u32>(copy[1]) << 16 | static_cast<u32>(copy[2]) << 8 | copy[3];
        if (check != zlibKeyedCheck(key, copy + CHECK_SIZE, length - CHECK_SIZE)) state.SkipWithError("check");
        std::memcpy(received, copy + CHECK_SIZE + headerLength, BODY);
        benchmark::DoNotOptimize(received);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 512);
}
BENCHMARK(BM_ReferenceBuildUnpack);

}  // namespace

BENCHMARK_MAIN();
