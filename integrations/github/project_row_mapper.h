#pragma once
/** Turns the loose Project rows into typed recipients keyed by their recipient
 * key, plus the two small text helpers other code shares.
 *
 * Pure computation; a row without a key becomes a warning and never stops the
 * other rows. The entity store takes `recipient_from_project_row` as its
 * `ProjectRowMapper`.
 */
#include "service/entities/project_client.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parvelo {

/** "missing Title and github_profile_url — cannot derive recipient key" (em dash). */
inline constexpr std::string_view missing_recipient_key_reason =
    "missing Title and github_profile_url \xE2\x80\x94 cannot derive recipient key";

/** Recipients and warnings, both in the rows' order. */
[[nodiscard]] ProjectRowMapping recipient_from_project_row(const std::vector<ProjectRow>& rows);

/** The lower-cased user part of a GitHub "github_profile_url", else the trimmed
 * "Title", else a warning with the row's item id. */
[[nodiscard]] std::expected<std::string, RowWarning> derive_recipient_key(const ProjectRow& row);

/** GitHub's option colour name ("RED", ...) as "#rrggbb"; "#ffffff" for any other. */
[[nodiscard]] std::string purpose_color(std::string_view color_name);

/** Split at ",", pieces trimmed, empty pieces dropped; none gives an empty list. */
[[nodiscard]] std::vector<std::string> split_comma_list(const std::optional<std::string>& text);

}  // namespace parvelo
