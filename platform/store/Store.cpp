#include "platform/store/Store.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/System.h"

namespace {

struct Pending {
    int callbackId;
    std::vector<std::uint8_t> bytes;
};

class Utils final : public ISteamUtils {
public:
    const char* GetIPCountry() override;
};

struct Store {
    // Recursive: a callback may register or unregister records while it runs.
    std::recursive_mutex lock;
    bool initialised = false;
    bool initSucceeds = true;
    std::vector<StoreCallbackBase*> callbacks;
    std::vector<Pending> pending;
    std::string country;
    bool countrySet = false;
    Utils utils;
};

Store& storeState() {
    static Store* s = new Store;
    return *s;
}

template <class Notice>
void raise(const Notice& notice) {
    Pending p{Notice::k_iCallback, std::vector<std::uint8_t>(sizeof(Notice))};
    std::memcpy(p.bytes.data(), &notice, sizeof(Notice));
    std::lock_guard<std::recursive_mutex> lock(storeState().lock);
    storeState().pending.push_back(std::move(p));
}

const char* Utils::GetIPCountry() {
    Store& s = storeState();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    if (!s.countrySet) {
        std::string territory = win32::localeTerritory();
        s.country = territory.size() == 2 ? territory : "US";
        s.countrySet = true;
    }
    return s.country.c_str();
}

}  // namespace

StoreCallbackBase::~StoreCallbackBase() { SteamAPI_UnregisterCallback(this); }

bool SteamAPI_Init() {
    Store& s = storeState();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    s.initialised = s.initSucceeds;
    return s.initialised;
}

void SteamAPI_Shutdown() {
    Store& s = storeState();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    s.initialised = false;
    s.pending.clear();
}

void SteamAPI_RunCallbacks() {
    Store& s = storeState();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    if (!s.initialised) return;
    std::vector<Pending> notices;
    notices.swap(s.pending);
    for (Pending& notice : notices) {
        std::vector<StoreCallbackBase*> targets = s.callbacks;
        for (StoreCallbackBase* callback : targets) {
            // A handler may have unregistered a later record.
            bool still = std::find(s.callbacks.begin(), s.callbacks.end(), callback) != s.callbacks.end();
            if (still && callback->callbackId() == notice.callbackId &&
                callback->noticeSize() == static_cast<int>(notice.bytes.size())) {
                callback->run(notice.bytes.data());
            }
        }
    }
}

void SteamAPI_RegisterCallback(StoreCallbackBase* callback, int callbackId) {
    if (!callback) return;
    Store& s = storeState();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    callback->mCallbackId = callbackId;
    if (!callback->mRegistered) {
        s.callbacks.push_back(callback);
        callback->mRegistered = true;
    }
}

void SteamAPI_UnregisterCallback(StoreCallbackBase* callback) {
    if (!callback) return;
    Store& s = storeState();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    if (!callback->mRegistered) return;
    s.callbacks.erase(std::remove(s.callbacks.begin(), s.callbacks.end(), callback), s.callbacks.end());
    callback->mRegistered = false;
}

ISteamUtils* SteamUtils() {
    Store& s = storeState();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    return s.initialised ? &s.utils : nullptr;
}

namespace store::headless {

void raiseShutdown() { raise(StoreShutdownNotice{0}); }

void raiseOverlay(bool active) { raise(StoreOverlayNotice{static_cast<std::uint8_t>(active ? 1 : 0)}); }

void setCountry(const char* twoLetters) {
    Store& s = storeState();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    s.countrySet = twoLetters != nullptr;
    s.country = twoLetters ? twoLetters : "";
}

void setInitResult(bool succeeds) {
    Store& s = storeState();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    s.initSucceeds = succeeds;
}

bool isInitialised() {
    Store& s = storeState();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    return s.initialised;
}

int registeredCount(int callbackId) {
    Store& s = storeState();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    return static_cast<int>(std::count_if(s.callbacks.begin(), s.callbacks.end(),
                                          [&](StoreCallbackBase* c) { return c->callbackId() == callbackId; }));
}

}  // namespace store::headless
