// Surfaces, volumes, textures and buffers of the Direct3D 9 stand-in.
#include "platform/d3d9/Resources.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/d3d9/Direct3D9.h"
#include "platform/d3d9/Internal.h"

namespace {

// A rectangle inside a level; compressed formats lock whole blocks (an edge
// may end at the level's edge).
bool validRect(const RECT& r, UINT width, UINT height, UINT block) {
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom) return false;
    if (static_cast<UINT>(r.right) > width || static_cast<UINT>(r.bottom) > height) return false;
    if (block > 1) {
        const auto aligned = [block](LONG v, UINT edge) {
            return static_cast<UINT>(v) % block == 0 || static_cast<UINT>(v) == edge;
        };
        if (!aligned(r.left, width) || !aligned(r.top, height) || !aligned(r.right, width) ||
            !aligned(r.bottom, height)) {
            return false;
        }
    }
    return true;
}

D3DSURFACE_DESC levelDesc(D3DFORMAT format, DWORD usage, D3DPOOL pool, UINT width, UINT height) {
    D3DSURFACE_DESC desc{};
    desc.Format = format;
    desc.Type = D3DRTYPE_SURFACE;
    desc.Usage = usage;
    desc.Pool = pool;
    desc.Width = std::max(1u, width);
    desc.Height = std::max(1u, height);
    return desc;
}

bool levelsLockable(DWORD usage, D3DPOOL pool) { return pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC); }

}  // namespace

