#pragma once
// A path trace across several navigation meshes: here, its current target.
#include "engine/core/KzTypes.h"

class cAINavMultiPathTrace {
public:
    // Keeps the target and, when the index is not negative, its index (a
    // negative index leaves the old one). Returns the index given.
    s32 setTarget(void* target, s32 index) {
        mpTarget = target;
        if (index >= 0) mTargetIndex = index;
        return index;
    }

    void* getTarget() const { return mpTarget; }
    s32 getTargetIndex() const { return mTargetIndex; }

private:
    void* mpTarget = nullptr;
    s32 mTargetIndex = 0;
};
