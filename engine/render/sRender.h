#pragma once
// sRender: the render system, owner of the Direct3D 9 device.
//
// The device is made at construction on the game thread, while the thread
// owning the main window performs the creation call itself through the
// installed host (the application's UI mailbox). Changes that need new
// presentation parameters or a new primary scene only raise reset flags; the
// device check before each frame of the main object completes the reset:
// release every device object, Reset through the host, rewrite the windows,
// restore every device object.
//
// Each frame is recorded on the game thread (beginFrame, move) into one half
// of the frame memory while the render thread executes the other half, the
// one recorded in the frame before; endFrame waits for it and presents
// (sRenderFrame.cpp). Without the render thread the half just recorded is
// executed inside endFrame; the frame memory is a cRenderFrameMemory. Display modes, the settings
// items of the application and the reflected properties are in
// sRenderDevice.cpp and sRenderSettings.cpp.
//
// Screen output is in sRenderScreen.cpp.
#include <atomic>
#include <mutex>
#include <vector>

#include "engine/system/SettingValue.h"
#include "engine/core/KzPerformance.h"
#include "engine/render/cDraw.h"
#include "engine/render/cRenderFrameMemory.h"
#include "engine/system/cSystem.h"
#include "platform/d3d9/Direct3D9.h"

struct KzProperty;

namespace nDraw {
class Resource;
class Buffer;
class VertexBuffer;
class IndexBuffer;
class Scene;
class Texture;
class RenderTargetView;
}  // namespace nDraw
class cDrawExecutor;

class sRender : public cSystem {
    KZ_DTI_DECLARE(sRender)
public:
    static constexpr u32 BUFFER_MAX = 4096;
    static constexpr u32 DEFERRED_MAX = 9728;
    static constexpr u32 SHARED_MAX = 512;
    static constexpr u32 MODE_MAX = 256;
    static constexpr u32 DISPLAY_MAX = 2;
    // Rows of the RefreshRate and AntiAlias value tables (a null row follows).
    static constexpr u32 REFRESH_MAX = 32;
    static constexpr u32 ANTIALIAS_MAX = 10;
    // SceneAttribute bit the capture switches for un-premultiplied alpha.
    static constexpr u32 SCENE_ATTRIBUTE_CAPTURE_ALPHA = 0x800;

    // Construction flags.
    enum : u32 {
        FLAG_VSYNC = 0x8,
        FLAG_NO_RENDER_THREAD = 0x80,
        FLAG_NO_SRGB_READ = 0x200,
    };
    // Reset request flags.
    enum : u32 {
        RESET_FULLSCREEN = 0x1,
        RESET_REFRESH_RATE = 0x2,
        RESET_BACKBUFFER_SIZE = 0x4,
        RESET_DEVICE_LOST = 0x10,
        RESET_PRESENT_INTERVAL = 0x20,
        RESET_SCENE = 0x40,
        RESET_ANTIALIAS = 0x80,
        RESET_MULTI_GPU = 0x100,
    };

    // The request record the host hands to CreateDevice.
    struct CreateDeviceParam {
        UINT Adapter;
        D3DDEVTYPE DeviceType;
        HWND hFocusWindow;
        DWORD BehaviorFlags;
        D3DPRESENT_PARAMETERS* pPresentationParameters;
        IDirect3DDevice9** ppReturnedDeviceInterface;
    };

    // What the application floor gives the render system: its windows and
    // the calls that must run on the thread owning them. Each request blocks
    // until served. Without a host nothing is created.
    class Host {
    public:
        virtual ~Host() = default;
        virtual HRESULT createDevice(IDirect3D9* direct3D, CreateDeviceParam* param) = 0;
        virtual HRESULT resetDevice(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS* param) = 0;
        virtual HRESULT testCooperativeLevel(IDirect3DDevice9* device) = 0;
        // Serves one pending request, on the thread owning the windows.
        virtual void serveRequest() = 0;
        virtual HWND getMainWindow() = 0;
        // The second display's window, null without one.
        virtual HWND getSecondWindow() = 0;
        // The style of a window in windowed mode.
        virtual DWORD getWindowStyle() = 0;
        virtual u32 getLogicalProcessorCount() = 0;

