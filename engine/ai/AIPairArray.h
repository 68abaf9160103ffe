#pragma once
// A small array of two-word elements that the AI classes share (node graphs,
// the way-point path finding, navigation meshes, way-point resources). Its
// owner frees the elements.
#include "engine/core/KzTypes.h"

struct AIPairArray {
    struct Element {
        u32 first;
        u32 second;
    };

    // n = 0 changes nothing. Otherwise a new block of n zeroed elements from
    // the AI heap; an earlier block is left to its owner. When no block can
    // be had the array is empty (count 0, no elements).
    void reserve(u32 n);

    u32 mCount = 0;
    Element* mpElements = nullptr;
};
