#include "engine/network/nNetworkSearchPtr.h"

#include "engine/core/KzPropertyList.h"

namespace nNetwork {

KZ_DTI_DEFINE_NAMED(SearchKeyPtr, "nNetwork::SearchKeyPtr", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(SearchKeyListPtr, "nNetwork::SearchKeyListPtr", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(SearchFilterPtr, "nNetwork::SearchFilterPtr", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(SearchFilterListPtr, "nNetwork::SearchFilterListPtr", KzObject, 0, 0, true);

namespace {
using P = KzProperty;
constexpr u16 kNoSave = 0x0002;
}  // namespace

void SearchKeyPtr::createProperty(KzPropertyList* list) {
    if (!mpRecord) return;
    list->add(P::field("Type", 0, this, &mpRecord->mType));
    list->add(P::field("Value", 0, this, &mpRecord->mValue));
}

void SearchKeyListPtr::attach(KzNetSearchKeyList* record) {
    mpRecord = record;
    for (s32 i = 0; i < KzNetSearchKeyList::KEY_MAX; ++i) mList[i].attach(record ? &record->mKey[i] : nullptr);
}

void SearchKeyListPtr::createProperty(KzPropertyList* list) {
    if (!mpRecord) return;
    KzProperty trace = P::event<&SearchKeyListPtr::trace>("Trace", this);
    trace.mAttr |= 0x000A;
    list->add(trace);
    list->add(P::field("Attribute", 0, this, &mpRecord->mAttribute));
    list->add(P::field("GameType", 0, this, &mpRecord->mGameType));
    list->add(P::field("GameMode", 0, this, &mpRecord->mGameMode));
    list->add(P::field("Num", 0, this, &mpRecord->mNum));
    KzProperty children = P::array("mList", P::ATTR_ARRAY, this, mList, KzNetSearchKeyList::KEY_MAX);
    children.mpClass = &SearchKeyPtr::DTI;
    list->add(children);
}

void SearchFilterPtr::attach(KzNetSearchFilter* record) {
    mpRecord = record;
    mKey.attach(record ? &record->mKey : nullptr);
}

void SearchFilterPtr::createProperty(KzPropertyList* list) {
    if (!mpRecord) return;
    mKey.createProperty(list);
    list->add(P::field("Operator", 0, this, &mpRecord->mOperator));
    list->add(P::field("Target", 0, this, &mpRecord->mTarget));
}

void SearchFilterListPtr::attach(KzNetSearchFilterList* record) {
    mpRecord = record;
    for (s32 i = 0; i < KzNetSearchFilterList::FILTER_MAX; ++i) mList[i].attach(record ? &record->mFilter[i] : nullptr);
}

void SearchFilterListPtr::createProperty(KzPropertyList* list) {
    if (!mpRecord) return;
    KzProperty trace = P::event<&SearchFilterListPtr::trace>("Trace", this);
    trace.mAttr |= 0x000A;
    list->add(trace);
    list->add(P::field("Attribute", 0, this, &mpRecord->mAttribute));
    list->add(P::field("GameType", 0, this, &mpRecord->mGameType));
    list->add(P::field("GameMode", 0, this, &mpRecord->mGameMode));
    list->add(P::field("ProcIndex", 0, this, &mpRecord->mProcIndex));
    list->add(P::field("NumUsers", 0, this, &mpRecord->mNumUsers));
    list->add(P::field("Num", 0, this, &mpRecord->mNum));
    KzProperty children = P::array("mList", P::ATTR_ARRAY, this, mList, KzNetSearchFilterList::FILTER_MAX);
    children.mpClass = &SearchFilterPtr::DTI;
    list->add(children);
}

void BinaryDataView::createProperty(KzPropertyList* list) {
    if (!mpRecord) return;
    list->add(P::array("mpBinary->mBuffer", P::ATTR_ARRAY, this, mpRecord->mData, KzNetSessionRecord::DATA_SIZE));
    list->add(P::field("mpBinary->mDataLength", P::TYPE_S32, 0, this, &mpRecord->mDataSize));
}

void SessionRecordView::attach(KzNetSessionRecord* record) {
    mpRecord = record;
    mKeys.attach(record ? &record->mAttributes : nullptr);
    mBinary.attach(record);
}

void SessionRecordView::createProperty(KzPropertyList* list) {
    if (!mpRecord) return;
    list->add(P::group("SLOT NUM"));
    list->add(P::groupEnd());
    list->add(P::field("SEARCH KEY LIST", kNoSave, this, &mKeys));
    list->add(P::field("NONCE", 0, this, &mpRecord->mSocketKey));
    list->add(P::array("IP", P::ATTR_ARRAY, this, reinterpret_cast<u8*>(&mpRecord->mSocketAddress), 4));
    list->add(P::field("PORT", 0, this, &mpRecord->mSocketPort));
    list->add(P::objectField("mBinary", kNoSave, this, &mBinary, &KzObject::DTI));
}

void SearchResultView::attach(KzNetSearchResult* result, u64* roundTrip) {
    mpResult = result;
    mpRoundTrip = roundTrip;
    mRecord.attach(result ? &result->mRecord : nullptr);
}

void SearchResultView::createProperty(KzPropertyList* list) {
    if (!mpResult) return;
    list->add(P::accessor<P::TYPE_CSTRING, &SearchResultView::getName, nullptr>("Name", P::ATTR_NOSAVE, this));
    if (mpRoundTrip) list->add(P::field("Rtt", P::ATTR_READONLY, this, mpRoundTrip));
    mRecord.createProperty(list);
}

}  // namespace nNetwork
