/*
 * Puts avatar images into the cache folder, either downloaded or from bytes the caller already
 * has. Both ways check the user id, create the folder, replace the file in one step and return its
 * path. The id and the hash are checked before a folder is made or a request sent, because they
 * become parts of a file name and an address. Failures come back as error texts.
 */
#include "integrations/discord/avatar_cache.h"

#include "integrations/http/http_client.h"
#include "platform/files/atomic_file.h"
#include "platform/folders/app_folders.h"

#include <algorithm>
#include <system_error>

namespace parvelo {
namespace {

// Reads the number as an errno value; on Windows, system_category would take it for a Win32 error
// code.
std::string errno_text(int error) { return std::generic_category().message(error); }

// A reader never sees half an image and a failed write keeps the previous one;
// callers put their own prefix before the cause.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
    // The platform:: is needed: without it the name would find this wrapper, which would call
    // itself.
    auto written = platform::write_file_atomically(target, bytes);
    if (!written) return std::unexpected(errno_text(written.error().error));
    return {};
}

std::expected<std::filesystem::path, std::string> ensure_cache_dir() {
    auto dir = avatar_cache_dir();
    if (!dir) {
        return std::unexpected(std::string("Cannot determine avatar cache directory"));
    }
    std::error_code ec;
    // Creates missing parents as well, and a folder that is already there is no error. With the
    // error_code, a failure comes back as a value instead of an exception.
    std::filesystem::create_directories(*dir, ec);
    if (ec) {
        return std::unexpected("Failed to create avatar cache dir: " + ec.message());
    }
    return *dir;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string without_trailing_slash(std::string_view base) {
    // Removes all trailing slashes, so "base//" becomes "base" and the joined address has a single
    // one.
    while (base.ends_with('/')) {
        base.remove_suffix(1);
    }
    return std::string(base);
}

}  // namespace

std::optional<std::filesystem::path> avatar_cache_dir() {
    auto roaming = platform::roaming_app_data_dir();
    if (!roaming) {
        return std::nullopt;
    }
    return *roaming / "Parvelo" / "avatars";
}

std::optional<std::filesystem::path> avatar_cache_path(std::string_view user_id) {
    // Only a Discord snowflake names a file, so no id can reach outside the folder.
    if (!is_discord_id(user_id)) {
        return std::nullopt;
    }
    auto dir = avatar_cache_dir();
    if (!dir) {
        return std::nullopt;
    }
    return *dir / (std::string(user_id) + ".png");
}

bool is_avatar_hash(std::string_view avatar_hash) {
    // Only one prefix is taken off: "a_1f" passes, "a_" leaves nothing and is refused, and
    // "a_a_1f" fails on the second underscore.
    if (avatar_hash.starts_with("a_")) {
        avatar_hash.remove_prefix(2);
    }
    return !avatar_hash.empty() && std::all_of(avatar_hash.begin(), avatar_hash.end(), is_hex_digit);
}

std::expected<std::filesystem::path, std::string> fetch_avatar_to_cache(std::string_view user_id,
                                                                        std::string_view avatar_hash,
                                                                        const DiscordEndpoints& endpoints) {
    // is_avatar_hash refuses an empty hash as well; testing it first gives this case its own error
    // text.
    if (avatar_hash.empty()) {
        return std::unexpected(std::string("avatar_hash is empty \u2014 cannot build CDN URL"));
    }
    if (!is_discord_id(user_id)) {
        return std::unexpected(std::string("Cannot determine avatar cache path"));
    }
    // The hash is a path segment of the image address.
    if (!is_avatar_hash(avatar_hash)) {
        return std::unexpected(std::string("avatar_hash is not hexadecimal \u2014 cannot build CDN URL"));
    }
    // Digits, hexadecimal digits and "_" need no escaping in an address. Base "base/", user 42 and
    // hash "a_1f" give "base/avatars/42/a_1f.png?size=256".
    const std::string url = without_trailing_slash(endpoints.cdn_base) + "/avatars/" + std::string(user_id) + "/" +
                            std::string(avatar_hash) + ".png?size=256";

    // Comes before the request, so a folder that cannot be made costs no download.
    auto dir = ensure_cache_dir();
    if (!dir) {
        return std::unexpected(dir.error());
    }

    HttpClient http(HttpClientSettings{.transfer_timeout = endpoints.transfer_timeout, .stop = endpoints.stop});
    auto response = http.get(url);
    if (!response) {
        return std::unexpected("Failed to fetch avatar from Discord CDN: " + response.error().message);
    }

    // Must stay the name avatar_cache_path gives, or readers would look for another file. The hash
    // is not part of it, so a new avatar replaces the user's old one.
    const std::filesystem::path target = *dir / (std::string(user_id) + ".png");
    if (auto written = write_file_atomically(target, response->body); !written) {
        return std::unexpected("Failed to write avatar to cache: " + written.error());
    }
    return target;
}

// Uses the same file name as fetch_avatar_to_cache, so for one user the later write of the two
// wins.
std::expected<std::filesystem::path, std::string> write_avatar_to_cache(std::string_view user_id,
                                                                        std::string_view bytes) {
    if (!is_discord_id(user_id)) {
        return std::unexpected(std::string("Cannot determine avatar cache path"));
    }
    auto dir = ensure_cache_dir();
    if (!dir) {
        return std::unexpected(dir.error());
    }
    const std::filesystem::path target = *dir / (std::string(user_id) + ".png");
    if (auto written = write_file_atomically(target, bytes); !written) {
        return std::unexpected("Failed to write avatar to cache: " + written.error());
    }
    return target;
}

}  // namespace parvelo
