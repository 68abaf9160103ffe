#include "platform/clipboard/Clipboard.h"

#include <cstring>
#include <map>
#include <mutex>

namespace clipboard {

struct MemoryBlock {
    std::size_t size;
    int locks;
    unsigned char* bytes;
};

namespace {

void freeBlock(Handle block) {
    if (block) {
        delete[] block->bytes;
        delete block;
    }
}

struct State {
    std::mutex lock;
    bool open = false;
    std::map<std::uint32_t, Handle> data;

    ~State() {
        for (auto& entry : data) freeBlock(entry.second);
    }
};

State& state() {
    static State s;
    return s;
}

}  // namespace

Handle globalAlloc(std::size_t size) {
    auto* block = new (std::nothrow) MemoryBlock{size, 0, nullptr};
    if (!block) return nullptr;
    // One spare byte keeps a zero-sized block lockable.
    block->bytes = new (std::nothrow) unsigned char[size + 1]();
    if (!block->bytes) {
        delete block;
        return nullptr;
    }
    return block;
}

void* globalLock(Handle block) {
    if (!block) return nullptr;
    ++block->locks;
    return block->bytes;
}

bool globalUnlock(Handle block) {
    if (!block || block->locks == 0) return false;
    return --block->locks != 0;
}

std::size_t globalSize(Handle block) { return block ? block->size : 0; }

void globalFree(Handle block) { freeBlock(block); }

bool openClipboard() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.open) return false;
    s.open = true;
    return true;
}

bool closeClipboard() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.open) return false;
    s.open = false;
    return true;
}

bool isClipboardOpen() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.open;
}

bool emptyClipboard() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.open) return false;
    for (auto& entry : s.data) freeBlock(entry.second);
    s.data.clear();
    return true;
}

Handle setClipboardData(std::uint32_t format, Handle block) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.open || !block) return nullptr;
    Handle& slot = s.data[format];
    if (slot != block) freeBlock(slot);
    slot = block;
    return block;
}

Handle getClipboardData(std::uint32_t format) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.open) return nullptr;
    auto it = s.data.find(format);
    return it == s.data.end() ? nullptr : it->second;
}

}  // namespace clipboard
