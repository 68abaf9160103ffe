#pragma once
// rTextureDetailEdit ("tde"): an episode's texture-detail rules, stored in the
// binary object form with the resource as the root. A rule gives its detail
// value (mType) to the textures whose path contains mPath and whose file name
// carries one of the kind tags its mFormat selects.
#include "engine/core/KzString.h"
#include "engine/resource/cResource.h"
#include "prog/system/utility/typed_array.h"

class rTextureDetailEdit : public cResource {
    KZ_DTI_DECLARE(rTextureDetailEdit)
public:
    // mFormat bits: the kind tags "BM", "NM", "LM", "MM", "CM", and the
    // all-tags marker (FORMAT_ALL = every tag).
    enum : u32 {
        FORMAT_BM = 0x01,
        FORMAT_NM = 0x02,
        FORMAT_LM = 0x04,
        FORMAT_MM = 0x08,
        FORMAT_CM = 0x10,
        FORMAT_TAGS = 0x1F,
        FORMAT_ALL_MARK = 0x80000000u,
        FORMAT_ALL = 0x8000001Fu,
    };
    static constexpr u16 OBJECT_FORM_VERSION = 1;

    class DetailParam : public KzObject_Game<KzMemoryAllocator::RESOURCE> {
        KZ_DTI_DECLARE(DetailParam)
    public:
        DetailParam() = default;
        void createProperty(KzPropertyList* list) override;

        u32 getFormat() const { return mFormat; }
        // Keeps the all-tags marker consistent with the five tag bits.
        void setFormat(u32 value);
        u32 getType() const { return mType; }
        void setType(u32 value) { mType = value; }
        const char* getPath() const { return mPath.c_str(); }
        void setPath(const KzString& path) { mPath = path; }

        // Whether the rule covers the texture (its path and its file name).
        bool matches(const char* path, const char* fileName) const;

    private:
        u32 mFormat = 0;
        u32 mType = 0;
        KzString mPath;
    };

    rTextureDetailEdit();
    ~rTextureDetailEdit() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "tde"; }
    // False when the object form is rejected; nothing of a failed load
    // stays. A list entry of another class is not taken (an empty slot).
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;

    // The detail value of the first rule that covers the texture, else -1.
    s32 getDetail(const char* path) const;

    u32 getParamNum() const { return mParamList.mLength; }
    DetailParam* getParam(u32 index) const {
        return mParamList.at(index);
    }
    // Appends a rule the resource then owns.
    void addParam(DetailParam* param) { mParamList.add(param); }

private:
    utility::typed_array<DetailParam> mParamList;
};
