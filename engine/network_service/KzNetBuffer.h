#pragma once
// KzNetBuffer: a view on memory through which the network layer builds and
// parses packets. Writers append big-endian items at the filled length and
// write nothing when an item does not fit; readers take items from the front
// and move the rest down, and never read past the filled length. The view
// does not own its memory.
//
//   u8 bytes[64];
//   KzNetBuffer b;
//   b.attach(bytes, sizeof(bytes));
//   b.putU16(0x1234);
//   u16 v;
//   b.getU16(&v);
#include "engine/network_service/KzNetObject.h"

class KzNetBuffer : public KzNetObject {
public:
    KzNetBuffer() = default;

    void createProperty(KzPropertyList* list) override;

    // Views `size` bytes of memory (zero-filled), nothing filled yet.
    virtual void attach(void* memory, u32 size);
    // Zero-fills the whole capacity; the filled length stays.
    virtual void clear();
    // Views memory that already holds `size` bytes.
    virtual void attachFilled(void* memory, u32 size);
    // -1 when unattached or the destination is null or too small; 0 when
    // empty; else the filled bytes are copied and their count answered.
    virtual s32 copyTo(void* destination, u32 destinationSize) const;
    // -1 when unattached, the source is null or n exceeds the capacity; 0
    // when n is 0 (the length stays); else n bytes become the content.
    virtual s32 copyFrom(const void* source, u32 n);
    // -1 when either side is unattached or the other's content does not fit;
    // 0 when the other is empty; else its content is copied.
    virtual s32 assign(const KzNetBuffer& other);
    // Same length and bytes (false when either side is unattached).
    virtual bool equals(const KzNetBuffer& other) const;
    // Running XOR over the filled bytes from `offset` (at most `count` of
    // them): each byte becomes itself XOR the seed, and the seed becomes the
    // new byte. unscramble undoes it with the same seed.
    virtual void scramble(u8 seed, u32 offset, u32 count);
    virtual void unscramble(u8 seed, u32 offset, u32 count);
    // CRC-16/CCITT-FALSE over the first `count` filled bytes; 0xFFFF when
    // unattached or count is 0.
    virtual u16 crc16(u32 count) const;

    // Writers: true when the item was written.
    bool putU8(u8 v);
    bool putBool(bool v);
    bool putU16(u16 v);
    bool putU32(u32 v);
    bool putU64(u64 v);
    // A big-endian u16 length, then n bytes (zeros for a null pointer).
    bool putBlob(const void* data, u16 n);
    // The 64 bytes of a block (an id): the source's content, zero-padded.
    bool putBlock(const KzNetBuffer& source);

    // Readers: the bytes taken (0 when not enough are filled: nothing is
    // consumed and the output keeps its value).
    u32 getU8(u8* out);
    u32 getU16(u16* out);
    u32 getU32(u32* out);
    u32 getU64(u64* out);
    // As getU32, but stores 0 when fewer than 4 bytes are filled.
    u32 getU32OrZero(u32* out);
    // Any non-zero byte reads true; empty stores false.
    u32 getBool(bool* out);
    // Reads the u16 length n; when n bytes are there and fit `capacity`,
    // copies them (unless `data` is null) and consumes them; otherwise only
    // the length is consumed and *length is 0.
    u32 getBlob(void* data, u16 capacity, u16* length);
    // The first 64 bytes into the target (consumed when it took them).
    u32 getBlock(KzNetBuffer* target);

    u8* getData() const { return mpData; }
    u32 getBufferSize() const { return mBufferSize; }
    u32 getDataLength() const { return mDataLength; }
    bool isAttached() const { return mpData != nullptr; }

protected:
    // Room for n more bytes.
    bool fits(u32 n) const { return mpData && mBufferSize - mDataLength >= n; }
    void putBytes(const void* data, u32 n);
    // Drops n bytes from the front.
    void consume(u32 n);

    u8* mpData = nullptr;
    u32 mBufferSize = 0;
    u32 mDataLength = 0;
};

// The buffer the session packet builders keep on the stack.
class KzNetPacketBuffer : public KzNetBuffer {};
