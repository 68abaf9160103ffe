// Reflected fields whose type code follows from the member's C++ type: the
// deduction, the explicit form's compile-time check, atomic fields, and the
// object forms that typed and explicit records write.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "engine/core/KzCurve.h"
#include "engine/core/KzFCurve.h"
#include "engine/core/KzHeapAllocator.h"
#include "engine/core/KzMatrix.h"
#include "engine/core/KzTree.h"
#include "tests/engine/core/SerializerTestClasses.h"
#include "tests/support/Wait.h"

namespace serializer_test {

// ---- deduction, checked when this file compiles ------------------------------------

namespace typed {

using KzPropertyType::codeOf;
using KzPropertyType::fits;

enum class Small : s16 { A = -3 };
enum Wide : u64 { W = 1 };
struct NoCode {
    u32 a;
};

static_assert(codeOf<bool>() == P::TYPE_BOOL);
static_assert(codeOf<u8>() == P::TYPE_U8 && codeOf<s8>() == P::TYPE_S8);
static_assert(codeOf<u16>() == P::TYPE_U16 && codeOf<s16>() == P::TYPE_S16);
static_assert(codeOf<u32>() == P::TYPE_U32 && codeOf<s32>() == P::TYPE_S32);
static_assert(codeOf<u64>() == P::TYPE_U64 && codeOf<s64>() == P::TYPE_S64);
static_assert(codeOf<unsigned long long>() == P::TYPE_U64 && codeOf<long>() == P::TYPE_S64);
static_assert(codeOf<f32>() == P::TYPE_F32 && codeOf<f64>() == P::TYPE_F64);
static_assert(codeOf<Small>() == P::TYPE_S16 && codeOf<Wide>() == P::TYPE_U64);
static_assert(codeOf<const char*>() == P::TYPE_CSTRING && codeOf<char*>() == P::TYPE_CSTRING);
static_assert(codeOf<KzString>() == P::TYPE_STRING);
static_assert(codeOf<KzVector3>() == P::TYPE_VECTOR3);
static_assert(codeOf<KzMatrix>() == P::TYPE_MATRIX44);
static_assert(codeOf<KzOscillator>() == P::TYPE_OSCILLATOR);
static_assert(codeOf<KzEaseCurve>() == P::TYPE_EASECURVE && codeOf<KzHermiteCurve>() == P::TYPE_HERMITECURVE);
static_assert(codeOf<KzEllipsoid>() == P::TYPE_ELLIPSOID && codeOf<KzRect3dXZ>() == P::TYPE_RECT3D_XZ);
static_assert(codeOf<KzRect3d>() == P::TYPE_RECT3D && codeOf<KzRect3dCollision>() == P::TYPE_RECT3D_COLLISION);
static_assert(codeOf<KzProperty>() == P::TYPE_PROPERTY);
// A property list is a KzObject, but its code is its own.
static_assert(codeOf<KzPropertyList>() == P::TYPE_PROPERTYLIST);
static_assert(codeOf<ExampleItem*>() == P::TYPE_CLASSREF && codeOf<KzObject*>() == P::TYPE_CLASSREF);
static_assert(codeOf<ExampleItem>() == P::TYPE_CLASS);
static_assert(codeOf<std::atomic<u32>>() == P::TYPE_U32 && codeOf<std::atomic<bool>>() == P::TYPE_BOOL);
static_assert(codeOf<std::atomic<f32>>() == P::TYPE_F32 && codeOf<std::atomic<s64>>() == P::TYPE_S64);

// The typed form refuses what it cannot map.
template <class T>
concept Typed = requires(T* member) { P::field("x", 0, nullptr, member); };
template <class T>
concept TypedArray = requires(T* member) { P::array("x", 0, nullptr, member, 2u); };

static_assert(Typed<u32> && Typed<KzVector3> && Typed<ExampleItem*> && Typed<std::atomic<u16>>);
static_assert(TypedArray<f32> && TypedArray<KzObject*>);
static_assert(!Typed<char> && !Typed<wchar_t> && !Typed<char16_t>);  // a plain char's sign is not ours
static_assert(!Typed<long double> && !Typed<void*> && !Typed<u32*> && !Typed<KzObject**>);
static_assert(!Typed<f32[4]> && !Typed<NoCode> && !TypedArray<NoCode>);
static_assert(!Typed<const u32> && !Typed<volatile s32> && !Typed<ExampleItem* const>);
static_assert(!Typed<std::atomic<KzVector3*>> && !Typed<std::atomic<NoCode>>);

// The explicit form's check: the member is exactly as large as the value,
// and the codes that are C++ objects need those objects.
static_assert(fits<u32>(P::TYPE_COLOR) && fits<u8[4]>(P::TYPE_COLOR) && !fits<u16>(P::TYPE_COLOR));
static_assert(fits<u64>(P::TYPE_TIME) && !fits<u32>(P::TYPE_TIME));
static_assert(fits<u32>(P::TYPE_RANGEU16) && fits<s32[2]>(P::TYPE_RANGE) && fits<u32[2]>(P::TYPE_VARIABLE));
static_assert(fits<KzVector3>(P::TYPE_QUATERNION) && fits<KzVector3>(P::TYPE_VECTOR4) &&
              fits<KzVector3>(P::TYPE_SPHERE));
static_assert(fits<KzVector3>(P::TYPE_FLOAT3) && fits<f32[3]>(P::TYPE_FLOAT3) && !fits<f32[4]>(P::TYPE_FLOAT3));
static_assert(!fits<KzVector3>(P::TYPE_MATRIX44) && fits<f32[16]>(P::TYPE_MATRIX44));
static_assert(fits<s32>(P::TYPE_U32) && !fits<u32>(P::TYPE_U8) && !fits<u8>(P::TYPE_U32) && !fits<f64>(P::TYPE_F32));
static_assert(fits<KzString>(P::TYPE_STRING) && !fits<u64>(P::TYPE_STRING) && !fits<void*>(P::TYPE_STRING));
static_assert(fits<ExampleItem*>(P::TYPE_CLASSREF) && !fits<u64>(P::TYPE_CLASSREF) && !fits<void*>(P::TYPE_CLASSREF));
static_assert(fits<ExampleItem>(P::TYPE_CLASS) && !fits<NoCode>(P::TYPE_CLASS));
static_assert(fits<const char*>(P::TYPE_CSTRING) && !fits<u8*>(P::TYPE_CSTRING));
static_assert(fits<KzOscillator>(P::TYPE_OSCILLATOR) && !fits<f32[12]>(P::TYPE_OSCILLATOR));
static_assert(fits<KzPropertyList>(P::TYPE_PROPERTYLIST) && fits<KzProperty>(P::TYPE_PROPERTY));
// Atomics only through the typed form; no value for markers and events.
static_assert(!fits<std::atomic<u32>>(P::TYPE_U32) && !fits<const u32>(P::TYPE_U32));
static_assert(!fits<u32>(P::TYPE_GROUP) && !fits<u32>(P::TYPE_EVENT32) && !fits<u32>(P::TYPE_UNDEFINED));
static_assert(!fits<u32>(74) && !fits<KzObject*>(P::TYPE_CUSTOM));

}  // namespace typed

namespace {

TEST(KzPropertyTyped, PlainBytesAreTheStridesOfTheValueOperations) {
    for (u16 code = 0; code <= P::TYPE_LAST_NAMED; ++code) {
        const u32 bytes = KzPropertyType::plainBytes(code);
        if (bytes) {
            EXPECT_EQ(bytes, P::getElementStride(code)) << P::getTypeName(code);
        }
    }
}

// ---- typed and explicit records write the same forms --------------------------------

// The explicit forms, through helpers of their own so that the conversion
// tool leaves this listing as it is.
template <class T>
P explicitField(const char* name, KzPropertyCodeFor<T> type, u16 attributes, void* owner, T* address) {
    return P::field(name, type, attributes, owner, address);
}
template <class T>
P explicitArray(const char* name, KzPropertyCodeFor<T> type, u16 attributes, void* owner, T* address, u32 count) {
    return P::array(name, type, attributes, owner, address, count);
}

// Every code the typed form deduces, listed either way.
class Mixed : public KzObject {
    KZ_DTI_DECLARE(Mixed)
public:
    static bool sTyped;
    enum class Mode : s16 { Off = 0, Back = -3 };

