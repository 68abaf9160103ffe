#include "engine/render/sRender.h"

#include <algorithm>

#include "engine/core/KzFatalError.h"
#include "engine/core/KzPropertyList.h"
#include "engine/render/nDrawScene.h"

KZ_DTI_DEFINE(sRender, cSystem, 0, 0);

sRender* sRender::spInstance = nullptr;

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

sRender::sRender(IDirect3DDevice9* device) : mpDevice(device) {
    setLockFlag(true);
    spInstance = this;
    if (mpDevice) mpDevice->AddRef();
}

sRender::~sRender() {
    setPrimaryScene(nullptr);
    for (const Deferred& d : mDeferred) delete d.resource;
    mDeferred.clear();
    if (mpDevice) mpDevice->Release();
    if (spInstance == this) spInstance = nullptr;
}

void sRender::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    using P = KzProperty;
    list->add(P::accessor<P::TYPE_U32, &sRender::getSceneAttribute, &sRender::setSceneAttribute>("SceneAttribute", 0,
                                                                                                  this));
    list->add(P::field("mMipLODBias", P::TYPE_F32, 0, this, &mMipLODBias));
    list->add(P::accessor<P::TYPE_U32, &sRender::getPresentWidth>("PresentWidth", P::ATTR_NOSAVE, this));
    list->add(P::accessor<P::TYPE_U32, &sRender::getPresentHeight>("PresentHeight", P::ATTR_NOSAVE, this));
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

void sRender::registerBuffer(nDraw::Buffer* buffer) {
    lock();
    if (mBuffers.size() < BUFFER_MAX) mBuffers.push_back(buffer);
    unlock();
}

void sRender::unregisterBuffer(nDraw::Buffer* buffer) {
    lock();
    auto it = std::find(mBuffers.begin(), mBuffers.end(), buffer);
    if (it != mBuffers.end()) mBuffers.erase(it);
    unlock();
}

void sRender::releaseDeviceObjects() {
    lock();
    mDeviceLost = true;
    const std::vector<nDraw::Buffer*> buffers = mBuffers;
    for (nDraw::Buffer* b : buffers) b->onDeviceLost();
    unlock();
}

void sRender::restoreDeviceObjects() {
    lock();
    mDeviceLost = false;
    const std::vector<nDraw::Buffer*> buffers = mBuffers;
    for (nDraw::Buffer* b : buffers) b->onDeviceReset();
    unlock();
}

void sRender::deferRelease(nDraw::Resource* resource) {
    lock();
    if (mDeferred.size() < DEFERRED_MAX) {
        mDeferred.push_back(Deferred{resource, resource->getRefFrame()});
    } else {
        delete resource;  // the list is full: nothing may use it any more than it already does
    }
    unlock();
}

void sRender::endFrame() {
    lock();
    std::vector<nDraw::Resource*> done;
    for (auto it = mDeferred.begin(); it != mDeferred.end();) {
        if (it->frame <= static_cast<s32>(mFrameNumber)) {
            done.push_back(it->resource);
            it = mDeferred.erase(it);
        } else {
            ++it;
        }
    }
    ++mFrameNumber;
    unlock();
    for (nDraw::Resource* r : done) delete r;
}

HRESULT sRender::present() {
    if (!mpDevice) return D3DERR_INVALIDCALL;
    lock();
    HRESULT result = mpDevice->Present(nullptr, nullptr, nullptr, nullptr);
    if (result == D3DERR_DEVICELOST) mDeviceLost = true;
    // Then every external region into its own window.
    for (nDraw::Buffer* b : mBuffers) b->present();
    unlock();
    return result;
}

void sRender::setSceneAttribute(u32 attribute) {
    if (attribute != mSceneAttribute) mSceneAttributeChanged = true;
    mSceneAttribute = attribute;
}

void sRender::setPrimaryScene(nDraw::Scene* scene) {
    if (scene) scene->addRef();
    if (mpPrimaryScene) mpPrimaryScene->release();
    mpPrimaryScene = scene;
}
