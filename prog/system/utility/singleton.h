#pragma once
// singleton: a per-class table of InstanceCount_ instance pointers. The base
// constructor registers the object in its slot, the base destructor clears it.
//
//   class sThing : public utility::singleton<sThing> { ... };
//   sThing::getInstance()->...
#include "engine/core/KzTypes.h"
#include "prog/system/utility/check.h"

namespace utility {

inline constexpr const char* SINGLETON_FILE = "prog/system/utility/singleton";

template <class T, u32 InstanceCount_ = 1>
class singleton {
public:
    // The instance in slot `index`; stops when the index is out of range or the slot is empty.
    static T* getInstance(u32 index = 0) {
        check_index(index);
        UTILITY_CHECK(SINGLETON_FILE, 61, ptr(index), "ptr(index)");
        return ptr(index);
    }
    // The slot's content without a check (null when empty or out of range).
    static T* ptr(u32 index) { return index < InstanceCount_ ? instances_[index] : nullptr; }
    u32 getSingletonIndex() const { return index_; }

protected:
    explicit singleton(u32 index = 0) : index_(index) {
        check_index(index);
        UTILITY_CHECK(SINGLETON_FILE, 50, !ptr(index), "!ptr(index)");
        instances_[index] = static_cast<T*>(this);
    }
    ~singleton() {
        check_index(index_);
        instances_[index_] = nullptr;
        index_ = InstanceCount_;  // refused by every later check
    }
    singleton(const singleton&) = delete;
    singleton& operator=(const singleton&) = delete;

private:
    static void check_index(u32 index) { UTILITY_CHECK(SINGLETON_FILE, 67, index < InstanceCount_, "index < InstanceCount_"); }

    static inline T* instances_[InstanceCount_] = {};
    u32 index_;
};

}  // namespace utility