    bool mBool = true;
    u8 mU8 = 200;
    u16 mU16 = 65000;
    u32 mU32 = 4000000000u;
    u64 mU64 = 18000000000000000000ull;
    s8 mS8 = -56;
    s16 mS16 = -32000;
    s32 mS32 = -2000000000;
    s64 mS64 = -9000000000000000000ll;
    f32 mF32 = -2.25f;
    f64 mF64 = 0.125;
    Mode mMode = Mode::Back;
    KzString mText{"typed <&>"};
    const char* mLabel = "label";
    KzVector3 mPos{1.5f, -2.0f, 3.25f, 0.0f};
    KzMatrix mMatrix = KzMatrix::identity();
    KzOscillator mOsc;
    KzEaseCurve mEase{0.25f, 0.75f};
    KzHermiteCurve mCurve{{0, 0.5f, 1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6, 7, 8}};
    KzRect3dXZ mRectXz = buildRect3dXz(1.0f, 2.0f, 4.0f, 6.0f, 3.0f);
    KzRect3d mRect = buildRect3d(KzVector3(0, 1, 0), KzVector3(1, 2, 3), 4.0f, 2.0f);
    KzEllipsoid mEllipsoid = buildEllipsoid(KzVector3(1, 2, 3), KzVector3(4, 5, 6));
    ExampleItem* mItem = nullptr;
    ExampleItem mEmbedded;
    f32 mArray[3] = {0.5f, 1.5f, 2.5f};
    std::atomic<u32> mCounter{77};
    std::atomic<s16> mSigned{-9};