        // The application's settings items (kept in config.ini by section).
        // A host without them leaves the render system's settings to its
        // properties alone.
        using EnableFunc = bool (*)(void* owner);
        virtual void setSectionText(u16 sectionMask, const char* text) { (void)sectionMask, (void)text; }
        virtual bool addEnumItem(u16 sectionMask, const KzProperty& property, const SettingValue* table,
                                 EnableFunc enable) {
            (void)sectionMask, (void)property, (void)table, (void)enable;
            return false;
        }
        virtual bool addSwitchItem(u16 sectionMask, const KzProperty& property, EnableFunc enable) {
            (void)sectionMask, (void)property, (void)enable;
            return false;
        }
    };
    // The settings sections the render system's items live in (the
    // application's section bits).
    static constexpr u16 SECTION_GRAPHICS = 0x02;
    static constexpr u16 SECTION_DISPLAY = 0x08;
    static constexpr u16 SECTION_CPU = 0x40;
    static void setHost(Host* host) { spHost = host; }
    static Host* getHost() { return spHost; }

    // One record of the full-screen mode table.
    struct Mode {
        char resolution[64];
        char refresh[16];
        u32 width;
        u32 height;
        f32 rate;
    };

    // Adapter capabilities read before the device is made.
    struct Caps {
        char description[512];
        u32 vendorId;
        u32 vertexShaderVersion;  // major << 8 | minor, 0 for none
        u32 pixelShaderVersion;
        u8 pureDevice;
        u8 gammaRamp;
        u8 pow2Textures;
        u8 float16Blending;
        u8 float16Filtering;
        u16 multiSample[3];  // A8R8G8B8, A2R10G10B10, A16B16G16R16F: bit n = n samples
        u16 coverageSample[2];
        u32 coverageSampleFloat16;
        u32 vertexTextureFormats;
        u32 blendableTargets;
    };

    struct Display {
        HWND window;
        IDirect3DSwapChain9* pSwapChain;
        nDraw::RenderTargetView* pView;
        RECT savedRect;
    };

    // The full system (flags, draw-buffer bytes, temporary vertex and index
    // buffer bytes, HDR, AntiAlias, SceneAttribute): makes the device.
    sRender(u32 flags, u32 drawBufferBytes, u32 tempVertexBytes, u32 tempIndexBytes, u32 hdr, u32 antiAlias,
            u32 sceneAttribute);
    // The class's factory: flags 2, 2 MiB, 4 MiB, 1 MiB, HDR 2, AntiAlias 0, 0x23E.
    sRender();
    // Adopts a device made elsewhere (one more reference on it); no device
    // creation, no displays. Frame memory only when sizes are given.
    explicit sRender(IDirect3DDevice9* device, u32 drawBufferBytes = 0, u32 tempVertexBytes = 0,
                     u32 tempIndexBytes = 0);
    ~sRender() override;

    static sRender* getInstance() { return spInstance; }

    void createProperty(KzPropertyList* list) override;

    IDirect3D9* getCore() const { return mpCore; }
    // Whether the adapter can make a render target of that format and
    // resource type (false without an adapter).
    bool canRenderInto(D3DFORMAT format, D3DRESOURCETYPE type) const;
    IDirect3DDevice9* getDevice() const { return mpDevice; }
    bool isDeviceLost() const { return mDeviceLost; }
    void setDeviceLost(bool lost) { mDeviceLost = lost; }
    u32 getFlags() const { return mFlags; }
    u32 getBehaviorFlags() const { return mBehaviorFlags; }
    const Caps& getCaps() const { return mCaps; }
    const D3DPRESENT_PARAMETERS& getPresentParameters() const { return mPresentParam; }
    u32 getPresentInterval() const { return mPresentInterval; }
    bool isParallelRendering() const { return mParallelRendering; }
    // Set while frames are drawn on the render thread.
    void setParallelRendering(bool on) { mParallelRendering = on; }
    bool isFullScreen() const { return mFullScreen; }
    u32 getAvailableTextureMem() const { return mAvailableTextureMem; }
    u32 getDisplayCount() const { return mDisplayCount; }
    const Display& getDisplay(u32 index) const { return mDisplay[index < DISPLAY_MAX ? index : 0]; }

