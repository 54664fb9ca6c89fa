#pragma once
/** A folder only this process can read, for the files handed to child processes.
 *
 * The body and upload files given to `gh` keep their fixed names
 * ("par-velo-issue-body.txt", ...). In a shared temporary folder a fixed name
 * could be pre-created or symlinked by another user, so the names live inside
 * a fresh mkdtemp folder (mode 0700) and every file is created exclusively with
 * mode 0600. The folder and everything in it are removed when the object dies.
 */
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace parvelo::platform {

class PrivateTempDir {
public:
    /** Makes a new private folder below `parent` (default: temp_dir()). */
    [[nodiscard]] static std::expected<PrivateTempDir, std::string> create();
    [[nodiscard]] static std::expected<PrivateTempDir, std::string> create_in(const std::filesystem::path& parent);

    PrivateTempDir(PrivateTempDir&& other) noexcept;
    PrivateTempDir& operator=(PrivateTempDir&& other) noexcept;
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;
    ~PrivateTempDir();

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    /** Creates `file_name` (a bare name, no folders) with `contents`; fails if it exists. */
    [[nodiscard]] std::expected<std::filesystem::path, std::string> write_file(
        std::string_view file_name, std::string_view contents) const;

private:
    explicit PrivateTempDir(std::filesystem::path path) : path_(std::move(path)) {}
    void remove_all() noexcept;
    std::filesystem::path path_;
};

}  // namespace parvelo::platform
