#pragma once
/** Image files kept in two orphan branches of "Kestrova/ulvane-outgoing" through
 * GitHub's contents and Git-data endpoints: avatars ("recipient-avatars",
 * "avatars/{discord user id}.png") and product images ("product-images",
 * "images/{product id}.jpg").
 *
 * Every failure is a plain text. An id is checked before it becomes part of a
 * path (Discord user ids: digits only; product ids: a UUID or letters, digits,
 * ".", "_", "-", "~"); a refused id runs and writes nothing. String fields go
 * to `gh api` as raw strings ("-f"), never typed ("-F").
 */
#include "integrations/github/gh_runner.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parvelo {

/** The bytes of a stored file with its Git blob id. */
struct BranchFile {
    std::vector<unsigned char> bytes;
    std::string sha;

    friend bool operator==(const BranchFile&, const BranchFile&) = default;
};

/** The constants that tell the two stores apart. */
struct BranchLayout {
    std::string_view branch;
    std::string_view folder;      ///< "avatars" / "images"
    std::string_view extension;   ///< ".png" / ".jpg"
    std::string_view commit_message_prefix;  ///< "chore(avatars): update " ...
    std::string_view upload_file_prefix;     ///< "avatar-upload-" ...
    std::string_view first_commit_message;
    std::string_view first_commit_file;
    std::string_view upload_failed_prefix;   ///< "Failed to upload avatar: " ...
    std::string_view ref_failed_prefix;      ///< "Failed to create recipient-avatars branch ref: " ...
    std::string_view decode_failed_prefix;   ///< "Failed to decode base64 avatar content: " ...
    bool (*id_is_valid)(std::string_view id);
    std::string_view id_rule;     ///< how a valid id looks, for the refusal text
};

/** The shared scheme; `AvatarBranchClient` and `ProductImagesBranchClient` wrap it. */
class BranchStore {
public:
    BranchStore(GhRunner runner, const BranchLayout& layout) : runner_(std::move(runner)), layout_(&layout) {}

    [[nodiscard]] const std::string& gh_path() const { return runner_.gh_path(); }

    [[nodiscard]] std::expected<void, std::string> ensure_branch() const;
    [[nodiscard]] std::expected<std::optional<std::string>, std::string> get_sha(std::string_view id) const;
    [[nodiscard]] std::expected<std::string, std::string> upload(std::string_view id,
                                                                 const std::vector<unsigned char>& bytes,
                                                                 const std::optional<std::string>& sha) const;
    [[nodiscard]] std::expected<std::optional<BranchFile>, std::string> download(std::string_view id) const;

    /** The compact upload body (exposed for tests). */
    [[nodiscard]] std::string upload_body(std::string_view id, const std::vector<unsigned char>& bytes,
                                          const std::optional<std::string>& sha) const;

private:
    [[nodiscard]] std::expected<void, std::string> check_id(std::string_view id) const;
    [[nodiscard]] std::string read_path(std::string_view id) const;
    [[nodiscard]] std::string write_path(std::string_view id) const;

    GhRunner runner_;
    const BranchLayout* layout_;
};

class AvatarBranchClient {
public:
    static constexpr std::string_view branch = "recipient-avatars";

    /** Finds `gh` with `locate_gh`; the text gh_not_found_text when there is none. */
    [[nodiscard]] static std::expected<AvatarBranchClient, std::string> create(GhRunnerOptions options = {});
    explicit AvatarBranchClient(GhRunner runner);

    [[nodiscard]] std::expected<void, std::string> ensure_avatar_branch() const { return store_.ensure_branch(); }
    /** The blob id of "avatars/{id}.png"; none when the branch has no such file. */
    [[nodiscard]] std::expected<std::optional<std::string>, std::string> get_avatar_sha(
        std::string_view discord_user_id) const {
        return store_.get_sha(discord_user_id);
    }
    /** Creates the file (no sha) or replaces the file with that blob id; gives the new blob id. */
    [[nodiscard]] std::expected<std::string, std::string> upload_avatar(
        std::string_view discord_user_id, const std::vector<unsigned char>& bytes,
        const std::optional<std::string>& sha) const {
        return store_.upload(discord_user_id, bytes, sha);
    }
    /** The file's bytes and blob id; none when the branch has no such file. */
    [[nodiscard]] std::expected<std::optional<BranchFile>, std::string> download_avatar(
        std::string_view discord_user_id) const {
        return store_.download(discord_user_id);
    }

    [[nodiscard]] const BranchStore& store() const { return store_; }

private:
    BranchStore store_;
};

class ProductImagesBranchClient {
public:
    static constexpr std::string_view branch = "product-images";

    [[nodiscard]] static std::expected<ProductImagesBranchClient, std::string> create(GhRunnerOptions options = {});
    explicit ProductImagesBranchClient(GhRunner runner);

    [[nodiscard]] std::expected<void, std::string> ensure_product_images_branch() const {
        return store_.ensure_branch();
    }
    [[nodiscard]] std::expected<std::optional<std::string>, std::string> get_product_image_sha(
        std::string_view product_id) const {
        return store_.get_sha(product_id);
    }
    [[nodiscard]] std::expected<std::string, std::string> upload_product_image(
        std::string_view product_id, const std::vector<unsigned char>& bytes,
        const std::optional<std::string>& sha) const {
        return store_.upload(product_id, bytes, sha);
    }

    /** "https://raw.githubusercontent.com/Kestrova/ulvane-outgoing/product-images/images/{id}.jpg";
     * needs no store, runs nothing and does not check that the file exists. */
    [[nodiscard]] static std::string product_image_url(std::string_view product_id);

    [[nodiscard]] const BranchStore& store() const { return store_; }

private:
    BranchStore store_;
};

/** Digits only, 1 to 20 of them (Discord snowflakes). */
[[nodiscard]] bool is_valid_discord_user_id(std::string_view id);
/** A UUID, or 1 to 128 of A-Z a-z 0-9 . _ - ~ that is not "." or "..". */
[[nodiscard]] bool is_valid_product_id(std::string_view id);

/** Standard base64 with "=" padding, one line. */
[[nodiscard]] std::string base64_encode(const std::vector<unsigned char>& bytes);
/** Standard base64, padding required; no other character (line breaks included) accepted. */
[[nodiscard]] std::expected<std::vector<unsigned char>, std::string> base64_decode(std::string_view text);

}  // namespace parvelo
