#pragma once
/** Where the program's secrets are kept: one entry per (service, user) pair,
 * holding the secret's bytes.
 *
 * The secret store of the service layer keeps its rules (limits, texts,
 * encoding) above this interface; a backend only stores, finds and removes
 * entries. The real one is the desktop's Secret Service (`LibsecretBackend`);
 * tests use `MemorySecretBackend`. Backends keep no state between calls that
 * callers could see, and may be called from any thread.
 */
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace parvelo::platform {

/** Why a backend call failed. `detail` is the backend's own text; it never
 *  holds a secret. */
struct SecretBackendError {
    enum class Kind {
        /** The secure storage could not be reached at all (no session, no service). */
        NoAccess,
        /** It was reached and refused or failed the request. */
        Failure,
    };
    Kind kind = Kind::Failure;
    std::string detail;

    friend bool operator==(const SecretBackendError&, const SecretBackendError&) = default;
};

class SecretBackend {
public:
    virtual ~SecretBackend() = default;

    /** The stored bytes of the entry, or none when there is no entry. */
    [[nodiscard]] virtual std::expected<std::optional<std::string>, SecretBackendError> read(
        const std::string& service, const std::string& user) const = 0;

    /** Creates the entry, or replaces the one with the same service and user.
     *  `label` is the entry's human-readable name in the keyring. */
    [[nodiscard]] virtual std::expected<void, SecretBackendError> write(
        const std::string& service, const std::string& user, const std::string& label,
        std::string_view secret) const = 0;

    /** Removes the entry; an entry that is not there counts as removed. */
    [[nodiscard]] virtual std::expected<void, SecretBackendError> remove(
        const std::string& service, const std::string& user) const = 0;

protected:
    SecretBackend() = default;
    SecretBackend(const SecretBackend&) = default;
    SecretBackend& operator=(const SecretBackend&) = default;
};

}  // namespace parvelo::platform
