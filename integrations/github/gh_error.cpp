/*
 * Sorts failed `gh` runs into error kinds by searching their error output for fixed words, and
 * converts such errors to and from the Project client's type. The issues rule runs from
 * check_gh_status into classify_issue_failure, the Project rule from classify_project_failure into
 * is_auth_failure. Both decode the bytes before searching, so invalid UTF-8 is already replaced in
 * the text a Transport error carries.
 */
#include "integrations/github/gh_error.h"

#include "common/text/case.h"
#include "common/text/utf8.h"

#include "integrations/github/gh_runner.h"

namespace parvelo {

// The same three kinds as the Project client's error; its texts are the ones shown.
std::string GhError::display() const { return to_project_client_error(*this).display_text(); }

std::string GhError::debug_text() const { return to_project_client_error(*this).debug_text(); }

// Lower-casing only ASCII is enough: no non-ASCII character lower-cases to a
// letter of "unauthorized", "forbidden" or "authentication".
GhError classify_issue_failure(std::string_view stderr_bytes) {
    const std::string text = decode_utf8_lossy(stderr_bytes);
    const std::string lowered = ascii_lower(text);
    // Tested before the not-found words, so "404 authentication" gives Unauthorized.
    if (lowered.find("unauthorized") != std::string::npos || lowered.find("forbidden") != std::string::npos ||
        lowered.find("authentication") != std::string::npos) {
        return GhError::unauthorized();
    }
    // Searches the text in its own case: "could not resolve host" does not match and ends as
    // Transport.
    if (text.find("404") != std::string::npos || text.find("Could not resolve") != std::string::npos) {
        return GhError::not_found();
    }
    return GhError::transport(text);
}

std::expected<void, GhError> check_gh_status(const GhRunResult& run) {
    // The exit status alone decides success; a zero run may have written anything to its error
    // output.
    if (run.exit_status == 0) return {};
    return std::unexpected(classify_issue_failure(run.stderr_bytes));
}

bool is_auth_failure(std::string_view stderr_bytes) {
    const std::string lowered = ascii_lower(decode_utf8_lossy(stderr_bytes));
    // "forbidden" is not among these words, so "HTTP 403: Forbidden" is Transport here but
    // Unauthorized for issues.
    return lowered.find("unauthorized") != std::string::npos || lowered.find("authentication") != std::string::npos;
}

GhError classify_project_failure(std::string_view stderr_bytes) {
    if (is_auth_failure(stderr_bytes)) return GhError::unauthorized();
    return GhError::transport(decode_utf8_lossy(stderr_bytes));
}

ProjectClientError to_project_client_error(const GhError& error) {
    switch (error.kind()) {
        case GhError::Kind::Unauthorized: return ProjectClientError::unauthorized();
        case GhError::Kind::NotFound: return ProjectClientError::not_found();
        // Leaves the switch for the return below, the one branch that must carry the text over.
        case GhError::Kind::Transport: break;
    }
    return ProjectClientError::transport(error.text());
}

GhError to_gh_error(const ProjectClientError& error) {
    switch (error.kind) {
        case ProjectClientErrorKind::Unauthorized: return GhError::unauthorized();
        case ProjectClientErrorKind::NotFound: return GhError::not_found();
        case ProjectClientErrorKind::Transport: break;
    }
    return GhError::transport(error.text);
}

}  // namespace parvelo
