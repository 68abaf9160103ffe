#pragma once
// Small reflected holders that the collision system and the collision
// structures build their data from. Most of them live only through their
// class descriptors and reflected fields: tools and data files create them by
// name or id and fill them through their property lists.
//
//   KzCollisionUtil::KzDtiObject      one class descriptor, stored by name
//   KzDtiSelecter (+ two variants)    a class descriptor chosen in a tool
//   KzCollisionUtil::KzArrayEx        an array that knows its element class
//   KzCollisionUtil::KzList/Element   a singly owned linked list
//   KzCollisionUtil::KzTreeDTI        a tree with its own descriptor
//   KzCollisionUtil::KzFuncBase ...   named callable holders
//   KzCollisionUtil::KzDataBuffer     one owned data block
#include "engine/core/KzArray.h"
#include "engine/core/KzObject.h"
#include "engine/core/KzString.h"
#include "engine/core/KzTree.h"
#include "engine/core/KzTypes.h"

class KzBufferedReader;
class KzBufferedWriter;

namespace KzCollisionUtil {

// Holds one class descriptor (null allowed). "DtiName" is what object files
// store; "DtiID" shows the id for reference.
class KzDtiObject : public KzObject {
    KZ_DTI_DECLARE(KzDtiObject)
public:
    KzDtiObject() = default;
    explicit KzDtiObject(KzDTI* dti) : mpDti(dti) {}

    void createProperty(KzPropertyList* list) override;

    KzDTI* getDti() const { return mpDti; }
    void setDti(KzDTI* dti) { mpDti = dti; }

    // The descriptor's name, or the empty text when there is none.
    const char* getDtiName() const;
    // The class of that name anywhere in the tree; null when unknown.
    void setDtiName(const char* name);
    u32 getDtiID() const;
    void setDtiID(u32 id);

private:
    void setDtiNameText(const KzString& name) { setDtiName(name.c_str()); }

    KzDTI* mpDti = nullptr;
};

}  // namespace KzCollisionUtil

// A class descriptor chosen in a tool: a drop-down of ids and an edit group
// with the name and the id.
class KzDtiSelecter : public KzObject {
    KZ_DTI_DECLARE(KzDtiSelecter)
public:
    KzDtiSelecter() = default;

    void createProperty(KzPropertyList* list) override;

    KzDTI* getDti() const { return mpDti; }
    // Stores the descriptor when it differs from the current one.
    void setDti(KzDTI* dti) {
        if (dti != mpDti) mpDti = dti;
    }

    u32 getDtiID() const { return mpDti ? mpDti->getID() : 0; }
    void setDtiID(u32 id) { setDti(KzDTI::findById(id)); }
    // The name, or "-" when no class is chosen.
    const char* getEditDtiName() const { return mpDti ? mpDti->getName() : "-"; }
    void setEditDtiName(const char* name);

private:
    void setEditDtiNameText(const KzString& name) { setEditDtiName(name.c_str()); }

    KzDTI* mpDti = nullptr;
};

namespace KzCollisionUtil {

// The collision variants differ from KzDtiSelecter only by their descriptors.
class KzDtiSelecterIntermediate : public ::KzDtiSelecter {
    KZ_DTI_DECLARE(KzDtiSelecterIntermediate)
};

class KzDtiSelecter : public KzDtiSelecterIntermediate {
    KZ_DTI_DECLARE(KzDtiSelecter)
};

// An array that knows the class of its elements and, when asked, creates new
// elements of that class as its count grows.
class KzArrayEx : public KzArray {
    KZ_DTI_DECLARE(KzArrayEx)
public:
    KzArrayEx() = default;
    ~KzArrayEx() override = default;

    void createProperty(KzPropertyList* list) override;

    // Element access with no range test (callers keep to mLength).
    virtual void set(KzObject* element, u32 index) { mpArray[index] = element; }
    virtual KzObject* get(u32 index) { return mpArray[index]; }

    // The count setter: an owning array deletes the elements from the end
    // down to n; a growing array with the create flag and an element class
    // appends new elements of that class; then the length becomes n (further
    // new slots null).
    void setLength(u32 n);

    // The class name of the first element; empty when there is none.
    const char* getArrayDTI() const;

    KzDTI* getElementDti() const { return mElementDti.getDti(); }
    void setElementDti(KzDTI* dti) { mElementDti.setDti(dti); }

