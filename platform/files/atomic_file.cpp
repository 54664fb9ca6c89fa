/*
 * Fills a new temporary file, syncs and closes it, and only then renames it over the target. That
 * order matters: a rename before the sync could leave the target's name on incomplete data after a
 * crash. Once the temporary file exists, each failure path removes it and returns the step with
 * its errno.
 */
#include "platform/files/atomic_file.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace parvelo::platform {

std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                            std::string_view bytes) {
    // For /a/store.json the pattern is /a/.store.json.XXXXXX; the same folder is used because
    // rename cannot cross file systems.
    std::string temp_name = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    // Close-on-exec: a child process started meanwhile on another thread must not inherit it.
    const int fd = ::mkostemp(temp_name.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(AtomicWriteError{AtomicWriteStep::create, errno});
    const auto fail = [&](AtomicWriteStep step, int error) -> std::expected<void, AtomicWriteError> {
        ::unlink(temp_name.c_str());
        // The caller's errno arrives by value, so the unlink above cannot overwrite it.
        return std::unexpected(AtomicWriteError{step, error});
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A write may take fewer bytes than asked, so each round continues after those already
        // written.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return fail(AtomicWriteStep::write, error);
        }
        written += static_cast<std::size_t>(n);
    }
    // The descriptor is closed even when the sync fails; the sync's error is the one worth reporting.
    const int sync_result = ::fsync(fd);
    const int sync_error = errno;
    const int close_result = ::close(fd);
    if (sync_result != 0) return fail(AtomicWriteStep::flush, sync_error);
    if (close_result != 0) return fail(AtomicWriteStep::flush, errno);
    if (::rename(temp_name.c_str(), target.c_str()) != 0) return fail(AtomicWriteStep::rename, errno);
    return {};
}

}  // namespace parvelo::platform
