#pragma once
// The object forms: an object and everything it reaches through its reflected
// fields, written as an XML document or as a tagged binary "OXS" file, and
// read back into an existing object or into objects created by class.
//
// Both forms match stored values to live properties by name and type, so a
// class that gained or lost properties still reads older data. Objects that
// are reached more than once are written once and referred to by index.
//
// Outside input creates only objects whose class derives from the class the
// caller expects: the root's from the caller's argument (or the caller's own
// object), a nested object's from the class its property names
// (KzProperty::mpClass), or any KzObject when the property names none. A
// document never creates a system, a thread or an allocator (see
// KzDeserializer::mayCreate); such a record creates nothing and is counted.
//
// Property filter (mode): properties marked not serialised are never
// written; mode 1 takes only config values; mode 0 skips config values that
// are not also saved in normal mode; on reading, mode 2 skips references.
//
// The binary form is in KzSerializerBinary.cpp.
#include "engine/core/KzTypes.h"

class KzBufferedReader;
class KzBufferedWriter;
class KzDTI;
class KzObject;
class KzStream;
class KzXmlWriter;
struct KzProperty;
class KzPropertyList;

// The object table: objects in the order the form meets them, each with a
// visited mark (bit 31) and a reference count (bits 0-30).
struct KzSerialObject {
    KzObject* object;
    u32 mark;
};

class KzSerializer {
public:
    static constexpr u32 DEFAULT_OBJECT_CAPACITY = 0x10000;
    static constexpr u32 VISITED = 0x80000000u;
    // Room for any double in "%lf" or "%.20lf" (up to 309 integer digits).
    static constexpr u32 NUMBER_SIZE = 512;
    // Binary form limits.
    static constexpr u32 MAX_CLASSES = 4096;
    static constexpr u32 STRING_AREA_SIZE = 1u << 20;
    static constexpr u32 POINTER_ENTRIES = 4096;
    // Deepest nesting written: the last of the XML reader's 64 records (the
    // root element takes record 0). Deeper objects are not written and the
    // save reports failure, since no reader could take them back.
    static constexpr u32 MAX_NESTING = 63;

    KzSerializer();
    ~KzSerializer();
    KzSerializer(const KzSerializer&) = delete;
    KzSerializer& operator=(const KzSerializer&) = delete;

    // Writes the object as an XML document named `documentName`. raw: texts
    // go out as they are, otherwise Shift-JIS texts are written as UTF-8.
    // False when the stream is not writable (nothing is written) or when the
    // document could not be written whole.
    bool saveXml(KzStream* stream, const char* documentName, KzObject* object, s32 mode, bool raw);

    // Writes the object in the binary form with the caller's format version.
    // `rootClass`, when given, is the class the root is stored under. False
    // when the stream is not writable or seekable, or when the file could not
    // be written whole.
    bool save(KzStream* stream, u16 version, KzObject* object, s32 mode, const KzDTI* rootClass);

    // Entries the object table starts with (it grows when writing).
    u32 mObjectCapacity = DEFAULT_OBJECT_CAPACITY;

    // Whether the filter lets a property with these attributes through.
    static bool passesWriteFilter(u16 attributes, s32 mode);
    static bool passesReadFilter(u16 attributes, s32 mode);

private:
    struct ClassRecord;

    bool openTable();
    void closeTable();
    s32 addObject(KzObject* object);
    s32 findObject(const void* object) const;

    // XML form.
    void countReferences(KzObject* object, bool descend, s32 mode, u32 depth);
    void writeObjectXml(KzXmlWriter& writer, KzObject* object, bool body, s32 mode, u32 depth);
    void writeValueXml(KzXmlWriter& writer, KzProperty* p, bool named, s32 mode, u32 depth);
    const char* number(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Binary form.
    bool writeBinary(KzBufferedWriter& writer, u16 version, KzObject* object, s32 mode, const KzDTI* rootClass);
    void buildClassTable(KzObject* object, s32 mode, const KzDTI* rootClass, u32 depth);
    s32 findClass(const KzDTI* dti) const;
    u32 internName(const char* name);
    void writeObject(KzBufferedWriter& writer, KzObject* object, bool body, s32 mode, const KzDTI* rootClass,
                     u32 depth);
    void writeValue(KzBufferedWriter& writer, KzProperty* p, s32 mode, u32 depth);

    char mNumber[NUMBER_SIZE];
    s32 mObjectCount = 0;
    u32 mTableCapacity = 0;
    KzSerialObject* mObjects = nullptr;
    ClassRecord** mClasses = nullptr;
    s32 mClassCount = 0;
    char* mStrings = nullptr;
    u32 mStringLength = 0;
    bool mFailed = false;
};

class KzDeserializer {
public:
    static constexpr u32 DEFAULT_OBJECT_CAPACITY = KzSerializer::DEFAULT_OBJECT_CAPACITY;
    // Nesting records of the XML reader (the root element included).
    static constexpr s32 MAX_RECORDS = 64;
    // Objects nested deeper than this in an object file fail the load.
    static constexpr u32 MAX_NESTING = 64;
    static constexpr u32 TEXT_SIZE = 512;
    static constexpr u32 CUSTOM_TEXT_SIZE = 128;
    static constexpr u32 CUSTOM_PAIRS = 4;

    KzDeserializer();
    ~KzDeserializer();
    KzDeserializer(const KzDeserializer&) = delete;
    KzDeserializer& operator=(const KzDeserializer&) = delete;

    // Reads an XML document into `root`, or into an object of the class the
    // root element names when `root` is null (created only when that class
    // derives from `expected`). raw: texts are taken as they are, otherwise
    // UTF-8 texts become Shift-JIS. The root object, or null after any error.
    KzObject* loadXml(KzStream* stream, const char* documentName, KzObject* root, s32 mode, bool raw,
                      const KzDTI* expected = nullptr);

    // Reads a binary object file written with the same format version into
    // `object` (or, when null, into an object of the stored root class when
    // that derives from `expected`). Null when the file does not match or is
    // malformed.
    KzObject* load(KzStream* stream, u16 version, KzObject* object, const KzDTI* expected = nullptr);

    // The object at `id` in the table when there is one, else a new object of
    // the named class; null when the class is unknown, abstract, refused
    // (mayCreate) or does not derive from `expected`. The result is recorded at
    // `id` (when valid).
    KzObject* createByName(const char* className, s32 id, const KzDTI* expected);

    // Whether a document may create objects of the class: never a system, a
    // thread or an allocator, or anything derived from them. Those belong to
    // the running program, and one made from outside input would start
    // threads, take over a singleton or hand out memory.
    static bool mayCreate(const KzDTI* dti);
    // The class a class or classref record accepts: the one it names, or any
    // object when it names none.
    static const KzDTI* acceptedClass(const KzProperty* p);

    // Records of the last load that named a class no document may create.
    u32 refusedCount() const { return mRefused; }
    void noteRefused() { ++mRefused; }

    u32 mObjectCapacity = DEFAULT_OBJECT_CAPACITY;

    // Used by the XML object handler.
    bool validId(s32 id) const { return id >= 0 && static_cast<u32>(id) < mTableCapacity; }
    KzObject* objectAt(s32 id) const { return validId(id) ? mObjects[id].object : nullptr; }
    void recordObject(s32 id, KzObject* object) {
        if (validId(id)) mObjects[id].object = object;
    }

private:
    struct ClassInfo;
    struct Binary;

    bool openTable(u32 capacity);
    void closeTable();

    KzSerialObject* mObjects = nullptr;
    u32 mTableCapacity = 0;
    u32 mRefused = 0;
};
