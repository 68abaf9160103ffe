#pragma once
// flags: a set of Bits bit flags kept in 32-bit words, with single bits and
// bit fields of up to 32 bits addressed by position.
#include "engine/core/KzTypes.h"
#include "prog/system/utility/check.h"

namespace utility {

inline constexpr const char* FLAGS_FILE = "prog/system/utility/flags";

template <u32 Bits>
class flags {
public:
    static constexpr u32 buf_size = (Bits + 31) / 32;
    static_assert(Bits > 0, "a flag set holds at least one bit");

    flags() { clear(); }

    bool test(u32 pos) const {
        UTILITY_CHECK(FLAGS_FILE, 354, (pos >> 5) < buf_size, "index < buf_size");
        return (buf_[pos >> 5] >> (pos & 31)) & 1u;
    }
    void set(u32 pos, bool on = true) {
        UTILITY_CHECK(FLAGS_FILE, 361, (pos >> 5) < buf_size, "index < buf_size");
        if (on) buf_[pos >> 5] |= 1u << (pos & 31);
        else buf_[pos >> 5] &= ~(1u << (pos & 31));
    }
    void reset(u32 pos) {
        UTILITY_CHECK(FLAGS_FILE, 368, (pos >> 5) < buf_size, "index < buf_size");
        buf_[pos >> 5] &= ~(1u << (pos & 31));
    }
    void clear() {
        for (u32& w : buf_) w = 0;
    }

    // The len (1-32) bits from pos, lowest position in the lowest bit.
    u32 get_field(u32 pos, u32 len) const {
        check_field(pos, len);
        u32 value = 0;
        for (u32 i = 0; i < len; ++i) value |= static_cast<u32>(test(pos + i)) << i;
        return value;
    }
    void set_field(u32 pos, u32 len, u32 value) {
        check_field(pos, len);
        for (u32 i = 0; i < len; ++i) set(pos + i, (value >> i) & 1u);
    }

    // Word `index` of the buffer.
    u32 word(u32 index) const {
        if constexpr (buf_size == 1) {
            UTILITY_CHECK(FLAGS_FILE, 183, index < 1, "index < 1");
        } else {
            UTILITY_CHECK(FLAGS_FILE, 354, index < buf_size, "index < buf_size");
        }
        return buf_[index];
    }

private:
    static void check_field(u32 pos, u32 len) {
        // A field must not run past position 2^31 - 1.
        UTILITY_CHECK(FLAGS_FILE, 169, len >= 1 && len <= 32 && (pos >> 31) == ((pos + (len - 1)) >> 31),
                      "( pos >> 31 ) == ( (pos + (len-1)) >> 31 )");
    }

    u32 buf_[buf_size];
};

}  // namespace utility
