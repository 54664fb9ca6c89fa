/*
 * Stores image files on GitHub branches by running `gh api` and reading the JSON it prints.
 * BranchStore does the work for both clients, and the BranchLayout given to its constructor
 * supplies the branch, folder, texts and id rule. Reads and uploads check the id, build a path,
 * run gh, then tell apart a run that failed, a non-zero exit and a reply to parse. The branch has
 * to exist before the first upload, so ensure_branch comes first. Replacing a file needs its
 * current blob id, which get_sha or download gives and upload passes on.
 */
#include "integrations/github/branch_stores.h"

#include "common/text/debug_quote.h"
#include "common/text/utf8.h"

#include <nlohmann/json.hpp>

#include <array>

namespace parvelo {

namespace {

using nlohmann::json;

// Ends in a slash, so callers append "contents/..." or "git/..." directly.
constexpr std::string_view repo_prefix = "repos/Kestrova/ulvane-outgoing/";
// Git's well-known SHA-1 id of a tree with no entries. ensure_branch names it in a commit without
// creating a tree first.
constexpr std::string_view empty_tree = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";

// BranchStore keeps a pointer to its layout, so the object must outlive the store; static storage
// sees to that. The views inside point at string literals.
const BranchLayout avatar_layout{
    .branch = "recipient-avatars",
    .folder = "avatars",
    .extension = ".png",
    .commit_message_prefix = "chore(avatars): update ",
    .upload_file_prefix = "avatar-upload-",
    .first_commit_message = "chore: initialize recipient-avatars orphan branch",
    .first_commit_file = "par-velo-orphan-commit.json",
    .upload_failed_prefix = "Failed to upload avatar: ",
    .ref_failed_prefix = "Failed to create recipient-avatars branch ref: ",
    .decode_failed_prefix = "Failed to decode base64 avatar content: ",
    .id_is_valid = &is_valid_discord_user_id,
    .id_rule = "Discord user id must be 1 to 20 digits",
};

// product_image_url spells out the same branch, folder and extension as one literal, so a change
// here must be made there too.
const BranchLayout product_images_layout{
    .branch = "product-images",
    .folder = "images",
    .extension = ".jpg",
    .commit_message_prefix = "chore(product-images): update ",
    .upload_file_prefix = "product-image-upload-",
    .first_commit_message = "chore: initialize product-images orphan branch",
    .first_commit_file = "par-velo-product-images-orphan-commit.json",
    .upload_failed_prefix = "Failed to upload product image: ",
    .ref_failed_prefix = "Failed to create product-images branch ref: ",
    .decode_failed_prefix = "Failed to decode base64 product image content: ",
    .id_is_valid = &is_valid_product_id,
    .id_rule = "product id must be a UUID or 1 to 128 of A-Z a-z 0-9 . _ - ~",
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

/** A read that failed because the file (or the branch) is not there. */
bool is_absent(const GhRunResult& run) {
    // Called after a non-zero exit, so the text has to tell a missing file from other failures:
    // "404" on stderr, as in "gh: Not Found (HTTP 404)", or GitHub's error body on stdout. The
    // second pattern has no space after the colon and so matches compact JSON.
    return contains(decode_utf8_lossy(run.stderr_bytes), "404") ||
           contains(decode_utf8_lossy(run.stdout_bytes), "\"message\":\"Not Found\"");
}

// Turns the parser's exception into a text; the prefix tells which reply was bad. Empty output is
// not valid JSON and ends up here as well.
std::expected<json, std::string> parse_output(const GhRunResult& run, std::string_view failure_prefix) {
    try {
        return json::parse(run.stdout_bytes);
    } catch (const json::exception& e) {
        return std::unexpected(std::string(failure_prefix) + e.what());
    }
}

// Gives a pointer into value, so value must stay alive and unchanged while it is used. A missing
// key and a wrong type look alike: {"sha":5} gives null for "sha".
const std::string* member_text(const json& value, const char* key) {
    if (!value.is_object()) return nullptr;
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

// The index of a character is its 6-bit value. base64_value is the inverse, and the two must
// agree.
constexpr std::string_view base64_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// For example 'b' gives 1 + 26 = 27. '=' gives -1 too: the decoder handles well-placed padding
// before it asks, so a misplaced '=' is reported as an invalid symbol.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Checks the 8-4-4-4-12 shape with hex digits in either case; the version and variant digits are
// not looked at.
bool is_uuid(std::string_view id) {
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != '-' : !is_hex(id[i])) return false;
    }
    return true;
}

}  // namespace

// Judges the text and computes no number, so leading zeros pass and 20 digits cannot overflow
// anything.
bool is_valid_discord_user_id(std::string_view id) {
    if (id.empty() || id.size() > 20) return false;
    for (char c : id) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool is_valid_product_id(std::string_view id) {
    if (is_uuid(id)) return true;
    // The id becomes one path segment and part of a file name, so "/", "?", "#" and "%" must not
    // get through: they could add a segment, start the query or hide an escape. "." and ".." use
    // allowed characters but mean directories, hence the check by name.
    if (id.empty() || id.size() > 128 || id == "." || id == "..") return false;
    for (char c : id) {
        // Plain ranges do not depend on the locale, and bytes above 0x7F fail whether char is
        // signed or not.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-' || c == '~';
        if (!ok) return false;
    }
    return true;
}

std::string base64_encode(const std::vector<unsigned char>& bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 3 <= size because size - 3 would wrap around for fewer than 3 bytes.
    for (; i + 3 <= bytes.size(); i += 3) {
        // Packs three bytes into 24 bits and cuts them into four 6-bit indexes: fb ff bf gives 62,
        // 63, 62, 63, which is "+/+/".
        const unsigned v = (unsigned{bytes[i]} << 16U) | (unsigned{bytes[i + 1]} << 8U) | unsigned{bytes[i + 2]};
        out += base64_alphabet[(v >> 18U) & 63U];
        out += base64_alphabet[(v >> 12U) & 63U];
        out += base64_alphabet[(v >> 6U) & 63U];
        out += base64_alphabet[v & 63U];
    }
    // 0, 1 or 2 bytes remain; with 0 nothing is added, so empty input gives an empty text.
    const std::size_t left = bytes.size() - i;
    if (left == 1) {
        // The missing bytes count as zero bits: 'f' (0x66) gives the indexes 25 and 32, so "Zg==".
        const unsigned v = unsigned{bytes[i]} << 16U;
        out += base64_alphabet[(v >> 18U) & 63U];
        out += base64_alphabet[(v >> 12U) & 63U];
        out += "==";
    } else if (left == 2) {
        // Two bytes fill three symbols, the last with two zero bits: "fo" gives 25, 38, 60, so
        // "Zm8=".
        const unsigned v = (unsigned{bytes[i]} << 16U) | (unsigned{bytes[i + 1]} << 8U);
        out += base64_alphabet[(v >> 18U) & 63U];
        out += base64_alphabet[(v >> 12U) & 63U];
        out += base64_alphabet[(v >> 6U) & 63U];
        out += '=';
    }
    return out;
}

std::expected<std::vector<unsigned char>, std::string> base64_decode(std::string_view text) {
    std::vector<unsigned char> out;
    // Padding is required, so "Zg" is refused here. An empty text passes and gives no bytes.
    if (text.size() % 4 != 0) return std::unexpected("Invalid input length " + std::to_string(text.size()));
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::array<int, 4> v{};
        std::size_t padding = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only as the third or fourth character of the last group; elsewhere
            // '=' falls through to the symbol check.
            if (c == '=' && last && k >= 2) {
                ++padding;
                v[k] = 0;
                continue;
            }
            // The order matters: once padding was seen, a further symbol is refused without being
            // decoded, so "Zg=a" fails at offset 3. Otherwise the condition also stores the value
            // in v[k].
            if (padding != 0 || (v[k] = base64_value(c)) < 0) {
                return std::unexpected("Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) +
                                       ", offset " + std::to_string(i + k) + ".");
            }
        }
        const unsigned n = (static_cast<unsigned>(v[0]) << 18U) | (static_cast<unsigned>(v[1]) << 12U) |
                           (static_cast<unsigned>(v[2]) << 6U) | static_cast<unsigned>(v[3]);
        // Bits below the last whole byte must be zero, so every text has one form only.
        if ((padding == 1 && (n & 0xFFU) != 0) || (padding == 2 && (n & 0xFFFFU) != 0)) {
            // 3 - padding is the place of the last real symbol. "Zh==" has padding 2 and a stray
            // low bit in 'h', so the text names symbol 104 at offset 1.
            return std::unexpected("Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[i + 3 - padding])) +
                                   ", offset " + std::to_string(i + 3 - padding) + ".");
        }
        out.push_back(static_cast<unsigned char>((n >> 16U) & 0xFFU));
        // One '=' leaves two bytes of the group and two leave one; the dropped bytes were just
        // checked to be zero.
        if (padding < 2) out.push_back(static_cast<unsigned char>((n >> 8U) & 0xFFU));
        if (padding < 1) out.push_back(static_cast<unsigned char>(n & 0xFFU));
    }
    return out;
}

