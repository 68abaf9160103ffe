#include "engine/network/nNetworkPacket.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/KzStream.h"

namespace {

std::vector<u8> written(void (*fill)(nNetwork::PacketWriter&), u32 room = 64, bool* overflow = nullptr) {
    std::vector<u8> buffer(room);
    KzMemoryStream stream(buffer.data(), room, KzMemoryStream::MODE_WRITE);
    nNetwork::PacketWriter writer(&stream);
    fill(writer);
    writer.finish();
    if (overflow) *overflow = writer.isOverflow();
    buffer.resize(stream.tell());
    return buffer;
}

TEST(PacketWriter, EncodingsMatchTheWireFormat) {
    EXPECT_EQ(written([](nNetwork::PacketWriter& w) { w.write16(0x1234); }), (std::vector<u8>{0x12, 0x34}));
    EXPECT_EQ(written([](nNetwork::PacketWriter& w) { w.write32(16909060); }), (std::vector<u8>{1, 2, 3, 4}));
    EXPECT_EQ(written([](nNetwork::PacketWriter& w) { w.writeVarUInt(0); }), (std::vector<u8>{0x00}));
    EXPECT_EQ(written([](nNetwork::PacketWriter& w) { w.writeVarUInt(127); }), (std::vector<u8>{0x7F}));
    EXPECT_EQ(written([](nNetwork::PacketWriter& w) { w.writeVarUInt(128); }), (std::vector<u8>{0x80, 0x01}));
    EXPECT_EQ(written([](nNetwork::PacketWriter& w) { w.writeVarUInt(300); }), (std::vector<u8>{0xAC, 0x02}));
    EXPECT_EQ(written([](nNetwork::PacketWriter& w) {
                  w.writeBits(1, 1);
                  w.writeBits(0x1234, 16);
              }),
              (std::vector<u8>{0x69, 0x24, 0x00}));
}

TEST(PacketWriter, AValueThatDoesNotFitIsDroppedAndSoIsEverythingAfter) {
    bool overflow = false;
    EXPECT_EQ(written([](nNetwork::PacketWriter& w) { w.write32(7); }, 3, &overflow), std::vector<u8>{});
    EXPECT_TRUE(overflow);
    EXPECT_EQ(written(
                  [](nNetwork::PacketWriter& w) {
                      w.write16(0x0102);
                      w.write32(7);  // 2 bytes left: dropped
                      w.write8(9);   // would fit, but the message is already cut
                  },
                  4, &overflow),
              (std::vector<u8>{1, 2}));
    EXPECT_TRUE(overflow);
}

TEST(PacketReader, ReadsBackWhatWasWrittenAndFlagsShortReads) {
    std::vector<u8> bytes = written([](nNetwork::PacketWriter& w) {
        w.writeBits(1, 1);
        w.writeBits(0x1234, 16);
        w.flushBits();
        w.writeVarUInt(0xFFFFFFFFu);
        w.write16(0xBEEF);
        w.writeBits64(0x123456789ABCDEFull, 60);
    });
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    nNetwork::PacketReader reader(&stream);
    EXPECT_EQ(reader.readBits(1), 1u);
    EXPECT_EQ(reader.readBits(16), 0x1234u);
    nNetwork::PacketReader whole(&stream);  // whole values after the bits
    EXPECT_EQ(whole.readVarUInt(), 0xFFFFFFFFu);
    EXPECT_EQ(whole.read16(), 0xBEEF);
    EXPECT_EQ(whole.readBits64(60), 0x123456789ABCDEFull);
    EXPECT_FALSE(reader.isError() || whole.isError());
    EXPECT_EQ(whole.read32(), 0u);
    EXPECT_TRUE(whole.isError());
}

TEST(PacketReader, AVariableIntegerStopsAfterFiveBytes) {
    struct Case {
        std::vector<u8> bytes;
        u32 value;
        bool error;
    };
    const Case cases[] = {
        {{0xAC, 0x02}, 300, false},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFFu, false},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 0xFFFFFFFFu, true},  // a long run
        {{0x80}, 0, true},                                                  // cut short
    };
    for (const Case& c : cases) {
        std::vector<u8> bytes = c.bytes;
        KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        nNetwork::PacketReader reader(&stream);
        EXPECT_EQ(reader.readVarUInt(), c.value);
        EXPECT_EQ(reader.isError(), c.error);
        if (c.bytes.size() > 5) {
            EXPECT_EQ(stream.tell(), 5u);  // the rest is not taken as part of it
        }
    }
}

}  // namespace
