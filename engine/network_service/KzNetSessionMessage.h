#pragma once
// The control messages the session services exchange between members: an
// 8-byte header (u16 total size, u16 check, u16 message id, u16 layout
// signature, all big-endian) and a body laid out field by field. Each
// message type has a static layout (its id and its fields as (width, code)
// pairs, with an optional variable part of byte strings); the signature of a
// layout is folded from the id and the field codes, and all signatures of a
// service fold into the protocol signature that a join carries.
//
// On the way out the body is scrambled under a one-byte seed taken from the
// header (the low byte of id XOR signature XOR size), then the check
// (CRC-16/CCITT-FALSE over the whole message, check field 0) is stored.
// A receiver accepts a message only when size, check, id, layout size and
// signature all agree; anything else is dropped.
//
//   static const KzNetSessionMessage::Layout kHello{3, {{4, 1}, {64, 2}}};
//   KzNetSessionMessage m;
//   m.begin(kHello); m.body().putU32(key); m.body().putBlock(id); m.finish();
//   send(route, m.data(), m.size());
//   ...
//   const Layout* found = m.open(table, count, bytes, length);  // null: dropped
//   u32 key; m.body().getU32(&key);
#include <initializer_list>

#include "engine/network_service/KzNetBuffer.h"
#include "engine/network_service/KzNetUniqueId.h"

class KzNetSessionMessage {
public:
    static constexpr u32 HEADER_SIZE = 8;
    static constexpr u32 SIZE_MAX_ = 1024;
    static constexpr u32 FIELD_MAX = 24;

    struct Field {
        u16 mWidth;  // bytes on the wire (a byte string's part is variable)
        u16 mCode;   // names the field for the signature only
    };
    struct Layout {
        Layout(u16 id, std::initializer_list<Field> fields, bool variable = false);
        u16 mId;
        u16 mFieldNum = 0;
        Field mField[FIELD_MAX] = {};
        bool mIsVariable;
        u16 mFixedSize;  // header and fixed fields
        u16 mSignature;
    };

    // The protocol signature of a service's layouts.
    static u32 protocolSignature(const Layout* const* layouts, u32 count);

    KzNetSessionMessage();

    // Starts a message of the layout; the body is written through body().
    void begin(const Layout& layout);
    // Writes size and signature, scrambles the body and stores the check.
    // False when the body overflowed or does not fill the fixed fields.
    bool finish();

    // Reads a received body field by field. The header check has already
    // proved the fixed size, so what can still be wrong is a byte string
    // whose length is not its field's size: that makes the whole message
    // bad (ok false).
    struct Reader {
        KzNetBuffer& body;
        bool ok = true;

        u8 u8v();
        bool boolean();
        u32 u32v();
        u64 u64v();
        void id(KzNetUniqueId* out);
        // Exactly `size` bytes.
        void bytes(u8* out, u16 size);
        // A variable byte string of up to `capacity` bytes; the length read
        // (0, and nothing taken, for a longer one).
        u16 upTo(u8* out, u16 capacity);
    };

    // Checks and unscrambles received bytes; the layout the message has, or
    // null when it is malformed (body() then reads nothing).
    const Layout* open(const Layout* const* layouts, u32 count, const void* bytes, u32 length);

    // While building: the writer after the header; after open: the body.
    KzNetBuffer& body() { return mBody; }
    const u8* data() const { return mBytes; }
    u32 size() const { return mSize; }

private:
    static u8 seedOf(u16 size, u16 id, u16 signature) { return static_cast<u8>(size ^ id ^ signature); }

    u8 mBytes[SIZE_MAX_];
    u32 mSize = 0;
    const Layout* mpLayout = nullptr;
    bool mOverflow = false;
    KzNetBuffer mBody;
};
