#include "platform/input/InputTypes.h"

namespace input {
namespace {
std::atomic<int> gLive{0};
}  // namespace

ComObject::ComObject() { ++gLive; }

ComObject::~ComObject() { --gLive; }

HRESULT ComObject::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown) {
        AddRef();
        *object = static_cast<IUnknown*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG ComObject::AddRef() { return ++mRefCount; }

ULONG ComObject::Release() {
    const ULONG left = --mRefCount;
    if (left == 0) delete this;
    return left;
}

int liveObjects() { return gLive.load(); }

}  // namespace input
