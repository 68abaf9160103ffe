#pragma once
// sRender: the render system, reduced to what the application frame's
// capture, movie unit and external regions use: the device and its lost
// flag, the result check of device calls, the list of registered draw
// buffers with the device-loss steps and the per-frame present, the frame
// number that deferred releases wait for, the primary scene, the mip bias,
// the linear-colour flag and the SceneAttribute word.
//
// Creating the device through the UI thread, the render thread, frame
// memory, display modes and settings are not built: the system is given a
// device that already exists.
#include <vector>

#include "engine/system/cSystem.h"
#include "platform/d3d9/Direct3D9.h"

namespace nDraw {
class Resource;
class Buffer;
class Scene;
}  // namespace nDraw

class sRender : public cSystem {
    KZ_DTI_DECLARE(sRender)
public:
    static constexpr u32 BUFFER_MAX = 4096;
    static constexpr u32 DEFERRED_MAX = 9728;
    // SceneAttribute bit the capture switches for un-premultiplied alpha.
    static constexpr u32 SCENE_ATTRIBUTE_CAPTURE_ALPHA = 0x800;

    // One more reference on the device.
    explicit sRender(IDirect3DDevice9* device = nullptr);
    ~sRender() override;

    static sRender* getInstance() { return spInstance; }

    void createProperty(KzPropertyList* list) override;

    IDirect3DDevice9* getDevice() const { return mpDevice; }
    bool isDeviceLost() const { return mDeviceLost; }
    void setDeviceLost(bool lost) { mDeviceLost = lost; }

    // Returns for S_OK and the values the table does not name; ends the
    // program for the others ("ERR08 : Memory overrun.", "ERR09 :
    // Unsupported function.", or "<code name> : <call text>").
    static void checkResult(HRESULT result, const char* text);
    // The name of a checked failure code, null for the others.
    static const char* resultName(HRESULT result);

    // Draw buffers of usage types 1, 2 and 5 (under the system's lock).
    void registerBuffer(nDraw::Buffer* buffer);
    void unregisterBuffer(nDraw::Buffer* buffer);
    u32 getBufferCount() const { return static_cast<u32>(mBuffers.size()); }
    nDraw::Buffer* getBuffer(u32 index) const { return index < mBuffers.size() ? mBuffers[index] : nullptr; }
    // Before a reset: every registered buffer drops its device objects, and
    // the device counts as lost. After it: they make them again.
    void releaseDeviceObjects();
    void restoreDeviceObjects();

    // The frame being recorded; objects used by it are deleted only after it.
    u32 getFrameNumber() const { return mFrameNumber; }
    void deferRelease(nDraw::Resource* resource);
    // Ends the frame: deletes what waited for frames up to this one and moves
    // to the next frame number.
    void endFrame();
    // The frame's present: the device's own, then every external region's.
    HRESULT present();

    bool isSRGBRead() const { return mSRGBRead; }
    bool isLinearColor() const { return mLinearColor; }
    void setLinearColor(bool on) { mLinearColor = on; }
    u32 getSceneAttribute() const { return mSceneAttribute; }
    // Records a change whenever the word changes.
    void setSceneAttribute(u32 attribute);
    bool isSceneAttributeChanged() const { return mSceneAttributeChanged; }
    void clearSceneAttributeChanged() { mSceneAttributeChanged = false; }

    // The primary scene; the system holds one reference.
    nDraw::Scene* getPrimaryScene() const { return mpPrimaryScene; }
    void setPrimaryScene(nDraw::Scene* scene);

    // The part of the window the frame is presented into, in client
    // coordinates; its size is read out as "PresentWidth" and
    // "PresentHeight" (0 for an empty or inverted rectangle).
    void setPresentRect(const RECT& rect) { mPresentRect = rect; }
    const RECT& getPresentRect() const { return mPresentRect; }
    u32 getPresentWidth() const;
    u32 getPresentHeight() const;

    f32 mMipLODBias = 0.0f;
    // The game's screen size (the part of the back buffer showing the scene).
    s32 mScreenSize[2] = {1280, 720};

private:
    static sRender* spInstance;

    IDirect3DDevice9* mpDevice;
    bool mDeviceLost = false;
    bool mSRGBRead = true;
    bool mLinearColor = false;
    u32 mSceneAttribute = 0x23E;
    bool mSceneAttributeChanged = false;
    u32 mFrameNumber = 0;
    nDraw::Scene* mpPrimaryScene = nullptr;
    RECT mPresentRect{0, 0, 0, 0};
    std::vector<nDraw::Buffer*> mBuffers;
    struct Deferred {
        nDraw::Resource* resource;
        s32 frame;
    };
    std::vector<Deferred> mDeferred;
};
