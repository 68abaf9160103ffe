#pragma once
// Resources of the Direct3D 9 stand-in: surfaces, volumes, textures (2-D,
// cube and volume) and vertex and index buffers.
//
// Every surface and volume keeps real memory in its format's layout (rows of
// `Pitch` bytes, a multiple of 4 for uncompressed formats; rows of 4 x 4
// blocks for DXT formats), allocated when first touched and zero at first.
// A surface makes its pixels only when they are read: a whole clear is kept
// as one pixel value, a whole copy shares the source's bytes until either
// surface writes, so the full-size clears and copies of every frame cost
// nothing until a lock, a read-back or a test looks at the result.
// Only lockable ones hand it out: system-memory, scratch and managed
// resources, dynamic textures, offscreen plain surfaces, render targets made
// lockable and the lockable depth formats. Buffers keep their bytes too; any
// buffer may be locked, as on the platform, but only dynamic ones discard.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d9/DeviceChild.h"
#include "platform/d3d9/Formats.h"
#include "platform/d3d9/States.h"

class IDirect3DDevice9;
class IDirect3DTexture9;
class IDirect3DCubeTexture9;
class IDirect3DVolumeTexture9;
class IDirect3DSwapChain9;

namespace d3d9::detail {

// The bytes of one surface or volume, or of a buffer (one row).
class Memory {
public:
    Memory(std::size_t rowBytes, std::size_t rows, std::size_t slices)
        : mRowBytes(rowBytes), mRows(rows), mSlices(slices) {}
    std::uint8_t* data();
    std::size_t size() const { return mRowBytes * mRows * mSlices; }
    std::size_t rowBytes() const { return mRowBytes; }
    std::size_t rows() const { return mRows; }
    bool touched() const { return !mBytes.empty(); }

private:
    std::size_t mRowBytes, mRows, mSlices;
    std::vector<std::uint8_t> mBytes;
};

// The bytes of one surface, which surfaces copied whole from one another
// share until one of them writes: that one then takes a copy of its own.
// Surfaces share only within one device, under its lock.
class SharedMemory {
public:
    explicit SharedMemory(std::size_t size) : mSize(size) {}
    std::size_t size() const { return mSize; }
    bool touched() const { return mBytes != nullptr; }
    // The bytes to write: allocated zero when never touched, copied first
    // when another surface shares them.
    std::uint8_t* data();
    // The bytes to read; null while never touched (all zero).
    const std::uint8_t* peek() const { return mBytes ? mBytes->data() : nullptr; }
    // Takes the other memory's bytes as its own, shared (same size).
    void share(const SharedMemory& other) { mBytes = other.mBytes; }

private:
    std::size_t mSize;
    std::shared_ptr<std::vector<std::uint8_t>> mBytes;
};

}  // namespace d3d9::detail

class IDirect3DResource9 : public d3d9::DeviceChild {
public:
    virtual D3DRESOURCETYPE GetType() = 0;

protected:
    using d3d9::DeviceChild::DeviceChild;
};

class IDirect3DSurface9 : public IDirect3DResource9 {
public:
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc);
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect();

    // ---- What tests and the other stand-in objects read ----
    const D3DSURFACE_DESC& desc() const { return mDesc; }
    // The pixels to write or read, with a fill still pending written in and
    // bytes shared with another surface copied first.
    std::uint8_t* pixels();
    // The pixels to read only: a pending fill is written in, shared bytes
    // stay shared.
    const std::uint8_t* readPixels();
    UINT pitch() const { return mLayout.pitch; }
    // Rows of pixels, or of blocks for compressed formats.
    UINT rows() const { return mLayout.rows; }
    bool isLocked() const { return mLocked; }
    bool lockable() const { return mLockable; }
    // A fill of every pixel with one value, recorded instead of written: a
    // surface that is cleared or copied whole every frame and never read
    // costs nothing. Writing it (at the next pixels()) gives the same bytes
    // as writing it at once.
    void setPendingFill(const std::uint8_t* pixel, UINT bytes);
    // The pending pixel value and its size; null when none is pending.
    const std::uint8_t* pendingFill(UINT* bytes) const;

private:
    friend class IDirect3DDevice9;
    friend class IDirect3DTexture9;
    friend class IDirect3DCubeTexture9;
    friend class IDirect3DSwapChain9;
    // A standalone surface.
    IDirect3DSurface9(IDirect3DDevice9* device, const D3DSURFACE_DESC& desc, bool lockable);
    // A part of a texture or swap chain, or (container null) of the device.
    IDirect3DSurface9(IDirect3DDevice9* device, const D3DSURFACE_DESC& desc, bool lockable,
                      d3d9::DeviceChild* container);
    ~IDirect3DSurface9() override;

    // Whether every pixel holds one value of `bytes` bytes (a pending fill,
    // or zero while never touched); the value is written to `pixel`.
    bool uniformPixel(std::uint8_t* pixel, UINT bytes) const;
    // Takes every byte of a surface of the same size and format as its own:
    // the same as copying its whole memory, without copying.
    void adopt(const IDirect3DSurface9& source);

    D3DSURFACE_DESC mDesc;
    d3d9::LevelLayout mLayout;
    d3d9::detail::SharedMemory mMemory;
    bool mLockable;
    bool mLocked = false;
    std::uint8_t mPendingPixel[16] = {};
    UINT mPendingBytes = 0;  // 0: no fill pending
};

