#pragma once
/** What every fuzz target shares: the input as text, and a check that stops
 * the run (a finding for libFuzzer) when a property of the parser fails. */
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace parvelo::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

/** Aborts with `what` when `holds` is false, so the input is kept as a crash. */
inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}

/** The input cut at every NUL byte: several texts from one input. */
inline std::vector<std::string_view> split_at_nul(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto nul = text.find('\0');
        parts.push_back(text.substr(0, nul));
        if (nul == std::string_view::npos) return parts;
        text.remove_prefix(nul + 1);
    }
}

}  // namespace parvelo::fuzz
