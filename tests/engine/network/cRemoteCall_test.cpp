#include "engine/network/cRemoteCall.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/network/sRemoteProcedure.h"
#include "tests/engine/network/RemoteCallTestClasses.h"

KZ_DTI_DEFINE_NAMED(rpc_test::DeltaMsg, "rpc_test::DeltaMsg", cRemoteCall, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rpc_test::FixedIdMsg, "rpc_test::FixedIdMsg", cRemoteCall, 0x1234, 0, true);
KZ_DTI_DEFINE_NAMED(rpc_test::PropertyMsg, "rpc_test::PropertyMsg", cRemoteCall, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rpc_test::BothMsg, "rpc_test::BothMsg", rpc_test::PropertyMsg, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rpc_test::OwnMsg, "rpc_test::OwnMsg", cRemoteCall, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rpc_test::HugeDeltaMsg, "rpc_test::HugeDeltaMsg", cRemoteCall, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rpc_test::AbstractMsg, "rpc_test::AbstractMsg", cRemoteCall, 0, 0, false);

namespace rpc_test {
// The reflected form with a bool and an array of them.
class PropertyBoolMsg : public cRemoteCall {
    KZ_DTI_DECLARE(PropertyBoolMsg)
public:
    PropertyBoolMsg() { mAttribute = ATTR_PROPERTY; }
    void createProperty(KzPropertyList* list) override {
        cRemoteCall::createProperty(list);
        list->add(KzProperty::field("mOn", 0, this, &mOn));
        list->add(KzProperty::array("mOns", 0, this, mOns, 3));
    }
    bool mOn = false;
    bool mOns[3] = {};
};
}  // namespace rpc_test
KZ_DTI_DEFINE_NAMED(rpc_test::PropertyBoolMsg, "rpc_test::PropertyBoolMsg", cRemoteCall, 0, 0, true);

