#pragma once
/** Letter case: the one Unicode lower-casing that every search and every key
 *  comparison uses, so that two searches never disagree on one name, and the
 *  ASCII-only lowering for protocol words (header names, schemes, hosts). */
#include <string>
#include <string_view>

namespace parvelo {

/** `text` lower-cased by the Unicode mapping: the simple mapping of every
 *  letter, the two-character lower case of U+0130 and the final-sigma rule.
 *  Bytes that are not well-formed UTF-8 stay as they are. Independent of the
 *  process locale. */
[[nodiscard]] std::string unicode_lower(std::string_view text);

/** ASCII letters A-Z lowered; every other byte unchanged. */
[[nodiscard]] std::string ascii_lower(std::string_view text);

}  // namespace parvelo
