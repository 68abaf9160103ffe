#pragma once
// Messages in each body encoding for the remote-call tests. Their
// descriptors are defined in cRemoteCall_test.cpp. Every message counts its
// live instances, so a test sees what a reader made and whether it was freed.
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/core/KzString.h"
#include "engine/network/cRemoteCall.h"
#include "engine/network/cRemoteProcedure.h"
#include "engine/network/nNetworkPacket.h"

namespace rpc_test {

using P = KzProperty;

inline int gLiveMessages = 0;

template <class Base = cRemoteCall>
struct Counted : Base {
    Counted() { ++gLiveMessages; }
    ~Counted() override { --gLiveMessages; }
};

// The delta form: plain values only.
class DeltaMsg : public Counted<> {
    KZ_DTI_DECLARE(DeltaMsg)
public:
    DeltaMsg() { mAttribute = ATTR_DELTA; }
    void createProperty(KzPropertyList* list) override {
        cRemoteCall::createProperty(list);
        list->add(P::field("mCount", 0, this, &mCount));
        list->add(P::field("mFlag", 0, this, &mFlag));
    }
    u32 mCount = 7;
    bool mFlag = false;
    f32 mSpeed = 1.5f;
    s16 mCells[5] = {1, 2, 3, 4, 5};
};

// Delta form, written with class id 0x1234.
class FixedIdMsg : public Counted<> {
    KZ_DTI_DECLARE(FixedIdMsg)
public:
    FixedIdMsg() { mAttribute = ATTR_DELTA; }
    u32 mValue = 0xABCD;
};

// The reflected form (bit 0); a string needs it.
class PropertyMsg : public Counted<> {
    KZ_DTI_DECLARE(PropertyMsg)
public:
    PropertyMsg() { mAttribute = ATTR_PROPERTY; }
    void createProperty(KzPropertyList* list) override {
        cRemoteCall::createProperty(list);
        list->add(P::field("mValue", 0, this, &mValue));
        list->add(P::field("mText", 0, this, &mText));
    }
    s32 mValue = 0;
    KzString mText;
};

// Both bits: the reflected form wins.
class BothMsg : public PropertyMsg {
    KZ_DTI_DECLARE(BothMsg)
public:
    BothMsg() { mAttribute = ATTR_PROPERTY | ATTR_DELTA; }
};

// The class's own body: a u16 and a length-prefixed text.
class OwnMsg : public Counted<> {
    KZ_DTI_DECLARE(OwnMsg)
public:
    void write(KzStream* stream) const override {
        nNetwork::PacketWriter w(stream);
        w.write16(mX);
        w.write8(static_cast<u8>(std::strlen(mName)));
        for (const char* c = mName; *c; ++c) w.write8(static_cast<u8>(*c));
    }
    void read(KzStream* stream) override {
        nNetwork::PacketReader r(stream);
        mX = r.read16();
        const u32 n = r.read8();
        for (u32 i = 0; i < n && i + 1 < sizeof(mName); ++i) mName[i] = static_cast<char>(r.read8());
    }
    u16 mX = 0;
    char mName[16] = {};
};

// A delta class larger than the form's scratch buffer.
class HugeDeltaMsg : public Counted<> {
    KZ_DTI_DECLARE(HugeDeltaMsg)
public:
    HugeDeltaMsg() { mAttribute = ATTR_DELTA; }
    u8 mData[cRemoteCall::DELTA_MAX + 64] = {};
};

// A message class that cannot be created.
class AbstractMsg : public cRemoteCall {
    KZ_DTI_DECLARE(AbstractMsg)
public:
    virtual void mustOverride() = 0;
};

// Keeps each call that reaches it in its final phase, with its sender.
struct CallLog : cRemoteProcedure {
    struct Call {
        s32 sender;
        s32 value;
        std::string text;
    };
    std::vector<Call> calls;
    bool onReceive(cRemoteCall* m, s32 phase, s32 sender) override {
        if (phase == 0 && m->getDTI() == &PropertyMsg::DTI) {
            const auto* p = static_cast<PropertyMsg*>(m);
            calls.push_back({sender, p->mValue, p->mText.c_str()});
        }
        return false;
    }
};

}  // namespace rpc_test