namespace {

using namespace rpc_test;
using Bytes = std::vector<u8>;

// The message's wire form; empty when writeMessage refused it.
Bytes encode(const cRemoteCall& message) {
    u8 buffer[2048];
    KzMemoryStream out(buffer, sizeof(buffer), KzMemoryStream::MODE_WRITE);
    if (!cRemoteCall::writeMessage(&out, &message)) return {};
    return Bytes(buffer, buffer + out.tell());
}

std::unique_ptr<cRemoteCall> decode(Bytes bytes) {
    KzMemoryStream in(bytes.empty() ? nullptr : bytes.data(), static_cast<u32>(bytes.size()),
                      KzMemoryStream::MODE_READ);
    return std::unique_ptr<cRemoteCall>(cRemoteCall::readMessage(&in));
}

Bytes idBytes(u32 id) {
    return {static_cast<u8>(id >> 24), static_cast<u8>(id >> 16), static_cast<u8>(id >> 8), static_cast<u8>(id)};
}

template <class T>
T* as(const std::unique_ptr<cRemoteCall>& m) {
    return m && m->getDTI() == &T::DTI ? static_cast<T*>(m.get()) : nullptr;
}

TEST(RemoteCall, EveryEncodingRoundTripsItsFields) {
    DeltaMsg delta;
    delta.mCount = 0xDEADBEEF;
    delta.mFlag = true;
    delta.mSpeed = -3.25f;
    delta.mCells[4] = -9;
    auto d = decode(encode(delta));
    ASSERT_TRUE(as<DeltaMsg>(d));
    EXPECT_EQ(as<DeltaMsg>(d)->mCount, 0xDEADBEEFu);
    EXPECT_TRUE(as<DeltaMsg>(d)->mFlag);
    EXPECT_EQ(as<DeltaMsg>(d)->mSpeed, -3.25f);
    EXPECT_EQ(as<DeltaMsg>(d)->mCells[0], 1);
    EXPECT_EQ(as<DeltaMsg>(d)->mCells[4], -9);

    PropertyMsg property;
    property.mValue = -77;
    property.mText = "hello";
    auto p = decode(encode(property));
    ASSERT_TRUE(as<PropertyMsg>(p));
    EXPECT_EQ(as<PropertyMsg>(p)->mValue, -77);
    EXPECT_STREQ(as<PropertyMsg>(p)->mText.c_str(), "hello");

    // Attribute 3 takes the reflected form (a string would not survive a delta).
    BothMsg both;
    both.mValue = 12;
    both.mText = "both";
    auto b = decode(encode(both));
    ASSERT_TRUE(as<BothMsg>(b));
    EXPECT_EQ(as<BothMsg>(b)->mValue, 12);
    EXPECT_STREQ(as<BothMsg>(b)->mText.c_str(), "both");
    EXPECT_EQ(b->mAttribute, 3u);

    OwnMsg own;
    own.mX = 0x1234;
    std::strcpy(own.mName, "abc");
    const Bytes ownBytes = encode(own);
    const Bytes expected = [&] {
        Bytes e = idBytes(OwnMsg::DTI.getID());
        e.insert(e.end(), {0x12, 0x34, 3, 'a', 'b', 'c'});
        return e;
    }();
    EXPECT_EQ(ownBytes, expected);
    auto o = decode(ownBytes);
    ASSERT_TRUE(as<OwnMsg>(o));
    EXPECT_EQ(as<OwnMsg>(o)->mX, 0x1234);
    EXPECT_STREQ(as<OwnMsg>(o)->mName, "abc");
}

TEST(RemoteCall, ADefaultDeltaMessageIsItsBigEndianIdAndZeroBytes) {
    FixedIdMsg message;
    const Bytes bytes = encode(message);
    const u32 body = FixedIdMsg::DTI.getSize() - cRemoteCall::deltaStart();
    Bytes expected = {0x00, 0x00, 0x12, 0x34};
    expected.resize(4 + body, 0);
    EXPECT_EQ(bytes, expected);
    // The table pointer and mAttribute never travel: the body starts after them.
    EXPECT_EQ(cRemoteCall::deltaStart(), sizeof(void*) + sizeof(u32));
}

TEST(RemoteCall, PeerBytesNeverReachTheTablePointerOrTheAttribute) {
    // A body of all-ones bytes: every field flips, nothing before them does.
    Bytes packet = idBytes(DeltaMsg::DTI.getID());
    packet.resize(4 + DeltaMsg::DTI.getSize() - cRemoteCall::deltaStart(), 0xFF);
    auto m = decode(packet);
    DeltaMsg* d = as<DeltaMsg>(m);  // getDTI is a virtual call through the table
    ASSERT_TRUE(d);
    EXPECT_EQ(d->mAttribute, static_cast<u32>(cRemoteCall::ATTR_DELTA));
    EXPECT_EQ(d->mCount, ~7u);
    EXPECT_EQ(d->mCells[1], static_cast<s16>(~2));
    // A reflected bool holds 0 or 1, whatever byte arrived.
    u8 flagByte;
    std::memcpy(&flagByte, &d->mFlag, 1);
    EXPECT_EQ(flagByte, 1);

    // A short body leaves the rest at its defaults.
    Bytes shortPacket = idBytes(DeltaMsg::DTI.getID());
    shortPacket.insert(shortPacket.end(), {0, 0, 0, 1});
    auto s = decode(shortPacket);
    ASSERT_TRUE(as<DeltaMsg>(s));
    EXPECT_EQ(as<DeltaMsg>(s)->mCount, 7u ^ (1u << 24));
    EXPECT_EQ(as<DeltaMsg>(s)->mSpeed, 1.5f);
}

TEST(RemoteCall, AReflectedBoolFromAPeerHoldsZeroOrOne) {
    PropertyBoolMsg off, on;
    on.mOn = true;
    for (bool& b : on.mOns) b = true;
    const Bytes a = encode(off), b = encode(on);
    ASSERT_EQ(a.size(), b.size());
    // Where the two differ are the bools: a peer puts any byte there.
    Bytes packet = b;
    u32 flipped = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        packet[i] = 0x5A;
        ++flipped;
    }
    ASSERT_EQ(flipped, 4u);
    auto m = decode(packet);
    PropertyBoolMsg* d = as<PropertyBoolMsg>(m);
    ASSERT_TRUE(d);
    u8 bytes[4];
    std::memcpy(bytes, &d->mOn, 1);
    std::memcpy(bytes + 1, d->mOns, 3);
    for (u8 x : bytes) EXPECT_EQ(x, 1);
}

TEST(RemoteCall, OnlyRemoteCallsThatCanBeMadeAreRead) {
    const int live = gLiveMessages;
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"no class has the id", idBytes(0x7FFFFFF0)},
        {"a system", idBytes(sRemoteProcedure::DTI.getID())},
        {"a stream", idBytes(KzMemoryStream::DTI.getID())},
        {"the base object", idBytes(KzObject::DTI.getID())},
        {"an abstract message", idBytes(AbstractMsg::DTI.getID())},
        {"a class too large for the delta form", idBytes(HugeDeltaMsg::DTI.getID())},
        {"a cut id", {0x00, 0x00}},
        {"nothing", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), nullptr) << c.what;
    EXPECT_EQ(gLiveMessages, live);
    EXPECT_EQ(sRemoteProcedure::getInstance(), nullptr);
}

TEST(RemoteCall, WhatDoesNotFitIsRefused) {
    // A delta class above the scratch buffer is not written.
    HugeDeltaMsg huge;
    EXPECT_TRUE(encode(huge).empty());
    // Nor is a message that does not fit its stream.
    DeltaMsg delta;
    u8 small[8];
    KzMemoryStream out(small, sizeof(small), KzMemoryStream::MODE_WRITE);
    EXPECT_FALSE(cRemoteCall::writeMessage(&out, &delta));
    PropertyMsg property;
    property.mText = "a text longer than the room";
    u8 room[40];
    KzMemoryStream out2(room, sizeof(room), KzMemoryStream::MODE_WRITE);
    EXPECT_FALSE(cRemoteCall::writeMessage(&out2, &property));
    EXPECT_FALSE(cRemoteCall::writeMessage(&out2, nullptr));
}

}  // namespace
