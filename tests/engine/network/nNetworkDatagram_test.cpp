#include "engine/network/nNetworkDatagram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzRegistry.h"
#include "tests/support/SettingsFolder.h"

namespace {

using nNetwork::FrameHeader;
using nNetwork::ReceiveBuilder;
using nNetwork::SendBuilder;
namespace Datagram = nNetwork::Datagram;

std::vector<u8> built(SendBuilder& b, u32 padding = 0xA1B2C3D4u) {
    const u32 n = b.finish(Datagram::defaultKeyBlock(), padding);
    return std::vector<u8>(b.data(), b.data() + n);
}

TEST(PeerDatagram, AnEmptyDatagramIsEightBytesAndLongerOnesPadToEight) {
    SendBuilder b;
    b.begin(512);
    EXPECT_EQ(b.spaceLeft(), 512 - 4 - 7);
    std::vector<u8> keepAlive = built(b);
    ASSERT_EQ(keepAlive.size(), 8u);
    ReceiveBuilder in;
    ASSERT_TRUE(in.begin(keepAlive.data(), 8));
    ASSERT_TRUE(in.unpack(Datagram::defaultKeyBlock()));
    EXPECT_EQ(in.remaining(), 4u);
    // The padding is the padding value, lowest byte first.
    std::vector<u8> padding(4);
    in.read(padding.data(), 4);
    EXPECT_EQ(padding, (std::vector<u8>{0xD4, 0xC3, 0xB2, 0xA1}));

    b.begin(512);
    std::vector<u8> body(506, 0x5A);
    b.first().write(body.data(), 506);
    std::vector<u8> full = built(b);
    ASSERT_EQ(full.size(), 512u);
    ASSERT_TRUE(in.begin(full.data(), 512));
    ASSERT_TRUE(in.unpack(Datagram::defaultKeyBlock()));
    std::vector<u8> back(506);
    in.read(back.data(), 506);
    EXPECT_EQ(back, body);
}

TEST(PeerDatagram, AnyChangedByteOrAnotherKeyFailsTheCheck) {
    SendBuilder b;
    b.begin(512);
    const u8 payload[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    b.first().write(payload, sizeof(payload));
    const std::vector<u8> good = built(b);
    ReceiveBuilder in;
    for (size_t i = 0; i < good.size(); ++i) {
        std::vector<u8> bad = good;
        bad[i] ^= 0x01;
        in.begin(bad.data(), static_cast<u32>(bad.size()));
        EXPECT_FALSE(in.unpack(Datagram::defaultKeyBlock())) << "byte " << i;
    }
    u8 other[Datagram::KEY_SIZE] = {};
    in.begin(good.data(), static_cast<u32>(good.size()));
    EXPECT_FALSE(in.unpack(other));
    // Too short for a check word, or longer than any datagram.
    in.begin(good.data(), 3);
    EXPECT_FALSE(in.unpack(Datagram::defaultKeyBlock()));
    std::vector<u8> huge(ReceiveBuilder::DATAGRAM_MAX + 1);
    EXPECT_FALSE(in.begin(huge.data(), static_cast<u32>(huge.size())));
    EXPECT_FALSE(in.unpack(Datagram::defaultKeyBlock()));
    // The scramble hides the bytes and is undone exactly.
    std::vector<u8> plain(40, 0);
    std::vector<u8> hidden = plain;
    Datagram::scramble(hidden.data(), 40);
    EXPECT_NE(hidden, plain);
    Datagram::descramble(hidden.data(), 40);
    EXPECT_EQ(hidden, plain);
}

std::vector<u8> headerBytes(const FrameHeader& h) {
    std::vector<u8> out(200);
    out.resize(h.writeTo(out.data(), 200));
    return out;
}

TEST(PeerDatagram, FrameHeadersCutIdsAfterTheirLastNonZeroByteAndCarryNineBitLengths) {
    FrameHeader h;
    KzNetUniqueId full;
    u8 value[KzNetUniqueId::VALUE_MAX];
    std::memset(value, 0xEE, sizeof(value));
    full.set(KzNetUniqueId::KIND_TEXT, value, sizeof(value));
    h.setSenderId(full);
    h.setDestId(KzNetUniqueId());
    EXPECT_EQ(h.mSenderIdLength, 64);
    EXPECT_EQ(h.mDestIdLength, 0);
    h.setSlot(3);
    h.setLengths(256, 5);
    h.mSequence = 0x01020304;
    h.mHopCount = 2;
    h.mHopsLeft = 1;
    h.mHop[0] = 4;
    h.mHop[1] = 9;
    const std::vector<u8> bytes = headerBytes(h);
    ASSERT_EQ(bytes.size(), h.size());
    EXPECT_EQ(h.size(), 8u + 65 + 1 + 2);
    EXPECT_EQ(bytes[0], 0x08 | 0x10 | 0x40 | 3);
    EXPECT_EQ(bytes[1], 0x21);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 5);

    ReceiveBuilder in;
    in.begin(bytes.data(), static_cast<u32>(bytes.size()));
    FrameHeader back;
    ASSERT_TRUE(back.read(in));
    EXPECT_EQ(back.mLength1, 256u);
    EXPECT_EQ(back.mLength2, 5u);
    EXPECT_EQ(back.mSequence, 0x01020304u);
    KzNetUniqueId id;
    back.getSenderId(&id);
    u8 sent[64], got[64];
    full.copyTo(sent, 64);
    id.copyTo(got, 64);
    EXPECT_EQ(std::memcmp(sent, got, 64), 0);
    u8 reversed[2];
    back.reversedHops(reversed);
    EXPECT_EQ(reversed[0], 9);
    EXPECT_EQ(reversed[1], 4);

    FrameHeader keys;
    keys.mSenderKey = 0x11223344;
    keys.mDestKey = 0x55667788;
    EXPECT_EQ(keys.size(), 16u);
}

TEST(PeerDatagram, MalformedHeadersAreRefused) {
    FrameHeader h;
    h.mSenderKey = 1;
    h.mDestKey = 2;
    h.mHopCount = h.mHopsLeft = 1;
    h.mHop[0] = 3;
    const std::vector<u8> good = headerBytes(h);
    struct Case {
        const char* what;
        size_t at;
        u8 value;
        size_t cut;
    };
    const Case cases[] = {
        {"an id longer than 64", 0, 0x08, 0},    // sender by id, its length byte below says 1 then 65
        {"a hop naming no member", 16, 16, 0},
        {"more hops left than hops", 1, 0x12, 0},
        {"cut short", 0, 0, 10},
    };
    for (const Case& c : cases) {
        std::vector<u8> bytes = good;
        if (c.cut) bytes.resize(c.cut);
        else bytes[c.at] = c.value;
        if (c.at == 0 && c.value == 0x08) {
            bytes[8] = 65;  // the sender id's length byte
            bytes.resize(8 + 1 + 65 + 4 + 1, 1);
        }
        ReceiveBuilder in;
        in.begin(bytes.data(), static_cast<u32>(bytes.size()));
        FrameHeader back;
        EXPECT_FALSE(back.read(in)) << c.what;
        EXPECT_EQ(back.mLength1, 0u) << c.what;
    }
}

}  // namespace

