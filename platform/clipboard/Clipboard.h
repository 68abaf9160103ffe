#pragma once
// In-process stand-in for the operating system's clipboard.
//
// The clipboard holds at most one block per format. Blocks are movable global
// memory blocks: allocated zero-filled, locked to reach their bytes, handed to
// the clipboard (which then owns them) or freed. The clipboard is one
// process-wide resource: it is opened by one owner at a time, and the data
// functions work only while it is open, as the real one does.
#include <cstddef>
#include <cstdint>

namespace clipboard {

struct MemoryBlock;
using Handle = MemoryBlock*;

// Text format: bytes ending with a zero byte.
constexpr std::uint32_t FORMAT_TEXT = 1;

// A zero-filled movable block of `size` bytes, or null.
Handle globalAlloc(std::size_t size);
// The block's bytes; every lock is matched by an unlock.
void* globalLock(Handle block);
// False when the block is no longer locked after the call.
bool globalUnlock(Handle block);
std::size_t globalSize(Handle block);
// Frees a block that the clipboard does not own.
void globalFree(Handle block);

// False while another owner holds the clipboard open.
bool openClipboard();
bool closeClipboard();
bool isClipboardOpen();
// Frees every block the clipboard holds; the clipboard must be open.
bool emptyClipboard();
// Hands the block over under the format (replacing and freeing an earlier
// block of that format). Null when the clipboard is not open; then the caller
// keeps the block.
Handle setClipboardData(std::uint32_t format, Handle block);
// The block held under the format (still owned by the clipboard), or null
// when there is none or the clipboard is not open.
Handle getClipboardData(std::uint32_t format);

}  // namespace clipboard
