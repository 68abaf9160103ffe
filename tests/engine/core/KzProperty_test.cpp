#include "engine/core/KzProperty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzOscillator.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzString.h"
#include "engine/core/KzVector3.h"
#include "engine/geometry/KzCapsule.h"
#include "engine/geometry/KzLineSegment.h"

namespace {

using P = KzProperty;

// A record over any memory, for checks of the value operations themselves
// (the field forms refuse a code that does not fit the member).
P raw(const char* name, u16 type, void* owner, void* address, u16 attributes = 0) {
    P p = P::marker(name, type, attributes);
    p.mpOwner = owner;
    p.mpAddress = address;
    return p;
}

// copyValue on two records made in place.
void copy(P dst, P src) { P::copyValue(&dst, &src); }

// ---- type table -------------------------------------------------------------------

TEST(KzPropertyTypes, NamesRoundTripAndUnknownNamesAreUndefined) {
    for (u16 code = 0; code <= P::TYPE_LAST_NAMED; ++code) {
        EXPECT_EQ(P::typeFromName(P::getTypeName(code)), code) << P::getTypeName(code);
    }
    EXPECT_STREQ(P::getTypeName(P::TYPE_PLANE), "Plane");
    EXPECT_STREQ(P::getTypeName(P::TYPE_ELLIPSOID), "ellpsoid");
    EXPECT_STREQ(P::getTypeName(P::TYPE_RECTF), "rectf");
    EXPECT_EQ(P::typeFromName("custom"), 128);
    EXPECT_EQ(P::typeFromName("Custom"), 0);
    EXPECT_EQ(P::typeFromName("plane"), 0);
    EXPECT_EQ(P::typeFromName(""), 0);
    EXPECT_STREQ(P::getTypeName(74), "custom");
    EXPECT_STREQ(P::getTypeName(129), "custom");
    P record = P::marker("x", 129, 0);
    EXPECT_STREQ(record.getTypeName(), "custom");
}

TEST(KzPropertyTypes, SizesAreThoseOfTheStoredForms) {
    const std::pair<u16, u32> cases[] = {
        {0, 0},   {1, 4},  {2, 4},   {3, 1},    {7, 8},   {14, 4},  {19, 64}, {23, 40},  {24, 0},
        {30, 0},  {31, 0}, {32, 4},  {35, 12},  {37, 36}, {46, 48}, {48, 80}, {58, 0},   {60, 96},
        {62, 4},  {63, 4}, {65, 48}, {68, 160}, {69, 4},  {73, 16}, {74, 0},  {127, 0},  {128, 4},
        {129, 0}, {143, 0},
    };
    for (auto [code, size] : cases) EXPECT_EQ(P::getTypeSize(code), size) << code;
    // In memory, pointers, handles, records and oscillators take their real size.
    EXPECT_EQ(P::getElementStride(P::TYPE_CLASSREF), sizeof(void*));
    EXPECT_EQ(P::getElementStride(P::TYPE_STRING), sizeof(KzString));
    EXPECT_EQ(P::getElementStride(P::TYPE_PROPERTY), sizeof(P));
    EXPECT_EQ(P::getElementStride(P::TYPE_OSCILLATOR), sizeof(KzOscillator));
    EXPECT_EQ(P::getElementStride(P::TYPE_VARIABLE), 8u);
}

// ---- an owner with plain fields ----------------------------------------------------

struct Plain {
    u8 guardBefore[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    u8 b = 0;
    u8 guardAfter[7] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    s8 s8v = 0;
    u16 u16v = 0;
    s16 s16v = 0;
    u32 u32v = 0;
    s32 s32v = 0;
    u64 u64v = 0;
    s64 s64v = 0;
    f32 f32v = 0;
    f64 f64v = 0;
    f32 f32array[4] = {1, 2, 3, 4};
};

TEST(KzPropertyScalars, IntegerConversions) {
    Plain o;
    o.b = 0xFF;
    o.s8v = static_cast<s8>(0xFF);
    o.u16v = 0xFFFF;
    o.s16v = static_cast<s16>(0x8000);
    o.u32v = 0xFFFFFFFFu;
    o.s32v = -5;
    o.u64v = 0x123456789ull;
    o.f32v = -2.7f;
    o.f64v = 1e30;
    const std::pair<P, s64> reads[] = {
        {P::field("u8", 0, &o, &o.b), 255},
        {P::field("s8", 0, &o, &o.s8v), -1},
        {P::field("u16", 0, &o, &o.u16v), 0xFFFF},
        {P::field("s16", 0, &o, &o.s16v), -32768},
        {P::field("u32", 0, &o, &o.u32v), 0xFFFFFFFFll},
        {P::field("s32", 0, &o, &o.s32v), -5},
        {P::field("u64", 0, &o, &o.u64v), 0x123456789ll},
        {P::field("f32", 0, &o, &o.f32v), -2},
        {P::field("f64", 0, &o, &o.f64v), INT64_MIN},  // out of range, as the processor answers
        {P::field("vec", P::TYPE_VECTOR4, 0, &o, &o.f32array), 0},
    };
    for (const auto& [p, expected] : reads) EXPECT_EQ(p.getInteger(), expected) << p.mName;

    Plain w;
    P boolean = P::field("b", P::TYPE_BOOL, 0, &w, &w.b);
    boolean.setInteger(5);
    EXPECT_EQ(w.b, 1);
    P::field("u8", 0, &w, &w.b).setInteger(0x1FF);
    EXPECT_EQ(w.b, 0xFF);
    P::field("s16", 0, &w, &w.s16v).setInteger(-2);
    EXPECT_EQ(w.s16v, -2);
    P::field("u64", 0, &w, &w.u64v).setInteger(-1);
    EXPECT_EQ(w.u64v, ~0ull);
    P::field("f32", 0, &w, &w.f32v).setInteger(3);
    EXPECT_EQ(w.f32v, 3.0f);
    P::field("f64", 0, &w, &w.f64v).setReal(0.5f);
    EXPECT_EQ(w.f64v, 0.5);
    EXPECT_EQ(P::field("f64", 0, &w, &w.f64v).getReal(), 0.5);
    EXPECT_EQ(P::field("u32", 0, &w, &w.u32v).getReal(), 0.0);
    // Guard bytes around the u8 field stay intact.
    for (u8 g : w.guardBefore) EXPECT_EQ(g, 0xEE);
    for (u8 g : w.guardAfter) EXPECT_EQ(g, 0xEE);
}

TEST(KzPropertyScalars, WritersStayInsideTheField) {
    Plain o;
    P byte = P::field("b", 0, &o, &o.b);
    byte.setU32(0xAABBCCDDu);
    byte.setU64(0x1122334455667788ull);
    EXPECT_EQ(o.b, 0x88);
    EXPECT_EQ(byte.getU32(), 0x88u);
    for (u8 g : o.guardAfter) EXPECT_EQ(g, 0xEE);
    // Types without a scalar value neither read nor write scalars.
    P vec = P::field("v", P::TYPE_VECTOR4, 0, &o, &o.f32array);
    vec.setU32(7);
    EXPECT_EQ(o.f32array[0], 1.0f);
    EXPECT_EQ(vec.getU32(), 0u);
}

TEST(KzPropertyScalars, ArraysAndCounts) {
    Plain o;
    P arr = P::array("a", 0, &o, o.f32array, 4);
    EXPECT_EQ(arr.mAttr, P::ATTR_ARRAY);
    arr.mIndex = 2;
    EXPECT_EQ(arr.getF32(), 3.0f);
    arr.setF32(9.5f);
    EXPECT_EQ(o.f32array[2], 9.5f);
    // Past the count there is no element: reads give 0, writes are dropped.
    arr.mIndex = 4;
    EXPECT_EQ(arr.getF32(), 0.0f);
    arr.setF32(1.0f);  // would land past the object (ASan watches)

    arr.setCount(10);  // a plain array can only be shortened
    EXPECT_EQ(arr.getCount(), 4u);
    arr.setCount(2);
    EXPECT_EQ(arr.getCount(), 2u);
    arr.mIndex = 3;
    EXPECT_EQ(arr.getF32(), 0.0f);

    P ev = P::marker("e", P::TYPE_EVENT32, 0x000a);
    ev.setCount(10);
    EXPECT_EQ(ev.getCount(), 10u);
}

// ---- an owner with accessors --------------------------------------------------------

class Gadget : public KzObject {
    KZ_DTI_DECLARE(Gadget)
public:
    f32 getSpeed() const { return mSpeed; }
    void setSpeed(f32 v) { mSpeed = v; }
    bool isOn() const { return mOn; }
    void setOn(bool v) { mOn = v; }
    s64 getBig() const { return mBig; }
    void setBig(s64 v) { mBig = v; }
    f32 getSample(u32 i) {
        ++mSampleReads;
        return mSamples[i];
    }
    void setSample(f32 v, u32 i) { mSamples[i] = v; }
    u32 getSampleCount() {
        ++mCountReads;
        return mSampleCount;
    }
    void setSampleCount(u32 n) { mSampleCount = n; }
    const KzVector3* getPos(KzVector3* scratch) const {
        *scratch = mPos;
        scratch->w = 7.0f;  // the reader clears it
        return scratch;
    }
    void setPos(const KzVector3* v) { mPos = *v; }
    const f32* getRot(f32* scratch) const {
        std::memcpy(scratch, mRot, sizeof(mRot));
        return scratch;
    }
    void setRot(const f32* m) { std::memcpy(mRot, m, sizeof(mRot)); }
    const char* getLabel() const { return mLabel.c_str(); }
    void setLabel(const KzString* s) { mLabel.assign(*s); }
    const char* getTitle() const { return mTitle.c_str(); }
    void setTitle(const char* s) { mTitle = s; }
    KzObject* getLink() const { return mLink; }
    void setLink(KzObject* o) { mLink = o; }
    void fire() { ++mFired; }
    void fireWith(u32 v) { mFiredWith = v; }

