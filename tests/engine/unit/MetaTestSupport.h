#pragma once
// Classes and file builders shared by the meta-set and scheduler tests.
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzCrc.h"
#include "engine/core/KzObject.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/core/KzString.h"
#include "engine/unit/cUnit.h"

namespace metatest {

using P = KzProperty;

// An embedded object reached through a class field.
class cMetaPart : public KzObject {
    KZ_DTI_DECLARE(cMetaPart)
public:
    s32 mValue = 0;
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::field("mValue", 0, this, &mValue));
    }
};

// Fields of the kinds the tests write.
class cMetaProbe : public KzObject {
    KZ_DTI_DECLARE(cMetaProbe)
public:
    u32 mArray[3] = {};
    u32 mArray4[4] = {};
    u32 mValue = 0;
    f32 mReal = 0.0f;
    KzObject* mRef = nullptr;
    KzObject* mRefs[3] = {};
    cMetaPart* mPartRef = nullptr;
    KzString mText;
    KzString mTexts[2];
    f32 m33[9] = {};
    cMetaPart mPart;
    cMetaPart mParts[2];

    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::array("mArray", 0, this, mArray, 3));
        list->add(P::array("mArray4", 0, this, mArray4, 4));
        list->add(P::field("mValue", 0, this, &mValue));
        list->add(P::field("mReal", 0, this, &mReal));
        list->add(P::field("mRef", 0, this, &mRef));
        list->add(P::array("mRefs", 0, this, mRefs, 3));
        list->add(P::field("mPartRef", 0, this, &mPartRef));
        list->add(P::field("mText", 0, this, &mText));
        list->add(P::array("mTexts", 0, this, mTexts, 2));
        list->add(P::field("m33", P::TYPE_FLOAT3X3, 0, this, &m33));
        list->add(P::field("mPart", 0, this, &mPart));
        list->add(P::array("mParts", 0, this, mParts, 2));
    }
};

// A unit that records, when its value is written, whether it already hung
// on a move line.
class uMetaUnit : public cUnit {
    KZ_DTI_DECLARE(uMetaUnit)
public:
    static inline int sAlive = 0;
    uMetaUnit() { ++sAlive; }
    ~uMetaUnit() override { --sAlive; }
    s32 mValue = 0;
    s32 mSetCount = 0;
    u32 mLineWhenSet = 0xFFFF;
    s32 mEvents = 0;
    u32 mEventArg = 0;
    f32 mReal = 0.0f;
    f32 mVector[4] = {};
    cMetaPart mPart;
    // A field listed only once switched on (as a binding appears).
    bool mLateListed = false;
    s32 mLate = 0;
    s32 getValue() const { return mValue; }
    void setValue(s32 v) {
        mValue = v;
        ++mSetCount;
        mLineWhenSet = getMoveLine();
    }
    void onEvent() { ++mEvents; }
    void createProperty(KzPropertyList* list) override {
        cUnit::createProperty(list);
        list->add(P::accessor<P::TYPE_S32, &uMetaUnit::getValue, &uMetaUnit::setValue>("mValue", 0, this));
        list->add(P::event<&uMetaUnit::onEvent>("Fire", this));
        list->add(P::field("mReal", 0, this, &mReal));
        list->add(P::field("mVector", P::TYPE_VECTOR4, 0, this, &mVector));
        list->add(P::field("mPart", 0, this, &mPart));
        if (mLateListed) list->add(P::field("mLate", 0, this, &mLate));
    }
};

inline u32 crc(const char* name) { return crc32Text(name, 0xFFFFFFFF); }

// Little-endian byte building.
struct Bytes {
    std::vector<u8> data;
    u32 size() const { return static_cast<u32>(data.size()); }
    void u32At(u32 offset, u32 v) { std::memcpy(data.data() + offset, &v, 4); }
    u32 put32(u32 v) {
        const u32 at = size();
        data.resize(at + 4);
        u32At(at, v);
        return at;
    }
    void put16(u16 v) {
        data.push_back(static_cast<u8>(v));
        data.push_back(static_cast<u8>(v >> 8));
    }
    void put8(u8 v) { data.push_back(v); }
    void putF(f32 v) {
        u32 w;
        std::memcpy(&w, &v, 4);
        put32(w);
    }
    u32 putText(const char* text) {
        const u32 at = size();
        data.insert(data.end(), text, text + std::strlen(text) + 1);
        return at;
    }
    void align(u32 n) {
        while (size() % n) data.push_back(0);
    }
};

// A memory stream over a copy of the bytes.
struct Reader {
    explicit Reader(const std::vector<u8>& bytes)
        : copy(bytes), stream(copy.empty() ? nullptr : copy.data(), static_cast<u32>(copy.size()), KzMemoryStream::MODE_READ) {}
    std::vector<u8> copy;
    KzMemoryStream stream;
};

// A growing memory stream and its bytes.
struct Writer {
    Writer() : stream(64, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr) {}
    std::vector<u8> bytes() { return std::vector<u8>(stream.getBuffer(), stream.getBuffer() + stream.tell()); }
    std::string text() {
        auto b = bytes();
        return std::string(b.begin(), b.end());
    }
    KzMemoryStream stream;
};

}  // namespace metatest
