#pragma once
/** The local cache of Discord avatars: one "{user id}.png" per user in the
 * folder "avatars" of the "Parvelo" folder under the roaming app-data folder.
 *
 * Files are written to a temporary name in the same folder and renamed into
 * place, so a reader (or a second writer) never sees a half-written file and a
 * failed download never leaves a broken one. Only all-digit user ids name a
 * file; avatar hashes must be hexadecimal, optionally prefixed "a_".
 */
#include "integrations/discord/discord_client.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace parvelo {

/** The cache folder (not created); none when the roaming app-data folder cannot be determined. */
[[nodiscard]] std::optional<std::filesystem::path> avatar_cache_dir();

/** The user's cache file (existence not tested); none for a user id that is not all digits. */
[[nodiscard]] std::optional<std::filesystem::path> avatar_cache_path(std::string_view user_id);

/** True for hexadecimal digits, optionally after "a_" (Discord's animated-avatar prefix). */
[[nodiscard]] bool is_avatar_hash(std::string_view avatar_hash);

/** Downloads the user's avatar as PNG, size 256, from Discord's image service and writes it
 * to the cache; the written file's path, or an error text. */
[[nodiscard]] std::expected<std::filesystem::path, std::string> fetch_avatar_to_cache(
    std::string_view user_id, std::string_view avatar_hash, const DiscordEndpoints& endpoints = {});

/** Writes `bytes` as the user's cache file (temporary file, then rename), creating the folder;
 * for avatars that come from elsewhere (the avatar branch). The path, or an error text. */
[[nodiscard]] std::expected<std::filesystem::path, std::string> write_avatar_to_cache(
    std::string_view user_id, std::string_view bytes);

}  // namespace parvelo