    f32 mSpeed = 1.5f;
    bool mOn = false;
    s64 mBig = 0;
    f32 mSamples[3] = {10, 20, 30};
    u32 mSampleCount = 3;
    int mSampleReads = 0;
    int mCountReads = 0;
    KzVector3 mPos{0, 0, 0, 0};
    f32 mRot[9] = {};
    KzString mLabel;
    std::string mTitle;
    KzObject* mLink = nullptr;
    int mFired = 0;
    u32 mFiredWith = 0;
};
KZ_DTI_DEFINE(Gadget, KzObject, 0, 0);

TEST(KzPropertyAccessors, ScalarsGoThroughTheOwnersFunctions) {
    Gadget g;
    P speed = P::accessor<P::TYPE_F32, &Gadget::getSpeed, &Gadget::setSpeed>("Speed", 0, &g);
    EXPECT_EQ(speed.mAttr, P::ATTR_ACCESSOR);
    EXPECT_EQ(speed.getF32(), 1.5f);
    speed.setF32(4.0f);
    EXPECT_EQ(g.mSpeed, 4.0f);
    speed.setInteger(7);
    EXPECT_EQ(g.mSpeed, 7.0f);

    P on = P::accessor<P::TYPE_BOOL, &Gadget::isOn, &Gadget::setOn>("On", 0, &g);
    on.setInteger(42);
    EXPECT_TRUE(g.mOn);
    EXPECT_EQ(on.getU8(), 1);

    P big = P::accessor<P::TYPE_S64, &Gadget::getBig, &Gadget::setBig>("Big", 0, &g);
    big.setInteger(-3);
    EXPECT_EQ(g.mBig, -3);
    EXPECT_EQ(big.getInteger(), -3);

    P readOnly = P::accessor<P::TYPE_F32, &Gadget::getSpeed>("Speed", 0, &g);
    readOnly.setF32(99.0f);  // no setter: nothing happens
    EXPECT_EQ(g.mSpeed, 7.0f);
}

TEST(KzPropertyAccessors, IndexedReadsAskTheCountFirst) {
    Gadget g;
    P samples = P::accessorArray<P::TYPE_F32, &Gadget::getSample, &Gadget::setSample, &Gadget::getSampleCount,
                                 &Gadget::setSampleCount>("Samples", 0, &g);
    EXPECT_EQ(samples.mAttr, P::ATTR_ACCESSOR | P::ATTR_ARRAY);
    samples.mIndex = 2;
    EXPECT_EQ(samples.getF32(), 30.0f);
    samples.setF32(33.0f);
    EXPECT_EQ(g.mSamples[2], 33.0f);
    samples.setCount(1);
    EXPECT_EQ(g.mSampleCount, 1u);

    g.mSampleCount = 0;
    g.mSampleReads = 0;
    EXPECT_EQ(samples.getF32(), 0.0f);
    EXPECT_EQ(g.mSampleReads, 0);  // the getter was not called
    EXPECT_EQ(samples.getF32Unchecked(), 33.0f);
    EXPECT_EQ(g.mSampleReads, 1);

    // Every read calls the getter again.
    g.mSampleCount = 3;
    g.mSampleReads = 0;
    samples.getF32();
    samples.getF32();
    EXPECT_EQ(g.mSampleReads, 2);

    P noCount = samples;
    noCount.mCountGetter = nullptr;
    EXPECT_EQ(noCount.getF32(), 0.0f);
    EXPECT_EQ(noCount.getCount(), 0u);
}

TEST(KzPropertyAccessors, EventsCallTheOwner) {
    Gadget g;
    P e = P::event<&Gadget::fire>("Fire", &g);
    EXPECT_EQ(e.mType, P::TYPE_EVENT);
    EXPECT_EQ(e.mAttr, 0x000a);
    e.fireEvent();
    e.fireEvent();
    EXPECT_EQ(g.mFired, 2);
    P e32 = P::event32<&Gadget::fireWith>("FireWith", &g, 77);
    EXPECT_EQ(e32.mType, P::TYPE_EVENT32);
    e32.fireEvent();
    EXPECT_EQ(g.mFiredWith, 77u);
    P notEvent = P::field("x", 0, &g, &g.mFiredWith);
    notEvent.fireEvent();  // nothing
}

// ---- objects -------------------------------------------------------------------

class Part : public KzObject {
    KZ_DTI_DECLARE(Part)
public:
    u32 id = 0;
    u8 padding[20] = {};
};
KZ_DTI_DEFINE(Part, KzObject, 0, 0);

struct Holder {
    Part parts[3];
    KzObject* refs[2] = {nullptr, nullptr};
    Part single;
};

TEST(KzPropertyObjects, ReadingEmbeddedObjectsAndReferences) {
    Holder h;
    for (u32 i = 0; i < 3; ++i) h.parts[i].id = i;
    P parts = P::array("parts", 0, &h, h.parts, 3);
    parts.mIndex = 2;
    EXPECT_EQ(parts.getObject(), &h.parts[2]);  // stepped by the class size
    parts.setCount(0);
    EXPECT_EQ(parts.getObject(), nullptr);

    P single = P::field("single", 0, &h, &h.single);
    EXPECT_EQ(single.getObject(), &h.single);

    P refs = P::array("refs", 0, &h, h.refs, 2);
    refs.mIndex = 1;
    refs.setObject(&h.parts[1]);
    EXPECT_EQ(h.refs[1], &h.parts[1]);
    EXPECT_EQ(h.refs[0], nullptr);
    EXPECT_EQ(refs.getObject(), &h.parts[1]);

    P nullAddress = raw("none", P::TYPE_CLASSREF, &h, nullptr);
    EXPECT_EQ(nullAddress.getObject(), nullptr);
    P nullArray = raw("none", P::TYPE_CLASS, &h, nullptr, P::ATTR_ARRAY);
    nullArray.mCount = 3;
    EXPECT_EQ(nullArray.getObject(), nullptr);
}

TEST(KzPropertyObjects, StoringAPointerLeavesAnEmbeddedObjectIntact) {
    Holder h;
    h.single.id = 5;
    P single = P::field("single", 0, &h, &h.single);
    single.setObject(&h.parts[0]);
    EXPECT_EQ(h.single.getDTI(), &Part::DTI);  // the table of operations survives
    EXPECT_EQ(h.single.id, 5u);

    Gadget g;
    P link = P::accessor<P::TYPE_CLASS, &Gadget::getLink, &Gadget::setLink>("Link", 0, &g);
    link.setObject(&h.single);
    EXPECT_EQ(g.mLink, &h.single);
    EXPECT_EQ(link.getObject(), &h.single);
}

// ---- text -----------------------------------------------------------------------

TEST(KzPropertyText, PlainStringsShareBlocksAndCStringsAreLeftAlone) {
    KzString field;
    P str = P::field("s", 0, nullptr, &field);
    EXPECT_STREQ(str.getString(), "");  // a null handle is the empty text
    KzString value("hello");
    str.setString(value);
    EXPECT_EQ(field.getBlock(), value.getBlock());
    EXPECT_EQ(value.getBlock()->refCount.load(), 2);
    KzString other("bye");
    str.setString(other);
    EXPECT_EQ(value.getBlock()->refCount.load(), 1);
    EXPECT_STREQ(str.getString(), "bye");

    const char* text = "fixed";
    const char* pointer = text;
    P cstr = P::field("c", 0x0003, nullptr, &pointer);
    EXPECT_STREQ(cstr.getString(), "fixed");
    cstr.setCString(KzString("a much longer replacement text"));
    EXPECT_EQ(pointer, text);  // the pointer is not overwritten by text bytes
    pointer = nullptr;
    EXPECT_STREQ(cstr.getString(), "");
    EXPECT_STREQ(raw("none", P::TYPE_STRING, nullptr, nullptr).getString(), "");
    EXPECT_STREQ(raw("num", P::TYPE_U32, nullptr, &field).getString(), "");
}

TEST(KzPropertyText, AccessorsReceiveTheHandleOrItsText) {
    Gadget g;
    P label = P::accessor<P::TYPE_STRING, &Gadget::getLabel, &Gadget::setLabel>("Label", 0, &g);
    KzString v("abc");
    label.setString(v);
    EXPECT_EQ(g.mLabel.getBlock(), v.getBlock());
    EXPECT_STREQ(label.getString(), "abc");

    P title = P::accessor<P::TYPE_CSTRING, &Gadget::getTitle, &Gadget::setTitle>("Title", 0, &g);
    title.setCString(KzString("xyz"));
    EXPECT_EQ(g.mTitle, "xyz");
    title.setCString(KzString());
    EXPECT_EQ(g.mTitle, "");
}

// ---- composite values -------------------------------------------------------------

TEST(KzPropertyComposites, PointsClearTheirFourthWordInPlainFields) {
    KzVector3 v{0, 0, 0, 5};
    P vec3 = P::field("v", 0, nullptr, &v);
    const f32 in[4] = {1, 2, 3, 9};
    vec3.setVector3(in);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.z, 3.0f);
    EXPECT_EQ(v.w, 0.0f);
    v.w = 6;
    f32 out[4];
    vec3.getVector3(out);
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_EQ(out[1], 2.0f);

