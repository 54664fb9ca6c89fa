/*
 * Keeps secrets as keyring entries filed under one service name, with the caller's whole reference
 * as the user part. Each operation first checks the reference's length, then makes one call to the
 * backend and turns a backend failure into a SecretStoreError whose message starts with the step
 * that failed. Text is checked in both directions: a secret must be well-formed UTF-8 before it is
 * written, and what the backend returns is checked again before it is handed out. The backend
 * pointer is the sole member, so copies of a store work on the same backend.
 */
#include "service/secrets/secret_store.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "platform/secrets/libsecret_backend.h"
#include "common/text/debug_quote.h"
#include "common/text/utf8.h"

namespace parvelo {

namespace {

// The attribute is named in the message but its value is not, so a secret that is too long does
// not leak into an error text.
std::string too_long_cause(std::string_view attribute, std::size_t limit) {
    return "Attribute '" + std::string(attribute) + "' is longer than platform limit of " +
           std::to_string(limit) + " chars";
}

constexpr std::string_view kNotUtf8Cause = "Data is not UTF-8 encoded";

std::string backend_cause(const platform::SecretBackendError& error) {
    switch (error.kind) {
        case platform::SecretBackendError::Kind::NoAccess:
            return "Couldn't access platform secure storage: " + error.detail;
        case platform::SecretBackendError::Kind::Failure: break;
    }
    // Failure breaks out of the switch to this return, which also gives a value outside the enum a
    // usable text.
    return "Platform secure storage failure: " + error.detail;
}

SecretStoreError error(SecretStoreErrorKind kind, std::string_view prefix, std::string_view cause) {
    return {kind, std::string(prefix) + std::string(cause)};
}

// The first step of every operation: the reference is the entry's user part
// and must fit the keyring's limit on it.
std::optional<SecretStoreError> check_reference(const std::string& reference) {
    // The limit itself still passes: 513 bytes are accepted and 514 refused. The count is in
    // bytes, so a reference with non-ASCII characters reaches it with fewer characters.
    if (reference.size() <= SecretStore::max_reference_bytes) return std::nullopt;
    return error(SecretStoreErrorKind::BackendUnavailable, "failed to create credential entry: ",
                 too_long_cause("user", SecretStore::max_reference_bytes));
}

// The number of UTF-16 code units the text takes, or none when it is not
// well-formed UTF-8.
std::optional<std::size_t> utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t cp = 0;
        const std::size_t len = decode_utf8_at(text, i, cp);
        // A length of 0 marks malformed input. Returning here also keeps the loop finite, because
        // i would no longer advance.
        if (len == 0) return std::nullopt;
        // Code points from U+10000 up need a surrogate pair in UTF-16. A euro sign (3 bytes of
        // UTF-8) thus counts 1, and a key emoji (4 bytes) counts 2.
        units += cp >= 0x10000 ? 2 : 1;
        i += len;
    }
    return units;
}

}  // namespace

std::string_view kind_name(SecretStoreErrorKind kind) {
    switch (kind) {
        case SecretStoreErrorKind::Missing: return "Missing";
        case SecretStoreErrorKind::BackendUnavailable: return "BackendUnavailable";
        case SecretStoreErrorKind::InvalidReference: return "InvalidReference";
        case SecretStoreErrorKind::WriteFailed: return "WriteFailed";
    }
    return "BackendUnavailable";
}

std::string SecretStoreError::debug_text() const {
    return "SecretStoreError { kind: " + std::string(kind_name(kind)) +
           ", message: " + debug_quote(message) + " }";
}

std::string SecretStoreError::display_text() const {
    std::string_view name = "backend_unavailable";
    switch (kind) {
        case SecretStoreErrorKind::Missing: name = "missing"; break;
        case SecretStoreErrorKind::BackendUnavailable: name = "backend_unavailable"; break;
        case SecretStoreErrorKind::InvalidReference: name = "invalid_reference"; break;
        case SecretStoreErrorKind::WriteFailed: name = "write_failed"; break;
    }
    return std::string(name) + ": " + message;
}

SecretStore::SecretStore() : backend_(std::make_shared<platform::LibsecretBackend>()) {}

SecretStore::SecretStore(std::shared_ptr<const platform::SecretBackend> backend)
    : backend_(std::move(backend)) {}

std::string SecretStore::entry_label(std::string_view reference) {
    return std::string(reference) + "." + std::string(service_name);
}

std::expected<std::string, SecretStoreError> SecretStore::get_secret(
    const std::string& reference) const {
    // Returning before the backend is touched means an overlong reference is reported as
    // BackendUnavailable even when the keyring itself works.
    if (auto failure = check_reference(reference)) return std::unexpected(std::move(*failure));
    auto stored = backend_->read(std::string(service_name), reference);
    if (!stored) {
        return std::unexpected(error(SecretStoreErrorKind::BackendUnavailable,
                                     "credential store error: ", backend_cause(stored.error())));
    }
    // The result has two layers: the outer one says whether the backend could answer, the inner
    // one whether an entry exists. An entry holding an empty secret is a value, not Missing.
    if (!stored->has_value()) {
        return std::unexpected(SecretStoreError{SecretStoreErrorKind::Missing,
                                                "no credential found for reference: " + reference});
    }
    // An entry written by another tool may hold bytes that are no text at all.
    if (!utf16_length(**stored)) {
        return std::unexpected(
            error(SecretStoreErrorKind::BackendUnavailable, "credential store error: ", kNotUtf8Cause));
    }
    return std::move(**stored);
}

std::expected<void, SecretStoreError> SecretStore::set_secret(const std::string& reference,
                                                             std::string_view secret) const {
    if (auto failure = check_reference(reference)) return std::unexpected(std::move(*failure));
    constexpr std::string_view prefix = "failed to write credential: ";
    const std::optional<std::size_t> units = utf16_length(secret);
    // Refused rather than stored: such bytes could never be read back as a secret.
    if (!units) return std::unexpected(error(SecretStoreErrorKind::WriteFailed, prefix, kNotUtf8Cause));
    // The limit is the one the Windows credential store puts on a secret,
    // kept so a secret that works here works with every build.
    if (*units * 2 > max_secret_utf16_bytes) {
        return std::unexpected(
            error(SecretStoreErrorKind::WriteFailed, prefix,
                  too_long_cause("password encoded as UTF-16", max_secret_utf16_bytes)));
    }
    auto written = backend_->write(std::string(service_name), reference, entry_label(reference), secret);
    if (!written) {
        return std::unexpected(
            error(SecretStoreErrorKind::WriteFailed, prefix, backend_cause(written.error())));
    }
    return {};
}

std::expected<void, SecretStoreError> SecretStore::delete_secret(const std::string& reference) const {
    if (auto failure = check_reference(reference)) return std::unexpected(std::move(*failure));
    auto removed = backend_->remove(std::string(service_name), reference);
    // A failed removal is reported as WriteFailed, the same kind as a failed write; the message
    // prefix tells the two apart.
    if (!removed) {
        return std::unexpected(error(SecretStoreErrorKind::WriteFailed, "failed to delete credential: ",
                                     backend_cause(removed.error())));
    }
    return {};
}

}  // namespace parvelo
