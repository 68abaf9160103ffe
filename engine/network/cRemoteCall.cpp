#include "engine/network/cRemoteCall.h"

#include <cstring>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"
#include "engine/network/nNetworkPacket.h"

KZ_DTI_DEFINE(cRemoteCall, KzObject, 0, 0);

namespace {

// A bool holds 0 or 1 only: bytes a peer XORed over a reflected bool are
// made one of them, so no field ends up holding an invalid value.
void normaliseBools(cRemoteCall* message, u32 start, u32 size) {
    KzPropertyList list;
    message->createProperty(&list);
    u8* base = reinterpret_cast<u8*>(message);
    for (KzProperty* p = list.getOldest(); p; p = p->mpNext) {
        if (p->mType != KzProperty::TYPE_BOOL || p->isAccessor() || !p->mpAddress) continue;
        const u32 count = p->isArray() ? p->mCount : 1;
        u8* at = static_cast<u8*>(p->mpAddress);
        if (at < base + start || at > base + size || count > static_cast<u32>(base + size - at)) continue;
        for (u32 i = 0; i < count; ++i) at[i] = at[i] != 0 ? 1 : 0;
    }
}

}  // namespace

cRemoteCall::cRemoteCall() {
    // The base's tail padding travels in the delta form of a message without
    // fields of its own (an answer): zero it rather than send whatever the
    // memory held. A subclass's fields placed there are set after this.
    u8* image = reinterpret_cast<u8*>(this);
    const u32 start = static_cast<u32>(reinterpret_cast<u8*>(&mAttribute) - image) + static_cast<u32>(sizeof(mAttribute));
    std::memset(image + start, 0, sizeof(cRemoteCall) - start);
}

void cRemoteCall::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mAttribute", 0, this, &mAttribute));
}

void cRemoteCall::write(KzStream* stream) const {
    KzSerializer serializer;
    serializer.save(stream, OBJECT_FORM_VERSION, const_cast<cRemoteCall*>(this), 0, nullptr);
}

void cRemoteCall::read(KzStream* stream) {
    // The class, not the sender, chooses the encoding: the reflected
    // "mAttribute" a peer wrote does not replace the class's own.
    const u32 attribute = mAttribute;
    KzDeserializer deserializer;
    deserializer.load(stream, OBJECT_FORM_VERSION, this, getDTI());
    mAttribute = attribute;
}

// The delta form copies the object image, which is this build's own layout.
// On the 64-bit build a message starts with its 8-byte table pointer, then
// mAttribute (4 bytes); a subclass's first field may already sit at offset
// 12, in the tail padding of this base. The table pointer is an address of
// this process and mAttribute the class's own choice: neither travels, and
// neither may be overwritten by a peer's bytes. The delta covers the bytes
// from the end of mAttribute up to the class's size.
u32 cRemoteCall::deltaStart() {
    static const u32 start = [] {
        const cRemoteCall probe;
        return static_cast<u32>(reinterpret_cast<const u8*>(&probe.mAttribute) -
                                reinterpret_cast<const u8*>(&probe)) +
               static_cast<u32>(sizeof(probe.mAttribute));
    }();
    return start;
}

bool cRemoteCall::writeDelta(KzStream* stream, const cRemoteCall* message) {
    if (!stream || !message) return false;
    KzDTI* dti = message->getDTI();
    const u32 size = dti->getSize();
    const u32 start = deltaStart();
    if (size < start || size - start > DELTA_MAX) return false;
    const u32 n = size - start;
    u8 scratch[DELTA_MAX];
    std::memcpy(scratch, reinterpret_cast<const u8*>(message) + start, n);
    KzObject* made = dti->newInstance();
    if (!made) return false;
    const u8* defaults = reinterpret_cast<const u8*>(made) + start;
    for (u32 i = 0; i < n; ++i) scratch[i] ^= defaults[i];
    delete made;
    return n == 0 || stream->write(scratch, n) == n;
}

bool cRemoteCall::readDelta(cRemoteCall* message, KzStream* stream) {
    if (!message || !stream) return false;
    const u32 size = message->getDTI()->getSize();
    const u32 start = deltaStart();
    if (size < start || size - start > DELTA_MAX) return false;
    const u32 n = size - start;
    u8 scratch[DELTA_MAX];
    // Missing bytes count as zero: those fields keep their defaults.
    const u32 got = n ? stream->read(scratch, n) : 0;
    u8* image = reinterpret_cast<u8*>(message) + start;
    for (u32 i = 0; i < got && i < n; ++i) image[i] ^= scratch[i];
    normaliseBools(message, start, size);
    return true;
}

bool cRemoteCall::writeMessage(KzStream* stream, const cRemoteCall* message) {
    if (!stream || !message) return false;
    {
        nNetwork::PacketWriter writer(stream);
        writer.write32(message->getDTI()->getID());
        writer.finish();
        if (writer.isOverflow()) return false;
    }
    const u32 attribute = message->mAttribute;
    if (attribute & ATTR_PROPERTY) {
        KzSerializer serializer;
        return serializer.save(stream, OBJECT_FORM_VERSION, const_cast<cRemoteCall*>(message), 0, nullptr);
    }
    if (attribute & ATTR_DELTA) return writeDelta(stream, message);
    // A class's own writer reports nothing: a memory stream that ran out of
    // room says so itself (KzMemoryStream::isOverflow).
    message->write(stream);
    return true;
}

cRemoteCall* cRemoteCall::readMessage(KzStream* stream, const KzDTI* kind) {
    if (!stream) return nullptr;
    nNetwork::PacketReader reader(stream);
    const u32 id = reader.read32();
    if (reader.isError()) return nullptr;
    KzDTI* dti = KzDTI::findById(id);
    // Only messages come from peers: an id of any other class (a system, a
    // thread, a stream) makes nothing.
    if (!dti || !dti->isKindOf(kind ? kind : &cRemoteCall::DTI) || !dti->isKindOf(&cRemoteCall::DTI)) return nullptr;
    KzObject* made = dti->newInstance();
    if (!made) return nullptr;
    cRemoteCall* message = static_cast<cRemoteCall*>(made);
    const u32 attribute = message->mAttribute;
    if (attribute & ATTR_PROPERTY) {
        KzDeserializer deserializer;
        deserializer.load(stream, OBJECT_FORM_VERSION, message, dti);
        message->mAttribute = attribute;
    } else if (attribute & ATTR_DELTA) {
        if (!readDelta(message, stream)) {
            delete message;
            return nullptr;
        }
    } else {
        message->read(stream);
    }
    return message;
}
