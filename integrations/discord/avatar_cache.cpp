#include "integrations/discord/avatar_cache.h"

#include "integrations/shopify/http_client.h"
#include "platform/folders/app_folders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace parvelo {
namespace {

std::string errno_text(int error) { return std::generic_category().message(error); }

// Writes to a temporary name beside the target and renames it into place: a
// reader never sees half a file, two writers never interleave, and a failed
// write leaves the previous file as it was.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
    std::string temp_name = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(temp_name.data());
    if (fd < 0) {
        return std::unexpected(errno_text(errno));
    }
    const auto fail = [&](int error) -> std::expected<void, std::string> {
        ::close(fd);
        ::unlink(temp_name.c_str());
        return std::unexpected(errno_text(error));
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        return fail(errno);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp_name.c_str());
        return std::unexpected(errno_text(error));
    }
    if (std::rename(temp_name.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp_name.c_str());
        return std::unexpected(errno_text(error));
    }
    return {};
}

std::expected<std::filesystem::path, std::string> ensure_cache_dir() {
    auto dir = avatar_cache_dir();
    if (!dir) {
        return std::unexpected(std::string("Cannot determine avatar cache directory"));
    }
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    if (ec) {
        return std::unexpected("Failed to create avatar cache dir: " + ec.message());
    }
    return *dir;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string without_trailing_slash(std::string_view base) {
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
    if (avatar_hash.starts_with("a_")) {
        avatar_hash.remove_prefix(2);
    }
    return !avatar_hash.empty() && std::all_of(avatar_hash.begin(), avatar_hash.end(), is_hex_digit);
}

std::expected<std::filesystem::path, std::string> fetch_avatar_to_cache(std::string_view user_id,
                                                                        std::string_view avatar_hash,
                                                                        const DiscordEndpoints& endpoints) {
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
    const std::string url = without_trailing_slash(endpoints.cdn_base) + "/avatars/" + std::string(user_id) + "/" +
                            std::string(avatar_hash) + ".png?size=256";

    auto dir = ensure_cache_dir();
    if (!dir) {
        return std::unexpected(dir.error());
    }

    HttpClient http;
    auto response = http.get(url);
    if (!response) {
        return std::unexpected("Failed to fetch avatar from Discord CDN: " + response.error().message);
    }

    const std::filesystem::path target = *dir / (std::string(user_id) + ".png");
    if (auto written = write_file_atomically(target, response->body); !written) {
        return std::unexpected("Failed to write avatar to cache: " + written.error());
    }
    return target;
}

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
