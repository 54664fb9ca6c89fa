// The libsecret backend when no Secret Service can be reached: the test's
// environment points the session bus at a socket that does not exist.
#include "platform/secrets/libsecret_backend.h"

#include <gtest/gtest.h>

namespace parvelo::platform {
namespace {

TEST(LibsecretUnreachable, EveryOperationReportsNoAccess) {
    const LibsecretBackend backend;
    const auto read = backend.read("parvelo-test", "user");
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, SecretBackendError::Kind::NoAccess);
    EXPECT_FALSE(read.error().detail.empty());

    const auto written = backend.write("parvelo-test", "user", "label", "never-shown");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, SecretBackendError::Kind::NoAccess);
    EXPECT_EQ(written.error().detail.find("never-shown"), std::string::npos);

    const auto removed = backend.remove("parvelo-test", "user");
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().kind, SecretBackendError::Kind::NoAccess);
}

}  // namespace
}  // namespace parvelo::platform