// get_sha, upload and download call this before anything else. The path and body builders do not
// check the id themselves, so a new caller of theirs must do the same.
std::expected<void, std::string> BranchStore::check_id(std::string_view id) const {
    if (layout_->id_is_valid(id)) return {};
    return std::unexpected("Refused id " + debug_quote(id) + ": " + std::string(layout_->id_rule));
}

// Gives for example "contents/avatars/42.png" after the repository prefix. The branch is not part
// of it, as an upload names it in the body.
std::string BranchStore::write_path(std::string_view id) const {
    return std::string(repo_prefix) + "contents/" + std::string(layout_->folder) + "/" + std::string(id) +
           std::string(layout_->extension);
}

// A read has no body, so the branch goes into the query; without "ref" GitHub would read the
// default branch.
std::string BranchStore::read_path(std::string_view id) const {
    return write_path(id) + "?ref=" + std::string(layout_->branch);
}

std::expected<std::optional<std::string>, std::string> BranchStore::get_sha(std::string_view id) const {
    if (auto ok = check_id(id); !ok) return std::unexpected(ok.error());
    auto run = runner_.run({"api", read_path(id)});
    if (!run) return std::unexpected(run.error().text());
    if (run->exit_status != 0) {
        // A missing file is a success that holds nothing, so the caller can go on to upload
        // without a sha.
        if (is_absent(*run)) return std::optional<std::string>();
        return std::unexpected("gh api error: " + decode_utf8_lossy(run->stderr_bytes));
    }
    auto value = parse_output(*run, "Failed to parse contents response: ");
    if (!value) return std::unexpected(value.error());
    const std::string* sha = member_text(*value, "sha");
    // Valid JSON without a text "sha", such as an array, counts as no file here, while download
    // reports it as an error.
    return sha != nullptr ? std::optional<std::string>(*sha) : std::optional<std::string>();
}