HRESULT d3d9::detail::checkLockFlags(DWORD usage, DWORD flags) {
    if ((flags & D3DLOCK_DISCARD) && !(usage & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
    if ((flags & D3DLOCK_DISCARD) && (flags & D3DLOCK_READONLY)) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

std::uint8_t* d3d9::detail::Memory::data() {
    if (mBytes.empty() && size() > 0) mBytes.assign(size(), 0);
    return mBytes.data();
}

std::uint8_t* d3d9::detail::SharedMemory::data() {
    if (!mBytes) {
        mBytes = std::make_shared<std::vector<std::uint8_t>>(mSize, 0);
    } else if (mBytes.use_count() > 1) {
        mBytes = std::make_shared<std::vector<std::uint8_t>>(*mBytes);
    }
    return mBytes->data();
}

// ---- Surfaces ----

IDirect3DSurface9::IDirect3DSurface9(IDirect3DDevice9* device, const D3DSURFACE_DESC& desc, bool lockable)
    : IDirect3DResource9(device, d3d9::ObjectKind::Surface, desc.Pool, desc.Pool == D3DPOOL_DEFAULT), mDesc(desc),
      mLayout(d3d9::levelLayout(desc.Format, desc.Width, desc.Height)), mMemory(static_cast<std::size_t>(mLayout.pitch) * mLayout.rows),
      mLockable(lockable) {}

IDirect3DSurface9::IDirect3DSurface9(IDirect3DDevice9* device, const D3DSURFACE_DESC& desc, bool lockable,
                                     d3d9::DeviceChild* container)
    : IDirect3DResource9(device, d3d9::ObjectKind::Surface, desc.Pool, container), mDesc(desc),
      mLayout(d3d9::levelLayout(desc.Format, desc.Width, desc.Height)), mMemory(static_cast<std::size_t>(mLayout.pitch) * mLayout.rows),
      mLockable(lockable) {}

IDirect3DSurface9::~IDirect3DSurface9() = default;

std::uint8_t* IDirect3DSurface9::pixels() {
    std::uint8_t* base = mMemory.data();
    if (mPendingBytes == 0) return base;
    const UINT bytes = mPendingBytes;
    mPendingBytes = 0;
    // Every pixel of every row; the bytes past a row's pixels stay as they were.
    const std::size_t span = static_cast<std::size_t>(mDesc.Width) * bytes;
    for (std::size_t x = 0; x < span; x += bytes) std::memcpy(base + x, mPendingPixel, bytes);
    for (UINT y = 1; y < mDesc.Height; ++y) std::memcpy(base + static_cast<std::size_t>(y) * mLayout.pitch, base, span);
    return base;
}

const std::uint8_t* IDirect3DSurface9::readPixels() {
    if (mPendingBytes != 0 || !mMemory.touched()) return pixels();
    return mMemory.peek();
}

bool IDirect3DSurface9::uniformPixel(std::uint8_t* pixel, UINT bytes) const {
    if (bytes == 0 || bytes > sizeof(mPendingPixel)) return false;
    if (mPendingBytes != 0) {
        if (mPendingBytes != bytes) return false;
        std::memcpy(pixel, mPendingPixel, bytes);
        return true;
    }
    if (mMemory.touched()) return false;
    std::memset(pixel, 0, bytes);
    return true;
}

void IDirect3DSurface9::adopt(const IDirect3DSurface9& source) {
    mMemory.share(source.mMemory);
    std::memcpy(mPendingPixel, source.mPendingPixel, sizeof(mPendingPixel));
    mPendingBytes = source.mPendingBytes;
}

void IDirect3DSurface9::setPendingFill(const std::uint8_t* pixel, UINT bytes) {
    if (bytes == 0 || bytes > sizeof(mPendingPixel)) return;
    std::memcpy(mPendingPixel, pixel, bytes);
    mPendingBytes = bytes;
}

const std::uint8_t* IDirect3DSurface9::pendingFill(UINT* bytes) const {
    *bytes = mPendingBytes;
    return mPendingBytes ? mPendingPixel : nullptr;
}

HRESULT IDirect3DSurface9::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = mDesc;
    return D3D_OK;
}

HRESULT IDirect3DSurface9::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    std::lock_guard<std::recursive_mutex> lock(mDevice->mLock);
    if (!locked || !mLockable || mLocked) return D3DERR_INVALIDCALL;
    if (d3d9::detail::checkLockFlags(mDesc.Usage, flags) != D3D_OK) return D3DERR_INVALIDCALL;
    const d3d9::FormatInfo info = d3d9::formatInfo(mDesc.Format);
    const RECT area = rect ? *rect : RECT{0, 0, static_cast<LONG>(mDesc.Width), static_cast<LONG>(mDesc.Height)};
    if (!validRect(area, mDesc.Width, mDesc.Height, info.blockSide)) return D3DERR_INVALIDCALL;
    mLocked = true;
    locked->Pitch = static_cast<INT>(mLayout.pitch);
    locked->pBits = pixels() + static_cast<std::size_t>(area.top / info.blockSide) * mLayout.pitch +
                    static_cast<std::size_t>(area.left / info.blockSide) * info.blockBytes;
    return D3D_OK;
}

HRESULT IDirect3DSurface9::UnlockRect() {
    std::lock_guard<std::recursive_mutex> lock(mDevice->mLock);
    if (!mLocked) return D3DERR_INVALIDCALL;
    mLocked = false;
    return D3D_OK;
}

// ---- Volumes ----

IDirect3DVolume9::IDirect3DVolume9(IDirect3DDevice9* device, const D3DVOLUME_DESC& desc, bool lockable,
                                   d3d9::DeviceChild* container)
    : d3d9::DeviceChild(device, d3d9::ObjectKind::Volume, desc.Pool, container), mDesc(desc),
      mLayout(d3d9::levelLayout(desc.Format, desc.Width, desc.Height)), mMemory(mLayout.pitch, mLayout.rows, desc.Depth),
      mLockable(lockable) {}

HRESULT IDirect3DVolume9::GetDesc(D3DVOLUME_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = mDesc;
    return D3D_OK;
}

HRESULT IDirect3DVolume9::LockBox(D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) {
    std::lock_guard<std::recursive_mutex> lock(mDevice->mLock);
    if (!locked || !mLockable || mLocked) return D3DERR_INVALIDCALL;
    if (d3d9::detail::checkLockFlags(mDesc.Usage, flags) != D3D_OK) return D3DERR_INVALIDCALL;
    const d3d9::FormatInfo info = d3d9::formatInfo(mDesc.Format);
    const D3DBOX area = box ? *box : D3DBOX{0, 0, mDesc.Width, mDesc.Height, 0, mDesc.Depth};
    if (area.Front >= area.Back || area.Back > mDesc.Depth) return D3DERR_INVALIDCALL;
    const RECT face{static_cast<LONG>(area.Left), static_cast<LONG>(area.Top), static_cast<LONG>(area.Right),
                    static_cast<LONG>(area.Bottom)};
    if (area.Right > mDesc.Width || area.Bottom > mDesc.Height || !validRect(face, mDesc.Width, mDesc.Height, info.blockSide)) {
        return D3DERR_INVALIDCALL;
    }
    mLocked = true;
    locked->RowPitch = static_cast<INT>(mLayout.pitch);
    locked->SlicePitch = static_cast<INT>(slicePitch());
    locked->pBits = mMemory.data() + static_cast<std::size_t>(area.Front) * slicePitch() +
                    static_cast<std::size_t>(area.Top / info.blockSide) * mLayout.pitch +
                    static_cast<std::size_t>(area.Left / info.blockSide) * info.blockBytes;
    return D3D_OK;
}

HRESULT IDirect3DVolume9::UnlockBox() {
    std::lock_guard<std::recursive_mutex> lock(mDevice->mLock);
    if (!mLocked) return D3DERR_INVALIDCALL;
    mLocked = false;
    return D3D_OK;
}

// ---- Textures ----

IDirect3DBaseTexture9::IDirect3DBaseTexture9(IDirect3DDevice9* device, d3d9::ObjectKind kind, DWORD usage,
                                             D3DFORMAT format, D3DPOOL pool, UINT levels)
    : IDirect3DResource9(device, kind, pool, pool == D3DPOOL_DEFAULT), mUsage(usage), mFormat(format),
      mLevels(levels) {}

IDirect3DTexture9::IDirect3DTexture9(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                                     D3DFORMAT format, D3DPOOL pool)
    : IDirect3DBaseTexture9(device, d3d9::ObjectKind::Texture, usage, format, pool, levels) {
    for (UINT l = 0; l < levels; ++l) {
        mSurfaces.push_back(new IDirect3DSurface9(device, levelDesc(format, usage, pool, width >> l, height >> l),
                                                  levelsLockable(usage, pool), this));
    }
}

IDirect3DTexture9::~IDirect3DTexture9() {
    for (IDirect3DSurface9* level : mSurfaces) destroyPart(level);
}

HRESULT IDirect3DTexture9::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level >= mSurfaces.size()) return D3DERR_INVALIDCALL;
    return mSurfaces[level]->GetDesc(desc);
}

