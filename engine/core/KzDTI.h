#pragma once
// Class descriptors: the engine's own run-time type information.
//
// Every class derived from KzObject owns one static descriptor `DTI`. The
// descriptors form a tree (root -> KzObject -> ...), are found by 32-bit id
// through a 256-bucket table or by name (first match in tree order), create objects of
// their class and name the allocator category that serves the class.
//
// Declaring a class:
//
//   // Foo.h
//   class Foo : public Bar {
//       KZ_DTI_DECLARE(Foo)          // leaves the access at `public:`
//   public:
//       Foo();
//       ...
//   };
//
//   // Foo.cpp
//   KZ_DTI_DEFINE(Foo, Bar, 0, 0);   // name "Foo", parent Bar, id from name, no flags
//
// Variants of the definition:
//   KZ_DTI_DEFINE_NO_FACTORY(Class, Parent, Id, Flags)   newInstance returns null
//   KZ_DTI_DEFINE_NAMED(Class, "Name", Parent, Id, Flags, HasFactory)
//                                         explicit name text (templates, nested
//                                         classes written with a different spelling)
// Each is one declaration, so a template instantiation is defined as
//   template <> KZ_DTI_DEFINE_NAMED(cHolder<rFoo>, "cHolder<T>", KzObject, 0, 0, true);
// (a class name with a comma needs a type alias first).
//
// A class gets a factory (`newInstance` = class-level new + default
// constructor) when it is default-constructible and not abstract in the C++
// sense; a different factory is written as an explicit specialisation of
// `KzDTIClass<Foo>::newInstance`. Objects live in the heap of their class's
// allocator category: the declaration macro gives the class its class-level
// new and delete (arrays included), so `new Foo`, `delete p` and the virtual
// destructor all go through `Foo::DTI.getAllocator()`. Class-level new returns
// null when the heap is exhausted, and then no constructor runs.
#include <new>
#include <type_traits>

#include "engine/core/KzTypes.h"

class KzObject;
class KzAllocator;
class KzNameValueTable;

class KzDTI {
public:
    // The 3-bit flags given at registration (stored in bits 29-31 of the packed word).
    enum : u32 {
        FLAG_ABSTRACT = 1,  // cannot be created by name
        FLAG_HIDDEN = 2,    // left out of class lists of tools and debug menus
    };

    // Registers a descriptor: parent null means the root; id 0 derives the id
    // from the name; flags is 3 bits; allocatorIndex is 6 bits.
    KzDTI(const char* name, KzDTI* parent, u32 size, u32 id, u32 flags, u32 allocatorIndex = 0);
    virtual ~KzDTI();

    // Creates an object of the class from its heap; null for classes
    // without a factory and when the heap is exhausted.
    virtual KzObject* newInstance();

    const char* getName() const { return name; }
    KzDTI* getParent() const { return parent; }
    KzDTI* getChild() const {
        linkPending();
        return firstChild;
    }
    KzDTI* getNext() const {
        linkPending();
        return nextSibling;
    }
    KzDTI* getNextInBucket() const {
        linkPending();
        return nextInBucket;
    }
    u32 getID() const { return id; }
    u32 getSize() const { return packed & 0x7FFFFFu; }
    u32 getAllocatorIndex() const { return (packed >> 23) & 0x3Fu; }
    void setAllocatorIndex(u32 index) { packed = (packed & ~(0x3Fu << 23)) | ((index & 0x3Fu) << 23); }
    u32 getFlags() const { return packed >> 29; }
    bool isAbstract() const { return (getFlags() & FLAG_ABSTRACT) != 0; }
    bool isHidden() const { return (getFlags() & FLAG_HIDDEN) != 0; }

    // True when this descriptor or one of its ancestors has the same name
    // text (pointer identity) as `other`.
    bool isKindOf(const KzDTI* other) const;

    // The allocator of this class's category (entry allocatorIndex of the table).
    KzAllocator* getAllocator() const;

    // Lookups. A null name finds nothing; `start` null means the root.
    static KzDTI* findById(u32 id);
    static KzDTI* find(const char* name, const KzDTI* start = nullptr);
    KzDTI* findDescendant(const char* name) const;

    // Puts every child list of this subtree in ascending byte order of the
    // names; equal names keep their order.
    void sortChildren();
    static void sortAll();

