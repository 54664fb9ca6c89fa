// Discord's answers to the guild listing and to a member search. The text
// before the first NUL byte is the searched name, the rest the answer (the
// whole input is the answer when there is no NUL).
#include "fuzz/fuzz_check.h"
#include "common/text/case.h"
#include "integrations/discord/discord_client.h"

using namespace parvelo;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::as_text(data, size);
    const auto nul = input.find('\0');
    const std::string_view username = nul == std::string_view::npos ? std::string_view("alice") : input.substr(0, nul);
    const std::string_view answer = nul == std::string_view::npos ? input : input.substr(nul + 1);

    (void)parse_bot_guilds(answer);
    if (const auto member = find_searched_member(answer, username); member && *member) {
        require(unicode_lower((*member)->username) == unicode_lower(username),
                "member search: the hit's name matches ignoring case");
        require(!(*member)->avatar_hash || !(*member)->avatar_hash->empty(), "member search: no empty avatar hash");
    }
    return 0;
}
