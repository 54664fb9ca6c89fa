/*
 * Checks SecretStore against an in-memory backend: how entries are named, which secrets and
 * references fit, and how failures are reported. The store and the test hold the same backend
 * pointer, so a test can drive the store from the front and then inspect, plant or break things
 * behind it. Parameterised suites run one test body over a table of cases, and the tables carry
 * the expected results. Every test that needs a backend starts with a new one, so no entry or
 * injected failure passes from one case to the next. The last tests need no backend, since they
 * only check how an error is turned into text.
 */
#include "service/secrets/secret_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/secrets/memory_secret_backend.h"

namespace parvelo {
namespace {

using platform::MemorySecretBackend;
using platform::SecretBackendError;
using ::testing::TestWithParam;
using ::testing::ValuesIn;

// The count is in pieces, not bytes: a two-byte piece repeated 256 times gives 512 bytes. The
// limit tests below depend on that difference.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

class SecretStoreTest : public ::testing::Test {
protected:
    // Must stay declared before the store: members are initialised in declaration order, and the
    // store is built from this pointer.
    std::shared_ptr<MemorySecretBackend> backend = std::make_shared<MemorySecretBackend>();
    SecretStore store{backend};
};

// ---------------------------------------------------------------- references

class SecretReferences : public TestWithParam<std::string> {};

// A reference is never parsed: whatever its form, the whole text is the user
// part of the entry, and the label is the reference, a full stop and "parvelo".
TEST_P(SecretReferences, AreUsedWholeAsTheEntryName) {
    auto backend = std::make_shared<MemorySecretBackend>();
    const SecretStore store(backend);
    const std::string& reference = GetParam();

    ASSERT_TRUE(store.set_secret(reference, "s3cr3t").has_value());
    // Held by value, so it stays a snapshot from before the deletion below; the final check
    // therefore has to ask the backend again.
    const auto entries = backend->entries();
    // Has to stop the test on failure, because the next lines dereference begin().
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries.begin()->first, (MemorySecretBackend::Key{"parvelo", reference}));
    EXPECT_EQ(entries.begin()->second.label, reference + ".parvelo");
    EXPECT_EQ(entries.begin()->second.secret, "s3cr3t");
    EXPECT_EQ(SecretStore::entry_label(reference), reference + ".parvelo");

