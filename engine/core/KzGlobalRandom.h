#pragma once
// The engine's global random generator: one KzRandom for the game thread's
// draws that belong to no object of their own (random waits of scripts).
#include "engine/core/KzRandom.h"

KzRandom& kzGlobalRandom();
