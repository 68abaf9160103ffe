#pragma once
// cRemoteCall: base of every message that travels between session members
// (net-system messages, procedure answers, the game's sync messages). A
// message on the wire is the 32-bit class id of its class, big-endian, then
// its body; the body carries no length, the class gives it.
//
// The class chooses its body encoding in its constructor through
// mAttribute and never changes it afterwards:
//   ATTR_PROPERTY (1): the reflected fields in the binary object form;
//   ATTR_DELTA (2): the object image XORed with a default instance, so a
//     field still at its default travels as zero bytes (plain values only);
//   neither: the class's own write/read (by default the reflected form).
// ATTR_PROPERTY wins when both are set. The reader decides by the class it
// creates, never by what the sender claims.
//
//   u8 buffer[2048];
//   KzMemoryStream out(buffer, sizeof(buffer), KzMemoryStream::MODE_WRITE);
//   cRemoteCall::writeMessage(&out, &message);
//   KzMemoryStream in(buffer, out.tell(), KzMemoryStream::MODE_READ);
//   cRemoteCall* copy = cRemoteCall::readMessage(&in);  // caller deletes
#include "engine/core/KzObject.h"

class KzStream;

class cRemoteCall : public KzObject {
    KZ_DTI_DECLARE(cRemoteCall)
public:
    enum : u32 { ATTR_PROPERTY = 1, ATTR_DELTA = 2 };
    // Room of the delta form's scratch buffer: the largest delta body.
    static constexpr u32 DELTA_MAX = 1024;
    // Format version of the reflected form's object files.
    static constexpr u16 OBJECT_FORM_VERSION = 15;

    cRemoteCall();
    ~cRemoteCall() override = default;

    void createProperty(KzPropertyList* list) override;
    // The class's own body; both defaults are the reflected form.
    virtual void write(KzStream* stream) const;
    virtual void read(KzStream* stream);

    // Appends the class id and the body. False when the message is null,
    // when the id or a delta or reflected body did not fit the stream, or
    // when the class cannot be written in its form (a delta class above
    // DELTA_MAX bytes): the caller must not send what was written. A class's
    // own writer reports nothing; a memory stream notes its own overflow.
    static bool writeMessage(KzStream* stream, const cRemoteCall* message);
    // A new message (the caller deletes it), or null when the id names no
    // class, a class that is not a remote call, an abstract class, or a
    // delta class that cannot be read. A body shorter than the class expects
    // leaves the missing fields at their defaults. With `kind`, only a class
    // of that kind is made (any other id gives null and makes nothing).
    static cRemoteCall* readMessage(KzStream* stream, const KzDTI* kind = nullptr);

    // The delta body: the bytes after mAttribute up to the class's size.
    static bool writeDelta(KzStream* stream, const cRemoteCall* message);
    static bool readDelta(cRemoteCall* message, KzStream* stream);
    // Offset of the first byte the delta form carries.
    static u32 deltaStart();

    u32 mAttribute = 0;
};
