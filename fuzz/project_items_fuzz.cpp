// GitHub Project answers of `gh api graphql`: item pages through the row
// mapper, and the field and draft-item answers.
#include "fuzz/fuzz_check.h"
#include "integrations/github/gh_cli_client.h"
#include "integrations/github/project_row_mapper.h"

using namespace parvelo;
using fuzz::require;

// The three readers at the end run even when the answer is no items page. Their results are
// dropped, as they only have to get through any input without a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view answer = fuzz::as_text(data, size);
    if (const auto page = parse_items_page(answer)) {
        const auto mapping = recipient_from_project_row(page->rows);
        // A row that is lost or counted twice breaks the sum: 5 rows may give 3 recipients and 2
        // warnings, but not 3 and 1.
        require(mapping.recipients.size() + mapping.warnings.size() == page->rows.size(),
                "row mapper: every row is a recipient or a warning");
        for (const auto& recipient : mapping.recipients) {
            require(!recipient.recipient_key.empty(), "row mapper: recipient key never empty");
            // Seven characters are the # and two digits for each of three colours.
            require(recipient.purpose_color.size() == 7 && recipient.purpose_color[0] == '#',
                    "row mapper: purpose colour is #rrggbb");
            for (const auto& name : recipient.product_names) require(!name.empty(), "row mapper: no empty product name");
        }
    }
    (void)find_field_id(answer, "Purpose");
    (void)find_field_options(answer, "Purpose");
    (void)read_draft_item_id(answer);
    return 0;
}
