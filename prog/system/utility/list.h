#pragma once
// list: an intrusive, doubly linked list. Elements derive from list_node<T>;
// the list holds a sentinel node, so a node unlinks itself from whatever
// list it is on by joining its neighbours, and does so when destroyed.
//
//   struct Job : utility::list_node<Job> { int priority; };
//   struct ByPriority { bool operator()(const Job& a, const Job& b) const { return a.priority < b.priority; } };
//   utility::list<Job, ByPriority> jobs;
//   jobs.insertSorted(job);
#include <cstddef>

#include "prog/system/utility/check.h"

namespace utility {

inline constexpr const char* LIST_FILE = "prog/system/utility/list";

// The links of a node; list nodes live in the GLOBAL heap.
class list_node_base {
public:
    list_node_base* prev = nullptr;
    list_node_base* next = nullptr;

    list_node_base() = default;
    ~list_node_base() { unlink(); }
    list_node_base(const list_node_base&) : list_node_base() {}  // a copy is not linked
    list_node_base& operator=(const list_node_base&) { return *this; }

    bool linked() const { return prev != nullptr || next != nullptr; }
    // Joins the neighbours, clears both links and returns the old next node.
    list_node_base* unlink() {
        list_node_base* oldNext = next;
        if (prev) prev->next = next;
        if (next) next->prev = prev;
        prev = next = nullptr;
        return oldNext;
    }

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
};

template <class T>
class list_node : public list_node_base {};

struct list_no_order {
    template <class T>
    bool operator()(const T&, const T&) const {
        return false;
    }
};

// Compare(a, b): true when a goes in front of b.
template <class T, class Compare = list_no_order>
class list {
public:
    list() { head_.prev = head_.next = &head_; }
    ~list() { clear(); }
    list(const list&) = delete;
    list& operator=(const list&) = delete;

    bool empty() const { return head_.next == &head_; }
    size_t size() const {
        size_t n = 0;
        for (const list_node_base* p = head_.next; p != &head_; p = p->next) ++n;
        return n;
    }
    T* front() const { return empty() ? nullptr : node(head_.next); }
    T* back() const { return empty() ? nullptr : node(head_.prev); }
    // The node after `value`, null at the end.
    T* next(const T* value) const { return value->next == &head_ ? nullptr : node(value->next); }
    T* prev(const T* value) const { return value->prev == &head_ ? nullptr : node(value->prev); }

    // Links `value` in front of `position` (at the end when position is null).
    void insertBefore(T* position, T* value) {
        UTILITY_CHECK(LIST_FILE, 690, value != 0, "value != 0");
        UTILITY_CHECK(LIST_FILE, 691, value->prev == 0, "value->prev == 0");
        UTILITY_CHECK(LIST_FILE, 692, value->next == 0, "value->next == 0");
        list_node_base* pos = position ? static_cast<list_node_base*>(position) : &head_;
        value->prev = pos->prev;
        value->next = pos;
        pos->prev->next = value;
        pos->prev = value;
    }
    void push_back(T* value) { insertBefore(nullptr, value); }
    void push_front(T* value) { insertBefore(front(), value); }

    // Links `value` in front of the first node it precedes, else at the end.
    void insertSorted(T* value) {
        UTILITY_CHECK(LIST_FILE, 735, value != 0, "value != 0");
        Compare less;
        T* p = front();
        while (p && !less(*value, *p)) p = next(p);
        insertBefore(p, value);
    }

    // Unlinks `value` and returns the node that followed it (null at the end).
    T* unlink(T* value) {
        list_node_base* n = value->unlink();
        return n == &head_ || n == nullptr ? nullptr : node(n);
    }
    void clear() {
        while (!empty()) head_.next->unlink();
    }

    class iterator {
    public:
        explicit iterator(list_node_base* p) : p_(p) {}
        T& operator*() const { return *node(p_); }
        T* operator->() const { return node(p_); }
        iterator& operator++() {
            p_ = p_->next;
            return *this;
        }
        bool operator==(const iterator& o) const { return p_ == o.p_; }
        bool operator!=(const iterator& o) const { return p_ != o.p_; }

    private:
        list_node_base* p_;
    };
    iterator begin() { return iterator(head_.next); }
    iterator end() { return iterator(&head_); }

private:
    static T* node(list_node_base* p) { return static_cast<T*>(static_cast<list_node<T>*>(p)); }
    static T* node(const list_node_base* p) { return node(const_cast<list_node_base*>(p)); }

    list_node_base head_;
};

}  // namespace utility
