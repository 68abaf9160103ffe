#include "engine/system/cFrameClock.h"

#include <atomic>

namespace {
std::atomic<cFrameClock*> gpFrameClock{nullptr};
}  // namespace

cFrameClock* cFrameClock::getInstance() { return gpFrameClock.load(std::memory_order_acquire); }

void cFrameClock::install(cFrameClock* clock) { gpFrameClock.store(clock, std::memory_order_release); }

void cFrameClock::uninstall(cFrameClock* clock) {
    cFrameClock* expected = clock;
    gpFrameClock.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}
