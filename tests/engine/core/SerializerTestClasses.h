#pragma once
// Classes with reflected fields for the object-form tests. Their descriptors
// are defined in KzSerializerXml_test.cpp.
#include <cstring>
#include <string>

#include "engine/core/KzObject.h"
#include "engine/core/KzOscillator.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"
#include "engine/core/KzString.h"
#include "engine/core/KzShapeValues.h"
#include "engine/core/KzVector3.h"
#include "engine/core/KzRect3dCollision.h"

namespace serializer_test {

using P = KzProperty;

class ExampleItem : public KzObject {
    KZ_DTI_DECLARE(ExampleItem)
public:
    s32 mCount = 0;
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::field("mCount", 0, this, &mCount));
    }
};

class ExampleItemDerived : public ExampleItem {
    KZ_DTI_DECLARE(ExampleItemDerived)
public:
    s32 mExtra = 0;
    void createProperty(KzPropertyList* list) override {
        ExampleItem::createProperty(list);
        list->add(P::field("mExtra", 0, this, &mExtra));
    }
};

// Not an ExampleItem: a document must not be able to put one into an item slot.
class Unrelated : public KzObject {
    KZ_DTI_DECLARE(Unrelated)
public:
    static int sCreated;
    Unrelated() { ++sCreated; }
    s32 mCount = 0;
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::field("mCount", 0, this, &mCount));
    }
};

class ExampleRoot : public KzObject {
    KZ_DTI_DECLARE(ExampleRoot)
public:
    u8 mEnable = 0;
    f32 mSpeed = 0;
    KzVector3 mPos{0, 0, 0, 0};
    KzString mName;
    KzObject* mItems[3] = {};
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::field("mEnable", P::TYPE_BOOL, 0, this, &mEnable));
        list->add(P::field("mSpeed", 0, this, &mSpeed));
        list->add(P::field("mPos", 0, this, &mPos));
        list->add(P::field("mName", 0, this, &mName));
        P items = P::array("mItems", 0, this, mItems, 3);
        items.mpClass = &ExampleItem::DTI;
        list->add(items);
    }
    // Deletes the distinct items it holds.
    void deleteItems() {
        for (int i = 0; i < 3; ++i) {
            KzObject* item = mItems[i];
            if (!item) continue;
            for (int j = i; j < 3; ++j) {
                if (mItems[j] == item) mItems[j] = nullptr;
            }
            delete item;
        }
    }
};

// Fields under the property filter, and an object held by reference.
class Settings : public KzObject {
    KZ_DTI_DECLARE(Settings)
public:
    s32 mPlain = 0, mConfig = 0, mConfigAlso = 0, mNoSave = 0;
    KzObject* mShared = nullptr;
    KzObject* mOwned = nullptr;
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::field("mPlain", 0, this, &mPlain));
        list->add(P::field("mConfig", P::ATTR_CONFIG, this, &mConfig));
        list->add(P::field("mConfigAlso", P::ATTR_CONFIG | P::ATTR_CONFIG_ALSO, this, &mConfigAlso));
        list->add(P::field("mNoSave", P::ATTR_NOSAVE, this, &mNoSave));
        list->add(P::objectField("mShared", P::ATTR_REFERENCE, this, &mShared, &ExampleItem::DTI));
        list->add(P::objectField("mOwned", 0, this, &mOwned, &ExampleItem::DTI));
    }
};
// A chain of nodes, for nesting limits.
class ChainNode : public KzObject {
    KZ_DTI_DECLARE(ChainNode)
public:
    KzObject* mNext = nullptr;
    s32 mDepth = 0;
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::field("mDepth", 0, this, &mDepth));
        list->add(P::objectField("mNext", 0, this, &mNext, &ChainNode::DTI));
    }
    ~ChainNode() override { delete mNext; }
};

// Builds a chain of `length` nodes; the caller deletes the first.
inline ChainNode* makeChain(int length) {
    ChainNode* first = nullptr;
    for (int i = length - 1; i >= 0; --i) {
        auto* n = new ChainNode;
        n->mDepth = i;
        n->mNext = first;
        first = n;
    }
    return first;
}

// One field of every value type.
struct alignas(16) Values {
    u8 vBool, vU8, pad0[2];
    u16 vU16;
    s16 vS16;
    u32 vU32;
    s8 vS8, pad1[3];
    s32 vS32;
    u64 vU64;
    s64 vS64;
    f32 vF32, pad2;
    f64 vF64;
    u32 vColor;
    s32 vPoint[2], vSize[2], vRect[4];
    f32 vMatrix44[16];
    f32 vVector3[4], vVector4[4], vQuaternion[4], vFloat4[4];
    f32 vFloat2[2], vFloat3[3], vEase[2];
    f32 vLine[8], vSegment[8], vRay[8];
    f32 vPlane[4], vSphere[4];
    f32 vCapsule[12], vAabb[8], vObb[20], vCylinder[12], vTriangle[12];
    f32 vCone[8], vTorus[8], vEllipsoid[8];
    s32 vRange[2];
    f32 vRangef[2];
    u32 vRangeU16;
    f32 vHermite[16];
    f32 vSegment4[24], vAabb4[24];
    u32 vVariable[2];
    f32 vVector2[2];
    f32 vMatrix33[12];
    KzRect3dXZ vRect3dXz;
    f32 vRect3d[8];
    KzRect3dCollision vRect3dCollision;
    f32 vPlaneXz;
    f32 vRayY[4];
    f32 vPointf[2], vSizef[2], vRectf[4];
    u64 vTime;
};

