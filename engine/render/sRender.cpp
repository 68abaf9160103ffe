#include "engine/render/sRender.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/KzFatalError.h"
#include "engine/core/KzPropertyList.h"
#include "engine/render/nDrawScene.h"
#include "engine/render/nDrawTexture.h"

KZ_DTI_DEFINE(sRender, cSystem, 0, 0);

sRender* sRender::spInstance = nullptr;
sRender::UnitDraw sRender::spUnitDraw = nullptr;
sRender::ViewportDraw sRender::spViewportDraw = nullptr;
sRender::ScreenClear sRender::spScreenClear = nullptr;

namespace {

struct NamedResult {
    HRESULT code;
    const char* name;
};

constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT kNoAutoGen = static_cast<HRESULT>(0x0876086Fu);

const NamedResult kNamed[] = {
    {static_cast<HRESULT>(0x80004005u), "E_FAIL"},
    {static_cast<HRESULT>(0x80004002u), "E_NOINTERFACE"},
    {static_cast<HRESULT>(0x80004001u), "E_NOTIMPL"},
    {static_cast<HRESULT>(0x80070057u), "E_INVALIDARG"},
    {static_cast<HRESULT>(0x8876021Cu), "D3DERR_WASSTILLDRAWING"},
    {static_cast<HRESULT>(0x88760818u), "D3DERR_WRONGTEXTUREFORMAT"},
    {static_cast<HRESULT>(0x88760819u), "D3DERR_UNSUPPORTEDCOLOROPERATION"},
    {static_cast<HRESULT>(0x8876081Au), "D3DERR_UNSUPPORTEDCOLORARG"},
    {static_cast<HRESULT>(0x8876081Bu), "D3DERR_UNSUPPORTEDALPHAOPERATION"},
    {static_cast<HRESULT>(0x8876081Cu), "D3DERR_UNSUPPORTEDALPHAARG"},
    {static_cast<HRESULT>(0x8876081Du), "D3DERR_TOOMANYOPERATIONS"},
    {static_cast<HRESULT>(0x8876081Eu), "D3DERR_CONFLICTINGTEXTUREFILTER"},
    {static_cast<HRESULT>(0x8876081Fu), "D3DERR_UNSUPPORTEDFACTORVALUE"},
    {static_cast<HRESULT>(0x88760821u), "D3DERR_CONFLICTINGRENDERSTATE"},
    {static_cast<HRESULT>(0x88760822u), "D3DERR_UNSUPPORTEDTEXTUREFILTER"},
    {static_cast<HRESULT>(0x88760826u), "D3DERR_CONFLICTINGTEXTUREPALETTE"},
    {static_cast<HRESULT>(0x88760827u), "D3DERR_DRIVERINTERNALERROR"},
    {static_cast<HRESULT>(0x88760866u), "D3DERR_NOTFOUND"},
    {static_cast<HRESULT>(0x88760867u), "D3DERR_MOREDATA"},
    {static_cast<HRESULT>(0x88760868u), "D3DERR_DEVICELOST"},
    {static_cast<HRESULT>(0x88760869u), "D3DERR_DEVICENOTRESET"},
    {static_cast<HRESULT>(0x8876086Au), "D3DERR_NOTAVAILABLE"},
    {static_cast<HRESULT>(0x8876086Bu), "D3DERR_INVALIDDEVICE"},
    {static_cast<HRESULT>(0x8876086Du), "D3DERR_DRIVERINVALIDCALL"},
    {kNoAutoGen, "D3DOK_NOAUTOGEN"},
};

}  // namespace

sRender::Host* sRender::spHost = nullptr;

void sRender::initDefaults() {
    setLockFlag(true);
    mDisplaySize[0] = 1280;
    mDisplaySize[1] = 720;
    mScreenSize[0] = 1280;
    mScreenSize[1] = 720;
    mFrameNumber = 0;
    mGammaDirty = true;
    mRefreshRate = 60.0f;
    spInstance = this;
}

