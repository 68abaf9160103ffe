#pragma once
// Vertex and index buffers and input layouts of the render core, wrapping
// Direct3D 9 buffers and vertex elements. Dynamic buffers live in the default
// pool and are remade after a device reset; the others survive it.
#include "engine/render/nDrawResource.h"
#include "platform/d3d9/Direct3D9.h"

namespace nDraw {

class VertexBuffer : public Buffer {
    KZ_DTI_DECLARE(VertexBuffer)
public:
    VertexBuffer() = default;
    VertexBuffer(u32 size, s32 usageType, const void* data = nullptr);
    ~VertexBuffer() override;

    void onDeviceLost() override;
    s32 onDeviceReset() override;
    // The whole buffer; mode 3 discards and mode 4 does not overwrite on
    // dynamic buffers. Null when it cannot be locked.
    void* lock(u32 mode = 0);
    void unlock();

    u32 getSize() const { return mByteSize; }
    IDirect3DVertexBuffer9* getD3DBuffer() const { return mpVertexBuffer; }

private:
    void create(const void* data);
    IDirect3DVertexBuffer9* mpVertexBuffer = nullptr;
};

class IndexBuffer : public Buffer {
    KZ_DTI_DECLARE(IndexBuffer)
public:
    IndexBuffer() = default;
    // 16-bit indices.
    IndexBuffer(u32 size, s32 usageType, const void* data = nullptr);
    ~IndexBuffer() override;

    void onDeviceLost() override;
    s32 onDeviceReset() override;
    void* lock(u32 mode = 0);
    void unlock();

    u32 getSize() const { return mByteSize; }
    IDirect3DIndexBuffer9* getD3DBuffer() const { return mpIndexBuffer; }

private:
    void create(const void* data);
    IDirect3DIndexBuffer9* mpIndexBuffer = nullptr;
};

// A vertex layout: the engine's element descriptors and the Direct3D
// elements built from them.
class InputLayout : public Resource {
    KZ_DTI_DECLARE(InputLayout)
public:
    // Element descriptor: semantic id, then a packed word: bits 6-10 element
    // type (1-14), 11-17 component count, 18-21 first source value, 22-30
    // byte offset, 31 per-instance data.
    struct Element {
        u32 semantic;
        u32 packed;
        static constexpr u32 pack(u32 type, u32 count, u32 source, u32 offset, bool instance = false) {
            return ((type & 0x1F) << 6) | ((count & 0x7F) << 11) | ((source & 0xF) << 18) | ((offset & 0x1FF) << 22) |
                   (instance ? 0x80000000u : 0);
        }
        u32 type() const { return (packed >> 6) & 0x1F; }
        u32 count() const { return (packed >> 11) & 0x7F; }
        u32 source() const { return (packed >> 18) & 0xF; }
        u32 offset() const { return (packed >> 22) & 0x1FF; }
        bool instance() const { return (packed >> 31) != 0; }
    };
    static constexpr u32 MAX_ELEMENTS = 16;

    InputLayout() = default;
    InputLayout(const Element* elements, u32 count);
    ~InputLayout() override;

    u32 getStride() const { return mStride; }
    bool isPerInstance() const { return mInstance != 0; }
    u32 getElementCount() const { return mElementCount; }
    const Element* getElements() const { return mpElements; }
    // The Direct3D elements, closed by the end marker (count + 1 entries).
    const D3DVERTEXELEMENT9* getD3DElements() const { return mpD3DElements; }
    u32 getD3DElementCount() const { return mD3DCount; }

    // Packs the element's components from `values` (from its first source
    // value on) into `vertex` at the element's offset; answers how many
    // source values it used (0 for an unknown type).
    static u32 writeVertexElement(void* vertex, const Element& element, const f32* values);
    // Float to half float: overflow gives infinity, NaN stays NaN, values
    // too small for a denormal give 0; the mantissa is truncated.
    static u16 toHalf(f32 value);

private:
    u8* mpData = nullptr;
    Element* mpElements = nullptr;
    D3DVERTEXELEMENT9* mpD3DElements = nullptr;
    u32 mD3DCount = 0;
    u32 mElementCount = 0;
    u32 mStride = 0;
    u8 mInstance = 0;
};

}  // namespace nDraw
