// The "link" header of a Shopify page and its rule for the next page.
#include "fuzz/fuzz_check.h"
#include "integrations/shopify/shopify_orders.h"

#include <string>

using namespace parvelo;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view header = fuzz::as_text(data, size);
    if (const auto next = next_page_link(header)) {
        require(header.find("<" + *next + ">") != std::string_view::npos, "link: the address stood between < and >");
    }
    // Any address (none of <, > or a quote in it) marked next, before or after
    // a previous-page link, is the one found.
    if (header.find_first_of("<>\"") == std::string_view::npos) {
        const std::string address(header);
        const std::string next_part = "<" + address + ">; rel=\"next\"";
        const std::string previous_part = "<https://shop.example/prev>; rel=\"previous\"";
        for (const std::string& value : {next_part, previous_part + ", " + next_part, next_part + ", " + previous_part}) {
            const auto found = next_page_link(value);
            require(found && *found == address, "link: the address marked next is found whole");
        }
    }
    return 0;
}
