#pragma once
// rTable ("tbl"): a game table file, stored in the binary object form with
// the resource as the root. It holds numbered sheets; a sheet holds numbered
// entries; an entry holds its row of results (mDataTable, one value table)
// and one line of weights per weight line (mValueTable, value tables whose
// words' low bytes are the weights in sixteenths). The table manager builds
// its run-time tables from it; the file is needed only while building.
//
// A load fails whole (nothing of it stays) on a wrong magic, a count larger
// than the array it describes, or an object that the file places twice. The
// lists take objects of their own class only (an entry of another class is
// not taken) and own nothing: the resource frees the whole tree, each object
// once.
#include "engine/resource/cResource.h"
#include "prog/system/utility/typed_array.h"

class rTable : public cResource {
    KZ_DTI_DECLARE(rTable)
public:
    static constexpr s32 MAGIC = 0x004C4254;  // "TBL\0"
    static constexpr u16 OBJECT_FORM_VERSION = 1;
    // The most words a value table takes: a result row or weight line wider
    // than this is no table the game could have written.
    static constexpr u32 VALUE_NUM_MAX = 0x1000;
    enum : s32 {
        VALUE_S32 = 0,
        VALUE_F32 = 1,
        VALUE_INDEX = 2,
    };

    // The three value-table classes share their words; they differ in the
    // type the words are reflected as.
    class ValueTableBase : public KzObject {
        KZ_DTI_DECLARE(ValueTableBase)
    public:
        ~ValueTableBase() override;
        u32 getCount() const { return mCount; }
        // Reallocates to `count` words, keeping the first min(old, new); a
        // count above VALUE_NUM_MAX is refused and marks the table malformed.
        void setCount(u32 count);
        u32 getWord(u32 index) const { return index < mCount ? mpData[index] : 0; }
        void setWord(u32 index, u32 value) {
            if (index < mCount) mpData[index] = value;
        }
        bool isMalformed() const { return mMalformed; }

        // The reflected views of the words (u32, s32 or f32 bits).
        template <class V>
        V getElementAs(u32 index) const;
        template <class V>
        void setElementAs(V value, u32 index);
        template <class V, u32 I>
        V getParamAs() const {
            return getElementAs<V>(I);
        }
        template <class V, u32 I>
        void setParamAs(V value) {
            setElementAs<V>(value, I);
        }

        s32 mValueType = -1;
        u32 mValueNum = 0;

    protected:
        ValueTableBase() = default;
        void addCommonProperties(KzPropertyList* list);
        template <u16 Type, class V>
        void addWordProperties(KzPropertyList* list);

        u32* mpData = nullptr;
        u32 mCount = 0;
        bool mMalformed = false;
    };
    class ValueTable : public ValueTableBase {
        KZ_DTI_DECLARE(ValueTable)
    public:
        void createProperty(KzPropertyList* list) override;
    };
    class S32Table : public ValueTableBase {
        KZ_DTI_DECLARE(S32Table)
    public:
        void createProperty(KzPropertyList* list) override;
    };
    class F32Table : public ValueTableBase {
        KZ_DTI_DECLARE(F32Table)
    public:
        void createProperty(KzPropertyList* list) override;
    };

    class cTableData : public KzObject {
        KZ_DTI_DECLARE(cTableData)
    public:
        cTableData();
        void createProperty(KzPropertyList* list) override;

        s32 mNo = 0;
        s32 mValueType = -1;
        u32 mLineNum = 0;
        u32 mValueNum = 0;
        utility::typed_array<ValueTableBase> mDataTable;   // element 0: the result row
        utility::typed_array<ValueTableBase> mValueTable;  // one value table per weight line
    };

    class cSheetData : public KzObject_Game<KzMemoryAllocator::RESOURCE> {
        KZ_DTI_DECLARE(cSheetData)
    public:
        cSheetData();
        void createProperty(KzPropertyList* list) override;

        s32 mSheetNo = -1;
        u32 mDataNum = 0;
        s32 mValueType = -1;
        u32 mLineNum = 0;
        u32 mValueNum = 0;
        utility::typed_array<cTableData> mData;
    };

    rTable();
    ~rTable() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "tbl"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;

    // Sheet i of the file (null for an empty slot or past the array).
    cSheetData* getSheet(u32 index) const { return mData.at(index); }
    // Appends a sheet the resource then owns (with everything below it; the
    // arrays of the file side own nothing themselves) and counts it.
    void addSheet(cSheetData* sheet) {
        mData.add(sheet);
        mNum = mData.mLength;
    }

    s32 mMagic = 0;
    u32 mNum = 0;

private:
    // Whether the loaded tree is one the table manager may build from.
    bool isWellFormed() const;

    utility::typed_array<cSheetData> mData;
};