    // Returns for S_OK and the values the table does not name; ends the
    // program for the others ("ERR08 : Memory overrun.", "ERR09 :
    // Unsupported function.", or "<code name> : <call text>").
    static void checkResult(HRESULT result, const char* text);
    // The name of a checked failure code, null for the others.
    static const char* resultName(HRESULT result);

    // Creates the device (called once by the full constructor).
    void initDevice(u32 flags);

    // ---- display modes ----
    void enumerateModes();
    u32 getModeCount() const { return mModeCount; }
    const Mode* getMode(u32 index) const { return index < mModeCount ? &mModes[index] : nullptr; }
    // The mode to use for a size: the exact size at the current rate, else
    // the lowest score; null with an empty table.
    const Mode* findMode(u32 width, u32 height) const;
    // The common step of every display change: sizes and reset flags only.
    void applyDisplayMode(bool fullScreen, const u32 size[2], bool proceedWhenLost);
    f32 getRefreshRate() const { return mRefreshRate; }
    bool isModeChangeAllowed() const { return mModeChangeAllowed; }
    // The device gamma ramp: entry i is (i / 256) ^ exponent of full scale.
    void setGammaRamp(f32 exponent);

    // The value tables of the display settings, built with the mode table:
    // the distinct resolution and refresh texts in mode-table order, each
    // valued by its row; a null row ends each.
    const SettingValue* getResolutionTable() const { return mResolutionTable; }
    const SettingValue* getRefreshRateTable() const { return mRefreshRateTable; }
    // The AntiAlias values the colour format of the HDR setting allows.
    const SettingValue* getAntiAliasTable() const { return mAntiAliasTable; }
    void buildAntiAliasTable();

    // ---- settings (sRenderSettings.cpp) ----
    // Every setter stores the value; where the device or the primary scene
    // must change it raises a reset request, applied by the next check.
    // Display settings: an index that names no row of its table is ignored.
    s32 getResolution() const;
    void setResolution(s32 index);
    s32 getRefreshRateIndex() const;
    void setRefreshRateIndex(s32 index);
    bool getFullScreenSetting() const { return mFullScreen; }
    void setFullScreen(bool on);
    u32 getAspect() const { return mAspect; }
    void setAspect(u32 aspect);
    void setHDR(u32 hdr);
    void setAntiAlias(u32 antiAlias);
    u32 getAltAntiAlias() const { return mAltAntiAlias; }
    void setAltAntiAlias(u32 value) { mAltAntiAlias = value; }
    u32 getDeferredLightingLight() const { return mDeferredLightingLight; }
    void setDeferredLightingLight(u32 value);
    u32 getDeferredLightingHDR() const { return mDeferredLightingHDR; }
    void setDeferredLightingHDR(u32 value);
    u32 getDeferredLightingTransparentType() const { return mDeferredLightingTransparentType; }
    void setDeferredLightingTransparentType(u32 value);
    u32 getDeferredLightingNormalType() const { return mDeferredLightingNormalType; }
    void setDeferredLightingNormalType(u32 value) { mDeferredLightingNormalType = value; }
    f32 getDeferredLightingFadeOutLightinDistance() const { return mDeferredLightingFadeOutLightinDistance; }
    void setDeferredLightingFadeOutLightinDistance(f32 distance);
    bool getSLI() const { return mSLI; }
    void setSLI(bool on);
    bool getStereo() const { return mStereo; }
    void setStereo(bool on);
    bool getVSync() const { return mPresentInterval != 0; }
    void setVSync(bool on) { setPresentInterval(on ? 1 : 0); }
    // 4 or more is 0 (immediate).
    void setPresentInterval(u32 interval);
    u32 getPresentThreshold() const { return mPresentThreshold; }
    void setPresentThreshold(u32) {}
    // Centre a present rectangle of that width (height) in the screen; 0
    // keeps the rectangle.
    void setPresentWidth(u32 width);
    void setPresentHeight(u32 height);
    u32 getScaleMode() const { return mScaleMode; }
    void setScaleMode(u32 mode) { mScaleMode = mode; }
    f32 getGamma() const { return mGamma; }
    // Applied by the next frame's start.
    void setGamma(f32 gamma);
    bool isGammaDirty() const { return mGammaDirty; }
    // 0 idle, 1 a capture asked for, 2 captured.
    u32 getFrameCacheState() const { return mFrameCacheState; }
    void setFrameCacheState(u32 state) { mFrameCacheState = state; }
    void beginFrameCache() { mFrameCacheState = 1; }
    void endFrameCache() { mFrameCacheState = 0; }