    // Comparing the result directly with a string holds only if the result has a value and that
    // value is equal; an error counts as unequal.
    EXPECT_EQ(store.get_secret(reference), "s3cr3t");
    ASSERT_TRUE(store.delete_secret(reference).has_value());
    EXPECT_TRUE(backend->entries().empty());
}

// The last two references are exactly 513 bytes long, the longest accepted: 513 one-byte letters,
// and 256 * 2 + 1 bytes. One byte more is refused in ReferenceLimit. The empty reference is valid
// too and gives the label ".parvelo".
INSTANTIATE_TEST_SUITE_P(Forms, SecretReferences,
                         ValuesIn(std::vector<std::string>{
                             "wincred:shopify/token",
                             "wincred:discord/bot-token",
                             "no-prefix",
                             "",
                             "wincred:",
                             "WINCRED:Shopify/Token",
                             "wincred:a:b/c d\\e",
                             repeat("r", 513),
                             repeat("\xC3\xA9", 256) + "x",  // 513 bytes of UTF-8
                         }));

// Keeping, replacing, missing and deleting entries run over both backends:
// secret_store_backends_test.cpp.

// ---------------------------------------------------------------- secrets and limits

struct SecretCase {
    // Becomes the suffix of the test name, so it must be unique within its table and use only
    // letters, digits and underscores.
    const char* name;
    std::string secret;
    // Chooses which half of the test runs: a read that returns the new secret, or a refusal that
    // leaves the old one.
    bool stored;
};

class SecretValues : public TestWithParam<SecretCase> {};

TEST_P(SecretValues, AreStoredWithinTheLimitAndRefusedBeyondIt) {
    auto backend = std::make_shared<MemorySecretBackend>();
    const SecretStore store(backend);
    // Gives the refused cases something to lose: without an earlier value, a write that wiped the
    // entry before failing could not be told from one that never touched it.
    ASSERT_TRUE(store.set_secret("wincred:shopify/token", "previous").has_value());

    const auto set = store.set_secret("wincred:shopify/token", GetParam().secret);
    if (GetParam().stored) {
        // The streamed error() is evaluated only when the assertion fails, which is the only time
        // the result holds an error.
        ASSERT_TRUE(set.has_value()) << set.error().debug_text();
        EXPECT_EQ(store.get_secret("wincred:shopify/token"), GetParam().secret);
        return;
    }
    ASSERT_FALSE(set.has_value());
    EXPECT_EQ(set.error(),
              (SecretStoreError{SecretStoreErrorKind::WriteFailed,
                                "failed to write credential: Attribute 'password encoded as UTF-16' is "
                                "longer than platform limit of 2560 chars"}));
    EXPECT_EQ(store.get_secret("wincred:shopify/token"), "previous") << "a refused write changes nothing";
}

// The limit is 1280 UTF-16 units, which at two bytes a unit is the 2560 named in the message. So
// 640 astral characters make 640 * 2 = 1280 units and fit, while 641 make 1282 and do not. The
// explicit length 3 in the last case keeps the text after the NUL, where a plain literal would end
// at "a".
INSTANTIATE_TEST_SUITE_P(
    Lengths, SecretValues,
    ValuesIn(std::vector<SecretCase>{
        {"empty", "", true},
        {"ascii_1280_units", repeat("a", 1280), true},
        {"ascii_1281_units", repeat("a", 1281), false},
        // Two UTF-8 bytes but one UTF-16 unit each: the limit counts units.
        {"latin_1280_units", repeat("\xC3\xA9", 1280), true},
        {"latin_1281_units", repeat("\xC3\xA9", 1281), false},
        // Outside the Basic Multilingual Plane: two units (a surrogate pair) each.
        {"astral_640_chars", repeat("\xF0\x9F\x94\x91", 640), true},
        {"astral_641_chars", repeat("\xF0\x9F\x94\x91", 641), false},
        {"astral_mixed", "key \xF0\x9F\x94\x91 \xE2\x82\xAC", true},
        {"embedded_nul", std::string("a\0b", 3), true},
    }),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The byte 0xFF never occurs in UTF-8. The empty backend afterwards shows that the refusal leaves
// no partial entry behind.
TEST_F(SecretStoreTest, ASecretThatIsNoUtf8TextIsRefused) {
    const auto set = store.set_secret("wincred:shopify/token", "ok\xFF\xFE");
    ASSERT_FALSE(set.has_value());
    EXPECT_EQ(set.error(), (SecretStoreError{SecretStoreErrorKind::WriteFailed,
                                             "failed to write credential: Data is not UTF-8 encoded"}));
    EXPECT_TRUE(backend->entries().empty());
}

// Planting goes round the store, whose own writes refuse such text. 0xC3 opens a two-byte
// sequence, but "(" is no continuation byte. The same fault is BackendUnavailable on reading and
// WriteFailed on writing.
TEST_F(SecretStoreTest, AStoredEntryThatIsNoUtf8TextCannotBeRead) {
    backend->plant("parvelo", "wincred:shopify/token", "wincred:shopify/token.parvelo", "\xC3(");
    const auto got = store.get_secret("wincred:shopify/token");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), (SecretStoreError{SecretStoreErrorKind::BackendUnavailable,
                                             "credential store error: Data is not UTF-8 encoded"}));
}

// The user part matches exactly and only the service differs, so the lookup must use both halves
// of the key.
TEST_F(SecretStoreTest, AnEntryOfAnotherServiceIsNotOurs) {
    backend->plant("other-app", "wincred:shopify/token", "x", "theirs");
    EXPECT_EQ(store.get_secret("wincred:shopify/token").error().kind, SecretStoreErrorKind::Missing);
}

