#include "engine/render/nDrawBuffers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/sRender.h"

KZ_DTI_DEFINE_NAMED(nDraw::VertexBuffer, "nDraw::VertexBuffer", nDraw::Buffer, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nDraw::IndexBuffer, "nDraw::IndexBuffer", nDraw::Buffer, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nDraw::InputLayout, "nDraw::InputLayout", nDraw::Resource, 0, 0, true);

namespace nDraw {

namespace {

IDirect3DDevice9* renderDevice() {
    sRender* render = sRender::getInstance();
    return render ? render->getDevice() : nullptr;
}

void usageAndPool(s32 usageType, DWORD* usage, D3DPOOL* pool) {
    switch (usageType) {
        case Buffer::USAGE_DYNAMIC:
            *usage = D3DUSAGE_DYNAMIC;
            *pool = D3DPOOL_DEFAULT;
            break;
        case Buffer::USAGE_STAGING:
            *usage = 0;
            *pool = D3DPOOL_SYSTEMMEM;
            break;
        default:
            *usage = D3DUSAGE_WRITEONLY;
            *pool = D3DPOOL_MANAGED;
            break;
    }
}

DWORD lockFlags(s32 usageType, u32 mode) {
    DWORD flags = D3DLOCK_NOSYSLOCK;
    if (usageType == Buffer::USAGE_DYNAMIC) {
        if (mode == 3) flags |= D3DLOCK_DISCARD;
        if (mode == 4) flags |= D3DLOCK_NOOVERWRITE;
    }
    return flags;
}

}  // namespace

// ---- VertexBuffer ----

VertexBuffer::VertexBuffer(u32 size, s32 usageType, const void* data) : Buffer(usageType) {
    mByteSize = size;
    create(data);
}

VertexBuffer::~VertexBuffer() { onDeviceLost(); }

void VertexBuffer::create(const void* data) {
    IDirect3DDevice9* device = renderDevice();
    if (!device || mByteSize == 0) return;
    DWORD uflag = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    usageAndPool(mUsageType, &uflag, &pool);
    sRender::checkResult(device->CreateVertexBuffer(mByteSize, uflag, 0, pool, &mpVertexBuffer, nullptr),
                         "IRender->getDevice()->CreateVertexBuffer(size,uflag,0,pool,&mpVertexBuffer,NULL)");
    if (!mpVertexBuffer || !data) return;
    void* pbuf = nullptr;
    sRender::checkResult(mpVertexBuffer->Lock(0, 0, &pbuf, uflag == D3DUSAGE_DYNAMIC ? D3DLOCK_DISCARD : 0),
                         "mpVertexBuffer->Lock(0,0,&pbuf,uflag==D3DUSAGE_DYNAMIC ? D3DLOCK_DISCARD : 0)");
    if (pbuf) std::memcpy(pbuf, data, mByteSize);
    sRender::checkResult(mpVertexBuffer->Unlock(), "mpVertexBuffer->Unlock()");
}

void VertexBuffer::onDeviceLost() {
    if (mpVertexBuffer) mpVertexBuffer->Release();
    mpVertexBuffer = nullptr;
}

s32 VertexBuffer::onDeviceReset() {
    const s32 usage = Buffer::onDeviceReset();
    if (!mpVertexBuffer) create(nullptr);
    return usage;
}

void* VertexBuffer::lock(u32 mode) {
    if (!mpVertexBuffer) return nullptr;
    void* pbuf = nullptr;
    sRender::checkResult(mpVertexBuffer->Lock(0, 0, &pbuf, lockFlags(mUsageType, mode)),
                         "mpVertexBuffer->Lock(0,0,&pbuf,flags)");
    return pbuf;
}

void VertexBuffer::unlock() {
    if (mpVertexBuffer) sRender::checkResult(mpVertexBuffer->Unlock(), "mpVertexBuffer->Unlock()");
}

// ---- IndexBuffer ----

IndexBuffer::IndexBuffer(u32 size, s32 usageType, const void* data) : Buffer(usageType) {
    mByteSize = size;
    create(data);
}

IndexBuffer::~IndexBuffer() { onDeviceLost(); }

void IndexBuffer::create(const void* data) {
    IDirect3DDevice9* device = renderDevice();
    if (!device || mByteSize == 0) return;
    DWORD uflag = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    usageAndPool(mUsageType, &uflag, &pool);
    sRender::checkResult(device->CreateIndexBuffer(mByteSize, uflag, D3DFMT_INDEX16, pool, &mpIndexBuffer, nullptr),
                         "IRender->getDevice()->CreateIndexBuffer(size,uflag,D3DFMT_INDEX16,pool,&mpIndexBuffer,NULL)");
    if (!mpIndexBuffer || !data) return;
    void* pbuf = nullptr;
    sRender::checkResult(mpIndexBuffer->Lock(0, 0, &pbuf, uflag == D3DUSAGE_DYNAMIC ? D3DLOCK_DISCARD : 0),
                         "mpIndexBuffer->Lock(0,0,&pbuf,uflag==D3DUSAGE_DYNAMIC ? D3DLOCK_DISCARD : 0)");
    if (pbuf) std::memcpy(pbuf, data, mByteSize);
    sRender::checkResult(mpIndexBuffer->Unlock(), "mpIndexBuffer->Unlock()");
}

void IndexBuffer::onDeviceLost() {
    if (mpIndexBuffer) mpIndexBuffer->Release();
    mpIndexBuffer = nullptr;
}

s32 IndexBuffer::onDeviceReset() {
    const s32 usage = Buffer::onDeviceReset();
    if (!mpIndexBuffer) create(nullptr);
    return usage;
}

void* IndexBuffer::lock(u32 mode) {
    if (!mpIndexBuffer) return nullptr;
    void* pbuf = nullptr;
    sRender::checkResult(mpIndexBuffer->Lock(0, 0, &pbuf, lockFlags(mUsageType, mode)),
                         "mpIndexBuffer->Lock(0,0,&pbuf,flags)");
    return pbuf;
}

void IndexBuffer::unlock() {
    if (mpIndexBuffer) sRender::checkResult(mpIndexBuffer->Unlock(), "mpIndexBuffer->Unlock()");
}

// ---- InputLayout ----

namespace {

// Component size in bytes of element types 1-14 (0: unknown).
u32 componentSize(u32 type) {
    static const u8 kSize[15] = {0, 4, 2, 2, 2, 2, 2, 1, 1, 1, 1, 4, 4, 1, 4};
    return type < 15 ? kSize[type] : 0;
}

const D3DDECLUSAGE kUsageOf[4] = {D3DDECLUSAGE_POSITION, D3DDECLUSAGE_NORMAL, D3DDECLUSAGE_TANGENT,
                                  D3DDECLUSAGE_BINORMAL};

}  // namespace

InputLayout::InputLayout(const Element* elements, u32 count) {
    computeCRC(elements, count * static_cast<u32>(sizeof(Element)));
    // Which type covers each byte of the vertex.
    u8 map[256] = {};
    u32 highest = 0;
    for (u32 i = 0; i < count; ++i) {
        const Element& e = elements[i];
        const u32 size = componentSize(e.type()) * e.count();
        if (e.instance()) mInstance = 1;
        for (u32 b = e.offset(); b < e.offset() + size && b < 256; ++b) map[b] = static_cast<u8>(e.type());
        highest = std::max(highest, e.offset() + size);
    }
    mStride = (highest + 3) & ~3u;

    D3DVERTEXELEMENT9 built[MAX_ELEMENTS + 1];
    u32 n = 0;
    auto add = [&](u32 offset, BYTE type) {
        if (n >= MAX_ELEMENTS) return;
        D3DVERTEXELEMENT9& d = built[n];
        d.Stream = 0;
        d.Offset = static_cast<WORD>(offset);
        d.Type = type;
        d.Method = 0;
        d.Usage = n < 4 ? kUsageOf[n] : D3DDECLUSAGE_TEXCOORD;
        d.UsageIndex = static_cast<BYTE>(n < 4 ? 0 : n - 4);
        ++n;
    };
    auto slotType = [&](u32 slot) -> u32 {
        for (u32 b = 0; b < 4; ++b)
            if (map[slot * 4 + b]) return map[slot * 4 + b];
        return 0;
    };
    for (u32 slot = 0; slot < 64;) {
        const u32 type = slotType(slot);
        if (!type) {
            ++slot;
            continue;
        }
        u32 end = slot;
        while (end < 64 && slotType(end) == type) ++end;
        const u32 slots = end - slot;
        u32 offset = slot * 4;
        if (type == 1) {
            static const BYTE kFloat[5] = {0, D3DDECLTYPE_FLOAT1, D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3,
                                           D3DDECLTYPE_FLOAT4};
            for (u32 left = slots; left > 0;) {
                const u32 take = std::min(left, 4u);
                add(offset, kFloat[take]);
                offset += take * 4;
                left -= take;
            }
        } else if (type >= 2 && type <= 6) {
            const BYTE four = type == 2 ? D3DDECLTYPE_FLOAT16_4 : type >= 5 ? D3DDECLTYPE_SHORT4N : D3DDECLTYPE_SHORT4;
            const BYTE two = type == 2 ? D3DDECLTYPE_FLOAT16_2 : type >= 5 ? D3DDECLTYPE_SHORT2N : D3DDECLTYPE_SHORT2;
            for (u32 left = slots * 2; left > 0;) {
                if (left >= 3) {
                    add(offset, four);
                    offset += 8;
                    left = left >= 4 ? left - 4 : 0;
                } else {
                    add(offset, two);
                    offset += 4;
                    left = 0;
                }
            }
        } else {
            const BYTE t = (type == 7 || type == 8) ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_UBYTE4N;
            for (u32 s = 0; s < slots; ++s) add(offset + s * 4, t);
        }
        slot = end;
    }
    built[n] = D3DVERTEXELEMENT9{0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};

    mElementCount = count;
    mD3DCount = n;
    mpData = new u8[count * sizeof(Element) + (n + 1) * sizeof(D3DVERTEXELEMENT9)];
    mpElements = reinterpret_cast<Element*>(mpData);
    if (count) std::memcpy(mpElements, elements, count * sizeof(Element));
    mpD3DElements = reinterpret_cast<D3DVERTEXELEMENT9*>(mpData + count * sizeof(Element));
    std::memcpy(mpD3DElements, built, (n + 1) * sizeof(D3DVERTEXELEMENT9));
}

InputLayout::~InputLayout() { delete[] mpData; }

u16 InputLayout::toHalf(f32 value) {
    u32 bits;
    std::memcpy(&bits, &value, 4);
    const u16 sign = static_cast<u16>((bits >> 16) & 0x8000);
    const u32 exponent = (bits >> 23) & 0xFF;
    const u32 mantissa = bits & 0x7FFFFF;
    if (exponent == 0xFF) return static_cast<u16>(sign | 0x7C00 | (mantissa ? 0x200 | (mantissa >> 13) : 0));
    const s32 e = static_cast<s32>(exponent) - 127 + 15;
    if (e >= 31) return static_cast<u16>(sign | 0x7C00);  // overflow: infinity
    if (e <= 0) {
        if (e < -10) return sign;  // below the smallest denormal
        const u32 m = mantissa | 0x800000;
        return static_cast<u16>(sign | (m >> (14 - e)));
    }
    return static_cast<u16>(sign | (static_cast<u32>(e) << 10) | (mantissa >> 13));
}

u32 InputLayout::writeVertexElement(void* vertex, const Element& element, const f32* values) {
    const u32 type = element.type(), count = element.count();
    if (componentSize(type) == 0 || !vertex || !values) return 0;
    u8* out = static_cast<u8*>(vertex) + element.offset();
    const f32* v = values + element.source();
    // NaN clamps to the low end (a float cast of NaN is undefined).
    auto clampf = [](f32 x, f32 lo, f32 hi) { return !(x >= lo) ? lo : x > hi ? hi : x; };
    auto s16of = [&](f32 x) {
        const s16 s = static_cast<s16>(clampf(x, -32768.0f, 32767.0f));
        std::memcpy(out, &s, 2);
        out += 2;
    };
    auto u8of = [&](f32 x) { *out++ = static_cast<u8>(clampf(x, 0.0f, 255.0f)); };
    auto u32of = [&](u32 x) {
        std::memcpy(out, &x, 4);
        out += 4;
    };
    switch (type) {
        case 1:
            std::memcpy(out, v, count * 4);
            return count;
        case 2:
            for (u32 i = 0; i < count; ++i) {
                const u16 h = toHalf(v[i]);
                std::memcpy(out + i * 2, &h, 2);
            }
            return count;
        case 3: for (u32 i = 0; i < count; ++i) s16of(v[i]); return count;
        case 4: for (u32 i = 0; i < count; ++i) s16of(v[i] - 32768.0f); return count;
        case 5: for (u32 i = 0; i < count; ++i) s16of(clampf(v[i], -1.0f, 1.0f) * 32767.0f); return count;
        case 6: for (u32 i = 0; i < count; ++i) s16of(clampf((v[i] - 0.5f) * 2.0f, -1.0f, 1.0f) * 32767.0f); return count;
        case 7: for (u32 i = 0; i < count; ++i) u8of(v[i] + 128.0f); return count;
        case 8: for (u32 i = 0; i < count; ++i) u8of(v[i]); return count;
        case 9: for (u32 i = 0; i < count; ++i) u8of(v[i] * 127.0f + 127.0f); return count;
        case 10: for (u32 i = 0; i < count; ++i) u8of(clampf(v[i], 0.0f, 1.0f) * 255.0f); return count;
        case 13:
            for (u32 i = 0; i < count; ++i) u8of(clampf(v[i] / (v[i] + 1.0f), 0.0f, 1.0f) * 255.0f);
            return count;
        case 11:
        case 12:
            for (u32 i = 0; i < count; ++i) {
                const f32* p = v + i * 3;
                u32 c[3];
                for (u32 k = 0; k < 3; ++k) {
                    c[k] = type == 11 ? static_cast<u32>((clampf(p[k], -1.0f, 1.0f) + 1.0f) * 127.0f)
                                      : static_cast<u32>(clampf(p[k], 0.0f, 1.0f) * 255.0f);
                }
                u32of(0xFF000000u + (c[2] << 16) + (c[1] << 8) + c[0]);
            }
            return count * 3;
        case 14:
            for (u32 i = 0; i < count; ++i) {
                const f32* p = v + i * 4;
                u32 c[4];
                for (u32 k = 0; k < 4; ++k) c[k] = static_cast<u32>(clampf(p[k], 0.0f, 1.0f) * 255.0f);
                u32of((c[3] << 24) + (c[2] << 16) + (c[1] << 8) + c[0]);
            }
            return count * 4;
        default:
            return 0;
    }
}

}  // namespace nDraw