    // ---- screen output (sRenderScreen.cpp) ----
    // A textured quad with the technique and bindings the caller chose:
    // over `viewport`, reading `source` of a `sourceSize` image. With the
    // present rectangle the whole back buffer is cleared to black first and
    // the quad covers only mPresentRect.
    void drawToScreen(cDraw* draw, const s32 viewport[4], const s32 source[4], const s32 sourceSize[2],
                      bool usePresentRect);
    // The primary scene's image into display `index`'s back buffer, after
    // everything else of its pass (windowed, with the gamma in the shader).
    void drawToDisplay(cDraw* draw, u32 index);
    // While a capture is asked for: the primary scene's image into the
    // frame cache buffer.
    void captureFrameCache(cDraw* draw);
    // The captured frame over `destination` (null: the screen), read from
    // `source` (null: the screen); nothing until a frame is captured.
    void drawFrameCache(cDraw* draw, const s32* destination, const s32* source);
    // Levels 1 and up of `texture`, each drawn from the level above with the
    // option object `optionId` names; through level 0 of `work` when given.
    // With `clearLast` a 1 x 1 level is cleared to white instead.
    void generateMipmaps(cDraw* draw, nDraw::Texture* texture, nDraw::Texture* work, u32 optionId, bool clearLast);

    // ---- device check and reset ----
    u32 getResetFlags() const { return mResetFlags; }
    void requestReset(u32 flags) { mResetFlags |= flags; }
    // Before each frame: a pending reset runs when the device allows it.
    void checkDevice();
    // False while the device is lost.
    bool testDevice();
    void releaseDeviceObjects();
    void restoreDeviceObjects();
    // On the UI thread for WM_PAINT: presents again and lets external
    // regions copy their image; serves the mailbox while the lock is taken.
    void repaint();

    // Draw buffers whose device memory is remade around a reset.
    void addDeviceResource(nDraw::Buffer* buffer);
    void removeDeviceResource(nDraw::Buffer* buffer);
    // Buffers whose present() copies the frame out (external regions). They
    // join once fully built and leave before they are taken apart, so a
    // present on another thread never meets a half-made object.
    void addPresenter(nDraw::Buffer* buffer);
    void removePresenter(nDraw::Buffer* buffer);
    u32 getBufferCount() const { return static_cast<u32>(mBuffers.size()); }
    nDraw::Buffer* getBuffer(u32 index) const { return index < mBuffers.size() ? mBuffers[index] : nullptr; }

    // The shared-target pool: the texture whose memory the new one may share
    // (null for none); the new texture is entered with one reference.
    nDraw::Texture* findSharedTexture(const char* group, const char* name, nDraw::Texture* texture, u32* out);
    void removeSharedTexture(nDraw::Texture* texture);
    u32 getSharedCount() const { return static_cast<u32>(mShared.size()); }
    bool isShared(const nDraw::Texture* texture) const;

    // The lock of the lists (device resources, deferred releases, shared pool).
    std::recursive_mutex& listLock() { return mListLock; }

