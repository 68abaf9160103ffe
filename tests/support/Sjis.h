#pragma once
// The program keeps its Japanese texts in code page 932; the tests write them
// readably in UTF-8 and compare through this conversion.
#include <string>

#include "engine/core/KzCodePage.h"

namespace testsupport {

// The code page 932 form of a UTF-8 text ("<unconvertible>" when it has none).
inline std::string sjis(const char* utf8) {
    char out[1024];
    const s32 n = utf8ToShiftJis(utf8, -1, out, sizeof(out));
    if (n < 0 || n >= static_cast<s32>(sizeof(out))) return "<unconvertible>";
    std::string text(out, static_cast<size_t>(n));
    // The count may take in the terminator.
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

}  // namespace testsupport
