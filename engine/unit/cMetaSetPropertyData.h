#pragma once
// cMetaSetPropertyData: one typed value (or array of values) for one named
// reflected field of some object, kept apart from that object. A meta set is
// a list of objects to create, each with a list of these records: creating
// an object writes every record into the field of the same name and type.
//
// The value bytes are laid out per element by type code (getElementSize);
// that layout is also the payload of a binary meta-set property record.
// Strings and resources live in memory as handles (a KzString array, a
// resource pointer array holding one reference each); the file has no
// encoding for them and carries 4 zero bytes per element in their place.
//
// A record can be bound to a live object: its accessors then read and write
// that object's field of the same name and type instead of the storage.
#include "engine/core/KzObject.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzString.h"

class KzArray;
class cResource;

class cMetaSetPropertyData : public KzObject {
    KZ_DTI_DECLARE(cMetaSetPropertyData)
public:
    static constexpr u32 NO_INDEX = 0xFFFFFFFFu;
    // Largest storage a record allocates.
    static constexpr u32 MAX_BYTES = 64u << 20;

    cMetaSetPropertyData() = default;
    // A record with its payload: `size` bytes of element data (ignored for
    // strings and resources, which start empty).
    cMetaSetPropertyData(const char* name, u32 type, u32 count, const void* data, u32 size);
    ~cMetaSetPropertyData() override;
    cMetaSetPropertyData(const cMetaSetPropertyData&) = delete;
    cMetaSetPropertyData& operator=(const cMetaSetPropertyData&) = delete;

    void* queryExtension(const void* key) override;
    void createProperty(KzPropertyList* list) override;

    // Writes the stored values into the target field (same type only).
    void apply(KzProperty* target);
    // Reads the field's values into the storage (same type only).
    void capture(KzProperty* source);
    // When bound: captures from the bound object's field of this name and type.
    void captureFromBound();
    // Binds to the object (null unbinds); a bound record first captures the
    // value of the object it leaves.
    void bind(KzObject* object);
    void setClassRefTable(KzArray* table) { mpClassRefTable = table; }
    KzArray* getClassRefTable() const { return mpClassRefTable; }
    // Another count releases the held values; the next write allocates anew.
    void setCount(u32 n);
    // The value presented as a field of type mType owned by this record.
    KzProperty makeValueProperty(const char* name, u16 attributes = 0);

    // Whether a meta set may carry the field.
    static bool isCandidate(const KzProperty* p);
    // Bytes of one element in the storage layout and the file; 0 for a type
    // a meta set cannot carry.
    static u32 getElementSize(u32 type);
    // The type code a target field has for this record's values: the code of
    // the "resource" custom type for 128, the record's own otherwise.
    u16 getFieldType() const;

    bool hasStorage() const { return mpData != nullptr; }
    // Byte size of the stored values as the file counts them.
    u32 getDataSize() const { return mDataSize; }
    // The element bytes (null without storage; strings and resources have
    // no byte form and answer null).
    const u8* getData() const { return mType == KzProperty::TYPE_STRING || mType == KzProperty::TYPE_CUSTOM ? nullptr : mpData; }
    KzObject* getBound() const { return mpBound; }

    KzString mName;
    u32 mType = 0;
    u32 mCount = 0;

private:
    void allocStorage(u32 count);
    void freeStorage();
    bool ensureStorage();
    u8* element(u32 i) const;
    KzString* strings() const;
    cResource** resources() const;
    // The bound object's field of this record, found in `list`.
    KzProperty* boundField(KzPropertyList& list, u32 index) const;
    bool classRefReachable(u32 index) const;

    // Accessors of the value property (one per value form, indexed).
    template <class V>
    V getScalar(u32 index);
    template <class V>
    void setScalar(V value, u32 index);
    const void* getComposite(void* scratch, u32 index);
    void setComposite(const void* value, u32 index);
    const char* getText(u32 index);
    void setText(const KzString& text, u32 index);
    KzObject* getObjectValue(u32 index);
    void setObjectValue(KzObject* object, u32 index);
    u32 getRawIndex(u32 index);
    void setRawIndex(u32 value, u32 index);
    u32 getCountValue() const { return mCount; }

    u8* mpData = nullptr;
    u32 mStored = 0;  // elements the storage holds
    u32 mDataSize = 0;
    KzObject* mpBound = nullptr;
    KzArray* mpClassRefTable = nullptr;
};
