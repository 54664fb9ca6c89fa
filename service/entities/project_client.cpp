/*
 * Builds the errors a Project request can fail with and renders them as user text or debug text;
 * the Transport text alone varies, since the other two kinds carry none.
 */
#include "service/entities/project_client.h"

#include <utility>

#include "common/text/debug_quote.h"

namespace parvelo {

ProjectClientError ProjectClientError::unauthorized() {
    return {ProjectClientErrorKind::Unauthorized, {}};
}

ProjectClientError ProjectClientError::not_found() {
    return {ProjectClientErrorKind::NotFound, {}};
}

ProjectClientError ProjectClientError::transport(std::string text) {
    return {ProjectClientErrorKind::Transport, std::move(text)};
}

std::string ProjectClientError::display_text() const {
    switch (kind) {
        case ProjectClientErrorKind::Unauthorized: return "GitHub authentication failed";
        case ProjectClientErrorKind::NotFound: return "GitHub issue not found";
        case ProjectClientErrorKind::Transport: break;
    }
    // Transport breaks out of the switch to here, and so would a value outside the enum, so every
    // path returns a text.
    return "GitHub transport error: " + text;
}

std::string ProjectClientError::debug_text() const {
    switch (kind) {
        case ProjectClientErrorKind::Unauthorized: return "Unauthorized";
        case ProjectClientErrorKind::NotFound: return "NotFound";
        case ProjectClientErrorKind::Transport: break;
    }
    return "Transport(" + debug_quote(text) + ")";
}

}  // namespace parvelo