    Mixed() {
        std::memset(mRectXz.reserved, 0, sizeof(mRectXz.reserved));
        mEmbedded.mCount = 12;
    }

    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        if (sTyped) {
            list->add(P::field("mBool", 0, this, &mBool));
            list->add(P::field("mU8", 0, this, &mU8));
            list->add(P::field("mU16", 0, this, &mU16));
            list->add(P::field("mU32", 0, this, &mU32));
            list->add(P::field("mU64", 0, this, &mU64));
            list->add(P::field("mS8", 0, this, &mS8));
            list->add(P::field("mS16", 0, this, &mS16));
            list->add(P::field("mS32", 0, this, &mS32));
            list->add(P::field("mS64", 0, this, &mS64));
            list->add(P::field("mF32", P::ATTR_CONFIG_ALSO, this, &mF32));
            list->add(P::field("mF64", 0, this, &mF64));
            list->add(P::field("mMode", 0, this, &mMode));
            list->add(P::field("mText", 0, this, &mText));
            list->add(P::field("mLabel", P::ATTR_READONLY, this, &mLabel));
            list->add(P::field("mPos", 0, this, &mPos));
            list->add(P::field("mMatrix", 0, this, &mMatrix));
            list->add(P::field("mOsc", 0, this, &mOsc));
            list->add(P::field("mEase", 0, this, &mEase));
            list->add(P::field("mCurve", 0, this, &mCurve));
            list->add(P::field("mRectXz", 0, this, &mRectXz));
            list->add(P::field("mRect", 0, this, &mRect));
            list->add(P::field("mEllipsoid", 0, this, &mEllipsoid));
            list->add(P::field("mItem", 0, this, &mItem));
            list->add(P::field("mEmbedded", 0, this, &mEmbedded));
            list->add(P::array("mArray", 0, this, mArray, 3));
            list->add(P::field("mCounter", P::ATTR_READONLY, this, &mCounter));
            list->add(P::field("mSigned", 0, this, &mSigned));
        } else {
            // The explicit form as the engine wrote it before the typed form;
            // the atomics read through a plain view of their bytes.
            list->add(explicitField("mBool", P::TYPE_BOOL, 0, this, &mBool));
            list->add(explicitField("mU8", P::TYPE_U8, 0, this, &mU8));
            list->add(explicitField("mU16", P::TYPE_U16, 0, this, &mU16));
            list->add(explicitField("mU32", P::TYPE_U32, 0, this, &mU32));
            list->add(explicitField("mU64", P::TYPE_U64, 0, this, &mU64));
            list->add(explicitField("mS8", P::TYPE_S8, 0, this, &mS8));
            list->add(explicitField("mS16", P::TYPE_S16, 0, this, &mS16));
            list->add(explicitField("mS32", P::TYPE_S32, 0, this, &mS32));
            list->add(explicitField("mS64", P::TYPE_S64, 0, this, &mS64));
            list->add(explicitField("mF32", P::TYPE_F32, P::ATTR_CONFIG_ALSO, this, &mF32));
            list->add(explicitField("mF64", P::TYPE_F64, 0, this, &mF64));
            list->add(explicitField("mMode", P::TYPE_S16, 0, this, &mMode));
            list->add(explicitField("mText", P::TYPE_STRING, 0, this, &mText));
            list->add(explicitField("mLabel", P::TYPE_CSTRING, P::ATTR_READONLY, this, &mLabel));
            list->add(explicitField("mPos", P::TYPE_VECTOR3, 0, this, &mPos));
            list->add(explicitField("mMatrix", P::TYPE_MATRIX44, 0, this, &mMatrix));
            list->add(explicitField("mOsc", P::TYPE_OSCILLATOR, 0, this, &mOsc));
            list->add(explicitField("mEase", P::TYPE_EASECURVE, 0, this, &mEase));
            list->add(explicitField("mCurve", P::TYPE_HERMITECURVE, 0, this, &mCurve));
            list->add(explicitField("mRectXz", P::TYPE_RECT3D_XZ, 0, this, &mRectXz));
            list->add(explicitField("mRect", P::TYPE_RECT3D, 0, this, &mRect));
            list->add(explicitField("mEllipsoid", P::TYPE_ELLIPSOID, 0, this, &mEllipsoid));
            list->add(explicitField("mItem", P::TYPE_CLASSREF, 0, this, &mItem));
            list->add(explicitField("mEmbedded", P::TYPE_CLASS, 0, this, &mEmbedded));
            list->add(explicitArray("mArray", P::TYPE_F32, 0, this, mArray, 3));
            list->add(explicitField("mCounter", P::TYPE_U32, P::ATTR_READONLY, this, reinterpret_cast<u32*>(&mCounter)));
            list->add(explicitField("mSigned", P::TYPE_S16, 0, this, reinterpret_cast<s16*>(&mSigned)));
        }
    }
};
bool Mixed::sTyped = false;
KZ_DTI_DEFINE(Mixed, KzObject, 0, 0);

std::string saveBinary(KzObject* object) {
    OutStream out;
    KzSerializer s;
    if (!s.save(&out.stream, 1, object, 0, nullptr)) return "<failed>";
    return out.text();
}

KzObject* loadBinary(const std::string& file, KzObject* object) {
    InStream in(file);
    KzDeserializer d;
    return d.load(&in.stream, 1, object, nullptr);
}

struct Forms {
    std::string xml, binary;
};

Forms formsOf(KzObject* object, bool typed) {
    Mixed::sTyped = typed;
    Forms f{saveXml(object), saveBinary(object)};
    Mixed::sTyped = false;
    return f;
}

TEST(KzPropertyTyped, TypedAndExplicitRecordsWriteTheSameForms) {
    Mixed m;
    ExampleItem item;
    item.mCount = 5;
    m.mItem = &item;
    m.mOsc.setup(KzOscillator::Sine, 0.5f, 2.0f, 1.5f);
    const Forms before = formsOf(&m, false);
    const Forms after = formsOf(&m, true);
    ASSERT_NE(before.binary, "<failed>");
    EXPECT_EQ(after.xml, before.xml);
    EXPECT_EQ(after.binary, before.binary);
    EXPECT_NE(before.xml.find("<s16 name=\"mMode\" value=\"-3\"/>"), std::string::npos) << before.xml;
    EXPECT_NE(before.xml.find("<u32 name=\"mCounter\" value=\"77\"/>"), std::string::npos);

    // The records agree field by field; the typed ones also name the class of
    // their objects and how to reach an atomic.
    KzPropertyList explicitList, typedList;
    m.createProperty(&explicitList);
    Mixed::sTyped = true;
    m.createProperty(&typedList);
    Mixed::sTyped = false;
    ASSERT_EQ(typedList.getCount(), explicitList.getCount());
    for (const P *e = explicitList.getOldest(), *t = typedList.getOldest(); e && t; e = e->mpNext, t = t->mpNext) {
        SCOPED_TRACE(e->mName);
        EXPECT_STREQ(t->mName, e->mName);
        EXPECT_EQ(t->mType, e->mType);
        EXPECT_EQ(t->mAttr, e->mAttr);
        EXPECT_EQ(t->mpOwner, e->mpOwner);
        EXPECT_EQ(t->mpAddress, e->mpAddress);
        EXPECT_EQ(t->mCount, e->mCount);
        const bool object = e->mType == P::TYPE_CLASS || e->mType == P::TYPE_CLASSREF;
        EXPECT_EQ(t->mpClass, object ? &ExampleItem::DTI : nullptr);
        const bool atomic = t->mpAddress == &m.mCounter || t->mpAddress == &m.mSigned;
        EXPECT_EQ(t->mpAtomic != nullptr, atomic);
        EXPECT_EQ(e->mpAtomic, nullptr);
    }

    // Read back through the typed records, both forms give the object again.
    for (const std::string* form : {&after.xml, &after.binary}) {
        Mixed::sTyped = true;
        Mixed read;
        read.mCounter = 0;
        read.mSigned = 0;
        read.mMode = Mixed::Mode::Off;
        read.mPos = KzVector3(0, 0, 0, 0);
        KzObject* got = form == &after.xml ? loadXml(*form, &read) : loadBinary(*form, &read);
        const Forms again = formsOf(&read, true);
        Mixed::sTyped = false;
        ASSERT_EQ(got, &read);
        EXPECT_EQ(read.mCounter.load(), 77u);
        EXPECT_EQ(read.mSigned.load(), -9);
        EXPECT_EQ(read.mMode, Mixed::Mode::Back);
        EXPECT_EQ(read.mPos.z, 3.25f);
        ASSERT_NE(read.mItem, nullptr);
        EXPECT_EQ(read.mItem->mCount, 5);
        EXPECT_EQ(again.xml, after.xml);
        delete read.mItem;
    }
}

// ---- atomic fields -----------------------------------------------------------------------

class Counters : public KzObject {
    KZ_DTI_DECLARE(Counters)
public:
    std::atomic<u32> mHits{0};
    std::atomic<bool> mBusy{false};
    std::atomic<f32> mLevel{0.0f};
    std::atomic<s8> mSteps[3] = {};
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::field("mHits", 0, this, &mHits));
        list->add(P::field("mBusy", 0, this, &mBusy));
        list->add(P::field("mLevel", 0, this, &mLevel));
        list->add(P::array("mSteps", 0, this, mSteps, 3));
    }
};
KZ_DTI_DEFINE(Counters, KzObject, 0, 0);