sRender::sRender(u32 flags, u32 drawBufferBytes, u32 tempVertexBytes, u32 tempIndexBytes, u32 hdr, u32 antiAlias,
                 u32 sceneAttribute)
    : mFlags(flags), mHDR(hdr), mAntiAlias(antiAlias), mSceneAttribute(sceneAttribute) {
    initDefaults();
    mPresentInterval = (flags & FLAG_VSYNC) ? 1 : 0;
    mSRGBRead = (flags & FLAG_NO_SRGB_READ) == 0;
    try {
        initDevice(flags);
    } catch (...) {
        // A stop that returns to the caller (an installed handler) leaves
        // nothing behind.
        if (mpDevice) mpDevice->Release();
        mpDevice = nullptr;
        if (mpCore) mpCore->Release();
        mpCore = nullptr;
        spInstance = nullptr;
        throw;
    }
    initFrame(drawBufferBytes, tempVertexBytes, tempIndexBytes);
    startRenderThread();
    if (spHost) registerSettings();
}

sRender::sRender() : sRender(2, 2u << 20, 4u << 20, 1u << 20, 2, 0, 0x23E) {}

sRender::sRender(IDirect3DDevice9* device, u32 drawBufferBytes, u32 tempVertexBytes, u32 tempIndexBytes)
    : mpDevice(device) {
    initDefaults();
    mSRGBRead = true;
    if (mpDevice) mpDevice->AddRef();
    initFrame(drawBufferBytes, tempVertexBytes, tempIndexBytes);
    startRenderThread();
}

sRender::~sRender() {
    finishFrame();
    waitForGpu();
    stopRenderThread();
    releaseFrame();
    cleanup();
    setPrimaryScene(nullptr);
    if (mpFrameCacheBuffer) mpFrameCacheBuffer->release();
    mpFrameCacheBuffer = nullptr;
    if (mpDevice && mpCore) mpDevice->SetDepthStencilSurface(nullptr);
    for (u32 i = 0; i < mDisplayCount; ++i) {
        if (mDisplay[i].pView) mDisplay[i].pView->release();
        if (mDisplay[i].pSwapChain) mDisplay[i].pSwapChain->Release();
        mDisplay[i] = Display{};
    }
    // Deleting an object may defer the release of objects it holds (a
    // texture's views used this frame): delete until the list stays empty.
    for (;;) {
        std::vector<Deferred> all;
        {
            std::lock_guard<std::recursive_mutex> guard(mListLock);
            all.swap(mDeferred);
        }
        if (all.empty()) break;
        for (const Deferred& d : all) delete d.resource;
    }
    if (mpDevice) mpDevice->Release();
    mpDevice = nullptr;
    if (mpCore) mpCore->Release();
    mpCore = nullptr;
    if (spInstance == this) spInstance = nullptr;
}

u32 sRender::getPresentWidth() const {
    return mPresentRect.right > mPresentRect.left
               ? static_cast<u32>(static_cast<s64>(mPresentRect.right) - mPresentRect.left)
               : 0;
}

u32 sRender::getPresentHeight() const {
    return mPresentRect.bottom > mPresentRect.top
               ? static_cast<u32>(static_cast<s64>(mPresentRect.bottom) - mPresentRect.top)
               : 0;
}

const char* sRender::resultName(HRESULT result) {
    for (const NamedResult& n : kNamed) {
        if (n.code == result) return n.name;
    }
    return nullptr;
}

void sRender::checkResult(HRESULT result, const char* text) {
    if (result == S_OK) return;
    if (result == kOutOfMemory || result == D3DERR_OUTOFVIDEOMEMORY) fatalError("ERR08 : Memory overrun.");
    if (result == D3DERR_INVALIDCALL) fatalError("ERR09 : Unsupported function.");
    if (const char* name = resultName(result)) fatalError("%s : %s", name, text ? text : "");
}

void sRender::setSceneAttribute(u32 attribute) {
    if (attribute == mSceneAttribute) return;
    mSceneAttributeChanged = true;
    mResetFlags |= RESET_SCENE;
    mSceneAttribute = attribute;
}

void sRender::setPrimaryScene(nDraw::Scene* scene) {
    if (scene) scene->addRef();
    if (mpPrimaryScene) mpPrimaryScene->release();
    mpPrimaryScene = scene;
}

