/*
 * Both functions step through the bytes with decode_utf8_at and part ways where it gives 0: the
 * check refuses the text, the lossy reading goes on.
 */
#include "common/text/utf8.h"

namespace parvelo {

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t cp = 0;
        const std::size_t len = decode_utf8_at(text, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::uint32_t cp = 0;
        const std::size_t len = decode_utf8_at(bytes, i, cp);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            // Skips one byte only, so a cut-off E2 82 becomes two replacement characters.
            ++i;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

}  // namespace parvelo
