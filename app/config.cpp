/*
 * Turns the settings record into TOML text and back, and reads and writes that text at a given
 * path or at the default one. Loading goes from path to bytes to parse_config, and each failure on
 * the way ends as an empty result without a reason. Saving renders the whole record and replaces
 * the file, so keys unknown to the record do not survive a load followed by a save.
 */
#include "app/config.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include <toml++/toml.h>

#include "common/text/utf8.h"
#include "platform/files/atomic_file.h"
#include "platform/folders/app_folders.h"

namespace parvelo {
namespace {

constexpr std::string_view folder_name = "Parvelo";
constexpr std::string_view file_name = "config.toml";

enum class Field { StoreSlug, SecretRef, NodeId, ProjectUrl, BotSecretRef, GuildId };

struct FieldName {
    Field field;
    std::string_view key;
};

// The keys parse_config recognises. A new setting needs an entry here, a case in the switch and a
// line in render_config, whose key must be spelled the same: a key missing from this table is
// skipped on load.
constexpr std::array<FieldName, 6> field_names{{
    {Field::StoreSlug, "shopify_store_slug"},
    {Field::SecretRef, "shopify_secret_ref"},
    {Field::NodeId, "github_project_node_id"},
    {Field::ProjectUrl, "github_project_url"},
    {Field::BotSecretRef, "discord_bot_secret_ref"},
    {Field::GuildId, "discord_guild_id"},
}};

// A TOML basic string; every control character is escaped so the value reads
// back byte for byte whatever it holds.
std::string quote_toml(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    out.push_back('"');
    for (const char ch : value) {
        // Plain char may be signed, and then the bytes of non-ASCII text are negative and would
        // pass the test for control characters. As unsigned values, the bytes C3 A9 of "é" are
        // both above 7F and are copied unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    std::array<char, 8> buffer{};
                    std::snprintf(buffer.data(), buffer.size(), "\\u%04X", static_cast<unsigned>(c));
                    out += buffer.data();
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
    return out;
}

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

std::optional<std::filesystem::path> config_path() {
    auto root = platform::roaming_app_data_dir();
    if (!root) return std::nullopt;
    return *root / folder_name / file_name;
}

std::expected<AppConfig, std::string> parse_config(std::string_view text) {
    if (!is_valid_utf8(text)) return std::unexpected(std::string("config is not valid UTF-8"));
    toml::table table;
    try {
        table = toml::parse(text);
    } catch (const toml::parse_error& error) {
        return std::unexpected(std::string(error.description()));
    }

    // The two required settings are gathered as optionals so that a missing key can be told from
    // an empty value: `shopify_store_slug = ""` is accepted here, a file without the key is not.
    std::optional<std::string> store_slug;
    std::optional<std::string> secret_ref;
    std::optional<std::string> node_id;
    AppConfig config;
    // Only top-level keys are looked at; a known key inside a [section] is not found. A wrong type
    // ends the parse before missing keys are checked, so a file holding just `discord_guild_id =
    // 12` reports the type, not the absent store slug.
    for (const auto& [key, value] : table) {
        const FieldName* known = nullptr;
        for (const auto& candidate : field_names) {
            if (candidate.key == key.str()) known = &candidate;
        }
        if (known == nullptr) continue;  // unknown keys are skipped, whatever they hold
        const auto* text_value = value.as_string();
        if (text_value == nullptr) {
            return std::unexpected("invalid type for field `" + std::string(known->key) + "`: expected a string");
        }
        std::string field_text = text_value->get();
        switch (known->field) {
            case Field::StoreSlug: store_slug = std::move(field_text); break;
            case Field::SecretRef: secret_ref = std::move(field_text); break;
            case Field::NodeId: node_id = std::move(field_text); break;
            case Field::ProjectUrl: config.github_project_url = std::move(field_text); break;
            case Field::BotSecretRef: config.discord_bot_secret_ref = std::move(field_text); break;
            case Field::GuildId: config.discord_guild_id = std::move(field_text); break;
        }
    }
    if (!store_slug) return std::unexpected(std::string("missing field `shopify_store_slug`"));
    if (!node_id) return std::unexpected(std::string("missing field `github_project_node_id`"));
    config.shopify_store_slug = std::move(*store_slug);
    // Absent and empty mean the same for this setting, unlike the optional ones, where a key
    // present with "" stays a set, empty value.
    config.shopify_secret_ref = secret_ref.value_or(std::string{});
    config.github_project_node_id = std::move(*node_id);
    return config;
}

// Required settings and the secret reference are written even when empty, since parse_config
// refuses a file without the required keys. An optional setting is written when it is set, also
// when its text is empty, so parsing the result gives an equal record.
std::string render_config(const AppConfig& config) {
    std::string out;
    const auto line = [&out](std::string_view key, std::string_view value) {
        out += key;
        out += " = ";
        out += quote_toml(value);
        out += '\n';
    };
    line("shopify_store_slug", config.shopify_store_slug);
    line("shopify_secret_ref", config.shopify_secret_ref);
    line("github_project_node_id", config.github_project_node_id);
    if (config.github_project_url) line("github_project_url", *config.github_project_url);
    if (config.discord_bot_secret_ref) line("discord_bot_secret_ref", *config.discord_bot_secret_ref);
    if (config.discord_guild_id) line("discord_guild_id", *config.discord_guild_id);
    return out;
}

std::optional<AppConfig> load_config_from(const std::filesystem::path& path) {
    // Binary mode keeps Windows from translating line ends, so the parser sees the bytes as
    // stored.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        // A folder in the file's place opens but throws on the first read.
        return std::nullopt;
    }
    if (in.bad()) return std::nullopt;
    // An empty file gets this far and is refused for its missing store slug, so it counts as no
    // configuration.
    auto parsed = parse_config(text);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

std::optional<AppConfig> load_config() {
    const auto path = config_path();
    if (!path) return std::nullopt;
    return load_config_from(*path);
}

std::expected<void, std::string> save_config_to(const AppConfig& config, const std::filesystem::path& path) {
    std::error_code ec;
    const auto folder = path.parent_path();
    // A bare file name has no parent path, and creating a folder with an empty name would fail. A
    // folder that already exists is not an error.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        if (ec) return std::unexpected("failed to create config dir: " + ec.message());
    }

    // Written beside the file and renamed over it: a crash or a full disk
    // mid-write leaves the previous configuration whole, never a truncated one.
    auto written = platform::write_file_atomically(path, render_config(config));
    if (!written) return std::unexpected("failed to write config: " + errno_text(written.error().error));
    return {};
}

std::expected<void, std::string> save_config(const AppConfig& config) {
    const auto path = config_path();
    if (!path) return std::unexpected(std::string("cannot determine config directory"));
    return save_config_to(config, *path);
}

}  // namespace parvelo
