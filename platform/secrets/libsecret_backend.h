#pragma once
/** Secrets in the desktop's Secret Service (gnome-keyring, KWallet's bridge),
 * through libsecret.
 *
 * One item per entry in the default collection, found by the string attributes
 * `service` and `username`, so that an item another tool stored with the same
 * two attributes is found too (the schema name is not matched). The secret is
 * kept as UTF-8 text. Every call is a blocking D-Bus round trip.
 */
#include "platform/secrets/secret_backend.h"

namespace parvelo::platform {

class LibsecretBackend final : public SecretBackend {
public:
    LibsecretBackend() = default;

    [[nodiscard]] std::expected<std::optional<std::string>, SecretBackendError> read(
        const std::string& service, const std::string& user) const override;
    [[nodiscard]] std::expected<void, SecretBackendError> write(const std::string& service,
                                                                const std::string& user,
                                                                const std::string& label,
                                                                std::string_view secret) const override;
    [[nodiscard]] std::expected<void, SecretBackendError> remove(const std::string& service,
                                                                 const std::string& user) const override;
};

}  // namespace parvelo::platform
