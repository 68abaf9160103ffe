// Feeds arbitrary bytes to the remote-procedure system as a packet that
// arrived on session channel 0: procedure id, class id, body. The first byte
// chooses the message class the packet names (one of each body encoding, a
// class too large for the delta form, a system, an unknown id, the cut
// rush's three messages) and the procedure (a sink, an unknown id or the cut
// rush's 25210) unless the bytes name them themselves. Whatever arrives, reads stay inside the packet,
// no object but a remote call is made, and every message made is freed.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/core/KzString.h"
#include "engine/network/cRemoteCall.h"
#include "engine/network/cRemoteProcedure.h"
#include "engine/network/nNetworkPacket.h"
#include "engine/network/sRemoteProcedure.h"
#include "prog/game/area/cut/cCutRushState.h"

namespace {

int gLive = 0;

class FuzzDelta : public cRemoteCall {
    KZ_DTI_DECLARE(FuzzDelta)
public:
    FuzzDelta() {
        mAttribute = ATTR_DELTA;
        ++gLive;
    }
    ~FuzzDelta() override { --gLive; }
    void createProperty(KzPropertyList* list) override {
        cRemoteCall::createProperty(list);
        list->add(KzProperty::field("mFlag", 0, this, &mFlag));
        list->add(KzProperty::array("mFlags", 0, this, mFlags, 3));
    }
    u32 mValue = 3;
    bool mFlag = false;
    bool mFlags[3] = {};
    f32 mSpeed = 1.0f;
};

class FuzzProperty : public cRemoteCall {
    KZ_DTI_DECLARE(FuzzProperty)
public:
    FuzzProperty() {
        mAttribute = ATTR_PROPERTY;
        ++gLive;
    }
    ~FuzzProperty() override { --gLive; }
    void createProperty(KzPropertyList* list) override {
        cRemoteCall::createProperty(list);
        list->add(KzProperty::field("mValue", 0, this, &mValue));
        list->add(KzProperty::field("mText", 0, this, &mText));
        list->add(KzProperty::field("mOn", 0, this, &mOn));
    }
    s32 mValue = 0;
    KzString mText;
    bool mOn = false;
};

// The default body: reflected fields through the class's own read.
class FuzzOwn : public cRemoteCall {
    KZ_DTI_DECLARE(FuzzOwn)
public:
    FuzzOwn() { ++gLive; }
    ~FuzzOwn() override { --gLive; }
    void createProperty(KzPropertyList* list) override {
        cRemoteCall::createProperty(list);
        list->add(KzProperty::field("mText", 0, this, &mText));
    }
    KzString mText;
};

class FuzzHuge : public cRemoteCall {
    KZ_DTI_DECLARE(FuzzHuge)
public:
    FuzzHuge() {
        mAttribute = ATTR_DELTA;
        ++gLive;
    }
    ~FuzzHuge() override { --gLive; }
    u8 mData[cRemoteCall::DELTA_MAX + 16] = {};
};

KZ_DTI_DEFINE(FuzzDelta, cRemoteCall, 0, 0);
KZ_DTI_DEFINE(FuzzProperty, cRemoteCall, 0, 0);
KZ_DTI_DEFINE(FuzzOwn, cRemoteCall, 0, 0);
KZ_DTI_DEFINE(FuzzHuge, cRemoteCall, 0, 0);

// Reads every field it is handed, so a bad value shows where it is used.
struct Sink : cRemoteProcedure {
    bool onReceive(cRemoteCall* message, s32 phase, s32) override {
        if (phase != 1) return false;
        KzPropertyList list;
        message->createProperty(&list);
        for (KzProperty* p = list.getOldest(); p; p = p->mpNext) {
            if (p->mType == KzProperty::TYPE_BOOL && !p->isAccessor()) {
                const u32 n = p->isArray() ? p->mCount : 1;
                for (u32 i = 0; i < n; ++i) seen += static_cast<const bool*>(p->mpAddress)[i] ? 1 : 0;
            }
        }
        if (message->getDTI() == &FuzzProperty::DTI) seen += static_cast<FuzzProperty*>(message)->mText.length();
        return true;
    }
    u32 seen = 0;
};

// The wire form of a message of each object-form class with a few fields set.
std::vector<u8> wellFormed(bool own) {
    FuzzProperty property;
    FuzzOwn ownMessage;
    property.mValue = 1234;
    property.mText = "fuzz text";
    property.mOn = true;
    ownMessage.mText = "own text";
    u8 body[2048];
    KzMemoryStream out(body, sizeof(body), KzMemoryStream::MODE_WRITE);
    cRemoteCall::writeMessage(&out, own ? static_cast<cRemoteCall*>(&ownMessage) : &property);
    return std::vector<u8>(body, body + out.tell());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static sRemoteProcedure* system = [] {
        auto* s = new sRemoteProcedure();
        s->reserveIds(-1001);
        return s;
    }();
    static Sink* sink = [] {
        auto* p = new Sink();
        p->registerProcedure(1500, "");
        return p;
    }();
    // The rush state registers its own procedure, 25210.
    static cCutRushState rush;
    if (size < 1 || size > 4096) return 0;
    const u32 classIds[] = {FuzzDelta::DTI.getID(), FuzzProperty::DTI.getID(), FuzzOwn::DTI.getID(),
                            FuzzHuge::DTI.getID(),  sRemoteProcedure::DTI.getID(), 0x7FFFFFFE,
                            cRemoteProcedureAsync::MsgKZEN_Async::DTI.getID(),
                            cCutRushState::cNetSyncData::cLoadArrangeSyncData::DTI.getID(),
                            cCutRushState::cNetSyncData::cSetArrangeSyncData::DTI.getID(),
                            cCutRushState::cNetSyncData::cActivateEnemySyncData::DTI.getID()};
    const u8 plan = data[0];
    std::vector<u8> packet;
    if (plan & 0x80) {
        // The bytes as they are: procedure id and class id included.
        packet.assign(data + 1, data + size);
    } else if (plan & 0x10) {
        // A well-formed reflected or own-form message with some of its bytes
        // flipped, so the object-form reader sees damage deep inside. The
        // bodies are written once: writing the object form is slow.
        static const std::vector<u8> bodies[2] = {wellFormed(false), wellFormed(true)};
        const u8 head[4] = {0, 0, 0x05, 0xDC};  // procedure 1500
        packet.assign(head, head + 4);
        const std::vector<u8>& body = bodies[(plan >> 3) & 1];
        packet.insert(packet.end(), body.begin(), body.end());
        for (size_t i = 1; i + 1 < size && packet.size() > 4; i += 2) packet[4 + data[i] % (packet.size() - 4)] ^= data[i + 1];
    } else {
        const u32 id = (plan & 0x40) ? 1500 : (plan & 0x08) ? cCutRushState::PROCEDURE_ID : 1501;
        const u32 classId = classIds[plan % (sizeof(classIds) / sizeof(classIds[0]))];
        const u8 head[8] = {static_cast<u8>(id >> 24),      static_cast<u8>(id >> 16),
                            static_cast<u8>(id >> 8),       static_cast<u8>(id),
                            static_cast<u8>(classId >> 24), static_cast<u8>(classId >> 16),
                            static_cast<u8>(classId >> 8),  static_cast<u8>(classId)};
        packet.assign(head, head + 8);
        packet.insert(packet.end(), data + 1, data + size);
        system->mKeepTemporary = (plan & 0x20) != 0;
    }
    // A heap copy of exactly the packet, so a read past it is caught.
    std::vector<u8> exact(packet);
    system->onPacket(static_cast<s32>(plan & 15), exact.empty() ? nullptr : exact.data(), static_cast<u32>(exact.size()));
    system->cleanup();
    system->reserveIds(-1001);
    if (gLive != 0) __builtin_trap();
    (void)sink;
    (void)rush;
    return 0;
}
