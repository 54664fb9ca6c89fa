/*
 * Checks the folder's life and its file rules on the real filesystem: modes, contents, refusal of
 * taken or unsuitable names, and removal at scope end. Each test makes its own folder below the
 * default parent, and the helpers read modes and bytes back without going through the class.
 */
#include "platform/tempfiles/private_temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

using parvelo::platform::PrivateTempDir;

std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// lstat reports on a link itself, not its target; the mask drops the file-type bits, so a folder
// gives 0700 rather than 040700.
mode_t mode_of(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0);
    return st.st_mode & 0777;
}

TEST(PrivateTempDir, FilesArePrivateAndRemovedWithTheFolder) {
    // Declared outside the block because both paths are checked after dir is destroyed.
    std::filesystem::path folder, file;
    {
        auto dir = PrivateTempDir::create();
        ASSERT_TRUE(dir.has_value()) << dir.error();
        folder = dir->path();
        EXPECT_EQ(mode_of(folder), 0700u);
        auto written = dir->write_file("par-velo-issue-body.txt", "body\ntext");
        ASSERT_TRUE(written.has_value()) << written.error();
        file = *written;
        EXPECT_EQ(file.parent_path(), folder);
        EXPECT_EQ(mode_of(file), 0600u);
        EXPECT_EQ(read_all(file), "body\ntext");
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(PrivateTempDir, RefusesExistingFilesAndSymlinks) {
    auto dir = PrivateTempDir::create();
    ASSERT_TRUE(dir.has_value());
    ASSERT_TRUE(dir->write_file("a.txt", "one").has_value());
    EXPECT_FALSE(dir->write_file("a.txt", "two").has_value());
    // The refused second write must not have truncated the first file.
    EXPECT_EQ(read_all(dir->path() / "a.txt"), "one");

    // The refusal is for the link itself, whether or not its target exists.
    std::filesystem::create_symlink("/etc/hostname", dir->path() / "link.txt");
    EXPECT_FALSE(dir->write_file("link.txt", "x").has_value());
}

TEST(PrivateTempDir, RefusesNamesThatLeaveTheFolder) {
    auto dir = PrivateTempDir::create();
    ASSERT_TRUE(dir.has_value());
    for (const char* bad : {"", ".", "..", "../escape.txt", "sub/file.txt"}) {
        auto r = dir->write_file(bad, "x");
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_NE(r.error().find("Invalid temporary file name"), std::string::npos);
    }
}

}  // namespace
