#pragma once
// sSyncPoint: six named moments of the frame (rows) at which deferred
// callbacks run on the game thread.
//
//   row 0  end of the frame pacing (sMain::move)
//   row 1  unit system's first pass      row 2  unit system's late pass
//   row 3  unit system's final pass      row 4  unit system's draw pass
//   row 5  render system's frame start
//
// Each row is a ring of callback records cut from one pool; running a row
// calls and clears its records from the row's read position up to the first
// empty record. The frame places a Scope at each row's moment:
//
//   { sSyncPoint::Scope scope(1); ... the first unit pass ... }
#include "engine/system/cSystem.h"

class sSyncPoint : public cSystem {
    KZ_DTI_DECLARE(sSyncPoint)
public:
    static constexpr u32 ROW_NUM = 6;
    // The pool is measured in 16-byte record units, whatever the size of a
    // record in memory, so a pool of N bytes always holds the same count.
    static constexpr u32 RECORD_UNIT = 16;

    // With an object the function is called as fn(object, argument) and only
    // while the object is valid; without one as fn(argument).
    using ObjectFunction = void (*)(KzObject* object, uintptr_t argument);
    using PlainFunction = void (*)(uintptr_t argument);

    struct Record {
        KzObject* mpObject;
        union {
            ObjectFunction mObjectFunction;
            PlainFunction mPlainFunction;
            void* mFunction;
        };
        uintptr_t mArgument;
    };

    class syncPointElement : public KzObject {
        KZ_DTI_DECLARE(syncPointElement)
    public:
        void createProperty(KzPropertyList* list) override;

        Record* mpRecords = nullptr;
        u32 mCallbackWPtr = 0;
        u32 mCallbackRPtr = 0;
    };

    // The system, created with a pool of `poolBytes` when it does not exist
    // yet; null when the pool cannot be set up.
    static sSyncPoint* create(u32 poolBytes);
    // The system alive now, or null.
    static sSyncPoint* getInstance();

    sSyncPoint();
    ~sSyncPoint() override;

    // Takes the pool and cuts it into the rows. False for a pool that cannot
    // be had or that gives a row no record at all.
    bool init(u32 poolBytes);

    // Runs and clears the row's records from its read index to the first
    // empty record; that position becomes the new read index.
    void runRow(s32 row);

    // Appends a callback to a row so that the row's next run calls it. False
    // when the row's ring is full, the row does not exist or there is no
    // function.
    bool post(s32 row, KzObject* object, ObjectFunction function, uintptr_t argument);
    bool post(s32 row, PlainFunction function, uintptr_t argument);
    // A member function of T taking the argument, called on the object.
    template <class T, void (T::*Member)(uintptr_t)>
    bool postMember(s32 row, T* object, uintptr_t argument) {
        return post(row, object, &callMember<T, Member>, argument);
    }

    void createProperty(KzPropertyList* list) override;

    u32 getPoolSize() const { return mPoolSize; }
    u32 getRowSize() const { return mRowSize; }
    s32 getCurrentRow() const { return mCurrentRow; }
    const syncPointElement& getElement(u32 row) const { return mCallbackInfo[row]; }

    // Runs a row when the system exists; its end runs nothing.
    class Scope {
    public:
        explicit Scope(s32 row);
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

private:
    template <class T, void (T::*Member)(uintptr_t)>
    static void callMember(KzObject* object, uintptr_t argument) {
        (static_cast<T*>(object)->*Member)(argument);
    }
    bool postRecord(s32 row, const Record& record);
    void releasePool();

    s32 mCurrentRow = -1;
    u32 mPoolSize = 0;
    u32 mRowSize = 0;
    Record* mpPool = nullptr;
    syncPointElement mCallbackInfo[ROW_NUM];
};