TEST(KzPropertyTyped, AtomicFieldsGoThroughTheirLoadsAndStores) {
    Counters c;
    KzPropertyList list;
    c.createProperty(&list);
    P* hits = list.findByName("mHits");
    P* busy = list.findByName("mBusy");
    P* level = list.findByName("mLevel");
    P* steps = list.findByName("mSteps");
    ASSERT_TRUE(hits && busy && level && steps);

    hits->setU64(0x1234567890ull);  // cut to the field's 32 bits
    EXPECT_EQ(c.mHits.load(), 0x34567890u);
    EXPECT_EQ(hits->getU32(), 0x34567890u);
    busy->setInteger(7);
    EXPECT_TRUE(c.mBusy.load());
    busy->setU8(0);
    EXPECT_EQ(busy->getU8(), 0);
    level->setReal(0.75f);
    EXPECT_EQ(c.mLevel.load(), 0.75f);
    EXPECT_EQ(level->getF32(), 0.75f);
    steps->mIndex = 2;
    steps->setInteger(-4);
    EXPECT_EQ(c.mSteps[2].load(), -4);
    EXPECT_EQ(steps->getInteger(), -4);
    EXPECT_EQ(c.mSteps[1].load(), 0);

    // Both object forms, the binary one value by value.
    c.mSteps[0] = 5;
    for (bool xml : {true, false}) {
        SCOPED_TRACE(xml ? "xml" : "binary");
        const std::string form = xml ? saveXml(&c) : saveBinary(&c);
        Counters read;
        ASSERT_EQ(xml ? loadXml(form, &read) : loadBinary(form, &read), &read);
        EXPECT_EQ(read.mHits.load(), 0x34567890u);
        EXPECT_FALSE(read.mBusy.load());
        EXPECT_EQ(read.mLevel.load(), 0.75f);
        EXPECT_EQ(read.mSteps[0].load(), 5);
        EXPECT_EQ(read.mSteps[2].load(), -4);
    }
}

