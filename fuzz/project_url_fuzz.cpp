// The Project URL the user pastes into the settings dialog. No gh is found
// here, so the run ends where the query would be sent; by then only a real
// GitHub login may have been taken from the URL.
#include "app/dashboard/settings/settings_checks.h"
#include "common/text/trim.h"
#include "fuzz/fuzz_check.h"

using namespace parvelo;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url = fuzz::as_text(data, size);
    bool asked_for_gh = false;
    const auto result = parse_project_url(url, [&]() -> std::optional<GhRunner> {
        asked_for_gh = true;
        return std::nullopt;
    });

    std::string_view text = trim_unicode_space(url);
    while (text.ends_with('/')) text.remove_suffix(1);
    if (result) {
        require(text.starts_with("PVT_") && *result == text, "only a node id is taken without gh");
    }
    if (asked_for_gh) {
        std::string_view rest = text;
        for (const std::string_view prefix : {std::string_view("https://github.com/orgs/"),
                                              std::string_view("https://github.com/users/")}) {
            if (rest.starts_with(prefix)) rest.remove_prefix(prefix.size());
        }
        require(rest.size() < text.size(), "gh is asked only for a github.com Project URL");
        require(is_github_login(rest.substr(0, rest.find('/'))), "only a GitHub login reaches the query");
    }
    return 0;
}
