#pragma once
/** The quoting that every error debug text and diagnostic line of the program
 *  uses: texts are quoted the same way everywhere, so that one line stays one
 *  line whatever the text holds. */
#include <string>
#include <string_view>

namespace parvelo {

/** `text` between double quotes; \" \\ \t \r \n \0 escaped, other unprintable
 *  characters (controls and invisible format characters) as \u{hex}, everything
 *  else (non-ASCII included) as it is. A byte that is not part of well-formed
 *  UTF-8 is shown as U+FFFD. */
[[nodiscard]] std::string debug_quote(std::string_view text);

}  // namespace parvelo
