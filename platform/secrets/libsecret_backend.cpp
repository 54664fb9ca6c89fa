#include "platform/secrets/libsecret_backend.h"

#include <libsecret/secret.h>

#include <memory>

namespace parvelo::platform {

namespace {

// Our own schema: the two attributes an entry is found by. The name is not
// matched on lookup, so items written by other tools with the same attributes
// count as ours.
const SecretSchema* entry_schema() {
    static const SecretSchema schema = {
        .name = "org.parvelo.Secret",
        .flags = SECRET_SCHEMA_DONT_MATCH_NAME,
        .attributes = {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                       {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        .reserved = 0,
        .reserved1 = nullptr,
        .reserved2 = nullptr,
        .reserved3 = nullptr,
        .reserved4 = nullptr,
        .reserved5 = nullptr,
        .reserved6 = nullptr,
        .reserved7 = nullptr,
    };
    return &schema;
}

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, SecretValueUnref>;

// The table borrows the texts; they outlive every call it is used in.
Attributes attributes_of(const std::string& service, const std::string& user) {
    Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(table.get(), const_cast<char*>("username"), const_cast<char*>(user.c_str()));
    return table;
}

// Failing to reach the Secret Service at all (no session bus, no service on
// it) is told apart from a service that answered with an error.
SecretBackendError error_from(GError* error) {
    SecretBackendError result;
    const bool unreachable = error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
                             error->domain == G_SPAWN_ERROR;
    result.kind = unreachable ? SecretBackendError::Kind::NoAccess : SecretBackendError::Kind::Failure;
    result.detail = error->message != nullptr ? error->message : "unknown error";
    g_error_free(error);
    return result;
}

}  // namespace

std::expected<std::optional<std::string>, SecretBackendError> LibsecretBackend::read(
    const std::string& service, const std::string& user) const {
    const Attributes attributes = attributes_of(service, user);
    GError* error = nullptr;
    const Value value(
        secret_password_lookupv_binary_sync(entry_schema(), attributes.get(), nullptr, &error));
    if (error != nullptr) return std::unexpected(error_from(error));
    if (!value) return std::optional<std::string>();
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::optional<std::string>(std::in_place, bytes, length);
}

std::expected<void, SecretBackendError> LibsecretBackend::write(const std::string& service,
                                                                const std::string& user,
                                                                const std::string& label,
                                                                std::string_view secret) const {
    const Attributes attributes = attributes_of(service, user);
    // secret_value_new copies into the library's non-pageable memory; the
    // length is explicit, so the text may hold any byte.
    const Value value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    GError* error = nullptr;
    // The store replaces an item with the same attributes rather than adding a second.
    const gboolean stored = secret_password_storev_binary_sync(
        entry_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(),
        nullptr, &error);
    if (error != nullptr) return std::unexpected(error_from(error));
    if (stored == FALSE) {
        return std::unexpected(
            SecretBackendError{SecretBackendError::Kind::Failure, "the Secret Service did not store the item"});
    }
    return {};
}

std::expected<void, SecretBackendError> LibsecretBackend::remove(const std::string& service,
                                                                 const std::string& user) const {
    const Attributes attributes = attributes_of(service, user);
    GError* error = nullptr;
    // FALSE without an error means nothing matched: already gone.
    (void)secret_password_clearv_sync(entry_schema(), attributes.get(), nullptr, &error);
    if (error != nullptr) return std::unexpected(error_from(error));
    return {};
}

}  // namespace parvelo::platform
