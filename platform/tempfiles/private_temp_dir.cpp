/*
 * Owns one freshly made folder for the life of an object and puts new files into it. The factories
 * let mkdtemp make the folder and give its path to the object. A non-empty path_ carries the duty
 * to delete, so moves pass that duty to exactly one object and an empty path means nothing is left
 * to remove. write_file adds files until the destructor deletes the whole tree.
 */
#include "platform/tempfiles/private_temp_dir.h"

#include "platform/folders/app_folders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace parvelo::platform {

std::expected<PrivateTempDir, std::string> PrivateTempDir::create() {
    return create_in(temp_dir());
}

std::expected<PrivateTempDir, std::string> PrivateTempDir::create_in(const std::filesystem::path& parent) {
    std::string pattern = (parent / "parvelo-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs a writable, NUL-terminated
    // copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        return std::unexpected("Failed to create temporary folder: " + std::string(std::strerror(errno)));
    }
    return PrivateTempDir(std::filesystem::path(buffer.data()));
}

PrivateTempDir::PrivateTempDir(PrivateTempDir&& other) noexcept : path_(std::move(other.path_)) {
    // A moved-from path has an unspecified value; left non-empty, it would make the source's
    // destructor delete the folder.
    other.path_.clear();
}

PrivateTempDir& PrivateTempDir::operator=(PrivateTempDir&& other) noexcept {
    if (this != &other) {
        remove_all();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

PrivateTempDir::~PrivateTempDir() { remove_all(); }

void PrivateTempDir::remove_all() noexcept {
    if (path_.empty()) return;
    // The error_code overload reports a failed removal here instead of throwing out of a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
}

std::expected<std::filesystem::path, std::string> PrivateTempDir::write_file(
    std::string_view file_name, std::string_view contents) const {
    // Only a bare name may be joined to the folder; anything else could escape it.
    if (file_name.empty() || file_name == "." || file_name == ".." ||
        file_name.find('/') != std::string_view::npos || file_name.find('\0') != std::string_view::npos) {
        return std::unexpected("Invalid temporary file name: " + std::string(file_name));
    }
    const std::filesystem::path target = path_ / std::string(file_name);
    // O_EXCL makes a taken name fail, even one held by a dangling symlink.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::unexpected("Failed to create temporary file: " + std::string(std::strerror(errno)));
    }
    std::size_t written = 0;
    while (written < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            // close may change errno, so the text is taken first.
            const std::string cause = std::strerror(errno);
            ::close(fd);
            return std::unexpected("Failed to write temporary file: " + cause);
        }
        written += static_cast<std::size_t>(n);
    }
    // Some filesystems report a delayed write error only at close.
    if (::close(fd) != 0) {
        return std::unexpected("Failed to write temporary file: " + std::string(std::strerror(errno)));
    }
    return target;
}

}  // namespace parvelo::platform
