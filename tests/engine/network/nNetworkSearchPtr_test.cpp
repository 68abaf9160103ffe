#include "engine/network/nNetworkSearchPtr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KzPropertyList.h"

namespace {

std::vector<std::string> names(KzObject& object) {
    KzPropertyList list;
    object.createProperty(&list);
    std::vector<std::string> out;
    for (KzProperty* p = list.getOldest(); p; p = p->mpNext) out.emplace_back(p->mName);
    return out;
}

TEST(SearchPointers, DetachedPointersPublishNothing) {
    nNetwork::SearchKeyPtr key;
    nNetwork::SearchFilterListPtr filters;
    EXPECT_TRUE(names(key).empty());
    EXPECT_TRUE(names(filters).empty());
}

TEST(SearchPointers, ListsAimTheirChildrenAtEveryElementWhateverTheCount) {
    KzNetSessionRecord record{};
    record.mAttributes.mNum = 1;
    record.mAttributes.mKey[7].mValue = 99;
    nNetwork::SearchKeyListPtr keys;
    keys.attach(&record.mAttributes);
    EXPECT_EQ(names(keys), (std::vector<std::string>{"Trace", "Attribute", "GameType", "GameMode", "Num", "mList"}));
    EXPECT_EQ(keys.getChild(7).getRecord(), &record.mAttributes.mKey[7]);

    KzPropertyList list;
    keys.getChild(7).createProperty(&list);
    KzProperty* value = list.findByName("Value");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getU32(), 99u);
    value->setU32(5);
    EXPECT_EQ(record.mAttributes.mKey[7].mValue, 5u);

    KzNetSearchFilterList option{};
    nNetwork::SearchFilterListPtr filters;
    filters.attach(&option);
    nNetwork::SearchFilterPtr& filter = filters.getChild(3);
    EXPECT_EQ(filter.getRecord(), &option.mFilter[3]);
    EXPECT_EQ(names(filter), (std::vector<std::string>{"Type", "Value", "Operator", "Target"}));
}

TEST(SearchPointers, AResultViewShowsTheNameRoundTripAndRecord) {
    KzNetSearchResult result;
    std::snprintf(result.mName, sizeof(result.mName), "Alice");
    u64 rtt = 42;
    nNetwork::SearchResultView view;
    view.attach(&result, &rtt);
    KzPropertyList list;
    view.createProperty(&list);
    ASSERT_NE(list.findByName("Name"), nullptr);
    EXPECT_STREQ(list.findByName("Name")->getString(), "Alice");
    EXPECT_EQ(list.findByName("Rtt")->getU64(), 42u);
    EXPECT_NE(list.findByName("SEARCH KEY LIST"), nullptr);
    EXPECT_NE(list.findByName("PORT"), nullptr);
}

}  // namespace
