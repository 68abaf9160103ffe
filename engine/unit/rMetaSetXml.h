#pragma once
// rMetaSetXml ("mst.xml"): the meta set in editable form. It holds a tree of
// object descriptions read from the engine's XML object form, creates the
// objects they describe and keeps each automatic description bound to its
// live object, so that tools edit the live object and saving captures the
// live values back. `exportTo` writes the binary "mst" form (rMetaSet).
//
// Whoever destroys a created object first unbinds its description
// (ObjectData::bind(nullptr)); the resource does not watch the objects.
#include "engine/core/KzArray.h"
#include "engine/core/KzString.h"
#include "engine/unit/rMetaSet.h"

class KzBufferedWriter;

class rMetaSetXml : public rMetaSet {
    KZ_DTI_DECLARE(rMetaSetXml)
public:
    class ObjectData : public KzObject {
        KZ_DTI_DECLARE(ObjectData)
    public:
        // A field of the bound object that a meta set may carry.
        class Candidate : public KzObject {
        public:
            ObjectData* mpOwner = nullptr;
            u16 mType = 0;
            KzString mName;
        };

        ObjectData();
        ~ObjectData() override;
        void createProperty(KzPropertyList* list) override;

        // Writes the values into the object (when its class id is mDTI), then
        // the nested descriptions into the objects of its class fields.
        void apply(KzObject* object);
        void bind(KzObject* object);
        void captureAll();
        void setClassRefTable(KzArray* table);
        void buildCandidates();

        KzObject* getBound() const { return mpBound; }
        u32 getPropertyNum() const { return mInitPropertyList.mLength; }
        class cMetaSetPropertyData* getPropertyData(u32 i) const;
        u32 getInnerNum() const { return mInnerClass.mLength; }
        ObjectData* getInner(u32 i) const;
        const KzArray& getCandidates() const { return mCandidates; }

        s32 mIndex = -1;
        bool mAutoCreation = true;
        u32 mID = 0xFFFFFFFF;
        u32 mGroup = 0xFFFFFFFF;
        u32 mDTI = 0xFFFFFFFF;
        u32 mMoveLine = 0;
        KzArray mInitPropertyList;
        KzString mComment;
        KzArray mInnerClass;
        KzString mClassName;
        u32 mClassIndex = 0;

    private:
        const char* getDTIName() const;
        void setDTIName(const KzString&) {}

        KzObject* mpBound = nullptr;
        KzArray* mpClassRefTable = nullptr;
        KzArray mCandidates;
    };

    rMetaSetXml();
    ~rMetaSetXml() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "mst.xml"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    // Writes the binary "mst" form.
    bool exportTo(KzStream* stream) override;
    using rMetaSet::exportTo;

    void createAll(KzArray* objects) override;
    KzObject* createById(u32 id, bool addToUnits) override;
    void createByGroup(KzArray* objects, u32 group, bool addToUnits) override;

    u32 getLoadedNum() const { return mLoadedNum; }
    u32 getDescriptionNum() const { return mObjectArray.mLength; }
    ObjectData* getDescription(u32 i) const;

    // Adds a top-level description (owned by the resource).
    void addDescription(ObjectData* description);

    KzArray mObjectArray;

private:
    // Keeps only what a description tree may hold: descriptions where
    // descriptions belong, value records where records belong, each object
    // once (a document may name one object twice).
    void sanitize();
    void writeObject(KzBufferedWriter& writer, ObjectData* description, bool top);
    KzObject* instantiate(ObjectData* description, bool addToUnits);

    u32 mLoadedNum = 0;
    KzArray mDescriptions;
};