    KzDtiObject mElementDti;   // the element class (null after construction)
    bool mCreateElements = false;

private:
    bool getAutoDelete() const { return mAutoDelete; }
    void setAutoDelete(bool v) { mAutoDelete = v; }
    u32 getLength() const { return mLength; }
    void ignoreArrayDTI(const KzString&) {}
    // The reflected element accessors go through the virtual slots, within
    // the length: an index from a data file never reaches past the storage.
    KzObject* getElementVirtual(u32 index) { return index < mLength ? get(index) : nullptr; }
    void setElementVirtual(KzObject* element, u32 index) {
        if (index < mLength) set(element, index);
    }
};

class KzListElement;

// A linked list; deleting an owning list deletes its chain.
class KzList : public KzObject {
    KZ_DTI_DECLARE(KzList)
public:
    KzList() = default;
    ~KzList() override;
    KzList(const KzList&) = delete;
    KzList& operator=(const KzList&) = delete;

    void createProperty(KzPropertyList* list) override;

    KzListElement* mpRoot = nullptr;  // first element
    KzListElement* mpTail = nullptr;  // last element (a reference)
    bool mFlgAutoDelete = false;
};

// One element of a KzList. An element whose flag is set owns its object and
// the rest of the chain after it.
class KzListElement : public KzObject {
    KZ_DTI_DECLARE(KzListElement)
public:
    KzListElement() = default;
    // Deletes the object and the chain after it, as far as each element's
    // flag allows. The chain is walked in a loop, so a list of any length is
    // deleted in constant stack.
    ~KzListElement() override;
    KzListElement(const KzListElement&) = delete;
    KzListElement& operator=(const KzListElement&) = delete;

    void createProperty(KzPropertyList* list) override;

    KzString mText;  // not reflected
    KzObject* mpObject = nullptr;
    KzListElement* mpNext = nullptr;
    KzListElement* mpBack = nullptr;  // a reference
    bool mFlgAutoDelete = true;
};

// A KzTree with a descriptor of its own; it adds nothing.
class KzTreeDTI : public KzTree {
    KZ_DTI_DECLARE(KzTreeDTI)
};

// A named callable holder: an owned name text and an owner reference. The
// variants add one to three further words; all share one property list.
class KzFuncBase : public KzObject {
    KZ_DTI_DECLARE(KzFuncBase)
public:
    KzFuncBase() = default;
    ~KzFuncBase() override;
    KzFuncBase(const KzFuncBase&) = delete;
    KzFuncBase& operator=(const KzFuncBase&) = delete;

    void createProperty(KzPropertyList* list) override;

    // Frees the old name; an empty or null text leaves no name, any other is
    // copied into the KzFuncBase heap.
    void setName(const char* text);
    // The name, or null when there is none.
    const char* getName() const { return mpName; }

    char* mpName = nullptr;
    KzObject* mpOwner = nullptr;

private:
    void setNameText(const KzString& text) { setName(text.c_str()); }
};

class KzFunc : public KzFuncBase {
    KZ_DTI_DECLARE(KzFunc)
public:
    u32 mWords[1] = {};
};

class KzFunc32 : public KzFuncBase {
    KZ_DTI_DECLARE(KzFunc32)
public:
    u32 mWords[2] = {};
};

class KzFunc32X2 : public KzFuncBase {
    KZ_DTI_DECLARE(KzFunc32X2)
public:
    u32 mWords[3] = {};
};

class KzFuncPtr : public KzFuncBase {
    KZ_DTI_DECLARE(KzFuncPtr)
public:
    u32 mWords[1] = {};
};

class KzFuncPtr32 : public KzFuncBase {
    KZ_DTI_DECLARE(KzFuncPtr32)
public:
    u32 mWords[1] = {};
};

// One data block from this class's heap and a word; the block is freed with
// the holder. No reflected entries.
class KzDataBuffer : public KzObject {
    KZ_DTI_DECLARE(KzDataBuffer)
public:
    KzDataBuffer() = default;
    ~KzDataBuffer() override;
    KzDataBuffer(const KzDataBuffer&) = delete;
    KzDataBuffer& operator=(const KzDataBuffer&) = delete;

    void* mpData = nullptr;
    u32 mSize = 0;
};

// A class descriptor in binary data: its id as a u32, 0 for none.
KzDTI* readDti(KzBufferedReader* reader);
bool writeDti(KzBufferedWriter* writer, const KzDTI* dti);

}  // namespace KzCollisionUtil