f32 sRender::getHDREmphasis() const { return mpPrimaryScene ? mpPrimaryScene->getHDREmphasis() : 0.0f; }

void sRender::setHDREmphasis(f32 emphasis) {
    if (mpPrimaryScene) mpPrimaryScene->setHDREmphasis(emphasis);
}

// ---- the lists ----

void sRender::addDeviceResource(nDraw::Buffer* buffer) {
    std::lock_guard<std::recursive_mutex> guard(mListLock);
    // A buffer left out of the list would keep default-pool memory through a
    // reset, which the device then refuses: stop here, where the cause shows.
    if (mBuffers.size() >= BUFFER_MAX) fatalError("sRender: the device-resource list is full (%u entries).", BUFFER_MAX);
    mBuffers.push_back(buffer);
}

void sRender::removeDeviceResource(nDraw::Buffer* buffer) {
    std::lock_guard<std::recursive_mutex> guard(mListLock);
    auto it = std::find(mBuffers.begin(), mBuffers.end(), buffer);
    if (it != mBuffers.end()) mBuffers.erase(it);
}

void sRender::addPresenter(nDraw::Buffer* buffer) {
    std::lock_guard<std::recursive_mutex> guard(mListLock);
    mPresenters.push_back(buffer);
}

void sRender::removePresenter(nDraw::Buffer* buffer) {
    std::lock_guard<std::recursive_mutex> guard(mListLock);
    auto it = std::find(mPresenters.begin(), mPresenters.end(), buffer);
    if (it != mPresenters.end()) mPresenters.erase(it);
}

HRESULT sRender::present() {
    if (!mpDevice) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(mListLock);
    HRESULT result = devicePresent();
    if (result == D3DERR_DEVICELOST) {
        mDeviceLost = true;
        mResetFlags |= RESET_DEVICE_LOST;
    }
    // Then every external region into its own window.
    for (nDraw::Buffer* b : mPresenters) b->present();
    return result;
}

HRESULT sRender::devicePresent() {
    mPresentCount.fetch_add(1, std::memory_order_relaxed);
    return mpDevice->Present(nullptr, nullptr, nullptr, nullptr);
}

// ---- the shared-target pool ----

bool sRender::isShared(const nDraw::Texture* texture) const {
    for (const SharedEntry& e : mShared) {
        if (e.texture == texture) return true;
    }
    return false;
}

nDraw::Texture* sRender::findSharedTexture(const char* group, const char* name, nDraw::Texture* texture, u32* out) {
    std::lock_guard<std::recursive_mutex> guard(mListLock);
    if (!group) group = "";
    if (!name) name = "";
    nDraw::Texture* found = nullptr;
    for (const SharedEntry& e : mShared) {
        if (!e.texture->sameDescription(*texture)) continue;
        if (std::strcmp(e.group, group) == 0) {
            if (std::strcmp(e.name, name) == 0) {
                found = e.texture;
                break;
            }
            continue;
        }
        // Another group's texture, unless the requesting group already uses
        // its memory.
        bool usedByGroup = false;
        for (const SharedEntry& g : mShared) {
            if (std::strcmp(g.group, group) != 0) continue;
            nDraw::Texture* parent = g.texture->getMemoryParent();
            if (parent && (parent == e.texture || parent == e.texture->getMemoryParent())) {
                usedByGroup = true;
                break;
            }
        }
        if (!usedByGroup) {
            found = e.texture;
            break;
        }
    }
    // A full pool leaves the texture unshared and out of the pool.
    if (mShared.size() < SHARED_MAX) {
        SharedEntry entry{};
        std::snprintf(entry.group, sizeof(entry.group), "%s", group);
        std::snprintf(entry.name, sizeof(entry.name), "%s", name);
        entry.texture = texture;
        texture->addRef();
        mShared.push_back(entry);
    } else {
        found = nullptr;
    }
    if (out) *out = 0;
    return found;
}

void sRender::removeSharedTexture(nDraw::Texture* texture) {
    std::lock_guard<std::recursive_mutex> guard(mListLock);
    for (auto it = mShared.begin(); it != mShared.end(); ++it) {
        if (it->texture == texture) {
            texture->decRef();
            mShared.erase(it);
            return;
        }
    }
}
