#include "engine/collision/KzCollisionUtil.h"

#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE_NAMED(KzCollisionUtil::KzDtiObject, "KzCollisionUtil::KzDtiObject", KzObject, 0, 0, true);
KZ_DTI_DEFINE(KzDtiSelecter, KzObject, 0, 0);
KZ_DTI_DEFINE_NAMED(KzCollisionUtil::KzDtiSelecterIntermediate, "KzCollisionUtil::KzDtiSelecterIntermediate",
                    ::KzDtiSelecter, 0, 0, true);
KZ_DTI_DEFINE_NAMED(KzCollisionUtil::KzDtiSelecter, "KzCollisionUtil::KzDtiSelecter",
                    KzCollisionUtil::KzDtiSelecterIntermediate, 0, 0, true);
KZ_DTI_DEFINE_NAMED(KzCollisionUtil::KzArrayEx, "KzCollisionUtil::KzArrayEx", KzArray, 0, 0, true);
KZ_DTI_DEFINE_NAMED(KzCollisionUtil::KzList, "KzCollisionUtil::KzList", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(KzCollisionUtil::KzListElement, "KzCollisionUtil::KzListElement", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(KzCollisionUtil::KzTreeDTI, "KzCollisionUtil::KzTreeDTI", KzTree, 0, 0, true);
// The callable holders all name KzObject as their parent class.
KZ_DTI_DEFINE_NAMED(KzCollisionUtil::KzFuncBase, "KzCollisionUtil::KzFuncBase", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(KzCollisionUtil::KzFunc, "KzCollisionUtil::KzFunc", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(KzCollisionUtil::KzFunc32, "KzCollisionUtil::KzFunc32", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(KzCollisionUtil::KzFunc32X2, "KzCollisionUtil::KzFunc32X2", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(KzCollisionUtil::KzFuncPtr, "KzCollisionUtil::KzFuncPtr", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(KzCollisionUtil::KzFuncPtr32, "KzCollisionUtil::KzFuncPtr32", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(KzCollisionUtil::KzDataBuffer, "KzCollisionUtil::KzDataBuffer", KzObject, 0, 0, true);

namespace KzCollisionUtil {

// ---- KzDtiObject -------------------------------------------------------------

const char* KzDtiObject::getDtiName() const { return mpDti ? mpDti->getName() : ""; }

void KzDtiObject::setDtiName(const char* name) { mpDti = KzDTI::find(name, KzDTI::root()); }

u32 KzDtiObject::getDtiID() const { return mpDti ? mpDti->getID() : 0; }

void KzDtiObject::setDtiID(u32 id) { mpDti = KzDTI::findById(id); }

void KzDtiObject::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::accessor<KzProperty::TYPE_STRING, &KzDtiObject::getDtiName, &KzDtiObject::setDtiNameText>(
        "DtiName", 0x0581, this));
    list->add(KzProperty::accessor<KzProperty::TYPE_U32, &KzDtiObject::getDtiID, &KzDtiObject::setDtiID>(
        "DtiID", 0x0083, this));
}

}  // namespace KzCollisionUtil

// ---- KzDtiSelecter -------------------------------------------------------------

void KzDtiSelecter::setEditDtiName(const char* name) { setDti(KzDTI::find(name, KzDTI::root())); }

void KzDtiSelecter::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::accessor<KzProperty::TYPE_U32, &KzDtiSelecter::getDtiID, &KzDtiSelecter::setDtiID>(
        "DtiDropDownList", 0x0082, this));
    list->add(KzProperty::group("EditDTIInfo", 0x0006));
    list->add(KzProperty::accessor<KzProperty::TYPE_STRING, &KzDtiSelecter::getEditDtiName,
                                   &KzDtiSelecter::setEditDtiNameText>("EditDtiName", 0x0081, this));
    list->add(KzProperty::accessor<KzProperty::TYPE_U32, &KzDtiSelecter::getDtiID, &KzDtiSelecter::setDtiID>(
        "EditDtiID", 0x0083, this));
    list->add(KzProperty::groupEnd());
}

namespace KzCollisionUtil {

// ---- KzArrayEx -------------------------------------------------------------------

void KzArrayEx::setLength(u32 n) {
    if (mAutoDelete && n < mLength) {
        for (u32 i = mLength; i-- > n;) {
            KzObject* element = mpArray[i];
            mpArray[i] = nullptr;
            if (element) delete element;
        }
    }
    if (n > mLength && mCreateElements) {
        if (KzDTI* dti = mElementDti.getDti()) {
            const u32 extra = n - mLength;
            for (u32 i = 0; i < extra; ++i) add(dti->newInstance());
        }
    }
    resize(n);
}

const char* KzArrayEx::getArrayDTI() const {
    if (mLength == 0 || !mpArray[0]) return "";
    return mpArray[0]->getDTI()->getName();
}

// The list replaces KzArray's entries: the same names, reached through the
// virtual element slots and the creating count setter.
void KzArrayEx::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::accessor<KzProperty::TYPE_BOOL, &KzArrayEx::getAutoDelete, &KzArrayEx::setAutoDelete>(
        "mAutoDelete", 0x0080, this));
    list->add(KzProperty::accessor<KzProperty::TYPE_U32, &KzArrayEx::getLength, &KzArrayEx::setLength>(
        "mLength", 0x0083, this));
    list->add(KzProperty::accessor<KzProperty::TYPE_STRING, &KzArrayEx::getArrayDTI, &KzArrayEx::ignoreArrayDTI>(
        "ArrayDTI", 0x0083, this));
    list->add(KzProperty::group("Array Element", 0x0006));
    list->add(KzProperty::accessorArray<KzProperty::TYPE_CLASSREF, &KzArrayEx::getElementVirtual,
                                        &KzArrayEx::setElementVirtual, &KzArrayEx::getLength,
                                        &KzArrayEx::setLength>("mpArray", 0x00A0, this));
    list->add(KzProperty::groupEnd());
}

// ---- KzList -----------------------------------------------------------------------

KzList::~KzList() {
    if (mFlgAutoDelete && mpRoot) {
        KzListElement* root = mpRoot;
        mpRoot = nullptr;
        delete root;
    }
}

void KzList::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mpRoot", 0, this, &mpRoot));
    list->add(KzProperty::field("mpTail", KzProperty::ATTR_REFERENCE, this, &mpTail));
    list->add(KzProperty::field("mFlgAutoDelete", 0, this, &mFlgAutoDelete));
}

KzListElement::~KzListElement() {
    if (mFlgAutoDelete) {
        if (KzObject* object = mpObject) {
            mpObject = nullptr;
            delete object;
        }
        // Each owning element in turn gives up its successor before it is
        // deleted, so no destructor below this one recurses.
        KzObject* next = mpNext;
        mpNext = nullptr;
        while (next) {
            KzObject* current = next;
            next = nullptr;
            if (current->isKindOf(KzListElement::DTI)) {
                auto* element = static_cast<KzListElement*>(current);
                if (element->mFlgAutoDelete) {
                    next = element->mpNext;
                    element->mpNext = nullptr;
                }
            }
            delete current;
        }
    }
}

void KzListElement::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mpObject", 0, this, &mpObject));
    list->add(KzProperty::field("mFlgAutoDelete", 0, this, &mFlgAutoDelete));
    list->add(KzProperty::field("mpNext", 0, this, &mpNext));
    list->add(KzProperty::field("mpBack", KzProperty::ATTR_REFERENCE, this, &mpBack));
}

// ---- KzFuncBase family ----------------------------------------------------------------

KzFuncBase::~KzFuncBase() { setName(nullptr); }

void KzFuncBase::setName(const char* text) {
    if (mpName) {
        if (KzAllocator* a = KzFuncBase::DTI.getAllocator()) a->free(mpName);
        mpName = nullptr;
    }
    if (!text || !*text) return;
    const size_t length = std::strlen(text);
    KzAllocator* a = KzFuncBase::DTI.getAllocator();
    auto* copy = static_cast<char*>(a ? a->alloc(length + 1, 16) : nullptr);
    if (!copy) return;  // no heap left: the holder stays nameless
    std::memcpy(copy, text, length + 1);
    mpName = copy;
}

void KzFuncBase::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::accessor<KzProperty::TYPE_STRING, &KzFuncBase::getName, &KzFuncBase::setNameText>(
        "name", 0x0080, this));
    list->add(KzProperty::field("mpOwner", KzProperty::ATTR_REFERENCE, this, &mpOwner));
}

// ---- KzDataBuffer -----------------------------------------------------------------

KzDataBuffer::~KzDataBuffer() {
    if (mpData) {
        if (KzAllocator* a = KzDataBuffer::DTI.getAllocator()) a->free(mpData);
        mpData = nullptr;
    }
}

// ---- descriptors in binary data -----------------------------------------------------

KzDTI* readDti(KzBufferedReader* reader) {
    const u32 id = reader->readU32();
    return id ? KzDTI::findById(id) : nullptr;
}

bool writeDti(KzBufferedWriter* writer, const KzDTI* dti) {
    writer->writeU32(dti ? dti->getID() : 0);
    return true;
}

}  // namespace KzCollisionUtil