std::string BranchStore::upload_body(std::string_view id, const std::vector<unsigned char>& bytes,
                                     const std::optional<std::string>& sha) const {
    // Object keys come out in byte order: branch, content, message, sha.
    json body = {{"branch", layout_->branch},
                 {"content", base64_encode(bytes)},
                 {"message", std::string(layout_->commit_message_prefix) + std::string(id)}};
    // The key is left out, not set to null, when there is no sha: GitHub creates a file without it
    // and replaces the named blob with it.
    if (sha) body["sha"] = *sha;
    // -1 gives one line without spaces. The replace handler puts U+FFFD in place of invalid UTF-8,
    // where the default handler would throw.
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::expected<std::string, std::string> BranchStore::upload(std::string_view id,
                                                            const std::vector<unsigned char>& bytes,
                                                            const std::optional<std::string>& sha) const {
    if (auto ok = check_id(id); !ok) return std::unexpected(ok.error());
    // The body goes through a file because a base64 image can exceed the length limit of a command
    // line. The id was checked above, so it can be part of the file name.
    const GhBodyFile file{std::string(layout_->upload_file_prefix) + std::string(id) + ".json", upload_body(id, bytes, sha)};
    auto run = runner_.run_with_body_file(
        {"api", "--method", "PUT", write_path(id), "--input", std::string(gh_body_file_placeholder)}, file);
    if (!run) {
        // A body that could not be written gets its own text, apart from the other ways a run can
        // fail.
        if (run.error().kind == GhRunFailure::Kind::BodyFileWrite) {
            return std::unexpected("Failed to write temp upload file: " + run.error().cause);
        }
        return std::unexpected(run.error().text());
    }
    if (run->exit_status != 0) {
        return std::unexpected(std::string(layout_->upload_failed_prefix) + decode_utf8_lossy(run->stderr_bytes));
    }
    auto value = parse_output(*run, "Failed to parse upload response: ");
    if (!value) return std::unexpected(value.error());
    // contains comes first because operator[] on a non-const object would insert a missing key as
    // null.
    const json* content = value->is_object() && value->contains("content") ? &(*value)["content"] : nullptr;
    const std::string* new_sha = content != nullptr ? member_text(*content, "sha") : nullptr;
    // An exit status of 0 is not enough: the caller is promised the new blob id, which the next
    // replacement needs.
    if (new_sha == nullptr) return std::unexpected(std::string("Missing '/content/sha' in upload response"));
    return *new_sha;
}

std::expected<std::optional<BranchFile>, std::string> BranchStore::download(std::string_view id) const {
    if (auto ok = check_id(id); !ok) return std::unexpected(ok.error());
    auto run = runner_.run({"api", read_path(id)});
    if (!run) return std::unexpected(run.error().text());
    if (run->exit_status != 0) {
        if (is_absent(*run)) return std::optional<BranchFile>();
        return std::unexpected("gh api error: " + decode_utf8_lossy(run->stderr_bytes));
    }
    auto value = parse_output(*run, "Failed to parse contents response: ");
    if (!value) return std::unexpected(value.error());
    const std::string* content = member_text(*value, "content");
    if (content == nullptr) return std::unexpected(std::string("Missing 'content' field in contents response"));
    const std::string* sha = member_text(*value, "sha");
    if (sha == nullptr) return std::unexpected(std::string("Missing 'sha' field in contents response"));
    std::string joined;
    joined.reserve(content->size());
    // GitHub breaks the base64 content into lines, and base64_decode refuses line breaks. Only
    // '\n' is dropped, so a '\r' makes the decoding fail.
    for (char c : *content) {
        if (c != '\n') joined += c;
    }
    auto bytes = base64_decode(joined);
    if (!bytes) return std::unexpected(std::string(layout_->decode_failed_prefix) + bytes.error());
    // Empty content gives a file of zero bytes, which differs from no file. The sha is copied
    // because it points into value, which ends with this call.
    return std::optional<BranchFile>(BranchFile{std::move(*bytes), *sha});
}

// Works in three steps, probe, commit and ref, and may be called again: an existing branch ends it
// after the probe.
std::expected<void, std::string> BranchStore::ensure_branch() const {
    const std::string branch(layout_->branch);
    auto probe = runner_.run({"api", std::string(repo_prefix) + "git/ref/heads/" + branch});
    if (!probe) return std::unexpected(probe.error().text());
    // Other statuses lead on to creation whatever their text; a cause that persists shows up in
    // the steps below.
    if (probe->exit_status == 0) return {};

    // The first commit has the empty tree and no parent: the branch shares no history.
    nlohmann::ordered_json commit = {{"message", layout_->first_commit_message},
                                     {"tree", empty_tree},
                                     {"parents", nlohmann::ordered_json::array()}};
    // The commit must come before the ref, because a ref needs the id of an existing object. If a
    // later step fails, the branch is still absent and the next call starts over.
    auto made = runner_.run_with_body_file({"api", "--method", "POST", std::string(repo_prefix) + "git/commits",
                                            "--input", std::string(gh_body_file_placeholder)},
                                           {std::string(layout_->first_commit_file), commit.dump()});
    if (!made) {
        if (made.error().kind == GhRunFailure::Kind::BodyFileWrite) {
            return std::unexpected("Failed to write temp file: " + made.error().cause);
        }
        return std::unexpected(made.error().text());
    }
    if (made->exit_status != 0) {
        return std::unexpected("Failed to create orphan commit: " + decode_utf8_lossy(made->stderr_bytes));
    }
    auto value = parse_output(*made, "Failed to parse commit response: ");
    if (!value) return std::unexpected(value.error());
    const std::string* sha = member_text(*value, "sha");
    if (sha == nullptr) return std::unexpected(std::string("Missing 'sha' in commit response"));

    // Raw string fields: a sha of digits only must not turn into a number.
    auto ref = runner_.run({"api", "--method", "POST", std::string(repo_prefix) + "git/refs", "-f",
                            "ref=refs/heads/" + branch, "-f", "sha=" + *sha});
    if (!ref) return std::unexpected(ref.error().text());
    if (ref->exit_status == 0) return {};
    const std::string err = decode_utf8_lossy(ref->stderr_bytes);
    const std::string out = decode_utf8_lossy(ref->stdout_bytes);
    // Another run may create the branch between the probe and this request, and that counts as
    // success. "422" on stderr needs exit status 1, whereas the two stdout signs hold for any
    // non-zero status.
    const bool already_there = (ref->exit_status == 1 && contains(err, "422")) ||
                               contains(out, "\"status\":\"422\"") || contains(out, "Reference already exists");
    if (already_there) return {};
    return std::unexpected(std::string(layout_->ref_failed_prefix) + err);
}

std::expected<AvatarBranchClient, std::string> AvatarBranchClient::create(GhRunnerOptions options) {
    // The options are read here before they are moved into the runner below; the two steps must
    // keep this order.
    auto path = locate_gh(options);
    if (!path) return std::unexpected(std::string(gh_not_found_text));
    return AvatarBranchClient(GhRunner(*path, std::move(options)));
}

// Takes a ready runner and looks for no gh; this is where the client is tied to its layout.
AvatarBranchClient::AvatarBranchClient(GhRunner runner) : store_(std::move(runner), avatar_layout) {}

std::expected<ProductImagesBranchClient, std::string> ProductImagesBranchClient::create(GhRunnerOptions options) {
    auto path = locate_gh(options);
    if (!path) return std::unexpected(std::string(gh_not_found_text));
    return ProductImagesBranchClient(GhRunner(*path, std::move(options)));
}

ProductImagesBranchClient::ProductImagesBranchClient(GhRunner runner)
    : store_(std::move(runner), product_images_layout) {}

// The id is put in as given, so the caller should pass one that is_valid_product_id accepts.
std::string ProductImagesBranchClient::product_image_url(std::string_view product_id) {
    return "https://raw.githubusercontent.com/Kestrova/ulvane-outgoing/product-images/images/" +
           std::string(product_id) + ".jpg";
}

}  // namespace parvelo
