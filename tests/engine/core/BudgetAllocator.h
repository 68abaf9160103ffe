#pragma once
#include <cstdlib>
#include <vector>

#include "engine/core/KzAllocator.h"

// Serves blocks from the C heap until a byte budget is spent, and records
// every request, so growth and allocation failure can be watched.
class BudgetAllocator : public KzAllocator {
public:
    explicit BudgetAllocator(size_t budget) : mBudget(budget) {}
    void* allocate(size_t size, u32 align, u32, u32) override {
        requests.push_back(size);
        if (size > mBudget) return nullptr;
        mBudget -= size;
        void* p = std::aligned_alloc(align, (size + align - 1) / align * align);
        if (p) ++live;
        return p;
    }
    void free(void* block) override {
        if (block) --live;
        std::free(block);
    }
    size_t getBlockSize(void*) override { return 0; }

    std::vector<size_t> requests;
    int live = 0;

private:
    size_t mBudget;
};