class AllValues : public KzObject {
    KZ_DTI_DECLARE(AllValues)
public:
    Values v;
    KzOscillator mOscillator;
    KzString mText;
    AllValues() { std::memset(&v, 0, sizeof(v)); }
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        auto add = [&]<class T>(const char* name, KzPropertyCodeFor<T> type, T* field) {
            list->add(P::field(name, type, 0, this, field));
        };
        add("bool", P::TYPE_BOOL, &v.vBool);
        add("u8", P::TYPE_U8, &v.vU8);
        add("u16", P::TYPE_U16, &v.vU16);
        add("u32", P::TYPE_U32, &v.vU32);
        add("u64", P::TYPE_U64, &v.vU64);
        add("s8", P::TYPE_S8, &v.vS8);
        add("s16", P::TYPE_S16, &v.vS16);
        add("s32", P::TYPE_S32, &v.vS32);
        add("s64", P::TYPE_S64, &v.vS64);
        add("f32", P::TYPE_F32, &v.vF32);
        add("f64", P::TYPE_F64, &v.vF64);
        add("string", P::TYPE_STRING, &mText);
        add("color", P::TYPE_COLOR, &v.vColor);
        add("point", P::TYPE_POINT, &v.vPoint);
        add("size", P::TYPE_SIZE, &v.vSize);
        add("rect", P::TYPE_RECT, &v.vRect);
        add("matrix44", P::TYPE_MATRIX44, &v.vMatrix44);
        add("vector3", P::TYPE_VECTOR3, &v.vVector3);
        add("vector4", P::TYPE_VECTOR4, &v.vVector4);
        add("quaternion", P::TYPE_QUATERNION, &v.vQuaternion);
        add("float4", P::TYPE_FLOAT4, &v.vFloat4);
        add("float2", P::TYPE_FLOAT2, &v.vFloat2);
        add("float3", P::TYPE_FLOAT3, &v.vFloat3);
        add("ease", P::TYPE_EASECURVE, &v.vEase);
        add("line", P::TYPE_LINE, &v.vLine);
        add("segment", P::TYPE_LINESEGMENT, &v.vSegment);
        add("ray", P::TYPE_RAY, &v.vRay);
        add("plane", P::TYPE_PLANE, &v.vPlane);
        add("sphere", P::TYPE_SPHERE, &v.vSphere);
        add("capsule", P::TYPE_CAPSULE, &v.vCapsule);
        add("aabb", P::TYPE_AABB, &v.vAabb);
        add("obb", P::TYPE_OBB, &v.vObb);
        add("cylinder", P::TYPE_CYLINDER, &v.vCylinder);
        add("triangle", P::TYPE_TRIANGLE, &v.vTriangle);
        add("cone", P::TYPE_CONE, &v.vCone);
        add("torus", P::TYPE_TORUS, &v.vTorus);
        add("ellipsoid", P::TYPE_ELLIPSOID, &v.vEllipsoid);
        add("range", P::TYPE_RANGE, &v.vRange);
        add("rangef", P::TYPE_RANGEF, &v.vRangef);
        add("rangeu16", P::TYPE_RANGEU16, &v.vRangeU16);
        add("hermite", P::TYPE_HERMITECURVE, &v.vHermite);
        add("segment4", P::TYPE_LINESEGMENT4, &v.vSegment4);
        add("aabb4", P::TYPE_AABB4, &v.vAabb4);
        add("oscillator", P::TYPE_OSCILLATOR, &mOscillator);
        add("variable", P::TYPE_VARIABLE, &v.vVariable);
        add("vector2", P::TYPE_VECTOR2, &v.vVector2);
        add("matrix33", P::TYPE_MATRIX33, &v.vMatrix33);
        add("rect3d_xz", P::TYPE_RECT3D_XZ, &v.vRect3dXz);
        add("rect3d", P::TYPE_RECT3D, &v.vRect3d);
        add("rect3d_collision", P::TYPE_RECT3D_COLLISION, &v.vRect3dCollision);
        add("plane_xz", P::TYPE_PLANE_XZ, &v.vPlaneXz);
        add("ray_y", P::TYPE_RAY_Y, &v.vRayY);
        add("pointf", P::TYPE_POINTF, &v.vPointf);
        add("sizef", P::TYPE_SIZEF, &v.vSizef);
        add("rectf", P::TYPE_RECTF, &v.vRectf);
        add("time", P::TYPE_TIME, &v.vTime);
    }
};

