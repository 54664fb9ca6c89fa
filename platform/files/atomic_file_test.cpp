/*
 * Checks the atomic write on real files, each test in a temporary folder of its own. Besides
 * contents and error values, the tests count the folder's entries, which is how a leftover
 * temporary file would show.
 */
#include "platform/files/atomic_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using parvelo::platform::AtomicWriteStep;
using parvelo::platform::write_file_atomically;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "atomic-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the pattern holds the real path
        // afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Directory iteration includes hidden names and leaves out "." and "..", so the dot-named
    // temporary file would be counted.
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    fs::path dir_;
};

TEST_F(AtomicFile, ReplacesContentsWithAPrivateFileAndLeavesNoTemporary) {
    const auto target = dir_ / "store.json";
    ASSERT_TRUE(write_file_atomically(target, "first, longer text").has_value());
    // The second text is shorter than the first, so leftover old bytes would show. Its length of 9
    // is explicit because the text holds a NUL.
    ASSERT_TRUE(write_file_atomically(target, std::string_view("new\0bytes", 9)).has_value());
    EXPECT_EQ(read_all(target), std::string("new\0bytes", 9));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFile, ReportsTheFailedStepAndKeepsTheFolderClean) {
    auto missing = write_file_atomically(dir_ / "no-such-folder" / "x", "text");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().step, AtomicWriteStep::create);
    EXPECT_EQ(missing.error().error, ENOENT);

    // A non-empty folder in the target's place cannot be renamed over.
    const auto blocked = dir_ / "blocked";
    fs::create_directory(blocked);
    std::ofstream(blocked / "inside") << "kept";
    auto over_folder = write_file_atomically(blocked, "text");
    ASSERT_FALSE(over_folder.has_value());
    EXPECT_EQ(over_folder.error().step, AtomicWriteStep::rename);
    EXPECT_EQ(read_all(blocked / "inside"), "kept");
    // The one entry is the blocked folder itself: the temporary file was removed after the failed
    // rename.
    EXPECT_EQ(entries(), 1u);
}

}  // namespace
