// The libsecret backend against a real Secret Service (scripts/with-keyring.sh
// starts a private one). Skipped where none was started for the tests.
#include "platform/secrets/libsecret_backend.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace parvelo::platform {
namespace {

// The tests share one keyring and its entries outlive a test, so each test uses names of its own
// and removes what it wrote.
class LibsecretBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the variable's presence counts, not its value. Skipping in SetUp keeps the test
        // body from running.
        if (std::getenv("PARVELO_KEYRING_AVAILABLE") == nullptr) {
            GTEST_SKIP() << "no private Secret Service session (run under scripts/with-keyring.sh)";
        }
    }
    // Prefixes the running test's name, as in "OverwriteReplacesTheSecret/entry", so two tests
    // using the same tail do not meet.
    std::string user(const std::string& tail) const {
        return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/" + tail;
    }
    // The entry's bytes; a failed read fails the test.
    std::optional<std::string> read_ok(const std::string& service, const std::string& name) const {
        auto read = backend.read(service, name);
        // A failed read and a missing entry both come back as none; this check is what tells them
        // apart, by failing the test.
        EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().detail);
        return read ? *read : std::nullopt;
    }
    LibsecretBackend backend;
};

TEST_F(LibsecretBackendTest, WriteReadRemoveRoundTrip) {
    const std::string name = user("entry");
    ASSERT_TRUE(backend.write("parvelo-test", name, "label one", "the secret").has_value());
    EXPECT_EQ(read_ok("parvelo-test", name), std::optional<std::string>("the secret"));
    ASSERT_TRUE(backend.remove("parvelo-test", name).has_value());
    EXPECT_EQ(read_ok("parvelo-test", name), std::optional<std::string>());
}

// The second remove repeats the first on purpose: removing what is not there succeeds however
// often it is done.
TEST_F(LibsecretBackendTest, AMissingEntryReadsAsNoneAndRemovesFine) {
    EXPECT_EQ(read_ok("parvelo-test", user("absent")), std::optional<std::string>());
    EXPECT_TRUE(backend.remove("parvelo-test", user("absent")).has_value());
    EXPECT_TRUE(backend.remove("parvelo-test", user("absent")).has_value());
}

TEST_F(LibsecretBackendTest, OverwriteReplacesTheSecret) {
    const std::string name = user("entry");
    ASSERT_TRUE(backend.write("parvelo-test", name, "label", "old").has_value());
    ASSERT_TRUE(backend.write("parvelo-test", name, "label", "new").has_value());
    EXPECT_EQ(read_ok("parvelo-test", name), std::optional<std::string>("new"));
    ASSERT_TRUE(backend.remove("parvelo-test", name).has_value());
    // Reading none after a single remove also shows that the overwrite left no older item to be
    // found.
    EXPECT_EQ(read_ok("parvelo-test", name), std::optional<std::string>())
        << "one remove leaves nothing behind, so there was only one item";
}

TEST_F(LibsecretBackendTest, BytesComeBackExactly) {
    const std::string name = user("entry");
    // The length is given because a NUL would otherwise end the text after 3 bytes: 11 bytes up to
    // and including the space, plus a 4-byte UTF-8 character, make 15.
    const std::string bytes("nul\0inside \xF0\x9F\x94\x91", 15);
    ASSERT_TRUE(backend.write("parvelo-test", name, "label", bytes).has_value());
    EXPECT_EQ(read_ok("parvelo-test", name), std::optional<std::string>(bytes));
    ASSERT_TRUE(backend.remove("parvelo-test", name).has_value());
}

// The second and third entries each differ from the first in just one attribute, so a lookup that
// ignored either the service or the user would return the wrong secret.
TEST_F(LibsecretBackendTest, ServiceAndUserBothNameTheEntry) {
    const std::string name = user("entry");
    ASSERT_TRUE(backend.write("parvelo-test", name, "a", "one").has_value());
    ASSERT_TRUE(backend.write("parvelo-other", name, "b", "two").has_value());
    ASSERT_TRUE(backend.write("parvelo-test", name + "2", "c", "three").has_value());
    EXPECT_EQ(read_ok("parvelo-test", name), std::optional<std::string>("one"));
    EXPECT_EQ(read_ok("parvelo-other", name), std::optional<std::string>("two"));
    // Removal must match on both attributes too: the two neighbours stay readable afterwards.
    ASSERT_TRUE(backend.remove("parvelo-test", name).has_value());
    EXPECT_EQ(read_ok("parvelo-other", name), std::optional<std::string>("two"));
    EXPECT_EQ(read_ok("parvelo-test", name + "2"), std::optional<std::string>("three"));
    ASSERT_TRUE(backend.remove("parvelo-other", name).has_value());
    ASSERT_TRUE(backend.remove("parvelo-test", name + "2").has_value());
}

}  // namespace
}  // namespace parvelo::platform
