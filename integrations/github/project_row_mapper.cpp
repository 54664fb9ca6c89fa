/*
 * Turns project rows into recipients. The key is settled first, from the profile URL or else the
 * title; a row with neither becomes a warning and is skipped, so one bad row doesn't stop the
 * rest. The other columns are then copied, with blanks kept or dropped depending on the column.
 */
#include "integrations/github/project_row_mapper.h"

#include "common/text/case.h"
#include "common/text/trim.h"

#include "integrations/github/gh_runner.h"

namespace parvelo {

namespace {

// The pointer refers into `row.fields`, so it is good only while that entry exists. Null means the
// column is absent, which differs from a present but empty value.
const std::string* field(const ProjectRow& row, const char* name) {
    const auto it = row.fields.find(name);
    return it == row.fields.end() ? nullptr : &it->second;
}

// An empty value stays an empty string here, while `non_blank` turns it into nullopt.
std::optional<std::string> present(const ProjectRow& row, const char* name) {
    const std::string* value = field(row, name);
    return value != nullptr ? std::optional<std::string>(*value) : std::nullopt;
}

// Kept untrimmed, but only when the value holds something other than blanks.
std::optional<std::string> non_blank(const ProjectRow& row, const char* name) {
    const std::string* value = field(row, name);
    if (value == nullptr || trim_unicode_space(*value).empty()) return std::nullopt;
    return *value;
}

// The key is the last path segment in lower case: " GitHub.com/SomeUser/ " is trimmed and lowered,
// loses its final slash and gives "someuser". Lowering comes first so that the host is matched in
// any case.
std::optional<std::string> key_from_profile_url(const std::string& url) {
    std::string lowered = ascii_lower(trim_unicode_space(url));
    if (lowered.empty() || lowered.find("github.com/") == std::string::npos) return std::nullopt;
    while (!lowered.empty() && lowered.back() == '/') lowered.pop_back();
    const std::size_t slash = lowered.rfind('/');
    std::string user = slash == std::string::npos ? lowered : lowered.substr(slash + 1);
    if (user.empty()) return std::nullopt;
    return user;
}

}  // namespace

// A URL that yields no key is not an error by itself; the title is tried next. A title keeps its
// letter case, unlike a key from a URL.
std::expected<std::string, RowWarning> derive_recipient_key(const ProjectRow& row) {
    if (const std::string* url = field(row, "github_profile_url")) {
        if (auto key = key_from_profile_url(*url)) return std::move(*key);
    }
    if (const std::string* title = field(row, "Title")) {
        const std::string_view trimmed = trim_unicode_space(*title);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    return std::unexpected(RowWarning{row.item_id, std::string(missing_recipient_key_reason)});
}

// Each row ends up in exactly one of the two lists, in input order. Rows with equal keys are not
// merged.
ProjectRowMapping recipient_from_project_row(const std::vector<ProjectRow>& rows) {
    ProjectRowMapping mapping;
    mapping.recipients.reserve(rows.size());
    for (const ProjectRow& row : rows) {
        auto key = derive_recipient_key(row);
        if (!key) {
            mapping.warnings.push_back(std::move(key.error()));
            continue;
        }
        ProjectRecipient recipient;
        recipient.github_item_id = row.item_id;
        recipient.recipient_key = std::move(*key);
        recipient.product_names = split_comma_list(present(row, "product_names"));
        recipient.product_shopify_urls = split_comma_list(present(row, "product_shopify_urls"));
        recipient.discord_username = present(row, "discord_username");
        recipient.discord_user_id = present(row, "discord_user_id");
        recipient.avatar_hash = present(row, "avatar_hash");
        recipient.avatar_gh_sha = present(row, "avatar_gh_sha");
        recipient.shopify_profile_url = non_blank(row, "Shopify Profile URL");
        recipient.purpose = non_blank(row, "Purpose");
        const std::string* color = field(row, "Purpose_color");
        // A missing column gives the same white that `purpose_color` returns for an unknown name.
        recipient.purpose_color = color != nullptr ? purpose_color(*color) : std::string("#ffffff");
        recipient.vision_rx_od = non_blank(row, "Vision Rx - OD");
        recipient.vision_rx_os = non_blank(row, "Vision Rx - OS");
        mapping.recipients.push_back(std::move(recipient));
    }
    return mapping;
}

// The match is exact and case-sensitive: "RED" gives "#e05050", but "red" falls through to white.
std::string purpose_color(std::string_view color_name) {
    static constexpr std::pair<std::string_view, std::string_view> colours[] = {
        {"RED", "#e05050"},   {"ORANGE", "#f0a030"}, {"YELLOW", "#f0c030"}, {"GREEN", "#4caf50"},
        {"BLUE", "#4a7cff"},  {"PURPLE", "#9060e0"}, {"PINK", "#e060a0"},   {"GRAY", "#8a92a8"},
    };
    for (const auto& [name, colour] : colours) {
        if (name == color_name) return std::string(colour);
    }
    return "#ffffff";
}

// Blank pieces are dropped: "a, ,b," splits into "a", " ", "b" and "", and returns just "a" and
// "b". Nullopt gives an empty list.
std::vector<std::string> split_comma_list(const std::optional<std::string>& text) {
    std::vector<std::string> pieces;
    if (!text) return pieces;
    std::string_view rest = *text;
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = trim_unicode_space(rest.substr(0, comma));
        if (!piece.empty()) pieces.emplace_back(piece);
        // Must come before `remove_prefix`: `npos + 1` wraps to 0, so nothing would be removed and
        // the loop would never end.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return pieces;
}

}  // namespace parvelo
