// What the secret store promises about its entries, against each backend: the
// in-memory one and a real Secret Service (scripts/with-keyring.sh starts a
// private one; without it those cases are skipped).
#include "service/secrets/secret_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/secrets/memory_secret_backend.h"

namespace parvelo {
namespace {

using platform::MemorySecretBackend;

// One row of the parameter list. The make function runs in SetUp, after the skip check, so a
// skipped case never builds its store.
struct Backend {
    const char* name;
    bool needs_keyring;
    /// The store over a fresh backend, and how many entries that backend holds (none when it cannot tell).
    std::function<std::pair<SecretStore, std::function<std::optional<std::size_t>()>>()> make;
};

class SecretStoreOnEachBackend : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body is not run, but TearDown still is;
        // store_ is then still empty.
        if (GetParam().needs_keyring && std::getenv("PARVELO_KEYRING_AVAILABLE") == nullptr) {
            GTEST_SKIP() << "no private Secret Service session (run under scripts/with-keyring.sh)";
        }
        auto [made, count] = GetParam().make();
        store_.emplace(std::move(made));
        entry_count_ = std::move(count);
    }
    void TearDown() override {
        // Empty after a skip, when there is nothing to clean up.
        if (!store_) return;
        // Removes what a test that stopped at a failed ASSERT left behind. These two tails are the
        // ones the tests use; a test with a new tail must add it here, or its entry stays in a
        // keyring that outlives the test. Deleting an entry that is already gone succeeds, so the
        // results can be ignored.
        for (const auto* tail : {"shopify/token", "discord/bot-token"}) (void)store_->delete_secret(reference(tail));
    }

    // Every test has references of its own, so no test sees another's entries in a shared keyring.
    static std::string reference(const std::string& tail) {
        // The name of a parameterised test ends in its parameter's name, so a reference reads
        // "wincred:test/ALaterWriteReplacesTheEarlierOne/memory/shopify/token" and differs between
        // backends too.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return "wincred:test/" + std::string(test->name()) + "/" + tail;
    }

    // Optional because the store is made in SetUp, from the parameter, and not at all for a
    // skipped case.
    std::optional<SecretStore> store_;
    std::function<std::optional<std::size_t>()> entry_count_;
};

TEST_P(SecretStoreOnEachBackend, TwoReferencesKeepTwoEntries) {
    const auto shopify = reference("shopify/token");
    const auto discord = reference("discord/bot-token");
    ASSERT_TRUE(store_->set_secret(shopify, "shpat_1").has_value());
    ASSERT_TRUE(store_->set_secret(discord, "bot.2").has_value());
    EXPECT_EQ(store_->get_secret(shopify), "shpat_1");
    EXPECT_EQ(store_->get_secret(discord), "bot.2");
    // Deleting one of the two shows that removal goes by the whole reference: the other entry,
    // under the same service, must survive.
    ASSERT_TRUE(store_->delete_secret(shopify).has_value());
    EXPECT_EQ(store_->get_secret(shopify).error().kind, SecretStoreErrorKind::Missing);
    EXPECT_EQ(store_->get_secret(discord), "bot.2");
}

TEST_P(SecretStoreOnEachBackend, ALaterWriteReplacesTheEarlierOne) {
    const auto ref = reference("shopify/token");
    ASSERT_TRUE(store_->set_secret(ref, "first").has_value());
    ASSERT_TRUE(store_->set_secret(ref, "second").has_value());
    EXPECT_EQ(store_->get_secret(ref), "second");
    // Reading back "second" does not prove that "first" is gone, so the entries are counted where
    // the backend can tell. With none, the check is left out.
    if (const auto count = entry_count_()) {
        EXPECT_EQ(*count, 1U);
    }
}

TEST_P(SecretStoreOnEachBackend, ANeverStoredReferenceIsMissing) {
    const auto ref = reference("shopify/token");
    const auto got = store_->get_secret(ref);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), (SecretStoreError{SecretStoreErrorKind::Missing, "no credential found for reference: " + ref}));
    EXPECT_EQ(got.error().debug_text(),
              "SecretStoreError { kind: Missing, message: \"no credential found for reference: " + ref + "\" }");
}

TEST_P(SecretStoreOnEachBackend, DeletingWhatIsNotThereSucceedsEveryTime) {
    const auto ref = reference("discord/bot-token");
    EXPECT_TRUE(store_->delete_secret(ref).has_value());
    // The second call runs when the entry is certainly absent; the pair after the write below
    // repeats this for an entry that did exist.
    EXPECT_TRUE(store_->delete_secret(ref).has_value());
    ASSERT_TRUE(store_->set_secret(ref, "x").has_value());
    EXPECT_TRUE(store_->delete_secret(ref).has_value());
    EXPECT_TRUE(store_->delete_secret(ref).has_value());
    EXPECT_EQ(store_->get_secret(ref).error().kind, SecretStoreErrorKind::Missing);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, SecretStoreOnEachBackend,
    ::testing::Values(
        Backend{"memory", false,
                [] {
                    // The store and the counting function share this backend, so the count sees
                    // the store's own writes, and the backend lives as long as either of them.
                    auto backend = std::make_shared<MemorySecretBackend>();
                    return std::pair{SecretStore(backend),
                                     std::function<std::optional<std::size_t>()>(
                                         [backend]() -> std::optional<std::size_t> { return backend->entries().size(); })};
                }},
        Backend{"secret_service", true,
                [] {
                    // The default constructor connects the store to the desktop keyring. That
                    // keyring may hold entries of other tests, so no count is offered here.
                    return std::pair{SecretStore(), std::function<std::optional<std::size_t>()>(
                                                        []() -> std::optional<std::size_t> { return std::nullopt; })};
                }}),
    [](const ::testing::TestParamInfo<Backend>& backend) { return std::string(backend.param.name); });

}  // namespace
}  // namespace parvelo
