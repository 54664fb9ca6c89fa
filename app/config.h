#pragma once
/** The program's settings: one plain record stored as `config.toml` in the
 * "Parvelo" folder under the roaming application-data folder.
 *
 * The file never holds a secret, only references ("wincred:shopify/token")
 * that the secret store resolves. Nobody keeps a live configuration object:
 * a change is load, edit the copy, save it whole. Start-up, the data client
 * and the settings handlers each work on their own copy.
 */
#include <cstddef>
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

/** Why `config.toml` gave no configuration. */
struct ConfigReadError {
    enum class Kind {
        Missing,     ///< no file, or no folder to look in: nothing is configured yet
        Unreadable,  ///< a file is there, but it cannot be read or is no configuration
    };
    Kind kind = Kind::Missing;
    /** The file; empty when the folder is unknown. */
    std::filesystem::path path;
    /** The line (from 1) the reader stopped at, when it says. */
    std::optional<std::size_t> line;
    std::string reason;

    /** "{path}, line {n}: {reason}", the line left out when it is unknown. */
    [[nodiscard]] std::string where_and_why() const;
};

/** The configuration from `config_path()`, or why there is none: no file, or
 *  one that cannot be read, is not UTF-8, is malformed, misses a required key
 *  or holds a store slug the settings dialog would refuse (an empty slug
 *  aside). Prints nothing. */
[[nodiscard]] std::expected<AppConfig, ConfigReadError> read_config();

/** `read_config` without the reason. */
[[nodiscard]] std::optional<AppConfig> load_config();

/** Replaces `config.toml` with `config`. The text goes to a temporary file
 *  beside it that is renamed into place, so a failed save never leaves a
 *  truncated file behind. A file there that does not read as a configuration
 *  is the user's own text: it is first copied to `config.toml.bad` (or
 *  `config.toml.bad.2`, ...: an older copy is never replaced), and without
 *  that copy nothing is written. Errors: "cannot determine config directory",
 *  "failed to create config dir: {}", "failed to keep a copy of the
 *  unreadable config: {}", "failed to write config: {}". */
[[nodiscard]] std::expected<void, std::string> save_config(const AppConfig& config);

/** The same operations on an explicit file, for callers and tests that
 *  hold a path of their own. */
[[nodiscard]] std::expected<AppConfig, ConfigReadError> read_config_from(const std::filesystem::path& path);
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
