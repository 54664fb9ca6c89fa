#pragma once
/** The error of every `gh`-based GitHub client, and the two rules that turn a
 * failed `gh` run into one.
 *
 * The issues client reads a failed run with `check_gh_status` (all three
 * kinds); the Project client with `is_auth_failure` (never `NotFound`). The
 * branch stores report plain texts instead.
 */
#include "service/entities/project_client.h"

#include <expected>
#include <string>
#include <string_view>

namespace parvelo {

struct GhRunResult;

class GhError {
public:
    enum class Kind { Unauthorized, NotFound, Transport };

    [[nodiscard]] static GhError unauthorized() { return GhError(Kind::Unauthorized, {}); }
    [[nodiscard]] static GhError not_found() { return GhError(Kind::NotFound, {}); }
    [[nodiscard]] static GhError transport(std::string text) { return GhError(Kind::Transport, std::move(text)); }

    [[nodiscard]] Kind kind() const { return kind_; }
    /** The payload of `Transport`; empty for the other kinds. */
    [[nodiscard]] const std::string& text() const { return text_; }

    /** "GitHub authentication failed", "GitHub issue not found" or "GitHub transport error: {}". */
    [[nodiscard]] std::string display() const;
    /** "Unauthorized", "NotFound" or Transport("...") with the text quoted by `debug_quote`
     * (common/text/debug_quote.h), the form diagnostic lines embed errors in. */
    [[nodiscard]] std::string debug_text() const;

    friend bool operator==(const GhError&, const GhError&) = default;

private:
    GhError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

/** The issues rule: success for exit status 0, else Unauthorized / NotFound /
 * Transport(error output) by the words in the error output. */
[[nodiscard]] GhError classify_issue_failure(std::string_view stderr_bytes);
[[nodiscard]] std::expected<void, GhError> check_gh_status(const GhRunResult& run);

/** The Project rule: true when the (lower-cased) error output mentions
 * "unauthorized" or "authentication". */
[[nodiscard]] bool is_auth_failure(std::string_view stderr_bytes);
/** The Project rule as an error: Unauthorized, else Transport(error output). */
[[nodiscard]] GhError classify_project_failure(std::string_view stderr_bytes);

/** The Project interface carries the same three kinds and text; these convert
 * without loss so log lines keep the same texts. */
[[nodiscard]] ProjectClientError to_project_client_error(const GhError& error);
[[nodiscard]] GhError to_gh_error(const ProjectClientError& error);

}  // namespace parvelo