    // ---- frame flow, render thread and frame memory (sRenderFrame.cpp) ----
    static constexpr u32 OVERLAY_RESERVE = 131072;
    // The size argument of cDraw::begin: two halves of 131,072 entries.
    static constexpr u32 SORT_LIST_SIZE = 0x40000;
    struct FrameResult {
        cDraw::SortEntry* list;
        u32 count;
    };

    // The frame number: objects used by the frame being recorded are deleted
    // only after it has been rendered.
    u32 getFrameNumber() const { return mFrameNumber.load(); }
    // Frame start: hands the previous recording to the render thread.
    void beginFrame();
    // Records the frame into mDraw.
    void move() override;
    // Waits for the frame in flight and presents.
    void endFrame();
    // Completes a frame handed over and not yet executed.
    void finishFrame();
    // Finishes the frame, forgets the results, deletes every deferred object.
    void cleanup() override;
    void deferRelease(nDraw::Resource* resource);
    // Deletes the deferred objects whose last-use frame is below the frame number.
    void flushReleases();
    u32 getDeferredCount();
    void waitForGpu();
    f32 getRenderFps() const;
    // Where the frame memory pools stand (shown in the "DrawBuffer" group).
    s32 getDrawBufferPt() const { return mFrameMemory.getDrawBufferPt(); }
    u32 getDrawBufferSize() const { return mFrameMemory.getDrawBufferSize(); }
    s32 getTempVertexBufPt() const { return mFrameMemory.getTempVertexBufPt(); }
    u32 getTempVertexBufSize() const { return mFrameMemory.getTempVertexBufSize(); }
    s32 getTempIndexBufPt() const { return mFrameMemory.getTempIndexBufPt(); }
    u32 getTempIndexBufSize() const { return mFrameMemory.getTempIndexBufSize(); }

    // Lock-free pools of the frame being recorded: null when exhausted
    // (cRenderFrameMemory).
    void* allocCommandMemory(u32 bytes) { return mFrameMemory.allocCommandMemory(mFrameHalf, bytes); }
    void* allocVertexMemory(u32 bytes) { return mFrameMemory.allocVertexMemory(bytes); }
    u16* allocIndexMemory(u32 count) { return mFrameMemory.allocIndexMemory(count); }
    bool isInDrawBuffer(const void* pointer) const { return mFrameMemory.isInDrawBuffer(pointer); }
    u8* getVertexPoolBase() const { return mFrameMemory.getVertexPoolBase(); }
    u16* getIndexPoolBase() const { return mFrameMemory.getIndexPoolBase(); }
    nDraw::VertexBuffer* getTempVertexBuffer() const { return mFrameMemory.getTempVertexBuffer(mFrameNumber.load()); }
    nDraw::IndexBuffer* getTempIndexBuffer() const { return mFrameMemory.getTempIndexBuffer(mFrameNumber.load()); }

    cDraw* getDraw() { return mpDraw; }
    u32 getFrameHalf() const { return mFrameHalf; }
    bool isKicked() const { return mKicked; }
    bool isThreadedThisFrame() const { return mThreadedThisFrame; }
    bool hasRenderThread() const { return mRenderThread != nullptr; }
    void setFrameSkip(bool on) { mFrameSkip = on; }
    bool getFrameSkip() const { return mFrameSkip; }
    const FrameResult& getResult(u32 half) const { return mResult[half & 1]; }
    u32 getTotalEntries() const { return mTotalEntries; }