// ---------------------------------------------------------------- failures

struct FailureCase {
    const char* name;
    // Wraps one store operation and reduces its result to an error, so that a single test body can
    // cover get, set and delete.
    std::function<SecretStoreError(const SecretStore&)> call;
    SecretStoreError expected;
};

// Brings both result types down to a plain error for comparison. A success yields a default error,
// because calling error() on a result that holds a value is undefined.
SecretStoreError error_of(const std::expected<std::string, SecretStoreError>& result) {
    return result.has_value() ? SecretStoreError{} : result.error();
}
SecretStoreError error_of(const std::expected<void, SecretStoreError>& result) {
    return result.has_value() ? SecretStoreError{} : result.error();
}

const std::string kTooLong = repeat("r", 514);
const std::string kTooLongWide = repeat("\xC3\xA9", 257);  // 514 bytes, 257 characters
// Shared by all operations: an overlong reference is BackendUnavailable even for set and delete,
// whose backend failures are WriteFailed.
const SecretStoreError kReferenceTooLong{
    SecretStoreErrorKind::BackendUnavailable,
    "failed to create credential entry: Attribute 'user' is longer than platform limit of 513 chars"};

class ReferenceLimit : public TestWithParam<FailureCase> {};

TEST_P(ReferenceLimit, FailsEveryOperationBeforeTheBackendIsAsked) {
    auto backend = std::make_shared<MemorySecretBackend>();
    const SecretStore store(backend);
    EXPECT_EQ(GetParam().call(store), GetParam().expected);
    // The count shows that the length check comes first; an error alone could also have come from
    // the backend.
    EXPECT_EQ(backend->calls(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ReferenceLimit,
    ValuesIn(std::vector<FailureCase>{
        {"get", [](const SecretStore& s) { return error_of(s.get_secret(kTooLong)); }, kReferenceTooLong},
        {"set", [](const SecretStore& s) { return error_of(s.set_secret(kTooLong, "x")); }, kReferenceTooLong},
        // The reference is checked first, even when the secret is too long too.
        {"set_both_too_long",
         [](const SecretStore& s) { return error_of(s.set_secret(kTooLong, repeat("a", 5000))); },
         kReferenceTooLong},
        {"delete", [](const SecretStore& s) { return error_of(s.delete_secret(kTooLong)); }, kReferenceTooLong},
        {"get_counts_bytes_not_characters",
         [](const SecretStore& s) { return error_of(s.get_secret(kTooLongWide)); }, kReferenceTooLong},
    }),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct BackendFailureCase {
    const char* name;
    SecretBackendError backend_error;
    std::function<SecretStoreError(const SecretStore&)> call;
    SecretStoreError expected;
};

class BackendFailures : public TestWithParam<BackendFailureCase> {};

// The order matters: the secret is stored while the backend still works, then the failure is
// switched on for the call under test, and it is cleared before the final read, which would
// otherwise fail as well.
TEST_P(BackendFailures, KeepTheirKindAndTheBackendTextAsCause) {
    auto backend = std::make_shared<MemorySecretBackend>();
    const SecretStore store(backend);
    ASSERT_TRUE(store.set_secret("wincred:shopify/token", "kept-secret").has_value());
    backend->set_failure(GetParam().backend_error);

    const SecretStoreError error = GetParam().call(store);
    EXPECT_EQ(error, GetParam().expected);
    // Neither the stored secret nor the one being written may leak into an error message, which
    // may end up in logs.
    EXPECT_EQ(error.message.find("kept-secret"), std::string::npos);
    EXPECT_EQ(error.message.find("new-secret"), std::string::npos);

    backend->set_failure(std::nullopt);
    EXPECT_EQ(store.get_secret("wincred:shopify/token"), "kept-secret") << "a failure leaves the entry";
}

const SecretBackendError kNoBus{SecretBackendError::Kind::NoAccess, "Could not connect: No such file"};
const SecretBackendError kRefused{SecretBackendError::Kind::Failure, "Cannot create an item in a locked collection"};

// Each message has three parts: the operation, the kind of backend error and the backend's own
// text. For a get with kNoBus these are "credential store error: ", "Couldn't access platform
// secure storage: " and "Could not connect: No such file". Reads map to BackendUnavailable, writes
// and deletions to WriteFailed, whichever kind the backend reports.
INSTANTIATE_TEST_SUITE_P(
    Operations, BackendFailures,
    ValuesIn(std::vector<BackendFailureCase>{
        {"get_no_access", kNoBus,
         [](const SecretStore& s) { return error_of(s.get_secret("wincred:shopify/token")); },
         {SecretStoreErrorKind::BackendUnavailable,
          "credential store error: Couldn't access platform secure storage: Could not connect: No such file"}},
        {"get_failure", kRefused,
         [](const SecretStore& s) { return error_of(s.get_secret("wincred:shopify/token")); },
         {SecretStoreErrorKind::BackendUnavailable,
          "credential store error: Platform secure storage failure: Cannot create an item in a locked "
          "collection"}},
        {"set_no_access", kNoBus,
         [](const SecretStore& s) { return error_of(s.set_secret("wincred:shopify/token", "new-secret")); },
         {SecretStoreErrorKind::WriteFailed,
          "failed to write credential: Couldn't access platform secure storage: Could not connect: No such "
          "file"}},
        {"set_failure", kRefused,
         [](const SecretStore& s) { return error_of(s.set_secret("wincred:shopify/token", "new-secret")); },
         {SecretStoreErrorKind::WriteFailed,
          "failed to write credential: Platform secure storage failure: Cannot create an item in a locked "
          "collection"}},
        {"delete_no_access", kNoBus,
         [](const SecretStore& s) { return error_of(s.delete_secret("wincred:shopify/token")); },
         {SecretStoreErrorKind::WriteFailed,
          "failed to delete credential: Couldn't access platform secure storage: Could not connect: No "
          "such file"}},
        {"delete_failure", kRefused,
         [](const SecretStore& s) { return error_of(s.delete_secret("wincred:shopify/token")); },
         {SecretStoreErrorKind::WriteFailed,
          "failed to delete credential: Platform secure storage failure: Cannot create an item in a "
          "locked collection"}},
    }),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The expected texts are raw strings, so their backslashes are literal: a quote or newline in the
// message must come out as a two-character escape, which keeps the text on one line.
TEST(SecretStoreErrorText, DebugTextNamesTheKindAndQuotesTheMessage) {
    EXPECT_EQ((SecretStoreError{SecretStoreErrorKind::BackendUnavailable, "a \"b\"\n"}).debug_text(),
              R"(SecretStoreError { kind: BackendUnavailable, message: "a \"b\"\n" })");
    EXPECT_EQ((SecretStoreError{SecretStoreErrorKind::InvalidReference, ""}).debug_text(),
              R"(SecretStoreError { kind: InvalidReference, message: "" })");
    EXPECT_EQ((SecretStoreError{SecretStoreErrorKind::WriteFailed, "x"}).debug_text(),
              R"(SecretStoreError { kind: WriteFailed, message: "x" })");
}

// Uses its own spelling of the kinds, apart from the debug text: WriteFailed with message "m"
// reads "write_failed: m".
TEST(SecretStoreErrorText, DisplayTextNamesTheKindInSnakeCase) {
    const std::vector<std::pair<SecretStoreErrorKind, std::string>> cases = {
        {SecretStoreErrorKind::Missing, "missing: m"},
        {SecretStoreErrorKind::BackendUnavailable, "backend_unavailable: m"},
        {SecretStoreErrorKind::InvalidReference, "invalid_reference: m"},
        {SecretStoreErrorKind::WriteFailed, "write_failed: m"},
    };
    for (const auto& [kind, text] : cases) EXPECT_EQ((SecretStoreError{kind, "m"}).display_text(), text);
}

}  // namespace
}  // namespace parvelo