namespace {

// The key block comes from the settings; anything but 128 hex digits keeps
// the default block, so a typo cannot leave a peer with a half-read key.
TEST(PeerDatagram, TheKeyBlockIsReadFromTheSettings) {
    SettingsFolder settings;
    KzRegistry& registry = KzRegistry::instance();

    std::string hex;
    for (u32 i = 0; i < Datagram::KEY_SIZE; ++i) hex += i % 2 ? "aB" : "0f";
    struct Case {
        const char* what;
        std::string text;
        bool configured;
    };
    const Case cases[] = {
        {"128 hex digits", hex, true},
        {"missing", "", false},
        {"one digit short", hex.substr(1), false},
        {"not hex", std::string(hex.size() - 1, '0') + "g", false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(registry.writeString("Network", "DatagramKey", c.text.c_str())) << c.what;
        u8 key[Datagram::KEY_SIZE];
        Datagram::configuredKeyBlock(key);
        if (c.configured) {
            for (u32 i = 0; i < Datagram::KEY_SIZE; ++i) EXPECT_EQ(key[i], i % 2 ? 0xAB : 0x0F) << i;
        } else {
            EXPECT_EQ(std::memcmp(key, Datagram::defaultKeyBlock(), Datagram::KEY_SIZE), 0) << c.what;
        }
    }
}

}  // namespace