    // The unit system's draw pass, installed by the floor that has units.
    using UnitDraw = void (*)(cDraw* draw);
    static void setUnitDraw(UnitDraw draw) { spUnitDraw = draw; }
    static UnitDraw getUnitDraw() { return spUnitDraw; }
    // The camera system's two frame steps, installed by the camera system:
    // drawing the viewports of a display into a scene, and clearing what
    // they leave uncovered of the screen rectangle (left, top, right,
    // bottom).
    using ViewportDraw = void (*)(cDraw* draw, nDraw::Scene* scene, u32 display);
    using ScreenClear = void (*)(cDraw* draw, const s32 screen[4]);
    static bool hasCameraSteps() { return spViewportDraw && spScreenClear; }
    static void setCameraSteps(ViewportDraw draw, ScreenClear clear) {
        spViewportDraw = draw;
        spScreenClear = clear;
    }
    // Presents of the device: those that ended frames, and every one the
    // render system made (frames, reset steps, repaints); device checks
    // that reset the device.
    u32 getFramePresentCount() const { return mFramePresentCount; }
    u32 getPresentCount() const { return mPresentCount.load(std::memory_order_relaxed); }
    u32 getResetCount() const { return mResetCount; }
    // The frame's present: the device's own, then every external region's.
    HRESULT present();

    bool isSRGBRead() const { return mSRGBRead; }
    bool isLinearColor() const { return mLinearColor; }
    void setLinearColor(bool on) { mLinearColor = on; }
    u32 getSceneAttribute() const { return mSceneAttribute; }
    // A new word rebuilds the primary scene (reset request) and is recorded
    // as a change.
    void setSceneAttribute(u32 attribute);
    bool isSceneAttributeChanged() const { return mSceneAttributeChanged; }
    void clearSceneAttributeChanged() { mSceneAttributeChanged = false; }
    u32 getHDR() const { return mHDR; }
    u32 getAntiAlias() const { return mAntiAlias; }

    // The primary scene; the system holds one reference. Every restore of
    // the device objects builds it again from the settings.
    static constexpr u32 PRIMARY_CLEAR_COLOR = 0xFF404040;
    nDraw::Scene* getPrimaryScene() const { return mpPrimaryScene; }
    void setPrimaryScene(nDraw::Scene* scene);
    // The primary scene's HDR emphasis (0 without a scene; a set without one
    // is dropped). A rebuilt scene starts from 0 again.
    f32 getHDREmphasis() const;
    void setHDREmphasis(f32 emphasis);
    nDraw::Texture* getFrameCacheBuffer() const { return mpFrameCacheBuffer; }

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
    u32 mBackBufferSize[2] = {1280, 720};
    u32 mDisplaySize[2] = {1280, 720};

    // Stored for the render units and filters that read them.
    bool mDeferredLightingHybridLighting = true;
    bool mDeferredLightingForcedForwardRendering = false;
    f32 mDeferredLightingDiffuseLuminanceThreshold = 0.125f;
    bool mDeferredLightingFadeOutLighting = false;
    f32 mDeferredLightingLodThreshold = 0.057f;
    bool mDynamicTrans = true;
    bool mParallelTrans = true;
    bool mDisableRendering = false;
    bool mConnectDrawCall = true;
    bool mFrameSkip = false;
    f32 mPersRate = 0.5f;
    u32 mSkinningBorder = 0;
    s32 mFeatureLevel = 2;

protected:
    // The command executor: issues the device calls of one recorded half.
    virtual void executeCommands(const FrameResult& frame);

private:
    friend class cRenderSettingItems;

    // The settings items of the application (construction, with a host;
    // cRenderSettingItems).
    void registerSettings();
    void initDefaults();
    void initFrame(u32 drawBufferBytes, u32 tempVertexBytes, u32 tempIndexBytes);
    void startRenderThread();
    void stopRenderThread();
    void releaseFrame();
    // Timer, executor, GPU wait and duration of the half.
    void renderHalf(u32 half);
    void drawUnits(const char* tag, u8 view);
    // The primary scene's pass-23 colour and depth targets.
    void bindPictureTarget(cDraw* draw);
    void lockTempBuffers() { mFrameMemory.lockTempBuffers(mFrameNumber.load()); }
    void unlockTempBuffers() { mFrameMemory.unlockTempBuffers(); }
    static DWORD renderThreadMain(void* system);
    void probeCaps();
    void fillPresentParameters(D3DPRESENT_PARAMETERS* pp, bool windowed, UINT refresh) const;
    HRESULT hostReset(D3DPRESENT_PARAMETERS* pp);
    HRESULT hostTest();
    void placeWindows(u32 flags);
    // The device's Present, counted.
    HRESULT devicePresent();
    void createSwapChains();