    // Gives every descendant this descriptor's allocator index.
    void inheritAllocator();
    // Start-up category assignment over KzObject's subtree (see KzAllocator.h).
    static void assignAllocators(const KzNameValueTable& table);
    static void assignAllocator(KzDTI* dti, const KzNameValueTable& table, char* scratch, u32 scratchSize);

    // The id derived from a class name: CRC-32 step from 0xFFFFFFFF, no final
    // inversion, masked to 31 bits.
    static u32 nameId(const char* name);

    static KzDTI* root();

    // Puts the descriptors constructed since the last call into the tree and
    // the id table. Every lookup calls it first, so a descriptor is found as
    // soon as its constructor has run, whatever the order in which the static
    // initialisers of different files run. A descriptor whose parent has not
    // been constructed yet waits for it.
    static void linkPending();

private:
    // Brings the index behind name look-ups up to date with the tree.
    static void refreshNameIndex();

public:

    // The nameless root descriptor (every field zero, not in the id table).
    struct RootTag {};
    constexpr explicit KzDTI(RootTag)
        : name(nullptr),
          nextSibling(nullptr),
          firstChild(nullptr),
          parent(nullptr),
          nextInBucket(nullptr),
          nextPending(nullptr),
          packed(0),
          id(0) {}

private:
    KzDTI(const KzDTI&) = delete;
    KzDTI& operator=(const KzDTI&) = delete;

    const char* name;
    KzDTI* nextSibling;
    KzDTI* firstChild;
    KzDTI* parent;
    KzDTI* nextInBucket;
    KzDTI* nextPending;  // constructed, not yet in the tree
    u32 packed;  // bits 0-22 size, 23-28 allocator index, 29-31 flags
    u32 id;
};

// Separator between the name-ordered tree and a class's own allocation: the
// class-level new/delete of every class with a descriptor go through these.
// Memory comes from the descriptor's allocator, alignment 16, tagged with the
// class id; null when the heap is exhausted.
void* kzDtiAllocate(const KzDTI& dti, size_t size) noexcept;
void kzDtiFree(const KzDTI& dti, void* block) noexcept;

// The concrete descriptor type of class T.
template <class T>
class KzDTIClass : public KzDTI {
public:
    KzDTIClass(const char* className, KzDTI* parentDti, u32 size, u32 classId, u32 flags, bool hasFactory)
        : KzDTI(className, parentDti, size, classId, flags), mHasFactory(hasFactory) {
        static_assert(sizeof(T) <= 0x7FFFFF, "class too large for its descriptor");
    }

    KzObject* newInstance() override {
        if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
            if (!mHasFactory) return nullptr;
            return new T();  // class-level new: null when the heap is exhausted
        } else {
            return nullptr;
        }
    }

private:
    bool mHasFactory;
};

#define KZ_DTI_CLASS_ALLOCATION()                                                                \
    static void* operator new(size_t size) noexcept { return kzDtiAllocate(DTI, size); }         \
    static void* operator new[](size_t size) noexcept { return kzDtiAllocate(DTI, size); }       \
    static void operator delete(void* block) noexcept { kzDtiFree(DTI, block); }                  \
    static void operator delete[](void* block) noexcept { kzDtiFree(DTI, block); }                \
    static void* operator new(size_t, void* place) noexcept { return place; }                    \
    static void operator delete(void*, void*) noexcept {}

// In the class body: the static descriptor, getDTI and class-level new/delete.
#define KZ_DTI_DECLARE(Class)                                      \
public:                                                            \
    static KzDTIClass<Class> DTI;                                  \
    KzDTI* getDTI() const override { return &DTI; }                \
    KZ_DTI_CLASS_ALLOCATION()

#define KZ_DTI_DEFINE_NAMED(Class, Name, Parent, Id, Flags, HasFactory) \
    KzDTIClass<Class> Class::DTI(Name, &Parent::DTI, static_cast<u32>(sizeof(Class)), (Id), (Flags), (HasFactory))

#define KZ_DTI_DEFINE(Class, Parent, Id, Flags) KZ_DTI_DEFINE_NAMED(Class, #Class, Parent, Id, Flags, true)
#define KZ_DTI_DEFINE_NO_FACTORY(Class, Parent, Id, Flags) KZ_DTI_DEFINE_NAMED(Class, #Class, Parent, Id, Flags, false)
