#pragma once
// Pointer objects that show the session layer's plain records in the engine's
// tools: each holds the address of one record (null: detached, publishing
// nothing) and publishes the record's fields as reflected properties without
// owning or copying them. Lists publish arrays of child pointers, each aimed
// at one element.
//
// The views of the session database (binary data, session record, search
// result, search-result list) have no descriptor of their own.
#include "engine/core/KzObject.h"
#include "engine/network_service/KzNetSession.h"

namespace nNetwork {

class SearchKeyPtr : public KzObject {
    KZ_DTI_DECLARE(SearchKeyPtr)
public:
    void createProperty(KzPropertyList* list) override;
    void attach(KzNetSearchKey* record) { mpRecord = record; }
    KzNetSearchKey* getRecord() const { return mpRecord; }

private:
    KzNetSearchKey* mpRecord = nullptr;
};

class SearchKeyListPtr : public KzObject {
    KZ_DTI_DECLARE(SearchKeyListPtr)
public:
    void createProperty(KzPropertyList* list) override;
    void attach(KzNetSearchKeyList* record);
    KzNetSearchKeyList* getRecord() const { return mpRecord; }
    SearchKeyPtr& getChild(u32 i) { return mList[i < KzNetSearchKeyList::KEY_MAX ? i : 0]; }
    void trace() {}

private:
    KzNetSearchKeyList* mpRecord = nullptr;
    SearchKeyPtr mList[KzNetSearchKeyList::KEY_MAX];
};

class SearchFilterPtr : public KzObject {
    KZ_DTI_DECLARE(SearchFilterPtr)
public:
    void createProperty(KzPropertyList* list) override;
    void attach(KzNetSearchFilter* record);
    KzNetSearchFilter* getRecord() const { return mpRecord; }

private:
    KzNetSearchFilter* mpRecord = nullptr;
    SearchKeyPtr mKey;
};

class SearchFilterListPtr : public KzObject {
    KZ_DTI_DECLARE(SearchFilterListPtr)
public:
    void createProperty(KzPropertyList* list) override;
    void attach(KzNetSearchFilterList* record);
    KzNetSearchFilterList* getRecord() const { return mpRecord; }
    SearchFilterPtr& getChild(u32 i) { return mList[i < KzNetSearchFilterList::FILTER_MAX ? i : 0]; }
    void trace() {}

private:
    KzNetSearchFilterList* mpRecord = nullptr;
    SearchFilterPtr mList[KzNetSearchFilterList::FILTER_MAX];
};

// The session data of a record (256 bytes and the size).
class BinaryDataView : public KzObject {
public:
    void createProperty(KzPropertyList* list) override;
    void attach(KzNetSessionRecord* record) { mpRecord = record; }

private:
    KzNetSessionRecord* mpRecord = nullptr;
};

class SessionRecordView : public KzObject {
public:
    void createProperty(KzPropertyList* list) override;
    void attach(KzNetSessionRecord* record);

private:
    KzNetSessionRecord* mpRecord = nullptr;
    SearchKeyListPtr mKeys;
    BinaryDataView mBinary;
};

class SearchResultView : public KzObject {
public:
    void createProperty(KzPropertyList* list) override;
    void attach(KzNetSearchResult* result, u64* roundTrip);
    const char* getName() { return mpResult ? mpResult->mName : ""; }

private:
    KzNetSearchResult* mpResult = nullptr;
    u64* mpRoundTrip = nullptr;
    SessionRecordView mRecord;
};

}  // namespace nNetwork