    Gadget g;
    P pos = P::accessor<P::TYPE_VECTOR3, &Gadget::getPos, &Gadget::setPos>("Pos", 0, &g);
    pos.setVector3(in);
    EXPECT_EQ(g.mPos.w, 9.0f);  // a setter receives the value as given
    pos.getVector3(out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[3], 0.0f);
}

TEST(KzPropertyComposites, ShapesMoveTheirBytes) {
    auto filled = [](f32 start) {
        std::vector<f32> v(48);
        for (size_t i = 0; i < v.size(); ++i) v[i] = start + static_cast<f32>(i);
        return v;
    };
    struct Case {
        const char* label;
        u16 type;
        void (P::*write)(const void*);
        void* (P::*read)(void*) const;
        std::vector<int> zeroWords;       // read back as 0
        std::vector<int> untouchedWords;  // keep the destination's old value
        int words;
    };
    const Case cases[] = {
        {"line", P::TYPE_LINESEGMENT, &P::setLine, &P::getLine, {3, 7}, {}, 8},
        {"aabb", P::TYPE_AABB, &P::setLine, &P::getAABB, {3, 7}, {}, 8},
        {"triangle", P::TYPE_TRIANGLE, &P::setTriangle, &P::getTriangle, {3, 7, 11}, {}, 12},
        {"capsule", P::TYPE_CAPSULE, &P::setCapsule, &P::getCapsule, {3, 7}, {9, 10, 11}, 12},
        {"obb", P::TYPE_OBB, &P::setOBB, &P::getOBB, {19}, {}, 20},
        {"rect3d_collision", P::TYPE_RECT3D_COLLISION, &P::setRect3dCollision, &P::getRect3dCollision, {23}, {30, 31}, 40},
        {"rect3d_xz", P::TYPE_RECT3D_XZ, &P::setRect3dXZ, &P::getRect3dXZ, {}, {9, 10, 11}, 12},
        {"cone", P::TYPE_CONE, &P::setValue256, &P::getValue256, {}, {}, 8},
        {"aabb4", P::TYPE_AABB4, &P::setValue768, &P::getValue768, {}, {}, 24},
        {"float3", P::TYPE_FLOAT3, &P::setFloat3, &P::getFloat3, {}, {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<f32> field = filled(100.0f);
        std::vector<f32> value = filled(1.0f);
        P p = raw(c.label, c.type, nullptr, field.data());
        (p.*c.write)(value.data());
        for (int w = 0; w < c.words; ++w) {
            const bool zero = std::find(c.zeroWords.begin(), c.zeroWords.end(), w) != c.zeroWords.end();
            const bool kept = std::find(c.untouchedWords.begin(), c.untouchedWords.end(), w) != c.untouchedWords.end();
            EXPECT_EQ(field[w], zero ? 0.0f : kept ? 100.0f + w : 1.0f + w) << "word " << w;
        }
        EXPECT_EQ(field[c.words], 100.0f + c.words);  // nothing past the value
        std::vector<f32> out(48, -1.0f);
        field[3] = 55.0f;
        (p.*c.read)(out.data());
        for (int w = 0; w < c.words; ++w) {
            const bool zero = std::find(c.zeroWords.begin(), c.zeroWords.end(), w) != c.zeroWords.end();
            const bool kept = std::find(c.untouchedWords.begin(), c.untouchedWords.end(), w) != c.untouchedWords.end();
            EXPECT_EQ(out[w], kept ? -1.0f : zero ? 0.0f : field[w]) << "word " << w;
        }
        EXPECT_EQ(out[c.words], -1.0f);
    }
}

TEST(KzPropertyComposites, ShapeWritersAgreeWithTheValueTypesAssign) {
    KzCapsule src;
    src.p0 = KzVector3(1, 2, 3, 4);
    src.p1 = KzVector3(5, 6, 7, 8);
    src.r = 0.5f;
    KzCapsule viaProperty, viaAssign;
    std::memset(static_cast<void*>(&viaProperty), 0x7F, sizeof(KzCapsule));
    std::memset(static_cast<void*>(&viaAssign), 0x7F, sizeof(KzCapsule));
    P::field("c", 0, nullptr, &viaProperty).setCapsule(&src);
    viaAssign.assign(src);
    EXPECT_EQ(std::memcmp(&viaProperty, &viaAssign, sizeof(KzCapsule)), 0);
    EXPECT_EQ(viaAssign.p1.w, 0.0f);
    EXPECT_EQ(viaAssign.r, 0.5f);

    KzLineSegment seg{KzVector3(1, 2, 3, 4), KzVector3(5, 6, 7, 8)};
    KzLineSegment segProperty, segAssign;
    P::field("s", 0, nullptr, &segProperty).setLine(&seg);
    segAssign.assign(seg);
    EXPECT_EQ(std::memcmp(&segProperty, &segAssign, sizeof(KzLineSegment)), 0);
    EXPECT_EQ(segAssign.p0.w, 0.0f);
    EXPECT_EQ(segAssign.p1.x, 5.0f);
}

TEST(KzPropertyComposites, ReadersRefuseValuesTooSmallForThem) {
    u32 small = 0xDEADBEEF;
    u32 after = 0x12345678;
    (void)after;
    P color = P::field("c", P::TYPE_COLOR, 0, nullptr, &small);
    f32 big[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    color.setValue768(big);  // a 96-byte writer on a 4-byte field: nothing
    EXPECT_EQ(small, 0xDEADBEEFu);
    f32 out[4] = {9, 9, 9, 9};
    color.getVector(out);
    EXPECT_EQ(out[0], 0.0f);
}

TEST(KzPropertyComposites, RangesAndColours) {
    s32 range[2] = {0, 0};
    P r = P::field("r", P::TYPE_RANGE, 0, nullptr, &range);
    const f32 in[4] = {5.9f, 2.2f, 0, 0};
    r.setFromVector4(in);
    EXPECT_EQ(range[0], 2);
    EXPECT_EQ(range[1], 3);
    f32 out[4];
    r.getAsVector4(out);
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_EQ(out[1], 5.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 0.0f);

    f32 rangef[2] = {};
    P rf = P::field("rf", P::TYPE_RANGEF, 0, nullptr, &rangef);
    const f32 inf[4] = {4.5f, 1.0f, 0, 0};
    rf.setFromVector4(inf);
    EXPECT_EQ(rangef[0], 1.0f);
    EXPECT_EQ(rangef[1], 3.5f);

    u32 r16 = 0;
    P ru = P::field("ru", P::TYPE_RANGEU16, 0, nullptr, &r16);
    const f32 inu[4] = {10.7f, 70000.0f, 0, 0};  // 70000 cut to 16 bits is 4464
    ru.setFromVector4(inu);
    u16 start, length;
    ru.getRangeU16(&start, &length);
    EXPECT_EQ(start, 10);
    EXPECT_EQ(length, 4454);
    EXPECT_EQ(makeRangeU16(9, 4), 4u | (5u << 16));

    u8 rgba[4] = {};
    P c = P::field("c", P::TYPE_COLOR, 0, nullptr, &rgba);
    const f32 col[4] = {1.5f, 0.5f, 0.0f, 1.0f};
    c.setFromVector4(col);
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[1], 127);
    EXPECT_EQ(rgba[2], 0);
    EXPECT_EQ(rgba[3], 255);
    c.getAsVector4(out);
    EXPECT_FLOAT_EQ(out[1], 127 * 0.003921569f);
    EXPECT_EQ(out[3], 255 * 0.003921569f);
    const f32 negative[4] = {-0.5f, 0, 0, 0};
    EXPECT_EQ(colorFromVector4(negative) & 0xFF, 0x81u);  // -127 keeps its low 8 bits

    KzVector3 v{0, 0, 0, 8};
    P vec3 = P::field("v", 0, nullptr, &v);
    const f32 v4[4] = {1, 2, 3, 4};
    vec3.setFromVector4(v4);
    EXPECT_EQ(v.w, 0.0f);
    f32 f2[2] = {};
    P::field("f2", P::TYPE_FLOAT2, 0, nullptr, &f2).setFromVector4(v4);
    EXPECT_EQ(f2[1], 2.0f);
    P::field("f2", P::TYPE_FLOAT2, 0, nullptr, &f2).getAsVector4(out);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_EQ(out[2], 0.0f);
    P::field("u", 0, nullptr, &r16).getAsVector4(out);
    EXPECT_EQ(out[0], 0.0f);
}

TEST(KzPropertyComposites, MatrixForms) {
    f32 m[16];
    f32 f33[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    P::field("m", P::TYPE_FLOAT3X3, 0, nullptr, &f33).getMatrix(m);
    const f32 expect33[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(m, expect33, sizeof(m)), 0);

    f32 f43[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    P::field("m", P::TYPE_FLOAT4X3, 0, nullptr, &f43).getMatrix(m);
    const f32 expect43[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1};
    EXPECT_EQ(std::memcmp(m, expect43, sizeof(m)), 0);

    f32 f34[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    P::field("m", P::TYPE_FLOAT3X4, 0, nullptr, &f34).getMatrix(m);
    const f32 expect34[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(m, expect34, sizeof(m)), 0);

    f32 vec[4] = {5, 5, 5, 5};
    P::field("v", P::TYPE_VECTOR4, 0, nullptr, &vec).getMatrix(m);
    const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(m, identity, sizeof(m)), 0);

    // matrix33: a 2-D transform in three 16-byte rows.
    f32 m33[12] = {2, 3, 0, -1, 4, 5, 0, -1, 6, 7, 1, -1};
    P t = P::field("t", P::TYPE_MATRIX33, 0, nullptr, &m33);
    t.getMatrix(m);
    const f32 expectM33[16] = {2, 3, 0, 0, 4, 5, 0, 0, 0, 0, 1, 0, 6, 7, 0, 1};
    EXPECT_EQ(std::memcmp(m, expectM33, sizeof(m)), 0);
    const f32 src[16] = {1, 2, 90, 90, 3, 4, 90, 90, 90, 90, 90, 90, 5, 6, 90, 90};
    t.setMatrix(src);
    const f32 expectStored[12] = {1, 2, 0, -1, 3, 4, 0, -1, 5, 6, 1, -1};
    EXPECT_EQ(std::memcmp(m33, expectStored, sizeof(m33)), 0);

    P::field("m", P::TYPE_FLOAT3X3, 0, nullptr, &f33).setMatrix(expect43);
    const f32 stored33[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(std::memcmp(f33, stored33, sizeof(f33)), 0);
    P::field("m", P::TYPE_FLOAT4X3, 0, nullptr, &f43).setMatrix(expect34);
    const f32 stored43[12] = {1, 2, 3, 5, 6, 7, 9, 10, 11, 0, 0, 0};
    EXPECT_EQ(std::memcmp(f43, stored43, sizeof(f43)), 0);

    Gadget g;
    P rot = P::accessor<P::TYPE_FLOAT3X3, &Gadget::getRot, &Gadget::setRot>("Rot", 0, &g);
    rot.setMatrix(expect33);
    EXPECT_EQ(std::memcmp(g.mRot, stored33, sizeof(g.mRot)), 0);
    rot.getMatrix(m);
    EXPECT_EQ(std::memcmp(m, expect33, sizeof(m)), 0);
}

// ---- records as values ----------------------------------------------------------

TEST(KzPropertyRecords, PropertyAndPropertyListValues) {
    u32 target = 0;
    P stored[2];
    std::memset(static_cast<void*>(stored), 0, sizeof(stored));
    P ref = P::array("ref", 0, nullptr, stored, 2);
    P value = P::field("target", 0, nullptr, &target);
    ref.mIndex = 1;
    ref.setPropertyValue(&value);
    EXPECT_EQ(stored[1].mpAddress, &target);
    P out;
    ASSERT_EQ(ref.getPropertyValue(&out), &out);
    EXPECT_STREQ(out.mName, "target");

    KzPropertyList list;
    list.add(raw("first", P::TYPE_U8, nullptr, nullptr));
    P entry = P::field("list", 0, nullptr, &list);
    entry.mIndex = 0;
    entry.setPropertyValue(&value);  // replaces record 0, keeps its links
    EXPECT_STREQ(list.getOldest()->mName, "target");
    EXPECT_EQ(list.getCount(), 1u);
    entry.mIndex = 1;
    EXPECT_EQ(entry.getPropertyValue(&out), nullptr);  // past the count
    entry.setPropertyValue(&value);  // at the count: appended
    EXPECT_EQ(list.getCount(), 2u);
    ASSERT_EQ(entry.getPropertyValue(&out), &out);
    EXPECT_EQ(out.mpAddress, &target);
}

// ---- custom types ---------------------------------------------------------------

// Stores an object pointer as ("id", "<value of Part::id>").
class PartRefType : public KzPropertyCustomType {
public:
    explicit PartRefType(const char* name) : mName(name) {}
    const char* getName() override { return mName; }
    u32 getValue(KzProperty* record, KzPropertyCustomPair* pairs) override {
        auto* part = static_cast<Part*>(record->getObject());
        mText = std::to_string(part ? part->id : 0);
        pairs[0] = {"id", mText.c_str()};
        return 1;
    }
    void setValue(KzProperty* record, const KzPropertyCustomPair* pairs, u32 count) override {
        lastCount = count;
        lastValue = count ? pairs[0].value : "";
        record->setObject(lookup ? lookup : nullptr);
    }
    const char* mName;
    std::string mText;
    std::string lastValue;
    u32 lastCount = 0;
    KzObject* lookup = nullptr;
};

// Registered once per process: the table keeps its handlers forever.
PartRefType& partRefType() {
    static PartRefType* handler = [] {
        auto* h = new PartRefType("partref");
        KzProperty::registerCustomType(h);
        return h;
    }();
    return *handler;
}

TEST(KzPropertyCustom, HandlersOwnTheirCodes) {
    PartRefType& handler = partRefType();
    EXPECT_EQ(KzProperty::findCustomType("partref"), &handler);
    EXPECT_EQ(KzProperty::findCustomType("PartRef"), nullptr);
    u16 code = 0;
    for (u16 c = 128; c < 144; ++c) {
        if (KzProperty::getCustomType(c) == &handler) code = c;
    }
    ASSERT_NE(code, 0);
    EXPECT_EQ(KzProperty::getCustomType(127), nullptr);

    Part a, b;
    a.id = 41;
    KzObject* fieldA = &a;
    KzObject* fieldB = nullptr;
    P src, dst, unknown;
    src.initCustomField(nullptr, "A", "partref", &fieldA, 0x1000, 0);
    dst.initCustomField(nullptr, "B", "partref", &fieldB, 0, 0);
    unknown.initCustomField(nullptr, "C", "nosuchtype", &fieldB, 0, 0);
    EXPECT_EQ(src.mType, code);
    EXPECT_EQ(src.mAttr, 0x1000);
    EXPECT_EQ(src.mpNext, nullptr);
    EXPECT_EQ(unknown.mType, P::TYPE_CUSTOM);

    Gadget g;
    P acc;
    acc.initCustomAccessor(&g, "Link", "partref", P::getterOf<P::TYPE_CUSTOM, &Gadget::getLink>(),
                           P::setterOf<P::TYPE_CUSTOM, &Gadget::setLink>(), 0x0010, nullptr, nullptr);
    EXPECT_EQ(acc.mType, code);
    EXPECT_EQ(acc.mAttr, 0x0090);
    acc.setObject(&a);
    EXPECT_EQ(g.mLink, &a);
    EXPECT_EQ(acc.getObject(), &a);

    // copyValue hands the value over as pairs, for code 128 only.
    ASSERT_EQ(code, P::TYPE_CUSTOM);  // the first handler registered in this program
    handler.lookup = &b;
    P::copyValue(&dst, &src);
    EXPECT_EQ(handler.lastValue, "41");
    EXPECT_EQ(handler.lastCount, 1u);
    EXPECT_EQ(fieldB, &b);
    fieldB = nullptr;
    src.mType = dst.mType = 129;
    P::copyValue(&dst, &src);
    EXPECT_EQ(fieldB, nullptr);
}

namespace {
class Filler : public KzPropertyCustomType {
public:
    const char* getName() override { return "filler"; }
    u32 getValue(KzProperty*, KzPropertyCustomPair*) override { return 0; }
    void setValue(KzProperty*, const KzPropertyCustomPair*, u32) override {}
};
}  // namespace

// The table is the process's: it is filled in a child process, so that the
// other tests keep their handlers.
TEST(KzPropertyCustomDeathTest, ASeventeenthRegistrationStopsTheProgram) {
    EXPECT_EXIT(
        {
            partRefType();
            static Filler fillers[16];
            u32 registered = 0;
            for (u16 c = 128; c < 144; ++c) registered += KzProperty::getCustomType(c) != nullptr;
            for (u32 i = registered; i < 16; ++i) KzProperty::registerCustomType(&fillers[i]);
            for (u16 c = 128; c < 144; ++c) {
                if (!KzProperty::getCustomType(c)) std::exit(3);  // the table should be full now
            }
            PartRefType late("late");
            KzProperty::registerCustomType(&late);
            std::exit(4);  // not reached: the seventeenth stops
        },
        testing::ExitedWithCode(1), "no code left for the custom type \"late\"");
}

// ---- copyValue ------------------------------------------------------------------

TEST(KzPropertyCopy, SameTypesCopyAndOthersDoNothing) {
    Plain a, b;
    a.u32v = 7;
    a.s32v = 9;
    P u = P::field("u", 0, &a, &a.u32v);
    P s = P::field("s", 0, &b, &b.s32v);
    P::copyValue(&s, &u);  // the codes differ
    EXPECT_EQ(b.s32v, 0);
    P u2 = P::field("u", 0, &b, &b.u32v);
    P::copyValue(&u2, &u);
    EXPECT_EQ(b.u32v, 7u);

    Gadget g;
    P readOnly = P::accessor<P::TYPE_F32, &Gadget::getSpeed>("Speed", 0, &g);
    a.f32v = 3.0f;
    copy(readOnly, P::field("f", 0, &a, &a.f32v));
    EXPECT_EQ(g.mSpeed, 1.5f);  // no setter: nothing
    P speed = P::accessor<P::TYPE_F32, &Gadget::getSpeed, &Gadget::setSpeed>("Speed", 0, &g);
    copy(speed, P::field("f", 0, &a, &a.f32v));
    EXPECT_EQ(g.mSpeed, 3.0f);

    KzVector3 from{1, 2, 3, 4}, to{0, 0, 0, 9};
    copy(P::field("t", 0, nullptr, &to), P::field("f", 0, nullptr, &from));
    EXPECT_EQ(to.y, 2.0f);
    EXPECT_EQ(to.w, 0.0f);

    f32 m1[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}, m2[9] = {};
    copy(P::field("m", P::TYPE_FLOAT3X3, 0, nullptr, &m2), P::field("m", P::TYPE_FLOAT3X3, 0, nullptr, &m1));
    EXPECT_EQ(std::memcmp(m1, m2, sizeof(m1)), 0);

    KzOscillator o1, o2;
    o1.setup(KzOscillator::Saw, 2.0f, 3.0f, 4.0f);
    copy(P::field("o", 0, nullptr, &o2), P::field("o", 0, nullptr, &o1));
    EXPECT_EQ(o2.mWaveform, KzOscillator::Saw);
    EXPECT_EQ(o2.mFrequency, 4.0f);
    EXPECT_EQ(o2.mStep, o1.mStep);

    KzObject* r1 = &g;
    KzObject* r2 = nullptr;
    copy(P::field("r", 0, nullptr, &r2), P::field("r", 0, nullptr, &r1));
    EXPECT_EQ(r2, nullptr);  // references are not copied
}

TEST(KzPropertyCopy, StringsGetTheirOwnBlock) {
    KzString from("shared text"), to;
    copy(P::field("t", 0, nullptr, &to), P::field("f", 0, nullptr, &from));
    EXPECT_STREQ(to.c_str(), "shared text");
    EXPECT_NE(to.getBlock(), from.getBlock());
    EXPECT_EQ(to.getBlock()->refCount.load(), 1);
    EXPECT_EQ(from.getBlock()->refCount.load(), 1);

    const char* text = "from";
    Gadget g;
    P title = P::accessor<P::TYPE_CSTRING, &Gadget::getTitle, &Gadget::setTitle>("Title", 0, &g);
    copy(title, P::field("c", 0, nullptr, &text));
    EXPECT_EQ(g.mTitle, "from");
}

TEST(KzPropertyCopy, ClassValuesReachSettersButNotEmbeddedObjects) {
    Holder h1, h2;
    h2.single.id = 8;
    P src = P::field("single", 0, &h1, &h1.single);
    P dst = P::field("single", 0, &h2, &h2.single);
    P::copyValue(&dst, &src);
    EXPECT_EQ(h2.single.getDTI(), &Part::DTI);
    EXPECT_EQ(h2.single.id, 8u);

    Gadget g;
    P link = P::accessor<P::TYPE_CLASS, &Gadget::getLink, &Gadget::setLink>("Link", 0, &g);
    P::copyValue(&link, &src);
    EXPECT_EQ(g.mLink, &h1.single);
}

}  // namespace
