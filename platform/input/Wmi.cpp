#include "platform/input/Wmi.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <mutex>
#include <string>
#include <vector>

const CLSID CLSID_WbemLocator = {0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const IID IID_IWbemLocator = {0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};

namespace {

using wmi::headless::Step;

constexpr int kSteps = 6;

struct WmiWorld {
    std::mutex lock;
    std::vector<std::wstring> devices;
    HRESULT fail[kSteps] = {};
};

WmiWorld& wmiWorld() {
    static WmiWorld w;
    return w;
}

std::atomic<int> gLiveStrings{0};

// The failure a test queued for the step, taken.
HRESULT takeFailure(Step step) {
    WmiWorld& w = wmiWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    const HRESULT result = w.fail[static_cast<int>(step)];
    w.fail[static_cast<int>(step)] = S_OK;
    return result;
}

bool equalNoCase(const OLECHAR* a, const OLECHAR* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (std::towlower(*a) != std::towlower(*b)) return false;
    return *a == *b;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    const size_t n = std::wcslen(text);
    BSTR copy = new OLECHAR[n + 1];
    std::wmemcpy(copy, text, n + 1);
    ++gLiveStrings;
    return copy;
}

void SysFreeString(BSTR text) {
    if (!text) return;
    --gLiveStrings;
    delete[] text;
}

void VariantInit(VARIANT* value) {
    value->vt = VT_EMPTY;
    value->bstrVal = nullptr;
}

HRESULT VariantClear(VARIANT* value) {
    if (!value) return E_INVALIDARG;
    if (value->vt == VT_BSTR) SysFreeString(value->bstrVal);
    VariantInit(value);
    return S_OK;
}

HRESULT CoCreateInstance(REFCLSID clsid, void* outer, DWORD, REFIID iid, void** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (const HRESULT failure = takeFailure(Step::CreateLocator); FAILED(failure)) return failure;
    if (clsid != CLSID_WbemLocator || outer) return REGDB_E_CLASSNOTREG;
    if (iid != IID_IWbemLocator) return E_NOINTERFACE;
    *out = new IWbemLocator();
    return S_OK;
}

HRESULT CoSetProxyBlanket(input::ComObject* proxy, DWORD, DWORD, OLECHAR*, DWORD, DWORD, void*, DWORD) {
    if (!proxy) return E_INVALIDARG;
    return takeFailure(Step::ProxyBlanket);
}

HRESULT IWbemLocator::ConnectServer(const BSTR networkResource, const BSTR, const BSTR, const BSTR, LONG, const BSTR,
                                    void*, IWbemServices** services) {
    if (!services) return E_INVALIDARG;
    *services = nullptr;
    if (const HRESULT failure = takeFailure(Step::Connect); FAILED(failure)) return failure;
    if (!equalNoCase(networkResource, L"\\\\.\\root\\cimv2") && !equalNoCase(networkResource, L"root\\cimv2"))
        return WBEM_E_INVALID_NAMESPACE;
    *services = new IWbemServices();
    return S_OK;
}

HRESULT IWbemServices::CreateInstanceEnum(const BSTR className, LONG, void*, IEnumWbemClassObject** list) {
    if (!list) return E_INVALIDARG;
    *list = nullptr;
    if (const HRESULT failure = takeFailure(Step::CreateEnum); FAILED(failure)) return failure;
    if (!equalNoCase(className, L"Win32_PNPEntity")) return WBEM_E_INVALID_CLASS;
    *list = new IEnumWbemClassObject();
    return S_OK;
}

HRESULT IEnumWbemClassObject::Next(LONG, ULONG count, IWbemClassObject** objects, ULONG* returned) {
    if (!objects || !returned) return E_INVALIDARG;
    *returned = 0;
    if (const HRESULT failure = takeFailure(Step::Next); FAILED(failure)) return failure;
    std::vector<std::wstring> batch;
    {
        WmiWorld& w = wmiWorld();
        std::lock_guard<std::mutex> guard(w.lock);
        while (batch.size() < count && mNext < w.devices.size()) batch.push_back(w.devices[mNext++]);
    }
    for (const std::wstring& id : batch) objects[(*returned)++] = new IWbemClassObject(id.c_str());
    return *returned == count ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
}

IWbemClassObject::IWbemClassObject(const OLECHAR* deviceId) : mDeviceId(SysAllocString(deviceId)) {}

IWbemClassObject::~IWbemClassObject() { SysFreeString(mDeviceId); }

HRESULT IWbemClassObject::Get(const OLECHAR* name, LONG, VARIANT* value, LONG* type, LONG* flavor) {
    if (!value) return E_INVALIDARG;
    VariantInit(value);
    if (const HRESULT failure = takeFailure(Step::Get); FAILED(failure)) return failure;
    if (!equalNoCase(name, L"DeviceID")) return WBEM_E_NOT_FOUND;
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString(mDeviceId);
    if (type) *type = VT_BSTR;
    if (flavor) *flavor = 0;
    return S_OK;
}

namespace wmi::headless {

void reset() {
    WmiWorld& w = wmiWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    w.devices.clear();
    for (HRESULT& f : w.fail) f = S_OK;
}

void addPnpEntity(const OLECHAR* deviceId) {
    WmiWorld& w = wmiWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    w.devices.emplace_back(deviceId ? deviceId : L"");
}

void failNext(Step step, HRESULT result) {
    WmiWorld& w = wmiWorld();
    std::lock_guard<std::mutex> guard(w.lock);
    w.fail[static_cast<int>(step)] = result;
}

int liveStrings() { return gLiveStrings.load(); }

}  // namespace wmi::headless