TEST(KzPropertyTyped, AtomicFieldsAreReadWhileAnotherThreadCounts) {
    Counters c;
    constexpr u32 kAdds = 200000;
    testsupport::TestThread counter([&] {
        for (u32 i = 0; i < kAdds; ++i) c.mHits.fetch_add(1, std::memory_order_relaxed);
    });
    KzPropertyList list;
    c.createProperty(&list);
    P* hits = list.findByName("mHits");
    ASSERT_NE(hits, nullptr);
    u32 last = 0;
    for (int i = 0; i < 1000 && !counter.finished(); ++i) {
        const u32 now = hits->getU32();
        EXPECT_GE(now, last);  // never a torn or stale-then-newer read
        last = now;
        saveXml(&c);
    }
    ASSERT_TRUE(counter.join());
    EXPECT_EQ(hits->getU32(), kAdds);
}

// ---- engine classes write what they wrote with explicit codes --------------------------

// The object forms of engine classes as the explicit fields wrote them, each
// by its length and CRC-32.
std::string summary(const std::string& file) {
    u32 crc = 0xFFFFFFFFu;
    for (unsigned char ch : file) {
        crc ^= ch;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    char text[40];
    std::snprintf(text, sizeof(text), "%zu:%08x", file.size(), crc ^ 0xFFFFFFFFu);
    return text;
}

TEST(KzPropertyTyped, EngineClassesKeepTheirForms) {
    // A tree with a root, two children and an object.
    KzTree tree;
    auto* root = new KzTree::Node;
    auto* a = new KzTree::Node;
    auto* b = new KzTree::Node;
    auto* item = new ExampleItem;
    item->mCount = 7;
    tree.mpRoot = root;
    root->mpObject = item;
    root->mpChild = a;
    a->mpParent = b->mpParent = root;
    a->mpNext = b;
    b->mpBack = a;

    // A function curve with three keys in an embedded array.
    KzFCurve curve;
    curve.mDefaultValue = 0.5f;
    for (u32 i = 0; i < 3; ++i) {
        auto* key = new KzFCurve::Key;
        key->frame = static_cast<s32>(i * 10);
        key->interpolation = KzFCurve::INTERP_BEZIER;
        key->value = 0.25f * static_cast<f32>(i);
        key->rtanx = 1.5f;
        curve.mKeys.add(key);
    }

    // An allocator: a name, codes and atomic statistics.
    alignas(16) static u8 region[4096];
    KzHeapAllocator heap;
    heap.createInRegion("Typed", region, sizeof(region), 0);
    void* block = heap.alloc(100, 16);
    ASSERT_NE(block, nullptr);

    struct Case {
        const char* name;
        KzObject* object;
        const char* xml;
        const char* binary;
    };
    const Case cases[] = {
        {"tree", &tree, "963:33213337", "444:22138f3b"},
        {"curve", &curve, "2420:aeb749ef", "913:a12d60db"},
        {"heap", &heap, "533:61f367a4", "520:1483c538"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(summary(saveXml(c.object)), c.xml);
        EXPECT_EQ(summary(saveBinary(c.object)), c.binary);
    }
    const std::string heapXml = saveXml(&heap);
    EXPECT_NE(heapXml.find("<u32 name=\"mUsedSize\" value=\"160\"/>"), std::string::npos) << heapXml;
    heap.free(block);
}

}  // namespace
}  // namespace serializer_test
