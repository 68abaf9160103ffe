#pragma once
// Small values the scene system and the units it lists share.
#include "engine/collision/cDynamicBVHCollision.h"
#include "engine/core/KzTypes.h"

// A unit's link into one of the scene's trees: tree 0 (lights) or 1
// (winds) in the low four bits, and its leaf, null while it is in no tree.
struct SceneTreeHandle {
    u32 tree = 0;
    cDynamicBVHCollision::Node* node = nullptr;
};

// One entry of a group-name table; a null name closes the table.
struct SceneGroupName {
    const char* name;
    u32 value;
};
