#include "engine/unit/cMetaSetPropertyData.h"

#include <cstring>
#include <new>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzArray.h"
#include "engine/core/KzPropertyList.h"
#include "engine/resource/cResource.h"
#include "engine/resource/sResource.h"

KZ_DTI_DEFINE(cMetaSetPropertyData, KzObject, 0, 0);

namespace {

using P = KzProperty;
using KzPropertyCall::Form;

// Strings sit behind a header that holds their count, 16 bytes so that the
// handles stay aligned.
constexpr u32 STRING_HEADER = 16;

bool isMatrix(u32 type) {
    return type == P::TYPE_FLOAT3X3 || type == P::TYPE_FLOAT4X3;
}

// The handler of the "resource" custom type, when the resource manager has
// registered it.
KzPropertyCustomType* resourceHandler(u16 code) {
    KzPropertyCustomType* handler = P::getCustomType(code);
    return handler && std::strcmp(handler->getName(), "resource") == 0 ? handler : nullptr;
}

// A plain, single-element record over one element of a value of `type`.
KzProperty plainRecord(u16 type, void* element) {
    KzProperty p = P::marker("", type, 0);
    p.mpAddress = element;
    return p;
}

// Four-by-four floats to the rows of three a float3x3 or float4x3 field
// holds, and back (the fourth column and, for float3x3, row are left at the
// identity's values).
void matrixToRows(u32 type, const f32* m, f32* rows) {
    const u32 n = type == P::TYPE_FLOAT3X3 ? 3 : 4;
    for (u32 r = 0; r < n; ++r) {
        for (u32 c = 0; c < 3; ++c) rows[r * 3 + c] = m[r * 4 + c];
    }
}

void rowsToMatrix(u32 type, const f32* rows, f32* m) {
    for (u32 i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    const u32 n = type == P::TYPE_FLOAT3X3 ? 3 : 4;
    for (u32 r = 0; r < n; ++r) {
        for (u32 c = 0; c < 3; ++c) m[r * 4 + c] = rows[r * 3 + c];
    }
    m[3] = m[7] = m[11] = 0.0f;
}

template <class V>
constexpr Form formOf() {
    if constexpr (std::is_same_v<V, u8>) return KzPropertyCall::FORM_U8;
    if constexpr (std::is_same_v<V, u16>) return KzPropertyCall::FORM_U16;
    if constexpr (std::is_same_v<V, u32>) return KzPropertyCall::FORM_U32;
    if constexpr (std::is_same_v<V, u64>) return KzPropertyCall::FORM_U64;
    if constexpr (std::is_same_v<V, f32>) return KzPropertyCall::FORM_F32;
    if constexpr (std::is_same_v<V, f64>) return KzPropertyCall::FORM_F64;
    return KzPropertyCall::FORM_NONE;
}

template <class V>
V readTyped(const KzProperty& p) {
    if constexpr (std::is_same_v<V, u8>) return p.getU8();
    if constexpr (std::is_same_v<V, u16>) return p.getU16();
    if constexpr (std::is_same_v<V, u32>) return p.getU32();
    if constexpr (std::is_same_v<V, u64>) return p.getU64();
    if constexpr (std::is_same_v<V, f32>) return p.getF32Unchecked();
    if constexpr (std::is_same_v<V, f64>) return p.getF64();
}

template <class V>
void writeTyped(KzProperty& p, V v) {
    if constexpr (std::is_same_v<V, u8>) p.setU8(v);
    if constexpr (std::is_same_v<V, u16>) p.setU16(v);
    if constexpr (std::is_same_v<V, u32>) p.setU32(v);
    if constexpr (std::is_same_v<V, u64>) p.setU64(v);
    if constexpr (std::is_same_v<V, f32>) p.setF32(v);
    if constexpr (std::is_same_v<V, f64>) p.setF64(v);
}

}  // namespace

// ---- layout -----------------------------------------------------------------------

u32 cMetaSetPropertyData::getElementSize(u32 type) {
    switch (type) {
        case P::TYPE_BOOL:
        case P::TYPE_U8:
        case P::TYPE_S8:
            return 1;
        case P::TYPE_U16:
        case P::TYPE_S16:
            return 2;
        case P::TYPE_CLASSREF:
        case P::TYPE_U32:
        case P::TYPE_S32:
        case P::TYPE_F32:
        case P::TYPE_STRING:
        case P::TYPE_COLOR:
        case P::TYPE_RANGEU16:
        case P::TYPE_CUSTOM:
            return 4;
        case P::TYPE_U64:
        case P::TYPE_S64:
        case P::TYPE_F64:
        case P::TYPE_POINT:
        case P::TYPE_SIZE:
        case P::TYPE_TIME:
        case P::TYPE_FLOAT2:
        case P::TYPE_EASECURVE:
        case P::TYPE_RANGE:
        case P::TYPE_RANGEF:
            return 8;
        case P::TYPE_FLOAT3:
            return 12;
        case P::TYPE_RECT:
        case P::TYPE_VECTOR3:
        case P::TYPE_VECTOR4:
        case P::TYPE_QUATERNION:
        case P::TYPE_FLOAT4:
        case P::TYPE_PLANE:
        case P::TYPE_SPHERE:
            return 16;
        case P::TYPE_LINE:
        case P::TYPE_LINESEGMENT:
        case P::TYPE_RAY:
        case P::TYPE_AABB:
        case P::TYPE_CONE:
        case P::TYPE_TORUS:
        case P::TYPE_ELLIPSOID:
            return 32;
        case P::TYPE_CAPSULE:
        case P::TYPE_CYLINDER:
        case P::TYPE_TRIANGLE:
            return 48;
        case P::TYPE_MATRIX44:
        case P::TYPE_FLOAT3X3:
        case P::TYPE_FLOAT4X3:
        case P::TYPE_FLOAT4X4:
        case P::TYPE_HERMITECURVE:
            return 64;
        case P::TYPE_OBB:
            return 80;
        default:
            return 0;
    }
}

u16 cMetaSetPropertyData::getFieldType() const {
    if (mType != P::TYPE_CUSTOM) return static_cast<u16>(mType);
    // The code the "resource" handler was registered under (128 without one).
    KzProperty probe;
    probe.initCustomField(nullptr, "", "resource", nullptr, 0, 0);
    return probe.mType;
}

bool cMetaSetPropertyData::isCandidate(const KzProperty* p) {
    if (!p || (p->mAttr & P::ATTR_READONLY)) return false;
    switch (p->mType) {
        case P::TYPE_CLASS:
        case P::TYPE_STRING:
        case P::TYPE_GROUP:
        case P::TYPE_PAGEBEGIN:
        case P::TYPE_PAGEEND:
        case P::TYPE_GROUPEND:
            return false;
        default:
            return true;
    }
}

// ---- storage ----------------------------------------------------------------------

cMetaSetPropertyData::cMetaSetPropertyData(const char* name, u32 type, u32 count, const void* data, u32 size) {
    mName = name;
    mType = type;
    mCount = count;
    if (type == P::TYPE_STRING || type == P::TYPE_CUSTOM) {
        // No file encoding: the elements start empty.
        allocStorage(count);
        return;
    }
    const u32 stride = getElementSize(type);
    if (!stride || !data || size == 0) return;
    KzAllocator* allocator = DTI.getAllocator();
    mpData = allocator ? static_cast<u8*>(allocator->alloc(size, 16)) : nullptr;
    if (!mpData) return;
    std::memcpy(mpData, data, size);
    mDataSize = size;
    mStored = size / stride < count ? size / stride : count;
}

cMetaSetPropertyData::~cMetaSetPropertyData() { freeStorage(); }

void cMetaSetPropertyData::allocStorage(u32 count) {
    freeStorage();
    const u32 stride = getElementSize(mType);
    // A count read from a document is no promise of memory: values beyond
    // MAX_BYTES are refused (the record then has no storage).
    if (!stride || count == 0 || static_cast<u64>(count) * stride > MAX_BYTES) return;
    if (mType == P::TYPE_STRING) {
        KzAllocator* global = getAllocator(KzMemoryAllocator::GLOBAL);
        if (!global) global = getDefaultAllocator();
        auto* block = static_cast<u8*>(global->alloc(STRING_HEADER + static_cast<size_t>(count) * sizeof(KzString), 16));
        if (!block) return;
        std::memcpy(block, &count, sizeof(count));
        mpData = block + STRING_HEADER;
        for (u32 i = 0; i < count; ++i) new (mpData + i * sizeof(KzString)) KzString();
    } else {
        const size_t bytes = mType == P::TYPE_CUSTOM ? count * sizeof(cResource*) : static_cast<size_t>(count) * stride;
        KzAllocator* allocator = DTI.getAllocator();
        mpData = allocator ? static_cast<u8*>(allocator->alloc(bytes, 16)) : nullptr;
        if (!mpData) return;
        // Class references start as "none".
        std::memset(mpData, mType == P::TYPE_CLASSREF ? 0xFF : 0, bytes);
    }
    mStored = count;
    mDataSize = stride * count;
}

void cMetaSetPropertyData::freeStorage() {
    if (mpData) {
        if (mType == P::TYPE_STRING) {
            for (u32 i = mStored; i-- > 0;) strings()[i].~KzString();
            KzAllocator* global = getAllocator(KzMemoryAllocator::GLOBAL);
            if (!global) global = getDefaultAllocator();
            global->free(mpData - STRING_HEADER);
        } else {
            if (mType == P::TYPE_CUSTOM) {
                for (u32 i = 0; i < mStored; ++i) {
                    if (resources()[i]) resources()[i]->release();
                }
            }
            if (KzAllocator* allocator = DTI.getAllocator()) allocator->free(mpData);
        }
    }
    mpData = nullptr;
    mStored = 0;
    mDataSize = 0;
}

bool cMetaSetPropertyData::ensureStorage() {
    if (!mpData) allocStorage(mCount ? mCount : 1);
    return mpData != nullptr;
}

u8* cMetaSetPropertyData::element(u32 i) const {
    return i < mStored ? mpData + static_cast<size_t>(i) * getElementSize(mType) : nullptr;
}

KzString* cMetaSetPropertyData::strings() const { return reinterpret_cast<KzString*>(mpData); }

cResource** cMetaSetPropertyData::resources() const { return reinterpret_cast<cResource**>(mpData); }

void cMetaSetPropertyData::setCount(u32 n) {
    if (n == mCount) return;
    freeStorage();
    mCount = n;
}

// ---- binding ----------------------------------------------------------------------

void* cMetaSetPropertyData::queryExtension(const void* key) {
    return mpBound ? mpBound->queryExtension(key) : nullptr;
}

KzProperty* cMetaSetPropertyData::boundField(KzPropertyList& list, u32 index) const {
    if (!mpBound) return nullptr;
    mpBound->createProperty(&list);
    KzProperty* field = list.findTyped(getFieldType(), mName.c_str());
    if (field) field->mIndex = index;
    return field;
}

void cMetaSetPropertyData::captureFromBound() {
    KzPropertyList list;
    if (KzProperty* field = boundField(list, 0)) capture(field);
}

void cMetaSetPropertyData::bind(KzObject* object) {
    if (mpBound) captureFromBound();
    mpBound = object;
}

bool cMetaSetPropertyData::classRefReachable(u32 index) const {
    return mpClassRefTable && index < mpClassRefTable->mLength;
}

// ---- apply and capture ----------------------------------------------------------------

void cMetaSetPropertyData::apply(KzProperty* target) {
    if (!mpData || !target || target->mType != getFieldType()) return;
    const u32 saved = target->mIndex;
    const u32 n = mCount < mStored ? mCount : mStored;
    for (u32 i = 0; i < n; ++i) {
        target->mIndex = i;
        switch (mType) {
            case P::TYPE_CLASSREF: {
                u32 index;
                std::memcpy(&index, element(i), 4);
                if (!classRefReachable(index)) break;
                KzObject* object = mpClassRefTable->mpArray[index];
                // A field that names its values' class takes only objects of it.
                if (object && target->mpClass && !object->isKindOf(target->mpClass)) break;
                target->setObject(object);
                break;
            }
            case P::TYPE_STRING:
                target->setString(strings()[i]);
                break;
            case P::TYPE_CUSTOM: {
                KzPropertyCustomType* handler = resourceHandler(target->mType);
                if (!handler) break;
                cResource* resource = resources()[i];
                const KzPropertyCustomPair pairs[2] = {
                    {"rtype", resource ? resource->getDTI()->getName() : "null"},
                    {"path", resource ? resource->getPath() : ""},
                };
                handler->setValue(target, pairs, 2);
                break;
            }
            default:
                if (isMatrix(mType)) {
                    f32 m[16];
                    std::memcpy(m, element(i), sizeof(m));
                    target->setMatrix(m);
                } else {
                    KzProperty source = plainRecord(static_cast<u16>(mType), element(i));
                    P::copyValue(target, &source);
                }
                break;
        }
    }
    target->mIndex = saved;
}

void cMetaSetPropertyData::capture(KzProperty* source) {
    if (!mpData || !source || source->mType != getFieldType()) return;
    const u32 saved = source->mIndex;
    const u32 n = mCount < mStored ? mCount : mStored;
    for (u32 i = 0; i < n; ++i) {
        source->mIndex = i;
        switch (mType) {
            case P::TYPE_CLASSREF: {
                if (!mpClassRefTable) break;
                KzObject* object = source->getObject();
                u32 index = NO_INDEX;
                for (u32 k = 0; object && k < mpClassRefTable->mLength; ++k) {
                    if (mpClassRefTable->mpArray[k] == object) {
                        index = k;
                        break;
                    }
                }
                std::memcpy(element(i), &index, 4);
                break;
            }
            case P::TYPE_STRING:
                strings()[i] = source->getString();
                break;
            case P::TYPE_CUSTOM: {
                KzPropertyCustomType* handler = resourceHandler(source->mType);
                if (!handler) break;
                cResource*& slot = resources()[i];
                if (slot) slot->release();
                slot = nullptr;
                KzPropertyCustomPair pairs[KzPropertyCustomType::MAX_PAIRS] = {};
                const u32 count = handler->getValue(source, pairs);
                const char* className = nullptr;
                const char* path = "";
                for (u32 k = 0; k < count && k < KzPropertyCustomType::MAX_PAIRS; ++k) {
                    if (!pairs[k].name || !pairs[k].value) continue;
                    if (std::strcmp(pairs[k].name, "rtype") == 0) className = pairs[k].value;
                    if (std::strcmp(pairs[k].name, "path") == 0) path = pairs[k].value;
                }
                KzDTI* dti = className ? KzDTI::find(className) : nullptr;
                sResource* manager = sResource::getInstance();
                if (dti && manager && dti->isKindOf(&cResource::DTI)) slot = manager->create(dti, path, sResource::FLAG_LOAD);
                break;
            }
            default:
                if (isMatrix(mType)) {
                    f32 m[16];
                    source->getMatrix(m);
                    std::memcpy(element(i), m, sizeof(m));
                } else {
                    KzProperty slot = plainRecord(static_cast<u16>(mType), element(i));
                    P::copyValue(&slot, source);
                }
                break;
        }
    }
    source->mIndex = saved;
}

// ---- accessors ----------------------------------------------------------------------

template <class V>
V cMetaSetPropertyData::getScalar(u32 index) {
    if (KzPropertyCall::getterForm(static_cast<u16>(mType)) != formOf<V>()) return V{};
    if (mpBound) {
        KzPropertyList list;
        KzProperty* field = boundField(list, index);
        return field ? readTyped<V>(*field) : V{};
    }
    V v{};
    if (const u8* e = element(index)) std::memcpy(&v, e, sizeof(V));
    return v;
}

template <class V>
void cMetaSetPropertyData::setScalar(V value, u32 index) {
    if (KzPropertyCall::getterForm(static_cast<u16>(mType)) != formOf<V>()) return;
    if (!ensureStorage()) return;
    if (mpBound) {
        KzPropertyList list;
        if (KzProperty* field = boundField(list, index)) writeTyped<V>(*field, value);
        return;
    }
    if (u8* e = element(index)) std::memcpy(e, &value, sizeof(V));
}

const void* cMetaSetPropertyData::getComposite(void* scratch, u32 index) {
    std::memset(scratch, 0, 256);
    if (KzPropertyCall::getterForm(static_cast<u16>(mType)) != KzPropertyCall::FORM_COMPOSITE ||
        !getElementSize(mType)) {
        return scratch;
    }
    if (mpBound) {
        KzPropertyList list;
        if (KzProperty* field = boundField(list, index)) {
            KzProperty out = plainRecord(static_cast<u16>(mType), scratch);
            P::copyValue(&out, field);
        }
        return scratch;
    }
    const u8* e = element(index);
    if (!e) return scratch;
    if (isMatrix(mType)) {
        matrixToRows(mType, reinterpret_cast<const f32*>(e), static_cast<f32*>(scratch));
        return scratch;
    }
    return e;
}

void cMetaSetPropertyData::setComposite(const void* value, u32 index) {
    if (KzPropertyCall::getterForm(static_cast<u16>(mType)) != KzPropertyCall::FORM_COMPOSITE ||
        !getElementSize(mType) || !ensureStorage()) {
        return;
    }
    if (mpBound) {
        KzPropertyList list;
        if (KzProperty* field = boundField(list, index)) {
            KzProperty in = plainRecord(static_cast<u16>(mType), const_cast<void*>(value));
            P::copyValue(field, &in);
        }
        return;
    }
    u8* e = element(index);
    if (!e) return;
    if (isMatrix(mType)) {
        f32 m[16];
        rowsToMatrix(mType, static_cast<const f32*>(value), m);
        std::memcpy(e, m, sizeof(m));
    } else {
        // The value as a plain field of its type holds this many bytes.
        const u32 size = getElementSize(mType);
        const u32 plain = P::getTypeSize(static_cast<u16>(mType));
        std::memcpy(e, value, plain < size ? plain : size);
    }
}

const char* cMetaSetPropertyData::getText(u32 index) {
    if (mType != P::TYPE_STRING) return "";
    if (mpBound) {
        KzPropertyList list;
        KzProperty* field = boundField(list, index);
        return field ? field->getString() : "";
    }
    return index < mStored ? strings()[index].c_str() : "";
}

void cMetaSetPropertyData::setText(const KzString& text, u32 index) {
    if (mType != P::TYPE_STRING || !ensureStorage()) return;
    if (mpBound) {
        KzPropertyList list;
        if (KzProperty* field = boundField(list, index)) field->setString(text);
        return;
    }
    if (index < mStored) strings()[index].assign(text);
}

KzObject* cMetaSetPropertyData::getObjectValue(u32 index) {
    if (mType == P::TYPE_CLASSREF) {
        if (!classRefReachable(index)) return nullptr;
        if (mpBound) {
            KzPropertyList list;
            KzProperty* field = boundField(list, index);
            return field ? field->getObject() : nullptr;
        }
        const u8* e = element(index);
        if (!e) return nullptr;
        u32 stored;
        std::memcpy(&stored, e, 4);
        return classRefReachable(stored) ? mpClassRefTable->mpArray[stored] : nullptr;
    }
    if (mType == P::TYPE_CUSTOM) {
        // Resources always live in the storage: a bound record refreshes it first.
        if (mpBound) captureFromBound();
        return index < mStored ? resources()[index] : nullptr;
    }
    return nullptr;
}

void cMetaSetPropertyData::setObjectValue(KzObject* object, u32 index) {
    if (mType == P::TYPE_CLASSREF) {
        if (!classRefReachable(index) || !ensureStorage()) return;
        if (mpBound) {
            KzPropertyList list;
            KzProperty* field = boundField(list, index);
            if (field && (!object || !field->mpClass || object->isKindOf(field->mpClass))) field->setObject(object);
            return;
        }
        u8* e = element(index);
        if (!e) return;
        for (u32 k = 0; k < mpClassRefTable->mLength; ++k) {
            if (mpClassRefTable->mpArray[k] == object) {
                std::memcpy(e, &k, 4);
                return;
            }
        }
        return;
    }
    if (mType != P::TYPE_CUSTOM || !ensureStorage() || index >= mStored) return;
    auto* resource = object && object->isKindOf(cResource::DTI) ? static_cast<cResource*>(object) : nullptr;
    cResource*& slot = resources()[index];
    if (resource) resource->addRef();
    if (slot) slot->release();
    slot = resource;
    if (mpBound) {
        KzPropertyList list;
        if (KzProperty* field = boundField(list, 0)) apply(field);
    }
}

u32 cMetaSetPropertyData::getRawIndex(u32 index) {
    if (mType != P::TYPE_CLASSREF) return NO_INDEX;
    const u8* e = element(index);
    u32 stored = NO_INDEX;
    if (e) std::memcpy(&stored, e, 4);
    return stored;
}

void cMetaSetPropertyData::setRawIndex(u32 value, u32 index) {
    if (mType != P::TYPE_CLASSREF || !ensureStorage()) return;
    if (u8* e = element(index)) std::memcpy(e, &value, 4);
}

// ---- reflected fields ---------------------------------------------------------------

KzProperty cMetaSetPropertyData::makeValueProperty(const char* name, u16 attributes) {
    using C = cMetaSetPropertyData;
    const u16 type = static_cast<u16>(mType);
    const bool many = mCount >= 2;
    const u16 attr = static_cast<u16>(attributes | P::ATTR_ACCESSOR | (many ? P::ATTR_ARRAY : 0));
    KzPropertyFunc getter = nullptr;
    KzPropertyFunc setter = nullptr;
    switch (KzPropertyCall::getterForm(type)) {
        case KzPropertyCall::FORM_U8:
            getter = P::getterOf<P::TYPE_U8, &C::getScalar<u8>>();
            setter = P::setterOf<P::TYPE_U8, &C::setScalar<u8>>();
            break;
        case KzPropertyCall::FORM_U16:
            getter = P::getterOf<P::TYPE_U16, &C::getScalar<u16>>();
            setter = P::setterOf<P::TYPE_U16, &C::setScalar<u16>>();
            break;
        case KzPropertyCall::FORM_U32:
            getter = P::getterOf<P::TYPE_U32, &C::getScalar<u32>>();
            setter = P::setterOf<P::TYPE_U32, &C::setScalar<u32>>();
            break;
        case KzPropertyCall::FORM_U64:
            getter = P::getterOf<P::TYPE_U64, &C::getScalar<u64>>();
            setter = P::setterOf<P::TYPE_U64, &C::setScalar<u64>>();
            break;
        case KzPropertyCall::FORM_F32:
            getter = P::getterOf<P::TYPE_F32, &C::getScalar<f32>>();
            setter = P::setterOf<P::TYPE_F32, &C::setScalar<f32>>();
            break;
        case KzPropertyCall::FORM_F64:
            getter = P::getterOf<P::TYPE_F64, &C::getScalar<f64>>();
            setter = P::setterOf<P::TYPE_F64, &C::setScalar<f64>>();
            break;
        case KzPropertyCall::FORM_OBJECT:
            getter = P::getterOf<P::TYPE_CLASSREF, &C::getObjectValue>();
            setter = P::setterOf<P::TYPE_CLASSREF, &C::setObjectValue>();
            break;
        case KzPropertyCall::FORM_TEXT:
            getter = P::getterOf<P::TYPE_STRING, &C::getText>();
            setter = P::setterOf<P::TYPE_STRING, &C::setText>();
            break;
        case KzPropertyCall::FORM_COMPOSITE:
            getter = P::getterOf<P::TYPE_VECTOR4, &C::getComposite>();
            setter = P::setterOf<P::TYPE_VECTOR4, &C::setComposite>();
            break;
        default:
            break;
    }
    if (!getElementSize(type) || !getter) return P::marker("undefined", P::TYPE_UNDEFINED, 0);
    KzProperty p;
    if (type == P::TYPE_CUSTOM) {
        p.initCustomAccessor(this, name, "resource", getter, setter, attr, nullptr, nullptr);
    } else {
        p = P::marker(name, type, attr);
        p.mpOwner = this;
        p.mGetter = getter;
        p.mSetter = setter;
    }
    if (many) {
        p.mCountGetter = P::countGetterOf<&C::getCountValue>();
        p.mCountSetter = P::countSetterOf<&C::setCount>();
    }
    return p;
}

void cMetaSetPropertyData::createProperty(KzPropertyList* list) {
    using C = cMetaSetPropertyData;
    KzObject::createProperty(list);
    list->add(P::field("mName", 0, this, &mName));
    list->add(P::field("mType", 0, this, &mType));
    list->add(P::field("mCount", 0, this, &mCount));
    const auto countGetter = P::countGetterOf<&C::getCountValue>();
    const auto countSetter = P::countSetterOf<&C::setCount>();
    const auto rawIndex = [&](u16 attributes) {
        KzProperty p = P::marker("classref", P::TYPE_S32, static_cast<u16>(attributes | P::ATTR_ACCESSOR));
        p.mpOwner = this;
        p.mGetter = P::getterOf<P::TYPE_S32, &C::getRawIndex>();
        p.mSetter = P::setterOf<P::TYPE_S32, &C::setRawIndex>();
        if (attributes & P::ATTR_ARRAY) {
            p.mCountGetter = countGetter;
            p.mCountSetter = countSetter;
        }
        return p;
    };
    if (mType != 0) {
        if (mType == P::TYPE_CLASSREF) {
            list->add(rawIndex(mCount >= 2 ? P::ATTR_ARRAY : 0));
        } else {
            list->add(makeValueProperty(P::getTypeName(static_cast<u16>(mType))));
        }
        // The value under the target field's own name, for tools; never saved.
        list->add(makeValueProperty(mName.c_str(), P::ATTR_READONLY | P::ATTR_NOSAVE));
        return;
    }
    // Before the type is known (an empty record about to be read): an array
    // entry for every value type, each sizing the storage through the count.
    static const u16 kOrder[] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 15, 16, 17, 18, 19, 37, 38, 39,
                                 20, 21, 22, 33, 34, 35, 36, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51,
                                 52, 53, 54, 55, 56, 57, 14};
    const u32 saved = mCount;
    for (u16 type : kOrder) {
        // The accessors follow mType at the time they are called, which the
        // reader sets before any value arrives.
        mType = type;
        mCount = 2;
        KzProperty p = makeValueProperty(P::getTypeName(type));
        if (p.mType == P::TYPE_UNDEFINED) continue;
        list->add(p);
    }
    mType = P::TYPE_CUSTOM;
    KzProperty custom = makeValueProperty("custom");
    mType = 0;
    mCount = saved;
    list->add(rawIndex(P::ATTR_ARRAY));
    list->add(custom);
}
