#include "engine/system/cJobQueue.h"

#include <atomic>

namespace {
std::atomic<cJobQueue*> gpJobQueue{nullptr};
}  // namespace

cJobQueue* cJobQueue::getInstance() { return gpJobQueue.load(std::memory_order_acquire); }

void cJobQueue::install(cJobQueue* queue) { gpJobQueue.store(queue, std::memory_order_release); }

void cJobQueue::uninstall(cJobQueue* queue) {
    cJobQueue* expected = queue;
    gpJobQueue.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}