// Values that every form writes and reads back exactly (multiples of 1/8,
// w words 0, unit line directions).
inline void fill(AllValues& o) {
    Values& v = o.v;
    v.vBool = 1;
    v.vU8 = 200;
    v.vU16 = 65000;
    v.vU32 = 4000000000u;
    v.vU64 = 18000000000000000000ull;
    v.vS8 = -56;
    v.vS16 = -32000;
    v.vS32 = -2000000000;
    v.vS64 = -9000000000000000000ll;
    v.vF32 = -2.25f;
    v.vF64 = 1e300;  // far wider than 256 characters in "%lf"
    o.mText = "text <&> \"quoted\"";
    v.vColor = 0x44332211u;
    int k = 1;
    auto seq = [&](f32* f, int n) {
        for (int i = 0; i < n; ++i) f[i] = (k++) * 0.125f;
    };
    v.vPoint[0] = -3;
    v.vPoint[1] = 4;
    v.vSize[0] = 640;
    v.vSize[1] = 480;
    for (int i = 0; i < 4; ++i) v.vRect[i] = i * 10 - 5;
    seq(v.vMatrix44, 16);
    seq(v.vVector3, 3);
    seq(v.vVector4, 4);
    seq(v.vQuaternion, 4);
    seq(v.vFloat4, 4);
    seq(v.vFloat2, 2);
    seq(v.vFloat3, 3);
    seq(v.vEase, 2);
    seq(v.vLine, 3);
    v.vLine[5] = 1.0f;  // direction (0, 1, 0)
    seq(v.vSegment, 3);
    seq(v.vSegment + 4, 3);
    seq(v.vRay, 3);
    seq(v.vRay + 4, 3);
    seq(v.vPlane, 4);
    seq(v.vSphere, 4);
    seq(v.vCapsule, 3);
    seq(v.vCapsule + 4, 3);
    v.vCapsule[8] = 0.5f;
    seq(v.vAabb, 3);
    seq(v.vAabb + 4, 3);
    seq(v.vObb, 19);
    v.vObb[19] = 0;
    seq(v.vCylinder, 3);
    seq(v.vCylinder + 4, 3);
    v.vCylinder[8] = 0.75f;
    seq(v.vTriangle, 3);
    seq(v.vTriangle + 4, 3);
    seq(v.vTriangle + 8, 3);
    seq(v.vCone, 8);
    seq(v.vTorus, 8);
    seq(v.vEllipsoid, 3);
    seq(v.vEllipsoid + 4, 3);
    v.vRange[0] = -7;
    v.vRange[1] = 9;
    seq(v.vRangef, 2);
    v.vRangeU16 = 0xBEEF0012u;
    seq(v.vHermite, 16);
    seq(v.vSegment4, 24);
    seq(v.vAabb4, 24);
    v.vVariable[0] = 2;
    const f32 quarter = 1.25f;
    std::memcpy(&v.vVariable[1], &quarter, 4);
    seq(v.vVector2, 2);
    const f32 m33[12] = {0.5f, 1.5f, 0, 0, -2.5f, 3.5f, 0, 0, 3.0f, 4.0f, 1.0f, 0};
    std::memcpy(v.vMatrix33, m33, sizeof(m33));
    v.vRect3dXz = buildRect3dXz(1.0f, 2.0f, 4.0f, 6.0f, 3.0f);
    std::memset(v.vRect3dXz.reserved, 0, sizeof(v.vRect3dXz.reserved));
    seq(v.vRect3d, 8);
    buildRect3dCollision(&v.vRect3dCollision, KzVector3(0, 1, 0), KzVector3(1, 2, 3), 4.0f, 2.0f);
    v.vPlaneXz = 2.5f;
    seq(v.vRayY, 4);
    seq(v.vPointf, 2);
    seq(v.vSizef, 2);
    seq(v.vRectf, 4);
    v.vTime = 1700000000u;
    o.mOscillator.setup(KzOscillator::Sine, 0.5f, 2.0f, 1.5f);
    o.mOscillator.mEnvMode = 1;
    o.mOscillator.mEnvTime = 0.25f;
}

// A growing memory stream and its contents.
struct OutStream {
    KzMemoryStream stream{4096, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr};
    std::string text() { return std::string(reinterpret_cast<const char*>(stream.getBuffer()), stream.tell()); }
};

// A read-only memory stream over a copy of the text.
struct InStream {
    std::string data;
    KzMemoryStream stream;
    explicit InStream(std::string text)
        : data(std::move(text)), stream(data.data(), static_cast<u32>(data.size()), KzMemoryStream::MODE_READ) {}
};

inline std::string saveXml(KzObject* object, s32 mode = 0, const char* name = "Oxlund Scene 1.0") {
    OutStream out;
    KzSerializer s;
    if (!s.saveXml(&out.stream, name, object, mode, false)) return "<failed>";
    return out.text();
}

inline KzObject* loadXml(const std::string& text, KzObject* root, s32 mode = 0, const KzDTI* expected = nullptr) {
    InStream in(text);
    KzDeserializer d;
    return d.loadXml(&in.stream, "", root, mode, false, expected);
}

}  // namespace serializer_test
