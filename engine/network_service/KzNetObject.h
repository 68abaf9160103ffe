#pragma once
// KzNetObject: base of every object of the engine's network layer. Each
// object has its own re-entrant lock (skipped while mIsThreadSafe is false)
// and a fatal-error record: the first unrecoverable error the object met,
// which callers read through isFatal/getFatal instead of return codes.
//
//   KzNetObject::Lock guard(object);   // or object->lock() ... unlock()
//   if (object->isFatal()) { KzNetErrorRecord e; object->getFatal(&e); ... }
//
// Error numbers have bit 31 set, a component in bits 16-23 (0x00 contexts and
// the network system, 0x01 sockets, 0x02 host lookup, 0x03 peer links, 0x05
// sessions, 0x09 rankings, 0x0A storages, 0x0B achievements) and a code in
// bits 0-15; mNative is KZ_NET_NO_NATIVE when no platform code applies.
#include <mutex>

#include "engine/core/KzObject.h"

struct KzNetErrorRecord {
    s32 mNo = 0;
    s32 mCause = 0;
    s32 mNative = 0;
};

constexpr s32 KZ_NET_NO_NATIVE = static_cast<s32>(0x80000000u);

// The component of an error number.
constexpr u32 kzNetErrorComponent(s32 no) { return (static_cast<u32>(no) >> 16) & 0xFF; }

class KzNetObject : public KzObject {
    KZ_DTI_DECLARE(KzNetObject)
public:
    KzNetObject();
    ~KzNetObject() override;
    KzNetObject(const KzNetObject&) = delete;
    KzNetObject& operator=(const KzNetObject&) = delete;

    void createProperty(KzPropertyList* list) override;

    // Reads without taking the lock.
    virtual bool isFatal();
    // Copies the record under the lock; a null out does nothing.
    virtual void getFatal(KzNetErrorRecord* out);
    virtual void clearFatal();
    // Keeps the first error: stores only while isFatal answers false.
    virtual void setFatal(s32 no, s32 cause, s32 native);
    virtual void setFatalError(const KzNetErrorRecord* record);
    // Takes another object's first error as this one's (the same first-error rule).
    void copyFatalFrom(KzNetObject* other);
    // Follows the object this one works under: takes its fatal error when it
    // turned fatal first; without it, becomes fatal with `noOwner`.
    void followFatal(KzNetObject* owner, s32 noOwner);
    // The parent this object works under (the service context it was made
    // on) is going away. An object that keeps a parent lets go of it and is
    // fatal from then on, as if it had been made without one: the parent's
    // own fatal record when it had one, else the object's no-parent error.
    virtual void releaseParent(KzNetObject* parent) { (void)parent; }

    void lock();
    void unlock();

    bool isThreadSafe() const { return mIsThreadSafe; }
    // Must not change while the lock is held.
    void setThreadSafe(bool on) { mIsThreadSafe = on; }
    s32 getLockCount() const { return mLockCount; }

    class Lock {
    public:
        explicit Lock(KzNetObject* object) : mObject(object) { mObject->lock(); }
        ~Lock() { mObject->unlock(); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        KzNetObject* mObject;
    };

protected:
    // releaseParent's common part: when `parent` is the one `held`, the
    // object takes the parent's fatal record (or `noParent` without one) and
    // answers true; the caller then drops its pointer.
    bool leaveParent(KzNetObject* held, KzNetObject* parent, s32 noParent);

    std::recursive_mutex mCriticalSection;
    bool mIsThreadSafe = true;
    s32 mLockCount = 0;
    KzNetErrorRecord mFatal;
};