class IDirect3DVolume9 : public d3d9::DeviceChild {
public:
    HRESULT GetDesc(D3DVOLUME_DESC* desc);
    HRESULT LockBox(D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags);
    HRESULT UnlockBox();

    const D3DVOLUME_DESC& desc() const { return mDesc; }
    std::uint8_t* bits() { return mMemory.data(); }
    UINT rowPitch() const { return mLayout.pitch; }
    UINT slicePitch() const { return mLayout.pitch * mLayout.rows; }
    bool isLocked() const { return mLocked; }

private:
    friend class IDirect3DVolumeTexture9;
    IDirect3DVolume9(IDirect3DDevice9* device, const D3DVOLUME_DESC& desc, bool lockable, d3d9::DeviceChild* container);
    ~IDirect3DVolume9() override = default;

    D3DVOLUME_DESC mDesc;
    d3d9::LevelLayout mLayout;
    d3d9::detail::Memory mMemory;
    bool mLockable;
    bool mLocked = false;
};

class IDirect3DBaseTexture9 : public IDirect3DResource9 {
public:
    DWORD GetLevelCount() { return mLevels; }

    D3DFORMAT format() const { return mFormat; }
    DWORD usage() const { return mUsage; }

protected:
    IDirect3DBaseTexture9(IDirect3DDevice9* device, d3d9::ObjectKind kind, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, UINT levels);

    const DWORD mUsage;
    const D3DFORMAT mFormat;
    const UINT mLevels;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
public:
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc);
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface);
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect(UINT level);

    // The level, not referenced; null past the last level.
    IDirect3DSurface9* level(UINT level) const { return level < mSurfaces.size() ? mSurfaces[level] : nullptr; }

private:
    friend class IDirect3DDevice9;
    IDirect3DTexture9(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                      D3DPOOL pool);
    ~IDirect3DTexture9() override;

    std::vector<IDirect3DSurface9*> mSurfaces;
};

class IDirect3DCubeTexture9 : public IDirect3DBaseTexture9 {
public:
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc);
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface);
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level);

    IDirect3DSurface9* face(D3DCUBEMAP_FACES face, UINT level) const;

private:
    friend class IDirect3DDevice9;
    IDirect3DCubeTexture9(IDirect3DDevice9* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool);
    ~IDirect3DCubeTexture9() override;

    // Face-major: face f, level l at f * levels + l.
    std::vector<IDirect3DSurface9*> mSurfaces;
};

class IDirect3DVolumeTexture9 : public IDirect3DBaseTexture9 {
public:
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
    HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc);
    HRESULT GetVolumeLevel(UINT level, IDirect3DVolume9** volume);
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags);
    HRESULT UnlockBox(UINT level);

    IDirect3DVolume9* level(UINT level) const { return level < mVolumes.size() ? mVolumes[level] : nullptr; }

private:
    friend class IDirect3DDevice9;
    IDirect3DVolumeTexture9(IDirect3DDevice9* device, UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                            D3DFORMAT format, D3DPOOL pool);
    ~IDirect3DVolumeTexture9() override;

    std::vector<IDirect3DVolume9*> mVolumes;
};

// Vertex and index buffers share their locking.
class D3DBufferBase : public IDirect3DResource9 {
public:
    std::uint8_t* bytes() { return mMemory.data(); }
    UINT size() const { return static_cast<UINT>(mMemory.size()); }
    DWORD usage() const { return mUsage; }
    bool isLocked() const { return mLocks > 0; }

protected:
    D3DBufferBase(IDirect3DDevice9* device, d3d9::ObjectKind kind, UINT length, DWORD usage, D3DPOOL pool);
    HRESULT lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT unlock();

    const DWORD mUsage;
    d3d9::detail::Memory mMemory;
    unsigned mLocks = 0;
};

class IDirect3DVertexBuffer9 : public D3DBufferBase {
public:
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) { return lock(offset, size, data, flags); }
    HRESULT Unlock() { return unlock(); }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc);

private:
    friend class IDirect3DDevice9;
    IDirect3DVertexBuffer9(IDirect3DDevice9* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~IDirect3DVertexBuffer9() override = default;

    const DWORD mFVF;
};

class IDirect3DIndexBuffer9 : public D3DBufferBase {
public:
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) { return lock(offset, size, data, flags); }
    HRESULT Unlock() { return unlock(); }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc);

    D3DFORMAT format() const { return mFormat; }

private:
    friend class IDirect3DDevice9;
    IDirect3DIndexBuffer9(IDirect3DDevice9* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~IDirect3DIndexBuffer9() override = default;

    const D3DFORMAT mFormat;
};
