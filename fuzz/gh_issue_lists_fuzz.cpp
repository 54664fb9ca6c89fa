// The issue listing of `gh issue list --json` and the sub-issue listing of
// `gh api --paginate`, which prints one JSON array per page, back to back.
// Pages are the input cut at NUL bytes; the listing is the pages joined.
#include "fuzz/fuzz_check.h"
#include "integrations/github/issues_client.h"

#include <nlohmann/json.hpp>

#include <string>

using namespace parvelo;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::as_text(data, size);
    const auto pages = fuzz::split_at_nul(input);
    std::string listing;
    for (const auto page : pages) listing += page;

    if (const auto read = parse_issue_rows(listing)) {
        // Every element is either a row or a skipped line, never both or neither.
        const auto elements = nlohmann::json::parse(listing).size();
        require(read->rows.size() + read->skipped.size() == elements, "issue rows: rows and skipped add up");
    }

    // The sub-issues of the whole output are those of its pages, in page order.
    std::vector<SubIssue> joined;
    bool every_page_read = true;
    for (const auto page : pages) {
        const auto read = parse_sub_issues(page);
        if (!read) {
            every_page_read = false;
            break;
        }
        joined.insert(joined.end(), read->begin(), read->end());
    }
    const auto whole = parse_sub_issues(listing);
    if (every_page_read) require(whole && *whole == joined, "sub-issues: pages read as one listing");
    return 0;
}