HRESULT IDirect3DTexture9::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (level >= mSurfaces.size()) return D3DERR_INVALIDCALL;
    mSurfaces[level]->AddRef();
    *surface = mSurfaces[level];
    return D3D_OK;
}

HRESULT IDirect3DTexture9::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (level >= mSurfaces.size()) return D3DERR_INVALIDCALL;
    return mSurfaces[level]->LockRect(locked, rect, flags);
}

HRESULT IDirect3DTexture9::UnlockRect(UINT level) {
    if (level >= mSurfaces.size()) return D3DERR_INVALIDCALL;
    return mSurfaces[level]->UnlockRect();
}

IDirect3DCubeTexture9::IDirect3DCubeTexture9(IDirect3DDevice9* device, UINT edge, UINT levels, DWORD usage,
                                             D3DFORMAT format, D3DPOOL pool)
    : IDirect3DBaseTexture9(device, d3d9::ObjectKind::CubeTexture, usage, format, pool, levels) {
    for (UINT f = 0; f < 6; ++f) {
        for (UINT l = 0; l < levels; ++l) {
            mSurfaces.push_back(new IDirect3DSurface9(device, levelDesc(format, usage, pool, edge >> l, edge >> l),
                                                      levelsLockable(usage, pool), this));
        }
    }
}

IDirect3DCubeTexture9::~IDirect3DCubeTexture9() {
    for (IDirect3DSurface9* surface : mSurfaces) destroyPart(surface);
}

IDirect3DSurface9* IDirect3DCubeTexture9::face(D3DCUBEMAP_FACES face, UINT level) const {
    if (face > D3DCUBEMAP_FACE_NEGATIVE_Z || level >= mLevels) return nullptr;
    return mSurfaces[static_cast<std::size_t>(face) * mLevels + level];
}

HRESULT IDirect3DCubeTexture9::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level >= mLevels) return D3DERR_INVALIDCALL;
    return mSurfaces[level]->GetDesc(desc);
}

