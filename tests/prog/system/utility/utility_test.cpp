#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzFatalError.h"
#include "engine/core/KzObject.h"
#include "prog/system/utility/array.h"
#include "prog/system/utility/flags.h"
#include "prog/system/utility/list.h"
#include "prog/system/utility/range_check.h"
#include "prog/system/utility/scoped_array.h"
#include "prog/system/utility/scoped_ptr.h"
#include "prog/system/utility/singleton.h"
#include "prog/system/utility/unique_ptr.h"
#include "tests/support/Stops.h"

using namespace utility;
using namespace testsupport;

namespace {


int gDestroyed = 0;
class Tracked : public KzObject {
    KZ_DTI_DECLARE(Tracked)
public:
    ~Tracked() override { ++gDestroyed; }
    int value = 1;
};
KZ_DTI_DEFINE(Tracked, KzObject, 0, 0);

}  // namespace

TEST(UtilityScopedPtr, ResetDeletesAndRefusesTheHeldPointer) {
    gDestroyed = 0;
    scoped_ptr<Tracked> p(new Tracked());
    EXPECT_EQ(p->value, 1);
    Tracked* held = p.get();
    EXPECT_TRUE(stoppedWith(stopMessage([&] { p.reset(held); }), "prog/system/utility/scoped_ptr", 42,
                            "p == nullptr || p != ptr_"));
    EXPECT_EQ(gDestroyed, 0);
    p.reset(new Tracked());
    EXPECT_EQ(gDestroyed, 1);
    p.reset();
    EXPECT_EQ(gDestroyed, 2);
    EXPECT_FALSE(p);
    EXPECT_TRUE(stoppedWith(stopMessage([&] { (void)p->value; }), "prog/system/utility/scoped_ptr", 48, "ptr_ != nullptr"));
    EXPECT_TRUE(stoppedWith(stopMessage([&] { (void)*p; }), "prog/system/utility/scoped_ptr", 54, "ptr_ != nullptr"));
    {
        scoped_ptr<Tracked> owner(new Tracked());
    }
    EXPECT_EQ(gDestroyed, 3);
}

TEST(UtilityScopedArray, IndexChecks) {
    scoped_array<int> a(new int[4]{1, 2, 3, 4}, 4);
    EXPECT_EQ(a[3], 4);
    const char* file = "prog/system/utility/scoped_array";
    EXPECT_TRUE(stoppedWith(stopMessage([&] { a.at(4); }), file, 56,
                            "size_ == 0 || index < static_cast<std::ptrdiff_t>(size_)"));
    EXPECT_TRUE(stoppedWith(stopMessage([&] { a.at(-1); }), file, 55, "index >= 0"));
    int* held = a.get();
    EXPECT_TRUE(stoppedWith(stopMessage([&] { a.reset(held, 4); }), file, 48, "p == nullptr || p != ptr_"));

    // Size 0: any non-negative index is accepted, the pointer is still checked.
    a.reset(new int[8](), 0);
    EXPECT_EQ(stopMessage([&] { a.at(7) = 9; }), "");
    EXPECT_EQ(a[7], 9);
    a.reset();
    EXPECT_TRUE(stoppedWith(stopMessage([&] { a.at(0); }), file, 54, "ptr_ != nullptr"));
}

TEST(UtilityUniquePtr, AccessAndIndexing) {
    gDestroyed = 0;
    unique_ptr<Tracked> p(new Tracked());
    unique_ptr<Tracked> q(std::move(p));
    EXPECT_FALSE(p);
    EXPECT_EQ(q->value, 1);
    const char* file = "prog/system/utility/unique_ptr";
    EXPECT_TRUE(stoppedWith(stopMessage([&] { (void)*p; }), file, 265, "ptr_ != pointer()"));
    EXPECT_TRUE(stoppedWith(stopMessage([&] { (void)p->value; }), file, 266, "ptr_ != pointer()"));
    q.reset();
    EXPECT_EQ(gDestroyed, 1);

    unique_ptr<int[]> arr(new int[3]{5, 6, 7}, 3);
    EXPECT_EQ(arr[2], 7);
    EXPECT_TRUE(stoppedWith(stopMessage([&] { arr[3]; }), file, 404, "ptr_ != pointer() && size_ > i"));
    unique_ptr<int[]> empty;
    EXPECT_TRUE(stoppedWith(stopMessage([&] { empty[0]; }), file, 404, "ptr_ != pointer() && size_ > i"));
}

TEST(UtilityArrayAndRangeCheck, OutOfRangeStops) {
    array<int, 3> a = {{1, 2, 3}};
    EXPECT_EQ(a[2], 3);
    const array<int, 3>& c = a;
    std::string m = stopMessage([&] { a[3]; });
    EXPECT_TRUE(stoppedWith(m, "prog/system/utility/array", 54, "(i < N) && \""));
    // The quoted program text, in code page 932.
    EXPECT_NE(m.find("\x94\xCD\x88\xCD\x8A\x4F"), std::string::npos);
    EXPECT_TRUE(stoppedWith(stopMessage([&] { c[3]; }), "prog/system/utility/array", 55, "(i < N)"));

    int raw[4] = {};
    EXPECT_EQ(range_check<4>(3), 3u);
    EXPECT_TRUE(stoppedWith(stopMessage([&] { range_check<4>(4); }), "prog/system/utility/range_check", 122, "index < I"));
    range_check(raw, 2) = 8;
    EXPECT_EQ(raw[2], 8);
    EXPECT_TRUE(stoppedWith(stopMessage([&] { range_check(raw, 4); }), "prog/system/utility/range_check", 135, "index < I"));
}

