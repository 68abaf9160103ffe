#include "platform/d3d9/DeviceChild.h"

#include <mutex>

#include "platform/d3d9/Direct3D9.h"
#include "platform/d3d9/Internal.h"

namespace {
std::atomic<std::uint64_t> gSerial{0};
}  // namespace

std::uint64_t d3d9::detail::nextSerial() { return gSerial.fetch_add(1) + 1; }

const char* d3d9::objectKindName(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Surface: return "surface";
        case ObjectKind::Volume: return "volume";
        case ObjectKind::Texture: return "texture";
        case ObjectKind::VolumeTexture: return "volume texture";
        case ObjectKind::CubeTexture: return "cube texture";
        case ObjectKind::VertexBuffer: return "vertex buffer";
        case ObjectKind::IndexBuffer: return "index buffer";
        case ObjectKind::SwapChain: return "swap chain";
        case ObjectKind::Query: return "query";
        case ObjectKind::VertexDeclaration: return "vertex declaration";
        case ObjectKind::VertexShader: return "vertex shader";
        case ObjectKind::PixelShader: return "pixel shader";
    }
    return "object";
}

d3d9::DeviceChild::DeviceChild(IDirect3DDevice9* device, ObjectKind kind, D3DPOOL pool, bool blocksReset)
    : mDevice(device), mKind(kind), mPool(pool), mOwner(Owner::Self), mBlocksReset(blocksReset),
      mSerial(detail::nextSerial()) {
    detail::gLiveObjects.fetch_add(1);
    mDevice->addChild(this);
    if (mBlocksReset) mDevice->mDefaultPool.fetch_add(1);
}

d3d9::DeviceChild::DeviceChild(IDirect3DDevice9* device, ObjectKind kind, D3DPOOL pool, DeviceChild* container)
    : mDevice(device), mKind(kind), mPool(pool), mOwner(container ? Owner::Container : Owner::Device),
      mBlocksReset(false), mContainer(container),
      mSerial(detail::nextSerial()) {}

d3d9::DeviceChild::~DeviceChild() {
    if (mOwner == Owner::Self) detail::gLiveObjects.fetch_sub(1);
}

HRESULT d3d9::DeviceChild::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown)) {
        AddRef();
        *object = static_cast<IUnknown*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG d3d9::DeviceChild::AddRef() {
    switch (mOwner) {
        case Owner::Container:
            mHeld.fetch_add(1);
            return mContainer->AddRef();
        case Owner::Device:
            mHeld.fetch_add(1);
            return mDevice->AddRef();
        case Owner::Self:
            break;
    }
    const std::uint64_t old = mCounts.fetch_add(kRef);
    // Only the device hands out a reference to an object the application had
    // released (a Get call on a bound object), and it does so under its lock.
    if ((old >> 32) == 0 && mBlocksReset) mDevice->mDefaultPool.fetch_add(1);
    return static_cast<ULONG>((old >> 32) + 1);
}

ULONG d3d9::DeviceChild::Release() {
    switch (mOwner) {
        case Owner::Container:
            mHeld.fetch_sub(1);
            return mContainer->Release();
        case Owner::Device:
            mHeld.fetch_sub(1);
            return mDevice->Release();
        case Owner::Self:
            break;
    }
    // Under the device's lock, so that the device cannot let go of its hold
    // at the same moment: exactly one of the two deletes the object.
    IDirect3DDevice9* device = mDevice;
    std::unique_lock<std::recursive_mutex> lock(device->mLock);
    const std::uint64_t old = mCounts.fetch_sub(kRef);
    const ULONG left = static_cast<ULONG>((old >> 32) - 1);
    if (left == 0 && mBlocksReset) device->mDefaultPool.fetch_sub(1);
    if (old - kRef == 0) {
        destroy();
        lock.unlock();
        device->childGone();
    }
    return left;
}

HRESULT d3d9::DeviceChild::GetDevice(IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    mDevice->AddRef();
    *device = mDevice;
    return D3D_OK;
}

ULONG d3d9::DeviceChild::refCount() const {
    return mOwner == Owner::Self ? static_cast<ULONG>(mCounts.load() >> 32) : mHeld.load();
}

void d3d9::DeviceChild::bind() {
    switch (mOwner) {
        case Owner::Container: mContainer->bind(); return;
        case Owner::Device: return;  // the device holds its own parts
        case Owner::Self: mCounts.fetch_add(1); return;
    }
}

void d3d9::DeviceChild::unbind() {
    switch (mOwner) {
        case Owner::Container: mContainer->unbind(); return;
        case Owner::Device: return;
        case Owner::Self: break;
    }
    if (mCounts.fetch_sub(1) == 1) {
        // The device calls this under its lock and holds its own reference
        // meanwhile, so it outlives the delete.
        IDirect3DDevice9* device = mDevice;
        destroy();
        device->childGone();
    }
}

void d3d9::DeviceChild::destroy() {
    mDevice->removeChild(this);
    delete this;
}
