#pragma once
/** The program's settings: one plain record stored as `config.toml` in the
 * "Parvelo" folder under the roaming application-data folder.
 *
 * The file never holds a secret, only references ("wincred:shopify/token")
 * that the secret store resolves. Nobody keeps a live configuration object:
 * a change is load, edit the copy, save it whole. Start-up, the data client
 * and the settings handlers each work on their own copy.
 */
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace parvelo {

/** The six settings, in the order their keys are written to the file. */
struct AppConfig {
    std::string shopify_store_slug;                      // required
    std::string shopify_secret_ref;                      // empty when none is set
    std::string github_project_node_id;                  // required
    std::optional<std::string> github_project_url;
    std::optional<std::string> discord_bot_secret_ref;
    std::optional<std::string> discord_guild_id;

    bool operator==(const AppConfig&) const = default;
};

/** roaming_app_data_dir() / "Parvelo" / "config.toml"; none when that folder is unknown. */
[[nodiscard]] std::optional<std::filesystem::path> config_path();

/** The configuration from `config_path()`; none for any failure (no file,
 *  unreadable, not UTF-8, malformed, a required key missing). Prints nothing. */
[[nodiscard]] std::optional<AppConfig> load_config();

/** Replaces `config.toml` with `config`. The text goes to a temporary file
 *  beside it that is renamed into place, so a failed save never leaves a
 *  truncated file behind. Errors: "cannot determine config directory",
 *  "failed to create config dir: {}", "failed to write config: {}". */
[[nodiscard]] std::expected<void, std::string> save_config(const AppConfig& config);

/** The same two operations on an explicit file, for callers and tests that
 *  hold a path of their own. */
[[nodiscard]] std::optional<AppConfig> load_config_from(const std::filesystem::path& path);
[[nodiscard]] std::expected<void, std::string> save_config_to(const AppConfig& config,
                                                              const std::filesystem::path& path);

/** Maps a TOML document onto the record. The error texts ("missing field
 *  `shopify_store_slug`", "invalid type for field `discord_guild_id`", the
 *  TOML reader's message) stay inside the load; `load_config` drops them. */
[[nodiscard]] std::expected<AppConfig, std::string> parse_config(std::string_view text);

/** The file's text: one `key = "value"` line per present field, in the
 *  record's order; absent optional fields are left out. */
[[nodiscard]] std::string render_config(const AppConfig& config);

}  // namespace parvelo