TEST(UtilityFlags, BitsFieldsAndChecks) {
    flags<70> f;
    f.set(0);
    f.set(69);
    f.set_field(30, 5, 0x15);  // crosses a word boundary
    EXPECT_TRUE(f.test(0));
    EXPECT_TRUE(f.test(69));
    EXPECT_EQ(f.get_field(30, 5), 0x15u);
    EXPECT_EQ(f.word(0), 1u | (0x15u << 30));
    EXPECT_EQ(f.word(1), 0x15u >> 2);
    f.reset(69);
    EXPECT_FALSE(f.test(69));
    const char* file = "prog/system/utility/flags";
    EXPECT_TRUE(stoppedWith(stopMessage([&] { f.test(96); }), file, 354, "index < buf_size"));
    EXPECT_TRUE(stoppedWith(stopMessage([&] { f.set(96); }), file, 361, "index < buf_size"));
    EXPECT_TRUE(stoppedWith(stopMessage([&] { f.reset(96); }), file, 368, "index < buf_size"));
    // A field whose last bit lies beyond 2^31 - 1.
    EXPECT_TRUE(stoppedWith(stopMessage([&] { f.get_field(0x7FFFFFFFu, 2); }), file, 169,
                            "( pos >> 31 ) == ( (pos + (len-1)) >> 31 )"));

    flags<8> one;
    one.set(3);
    EXPECT_EQ(one.word(0), 8u);
    EXPECT_TRUE(stoppedWith(stopMessage([&] { one.word(1); }), file, 183, "index < 1"));
}

namespace {
struct Item : list_node<Item> {
    explicit Item(int k) : key(k) {}
    int key;
};
struct ByKey {
    bool operator()(const Item& a, const Item& b) const { return a.key < b.key; }
};
std::vector<int> keys(list<Item, ByKey>& l) {
    std::vector<int> out;
    for (Item& i : l) out.push_back(i.key);
    return out;
}
}  // namespace

TEST(UtilityList, InsertSortedUnlinkAndSelfUnlink) {
    list<Item, ByKey> l;
    Item a(5), b(1), c(5), d(9), e(3);
    for (Item* i : {&a, &b, &c, &d, &e}) l.insertSorted(i);
    EXPECT_EQ(keys(l), (std::vector<int>{1, 3, 5, 5, 9}));
    EXPECT_EQ(l.front(), &b);
    // Equal keys: a later node goes behind the earlier one.
    EXPECT_EQ(l.next(&a), &c);

    EXPECT_EQ(l.unlink(&a), &c);
    EXPECT_FALSE(a.linked());
    EXPECT_EQ(l.unlink(&d), nullptr);  // the last one has no next
    EXPECT_EQ(keys(l), (std::vector<int>{1, 3, 5}));

    const char* file = "prog/system/utility/list";
    EXPECT_TRUE(stoppedWith(stopMessage([&] { l.insertBefore(&b, &c); }), file, 691, "value->prev == 0"));
    EXPECT_TRUE(stoppedWith(stopMessage([&] { l.insertBefore(&b, nullptr); }), file, 690, "value != 0"));
    Item half(0);
    half.next = &c;
    EXPECT_TRUE(stoppedWith(stopMessage([&] { l.insertBefore(&b, &half); }), file, 692, "value->next == 0"));
    half.next = nullptr;
    EXPECT_TRUE(stoppedWith(stopMessage([&] { l.insertSorted(nullptr); }), file, 735, "value != 0"));

    l.insertBefore(&e, &a);
    EXPECT_EQ(keys(l), (std::vector<int>{1, 5, 3, 5}));
    {
        Item temp(4);
        l.push_front(&temp);
        EXPECT_EQ(l.size(), 5u);
    }  // destroyed: it leaves the list by itself
    EXPECT_EQ(keys(l), (std::vector<int>{1, 5, 3, 5}));

    // Heap nodes come from the GLOBAL heap.
    KzAllocator* global = getAllocator(KzMemoryAllocator::GLOBAL);
    u32 before = global->getUsedSize();
    Item* h = new Item(7);
    EXPECT_GT(global->getUsedSize(), before);
    l.push_back(h);
    delete h;
    EXPECT_EQ(global->getUsedSize(), before);
    EXPECT_EQ(keys(l), (std::vector<int>{1, 5, 3, 5}));
}

namespace {
struct sOne : singleton<sOne> {};
struct sTwo : singleton<sTwo, 2> {
    explicit sTwo(u32 i) : singleton<sTwo, 2>(i) {}
};
}  // namespace

TEST(UtilitySingleton, SlotsRegisterAndClear) {
    const char* file = "prog/system/utility/singleton";
    EXPECT_TRUE(stoppedWith(stopMessage([] { sOne::getInstance(); }), file, 61, "ptr(index)"));
    {
        sOne one;
        EXPECT_EQ(sOne::getInstance(), &one);
        EXPECT_TRUE(stoppedWith(stopMessage([] { sOne second; }), file, 50, "!ptr(index)"));
        EXPECT_EQ(sOne::getInstance(), &one);  // the refused second left the slot alone
        EXPECT_TRUE(stoppedWith(stopMessage([] { sOne::getInstance(1); }), file, 67, "index < InstanceCount_"));
    }
    EXPECT_EQ(sOne::ptr(0), nullptr);

    sTwo campaign(0), coop(1);
    EXPECT_EQ(sTwo::getInstance(0), &campaign);
    EXPECT_EQ(sTwo::getInstance(1), &coop);
    EXPECT_TRUE(stoppedWith(stopMessage([] { sTwo::getInstance(2); }), file, 67, "index < InstanceCount_"));
}
