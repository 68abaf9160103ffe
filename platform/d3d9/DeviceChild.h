#pragma once
// The base of every object a Direct3D 9 stand-in device makes.
//
// Two counts keep an object alive: the references the application holds
// (AddRef and Release, what the platform reports) and the device's own holds
// while the object is bound (a render target, a texture, a stream, ...). An
// object is deleted when both are gone, so a released object that is still
// bound lives until it is unbound or the device resets. Only the
// application's references count for the checks a reset makes and for the
// leak report at device release.
//
// Parts of another object (the levels of a texture, the back buffer of a swap
// chain or of the device) share their container's count: referencing a part
// references its container. A part still tracks how many references the
// application holds on it, so a reset can refuse a back buffer still held.
#include <atomic>
#include <cstdint>

#include "platform/d3d9/Types.h"

class IDirect3DDevice9;

namespace d3d9 {

enum class ObjectKind : std::uint8_t {
    Surface,
    Volume,
    Texture,
    VolumeTexture,
    CubeTexture,
    VertexBuffer,
    IndexBuffer,
    SwapChain,
    Query,
    VertexDeclaration,
    VertexShader,
    PixelShader,
};

const char* objectKindName(ObjectKind kind);

class DeviceChild : public IUnknown {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device);

    // A number no other object of the process ever has; the call log names
    // objects by it.
    std::uint64_t serial() const { return mSerial; }
    ObjectKind kind() const { return mKind; }
    D3DPOOL pool() const { return mPool; }
    // References the application holds: on this object, or for a part on
    // this part.
    ULONG refCount() const;

protected:
    // A standalone object, registered with its device. `blocksReset`: the
    // device refuses a reset while the application holds it.
    DeviceChild(IDirect3DDevice9* device, ObjectKind kind, D3DPOOL pool, bool blocksReset);
    // A part of another object, or with no container a part of the device
    // itself (its back buffer, its automatic depth buffer), whose references
    // count on the device.
    DeviceChild(IDirect3DDevice9* device, ObjectKind kind, D3DPOOL pool, DeviceChild* container);
    ~DeviceChild() override;

    // Deletes a part; containers call it for their parts.
    static void destroyPart(DeviceChild* part) { delete part; }

    IDirect3DDevice9* const mDevice;

private:
    friend class ::IDirect3DDevice9;
    enum class Owner : std::uint8_t { Self, Container, Device };
    static constexpr std::uint64_t kRef = std::uint64_t{1} << 32;

    // The device's holds; the device calls them under its lock.
    void bind();
    void unbind();
    // Removes a standalone object that nothing holds any more. Under the
    // device's lock; the device's count of children drops after the delete.
    void destroy();

    const ObjectKind mKind;
    const D3DPOOL mPool;
    const Owner mOwner;
    const bool mBlocksReset;
    DeviceChild* const mContainer = nullptr;
    const std::uint64_t mSerial;
    // Application references in the high half, device holds in the low half.
    std::atomic<std::uint64_t> mCounts{kRef};
    // Parts: application references on this part.
    std::atomic<ULONG> mHeld{0};
};

}  // namespace d3d9
