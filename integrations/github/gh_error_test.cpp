/*
 * Pins down how error output maps to GhError under the issues and the Project rule, and which
 * texts those errors produce. One table feeds the same bytes to both rules, so their differences
 * show side by side. The other tests cover a zero exit status, the exact display and debug texts,
 * and the round trip through ProjectClientError.
 */
#include "integrations/github/gh_error.h"

#include "integrations/github/gh_runner.h"

#include <gtest/gtest.h>

namespace parvelo {
namespace {

// One error output with the result expected from each rule; `name` labels the row in failure
// messages.
struct ClassifyCase {
    std::string name;
    std::string stderr_text;
    GhError issues;
    GhError project;
};

TEST(GhError, FailedRunsAreClassifiedByTheIssuesAndTheProjectRule) {
    // Rows where the two expected columns differ mark where the rules part: 403, 404 and "Could
    // not resolve". The last row's single byte FF comes back as EF BF BD, the UTF-8 form of the
    // replacement character U+FFFD.
    const std::vector<ClassifyCase> cases = {
        {"unauthorized", "HTTP 401: Unauthorized", GhError::unauthorized(), GhError::unauthorized()},
        {"authentication_any_case", "AUTHENTICATION required", GhError::unauthorized(), GhError::unauthorized()},
        {"capital_authentication", "Authentication failed", GhError::unauthorized(), GhError::unauthorized()},
        {"forbidden", "HTTP 403: Forbidden", GhError::unauthorized(), GhError::transport("HTTP 403: Forbidden")},
        {"not_found_404", "HTTP 404: Not Found", GhError::not_found(), GhError::transport("HTTP 404: Not Found")},
        {"could_not_resolve", "GraphQL: Could not resolve to an Issue", GhError::not_found(),
         GhError::transport("GraphQL: Could not resolve to an Issue")},
        {"could_not_resolve_lower_case", "could not resolve host", GhError::transport("could not resolve host"),
         GhError::transport("could not resolve host")},
        {"404_and_authentication", "404 authentication", GhError::unauthorized(), GhError::unauthorized()},
        {"empty", "", GhError::transport(""), GhError::transport("")},
        {"untrimmed", "  boom\n", GhError::transport("  boom\n"), GhError::transport("  boom\n")},
        {"invalid_utf8", "bad \xFF byte", GhError::transport("bad \xEF\xBF\xBD byte"),
         GhError::transport("bad \xEF\xBF\xBD byte")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Any nonzero status would do; the standard output is filled in to show that it has no
        // part in the result.
        const GhRunResult run{1, "ignored stdout", c.stderr_text};
        const auto issues = check_gh_status(run);
        // Must be an ASSERT: error() may not be called on an expected that holds a value.
        ASSERT_FALSE(issues.has_value());
        EXPECT_EQ(issues.error(), c.issues);
        EXPECT_EQ(classify_project_failure(c.stderr_text), c.project);
        // The expected flag follows from the Project column, so a new row needs no field for it.
        EXPECT_EQ(is_auth_failure(c.stderr_text), c.project.kind() == GhError::Kind::Unauthorized);
    }
}

TEST(GhError, ExitStatusZeroSucceedsWhateverTheErrorOutputSays) {
    // The text holds words of both kinds, so it would be an error under any other status.
    EXPECT_TRUE(check_gh_status(GhRunResult{0, "", "unauthorized 404"}).has_value());
}

TEST(GhError, DisplayAndDebugTexts) {
    EXPECT_EQ(GhError::unauthorized().display(), "GitHub authentication failed");
    EXPECT_EQ(GhError::not_found().display(), "GitHub issue not found");
    EXPECT_EQ(GhError::transport("").display(), "GitHub transport error: ");
    EXPECT_EQ(GhError::transport("x").display(), "GitHub transport error: x");
    EXPECT_EQ(GhError::unauthorized().debug_text(), "Unauthorized");
    EXPECT_EQ(GhError::not_found().debug_text(), "NotFound");
    EXPECT_EQ(GhError::transport("line\n\"q\" \\ \t\x01").debug_text(),
              "Transport(\"line\\n\\\"q\\\" \\\\ \\t\\u{1}\")");
}

TEST(GhError, ConvertsToAndFromTheProjectClientErrorWithoutLoss) {
    for (const GhError& e : {GhError::unauthorized(), GhError::not_found(), GhError::transport("t")}) {
        const ProjectClientError p = to_project_client_error(e);
        EXPECT_EQ(p.display_text(), e.display());
        EXPECT_EQ(p.debug_text(), e.debug_text());
        // Compares kind and text together, so the Transport case also shows that "t" survives both
        // conversions.
        EXPECT_EQ(to_gh_error(p), e);
    }
}

}  // namespace
}  // namespace parvelo
