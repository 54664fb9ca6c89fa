#pragma once
/** The program's two secrets (the Shopify access token and the Discord bot
 * token), kept out of `config.toml` in the user's keyring.
 *
 * `config.toml` holds only references such as "wincred:shopify/token"; a
 * reference names one keyring entry of the service "parvelo" and is used
 * whole, never parsed. The store holds no state of its own, so it may be
 * copied freely and used from any thread. Nothing here ever logs, shows or
 * writes a secret, and no error message contains one.
 */
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/secrets/secret_backend.h"

namespace parvelo {

enum class SecretStoreErrorKind {
    Missing,
    BackendUnavailable,
    /** Kept for the callers' sake; no operation produces it. */
    InvalidReference,
    WriteFailed,
};

struct SecretStoreError {
    SecretStoreErrorKind kind = SecretStoreErrorKind::BackendUnavailable;
    std::string message;

    /** SecretStoreError { kind: Missing, message: "..." }, the form
     *  diagnostic lines and status texts embed. */
    [[nodiscard]] std::string debug_text() const;
    /** "write_failed: ...", the form shown to the user. */
    [[nodiscard]] std::string display_text() const;

    friend bool operator==(const SecretStoreError&, const SecretStoreError&) = default;
};

/** The name of a kind as the debug text shows it, e.g. "BackendUnavailable". */
[[nodiscard]] std::string_view kind_name(SecretStoreErrorKind kind);

class SecretStore {
public:
    /** The service every entry is filed under. */
    static constexpr std::string_view service_name = "parvelo";
    /** The keyring's limit on the user part (the whole reference), in UTF-8 bytes. */
    static constexpr std::size_t max_reference_bytes = 513;
    /** The limit on a secret: twice its number of UTF-16 code units. */
    static constexpr std::size_t max_secret_utf16_bytes = 2560;

    /** Over the desktop keyring (the Secret Service). */
    SecretStore();
    /** Over the given backend; tests hand in a `MemorySecretBackend`. */
    explicit SecretStore(std::shared_ptr<const platform::SecretBackend> backend);

    /** The secret, or `Missing` when the reference has no entry, or
     *  `BackendUnavailable`. */
    [[nodiscard]] std::expected<std::string, SecretStoreError> get_secret(
        const std::string& reference) const;

    /** Creates or replaces the entry. `BackendUnavailable` (reference too long)
     *  or `WriteFailed`. */
    [[nodiscard]] std::expected<void, SecretStoreError> set_secret(const std::string& reference,
                                                                  std::string_view secret) const;

    /** Removes the entry; a reference with no entry counts as deleted.
     *  `BackendUnavailable` (reference too long) or `WriteFailed`. */
    [[nodiscard]] std::expected<void, SecretStoreError> delete_secret(
        const std::string& reference) const;

    /** The entry's label in the keyring: the reference, a full stop and the
     *  service name. */
    [[nodiscard]] static std::string entry_label(std::string_view reference);

private:
    std::shared_ptr<const platform::SecretBackend> backend_;
};

}  // namespace parvelo
