#pragma once
// The WMI stand-in: enough of the locator, the services, the instance
// enumerator and class objects to list the machine's Plug and Play devices
// (class "Win32_PNPEntity") by their "DeviceID" text, which tests fill.
//
//   IWbemLocator* locator = nullptr;
//   CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, (void**)&locator);
//   IWbemServices* services = nullptr;
//   locator->ConnectServer(ns, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services);
//   CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
//                     RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
//   IEnumWbemClassObject* list = nullptr;
//   services->CreateInstanceEnum(className, 0, nullptr, &list);
//   IWbemClassObject* objects[20]; ULONG got = 0;
//   list->Next(10000, 20, objects, &got);  // WBEM_S_FALSE once fewer remain
//   VARIANT v; objects[0]->Get(L"DeviceID", 0, &v, nullptr, nullptr);
//   ... v.bstrVal ...  VariantClear(&v); objects[i]->Release(); ...
#include "platform/input/InputTypes.h"

using OLECHAR = wchar_t;
using BSTR = OLECHAR*;
using VARTYPE = WORD;

BSTR SysAllocString(const OLECHAR* text);
void SysFreeString(BSTR text);

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_BSTR = 8;
struct VARIANT {
    VARTYPE vt;
    BSTR bstrVal;
};
void VariantInit(VARIANT* value);
HRESULT VariantClear(VARIANT* value);

constexpr HRESULT WBEM_S_NO_ERROR = 0;
constexpr HRESULT WBEM_S_FALSE = 1;
constexpr HRESULT WBEM_E_FAILED = static_cast<HRESULT>(0x80041001u);
constexpr HRESULT WBEM_E_NOT_FOUND = static_cast<HRESULT>(0x80041002u);
constexpr HRESULT WBEM_E_INVALID_NAMESPACE = static_cast<HRESULT>(0x8004100Eu);
constexpr HRESULT WBEM_E_INVALID_CLASS = static_cast<HRESULT>(0x80041010u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr LONG WBEM_INFINITE = -1;
constexpr LONG WBEM_FLAG_RETURN_IMMEDIATELY = 0x10;
constexpr LONG WBEM_FLAG_FORWARD_ONLY = 0x20;

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD RPC_C_AUTHN_WINNT = 10;
constexpr DWORD RPC_C_AUTHZ_NONE = 0;
constexpr DWORD RPC_C_AUTHN_LEVEL_CALL = 3;
constexpr DWORD RPC_C_IMP_LEVEL_IMPERSONATE = 3;
constexpr DWORD EOAC_NONE = 0;

extern const CLSID CLSID_WbemLocator;
extern const IID IID_IWbemLocator;

class IWbemClassObject : public input::ComObject {
public:
    // Only the text property "DeviceID" exists.
    HRESULT Get(const OLECHAR* name, LONG flags, VARIANT* value, LONG* type, LONG* flavor);

private:
    friend class IEnumWbemClassObject;
    explicit IWbemClassObject(const OLECHAR* deviceId);
    ~IWbemClassObject() override;
    BSTR mDeviceId;
};

class IEnumWbemClassObject : public input::ComObject {
public:
    // Hands out up to `count` objects; WBEM_S_FALSE when fewer were left.
    HRESULT Next(LONG timeout, ULONG count, IWbemClassObject** objects, ULONG* returned);

private:
    friend class IWbemServices;
    IEnumWbemClassObject() = default;
    size_t mNext = 0;
};

class IWbemServices : public input::ComObject {
public:
    HRESULT CreateInstanceEnum(const BSTR className, LONG flags, void* context, IEnumWbemClassObject** list);

private:
    friend class IWbemLocator;
    IWbemServices() = default;
};

class IWbemLocator : public input::ComObject {
public:
    // Only the namespace "\\.\root\cimv2" (any letter case) exists.
    HRESULT ConnectServer(const BSTR networkResource, const BSTR user, const BSTR password, const BSTR locale,
                          LONG securityFlags, const BSTR authority, void* context, IWbemServices** services);

private:
    friend HRESULT CoCreateInstance(REFCLSID, void*, DWORD, REFIID, void**);
    IWbemLocator() = default;
};

// Only the WMI locator can be created.
HRESULT CoCreateInstance(REFCLSID clsid, void* outer, DWORD context, REFIID iid, void** out);
HRESULT CoSetProxyBlanket(input::ComObject* proxy, DWORD authnService, DWORD authzService, OLECHAR* principal,
                          DWORD authnLevel, DWORD impLevel, void* authInfo, DWORD capabilities);

namespace wmi::headless {

// Steps that a test can make fail (once).
enum class Step { CreateLocator, Connect, ProxyBlanket, CreateEnum, Next, Get };

// No devices, no failures.
void reset();
void addPnpEntity(const OLECHAR* deviceId);
void failNext(Step step, HRESULT result);
// Texts from SysAllocString not yet freed.
int liveStrings();

}  // namespace wmi::headless
