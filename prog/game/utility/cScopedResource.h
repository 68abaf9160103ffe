#pragma once
// cScopedResource<T>: holds one reference on a resource and releases it when
// the holder changes resource or goes away. cScopedResourceArray<T[I]>: I such
// holders in a row. Both have class descriptors (one per resource type, all
// under one name) so tools and stored objects can create them, and their
// memory comes from the SYSTEM heap.
//
//   cScopedResource<rVibration> vib;
//   vib.set(resource);      // takes a reference
//   vib->...                // stops when empty
//   vib.set(nullptr);       // releases it
#include "engine/core/KzObject.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzString.h"
#include "engine/resource/cResource.h"
#include "prog/system/utility/check.h"

inline constexpr const char* SCOPED_RESOURCE_FILE = "prog/game/utility/cScopedResource";
inline constexpr const char* SCOPED_RESOURCE_ARRAY_FILE = "prog/game/utility/cScopedResourceArray";

// The parts that do not depend on the resource type.
class cScopedResourceBase : public KzObject_Game<KzMemoryAllocator::SYSTEM> {
public:
    ~cScopedResourceBase() override { set(nullptr); }

    // Holds `resource` (a reference is taken) and releases the one held before;
    // holding the same resource again changes nothing.
    void set(cResource* resource) {
        if (resource == mpResource) return;
        if (resource) resource->addRef();
        cResource* old = mpResource;
        mpResource = resource;
        if (old) old->release();
    }
    cResource* getResource() const { return mpResource; }
    // The held resource's class name, or the empty text.
    const char* getTypeName() const { return mpResource ? mpResource->getDTI()->getName() : ""; }

    void createProperty(KzPropertyList* list) override {
        KzObject_Game<KzMemoryAllocator::SYSTEM>::createProperty(list);
        KzProperty resource;
        resource.initCustomAccessor(this, "Resource", "resource",
                                    KzProperty::getterOf<KzProperty::TYPE_CUSTOM, &cScopedResourceBase::getResource>(),
                                    KzProperty::setterOf<KzProperty::TYPE_CUSTOM, &cScopedResourceBase::set>(), 0,
                                    nullptr, nullptr);
        list->add(resource);
        list->add(KzProperty::accessor<KzProperty::TYPE_CSTRING, &cScopedResourceBase::getTypeName>(
            "TypeName", KzProperty::ATTR_NOSAVE, this));
    }

protected:
    cScopedResourceBase() = default;
    void checkHeld() const { UTILITY_CHECK(SCOPED_RESOURCE_FILE, 108, mpResource != nullptr, "ptr_ != nullptr"); }

    cResource* mpResource = nullptr;
};

template <class T>
class cScopedResource : public cScopedResourceBase {
    KZ_DTI_DECLARE(cScopedResource)
public:
    cScopedResource() = default;
    explicit cScopedResource(T* resource) { set(resource); }
    cScopedResource(const cScopedResource&) = delete;
    cScopedResource& operator=(const cScopedResource&) = delete;

    T* get() const { return static_cast<T*>(mpResource); }
    T* operator->() const {
        checkHeld();
        return get();
    }
    T& operator*() const {
        checkHeld();
        return *get();
    }
    explicit operator bool() const { return mpResource != nullptr; }
};

// Registers the descriptor of cScopedResource<T> under the shared name; use
// once per resource type in one .cpp file.
#define CSCOPED_RESOURCE_DEFINE(T) \
    template <>                    \
    KZ_DTI_DEFINE_NAMED(cScopedResource<T>, "cScopedResource<T>", KzObject_Game<KzMemoryAllocator::SYSTEM>, 0, 0, true)

template <class A>
class cScopedResourceArray;

template <class T, u32 I>
class cScopedResourceArray<T[I]> : public KzObject_Game<KzMemoryAllocator::SYSTEM> {
    KZ_DTI_DECLARE(cScopedResourceArray)
public:
    cScopedResourceArray() = default;
    // Element holders go from the last to the first, as arrays are destroyed.
    ~cScopedResourceArray() override {
        for (u32 i = I; i-- > 0;) mHolders[i].set(nullptr);
    }

    cScopedResource<T>& operator[](u32 index) {
        UTILITY_CHECK(SCOPED_RESOURCE_ARRAY_FILE, 63, index < I, "index < I");
        return mHolders[index];
    }
    static constexpr u32 size() { return I; }

private:
    cScopedResource<T> mHolders[I];
    const char* mpText = "";
    u32 mWord = 0;
};

#define CSCOPED_RESOURCE_ARRAY_DEFINE(T, I)                                                           \
    template <>                                                                                       \
    KZ_DTI_DEFINE_NAMED(cScopedResourceArray<T[I]>, "cScopedResourceArray<T[I]>",                    \
                        KzObject_Game<KzMemoryAllocator::SYSTEM>, 0, 0, true)
