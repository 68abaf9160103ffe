#pragma once
// nNetwork::CallbackTarget: a receiver of payloads: an object and its member
// function, called with (tag, data, length). Its count is raised while a
// session's callback dispatcher holds it; the owner keeps it alive.
#include <atomic>

#include "engine/core/KzObject.h"

namespace nNetwork {

class CallbackTarget {
public:
    using Method = void (KzObject::*)(s32 tag, const void* data, u32 length);

    CallbackTarget() = default;
    virtual ~CallbackTarget() = default;
    CallbackTarget(const CallbackTarget&) = delete;
    CallbackTarget& operator=(const CallbackTarget&) = delete;

    // Calls the member function on the object (nothing while empty).
    virtual void invoke(s32 tag, const void* data, u32 length);

    // A member function of a class derived from KzObject.
    template <class T>
    void set(T* object, void (T::*method)(s32, const void*, u32)) {
        mpObject = object;
        mMethod = static_cast<Method>(method);
    }
    void clear() {
        mpObject = nullptr;
        mMethod = nullptr;
    }
    KzObject* getObject() const { return mpObject; }
    bool isSet() const { return mpObject != nullptr && mMethod != nullptr; }

    void addRef() { mRefCount.fetch_add(1); }
    void release() { mRefCount.fetch_sub(1); }
    s32 getRefCount() const { return mRefCount.load(); }

private:
    KzObject* mpObject = nullptr;
    Method mMethod = nullptr;
    std::atomic<s32> mRefCount{0};
};

}  // namespace nNetwork