    static sRender* spInstance;
    static Host* spHost;
    static UnitDraw spUnitDraw;
    static ViewportDraw spViewportDraw;
    static ScreenClear spScreenClear;

    IDirect3D9* mpCore = nullptr;
    IDirect3DDevice9* mpDevice = nullptr;
    UINT mD3DAdapter = 0;
    u32 mFlags = 0;
    u32 mBehaviorFlags = 0;
    Caps mCaps{};
    D3DPRESENT_PARAMETERS mPresentParam{};
    u32 mAvailableTextureMem = 0;
    bool mDeviceLost = false;
    bool mSRGBRead = true;
    bool mLinearColor = false;
    bool mFullScreen = false;
    bool mModeChangeAllowed = false;
    bool mParallelRendering = false;
    bool mSLI = false;
    bool mStereo = false;
    bool mGammaDirty = true;
    u32 mPresentInterval = 0;
    u32 mPresentThreshold = 0;
    u32 mHDR = 2;
    u32 mAntiAlias = 0;
    u32 mAspect = 0;
    f32 mRefreshRate = 60.0f;
    u32 mSceneAttribute = 0x23E;
    bool mSceneAttributeChanged = false;
    u32 mDeferredLightingLight = 1;
    u32 mDeferredLightingHDR = 3;
    u32 mDeferredLightingTransparentType = 0;
    // Read by the render thread.
    std::atomic<u32> mResetFlags{0};
    u32 mResetFlagsHandled = 0;
    std::atomic<u32> mFrameNumber{0};
    u32 mDeferredLightingNormalType = 0;
    f32 mDeferredLightingFadeOutLightinDistance = 4000000.0f;
    u32 mAltAntiAlias = 0;
    u32 mScaleMode = 0;
    f32 mGamma = 1.0f;
    u32 mFrameCacheState = 0;
    u32 mFramePresentCount = 0;
    std::atomic<u32> mPresentCount{0};
    u32 mResetCount = 0;
    nDraw::Scene* mpPrimaryScene = nullptr;
    nDraw::Texture* mpFrameCacheBuffer = nullptr;
    RECT mPresentRect{0, 0, 0, 0};
    Display mDisplay[DISPLAY_MAX] = {};
    u32 mDisplayCount = 0;
    Mode mModes[MODE_MAX];
    u32 mModeCount = 0;
    SettingValue mResolutionTable[MODE_MAX + 1] = {};
    SettingValue mRefreshRateTable[REFRESH_MAX + 1] = {};
    SettingValue mAntiAliasTable[ANTIALIAS_MAX + 1] = {};

    std::recursive_mutex mListLock;
    std::vector<nDraw::Buffer*> mBuffers;
    struct Deferred {
        nDraw::Resource* resource;
        s32 frame;
    };
    std::vector<Deferred> mDeferred;
    struct SharedEntry {
        char group[64];
        char name[64];
        nDraw::Texture* texture;
    };
    std::vector<SharedEntry> mShared;
    std::vector<nDraw::Buffer*> mPresenters;

    // Frame flow.
    cDraw* mpDraw = nullptr;
    cDrawExecutor* mpExecutor = nullptr;
    u32 mFrameHalf = 0;
    bool mKicked = false;
    bool mThreadedThisFrame = false;
    std::atomic<bool> mQuit{false};
    HANDLE mRenderThread = nullptr;
    HANDLE mStartEvent = nullptr;
    HANDLE mDoneEvent = nullptr;
    KzPerformance mFrameTimer;
    std::atomic<s64> mRenderStart{0};
    std::atomic<s64> mRenderDuration{0};
    cRenderFrameMemory mFrameMemory;
    FrameResult mResult[2] = {};
    u32 mTotalEntries = 0;
};
