#pragma once
/** A secret backend that keeps its entries in memory, for tests.
 *
 * Besides the backend operations it lets a test look at what was stored
 * (label and bytes), plant raw bytes as another tool would, and make every
 * call fail as an unreachable or failing keyring would.
 */
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/secrets/secret_backend.h"

namespace parvelo::platform {

class MemorySecretBackend final : public SecretBackend {
public:
    struct Entry {
        std::string label;
        std::string secret;

        friend bool operator==(const Entry&, const Entry&) = default;
    };
    using Key = std::pair<std::string, std::string>;  ///< service, user

    [[nodiscard]] std::expected<std::optional<std::string>, SecretBackendError> read(
        const std::string& service, const std::string& user) const override {
        const std::lock_guard lock(mutex_);
        ++calls_;
        if (failure_) return std::unexpected(*failure_);
        const auto found = entries_.find({service, user});
        if (found == entries_.end()) return std::optional<std::string>();
        return found->second.secret;
    }

    [[nodiscard]] std::expected<void, SecretBackendError> write(const std::string& service,
                                                                const std::string& user,
                                                                const std::string& label,
                                                                std::string_view secret) const override {
        const std::lock_guard lock(mutex_);
        ++calls_;
        if (failure_) return std::unexpected(*failure_);
        entries_[{service, user}] = Entry{label, std::string(secret)};
        return {};
    }

    [[nodiscard]] std::expected<void, SecretBackendError> remove(const std::string& service,
                                                                 const std::string& user) const override {
        const std::lock_guard lock(mutex_);
        ++calls_;
        if (failure_) return std::unexpected(*failure_);
        entries_.erase({service, user});
        return {};
    }

    /** Every later call fails with `failure`, until it is cleared with none. */
    void set_failure(std::optional<SecretBackendError> failure) {
        const std::lock_guard lock(mutex_);
        failure_ = std::move(failure);
    }

    /** Stores raw bytes directly, the way another program might have. */
    void plant(const std::string& service, const std::string& user, std::string label,
               std::string bytes) {
        const std::lock_guard lock(mutex_);
        entries_[{service, user}] = Entry{std::move(label), std::move(bytes)};
    }

    [[nodiscard]] std::map<Key, Entry> entries() const {
        const std::lock_guard lock(mutex_);
        return entries_;
    }

    /** How many backend operations were made (failed ones included). */
    [[nodiscard]] int calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::map<Key, Entry> entries_;
    mutable int calls_ = 0;
    std::optional<SecretBackendError> failure_;
};

}  // namespace parvelo::platform
