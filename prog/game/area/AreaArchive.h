#pragma once
// The archives the title areas hold while they stand: asked for once, then
// polled every frame until loaded; a missing or failed archive keeps the
// area loading. Without a resource manager there is nothing to wait for.
//
//   if (!pollAreaArchive(mpArchive, "archive\\gui\\title", sResource::FLAG_REQUEST)) return false;
//   ...
//   releaseAreaArchive(mpArchive);   // marked as no longer wanted, released
#include "engine/core/KzTypes.h"

class cResource;

// True once the archive held in `slot` has loaded without failure; the first
// call requests it into `slot`.
bool pollAreaArchive(cResource*& slot, const char* path, u32 flags);
// Marks the archive as no longer wanted (state bit 0x40) and releases it.
void releaseAreaArchive(cResource*& slot);
