#pragma once
// Walks the units of one move line of the unit system, head to tail.
#include "engine/unit/sUnit.h"

class cMoveLineIterator {
public:
    cMoveLineIterator() = default;
    // At the line's head; nothing without a unit system or for a line above 63.
    explicit cMoveLineIterator(u32 line) {
        sUnit* units = sUnit::getInstance();
        sUnit::MoveLine* l = units ? units->getLine(line) : nullptr;
        mpUnit = l ? l->mpHead : nullptr;
    }
    cUnit* get() const { return mpUnit; }
    void next() {
        if (mpUnit) mpUnit = mpUnit->mpNext;
    }

private:
    cUnit* mpUnit = nullptr;
};