HRESULT IDirect3DCubeTexture9::GetCubeMapSurface(D3DCUBEMAP_FACES f, UINT level, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = face(f, level);
    if (!*surface) return D3DERR_INVALIDCALL;
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DCubeTexture9::LockRect(D3DCUBEMAP_FACES f, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                                        DWORD flags) {
    IDirect3DSurface9* surface = face(f, level);
    return surface ? surface->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DCubeTexture9::UnlockRect(D3DCUBEMAP_FACES f, UINT level) {
    IDirect3DSurface9* surface = face(f, level);
    return surface ? surface->UnlockRect() : D3DERR_INVALIDCALL;
}

IDirect3DVolumeTexture9::IDirect3DVolumeTexture9(IDirect3DDevice9* device, UINT width, UINT height, UINT depth,
                                                 UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : IDirect3DBaseTexture9(device, d3d9::ObjectKind::VolumeTexture, usage, format, pool, levels) {
    for (UINT l = 0; l < levels; ++l) {
        const D3DVOLUME_DESC desc{format,
                                  D3DRTYPE_VOLUME,
                                  usage,
                                  pool,
                                  std::max(1u, width >> l),
                                  std::max(1u, height >> l),
                                  std::max(1u, depth >> l)};
        mVolumes.push_back(new IDirect3DVolume9(device, desc, levelsLockable(usage, pool), this));
    }
}

IDirect3DVolumeTexture9::~IDirect3DVolumeTexture9() {
    for (IDirect3DVolume9* volume : mVolumes) destroyPart(volume);
}

HRESULT IDirect3DVolumeTexture9::GetLevelDesc(UINT l, D3DVOLUME_DESC* desc) {
    IDirect3DVolume9* volume = level(l);
    return volume ? volume->GetDesc(desc) : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DVolumeTexture9::GetVolumeLevel(UINT l, IDirect3DVolume9** volume) {
    if (!volume) return D3DERR_INVALIDCALL;
    *volume = level(l);
    if (!*volume) return D3DERR_INVALIDCALL;
    (*volume)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DVolumeTexture9::LockBox(UINT l, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) {
    IDirect3DVolume9* volume = level(l);
    return volume ? volume->LockBox(locked, box, flags) : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DVolumeTexture9::UnlockBox(UINT l) {
    IDirect3DVolume9* volume = level(l);
    return volume ? volume->UnlockBox() : D3DERR_INVALIDCALL;
}

// ---- Buffers ----

D3DBufferBase::D3DBufferBase(IDirect3DDevice9* device, d3d9::ObjectKind kind, UINT length, DWORD usage, D3DPOOL pool)
    : IDirect3DResource9(device, kind, pool, pool == D3DPOOL_DEFAULT), mUsage(usage), mMemory(length, 1, 1) {}

HRESULT D3DBufferBase::lock(UINT offset, UINT size, void** data, DWORD flags) {
    std::lock_guard<std::recursive_mutex> lock(mDevice->mLock);
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (d3d9::detail::checkLockFlags(mUsage, flags) != D3D_OK) return D3DERR_INVALIDCALL;
    if ((flags & D3DLOCK_NOOVERWRITE) && (flags & D3DLOCK_DISCARD)) return D3DERR_INVALIDCALL;
    const std::size_t total = mMemory.size();
    if (offset > total || (size != 0 && size > total - offset)) return D3DERR_INVALIDCALL;
    ++mLocks;
    *data = mMemory.data() + offset;
    return D3D_OK;
}

HRESULT D3DBufferBase::unlock() {
    std::lock_guard<std::recursive_mutex> lock(mDevice->mLock);
    if (mLocks == 0) return D3DERR_INVALIDCALL;
    --mLocks;
    return D3D_OK;
}

IDirect3DVertexBuffer9::IDirect3DVertexBuffer9(IDirect3DDevice9* device, UINT length, DWORD usage, DWORD fvf,
                                               D3DPOOL pool)
    : D3DBufferBase(device, d3d9::ObjectKind::VertexBuffer, length, usage, pool), mFVF(fvf) {}

HRESULT IDirect3DVertexBuffer9::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, mUsage, pool(), size(), mFVF};
    return D3D_OK;
}

IDirect3DIndexBuffer9::IDirect3DIndexBuffer9(IDirect3DDevice9* device, UINT length, DWORD usage, D3DFORMAT format,
                                             D3DPOOL pool)
    : D3DBufferBase(device, d3d9::ObjectKind::IndexBuffer, length, usage, pool), mFormat(format) {}

HRESULT IDirect3DIndexBuffer9::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {mFormat, D3DRTYPE_INDEXBUFFER, mUsage, pool(), size()};
    return D3D_OK;
}
