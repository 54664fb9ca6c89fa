// The secret store against a real Secret Service (scripts/with-keyring.sh
// starts a private one). Skipped where none was started for the tests.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "service/secrets/secret_store.h"

extern char** environ;

namespace parvelo {
namespace {

// The status stays -1 when the pipes or the process could not be made, or when the process ended
// without a normal exit. Tests that assert 0 therefore fail in each of these cases.
struct ToolRun {
    int exit_status = -1;
    std::string output;
};

// Runs `secret-tool` (the keyring's own command-line client, another program
// than ours) with `input` on its standard input and both outputs captured
// together; no shell is involved.
ToolRun run_secret_tool(std::vector<std::string> args, const std::string& input) {
    // By convention the first argument is the program's own name.
    args.insert(args.begin(), "secret-tool");
    std::vector<char*> argv;
    // These pointers refer into the strings of args, so args must not change from here until the
    // process has been spawned.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::array<int, 2> to_child{};
    std::array<int, 2> from_child{};
    if (pipe(to_child.data()) != 0 || pipe(from_child.data()) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the child in the order they were added, so the copies onto the standard
    // streams must come before the closing of the originals.
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    // `search` prints the attributes on standard error, the rest on standard output.
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDERR_FILENO);
    // The child must give up all four originals. If it kept the write end of its own input pipe,
    // it would never see the end of that input.
    for (const int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) {
        posix_spawn_file_actions_addclose(&actions, fd);
    }
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "secret-tool", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the ends that belong to the child. While it held the write end of the
    // output pipe, the read loop below would never reach end of file.
    close(to_child[0]);
    close(from_child[1]);
    ToolRun run;
    if (spawned == 0) {
        // secret-tool reads the whole secret before it writes anything, so
        // writing first and reading after cannot stall on full pipes.
        std::size_t written = 0;
        while (written < input.size()) {
            const ssize_t n = write(to_child[1], input.data() + written, input.size() - written);
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
    }
    // Closing the write end is what tells the tool that its input is complete. It must happen
    // before the reading starts, or both sides would wait for each other.
    close(to_child[1]);
    std::array<char, 4096> buffer{};
    // Read returns 0 once no process holds the write end any more. After a failed spawn no writer
    // is left at all, so the loop ends at once.
    for (ssize_t n = 0; (n = read(from_child[0], buffer.data(), buffer.size())) > 0;) {
        run.output.append(buffer.data(), static_cast<std::size_t>(n));
    }
    close(from_child[0]);
    // No child was started, so there is none to wait for.
    if (spawned != 0) return run;
    int status = 0;
    // Waiting comes after the output has been drained, so the tool cannot be stuck on a full pipe
    // while the parent waits for it to exit.
    waitpid(pid, &status, 0);
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class SecretStoreKeyring : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("PARVELO_KEYRING_AVAILABLE") == nullptr) {
            GTEST_SKIP() << "no private Secret Service session (run under scripts/with-keyring.sh)";
        }
    }
    // Every test uses references of its own, so no test sees another's entries.
    std::string reference(const std::string& tail) const {
        return "wincred:test/" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               "/" + tail;
    }
    // Talks to the desktop keyring through the default constructor, so the entries are the same
    // ones that secret-tool sees.
    SecretStore store;
};

TEST_F(SecretStoreKeyring, StoreReadDeleteRoundTrip) {
    const std::string ref = reference("token");
    // The text mixes ASCII with a euro sign (3 bytes) and a key emoji (4 bytes, two UTF-16 units),
    // so a loss at either width would show in the comparison.
    const std::string secret = "shpat_0123 \xE2\x82\xAC \xF0\x9F\x94\x91 end";
    ASSERT_TRUE(store.set_secret(ref, secret).has_value());
    EXPECT_EQ(store.get_secret(ref), secret);
    ASSERT_TRUE(store.delete_secret(ref).has_value());
    const auto gone = store.get_secret(ref);
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error(),
              (SecretStoreError{SecretStoreErrorKind::Missing, "no credential found for reference: " + ref}));
    EXPECT_TRUE(store.delete_secret(ref).has_value()) << "deleting twice succeeds";
}

TEST_F(SecretStoreKeyring, AMissingEntryIsMissing) {
    const auto got = store.get_secret(reference("never-stored"));
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, SecretStoreErrorKind::Missing);
    EXPECT_TRUE(store.delete_secret(reference("never-stored")).has_value());
}

TEST_F(SecretStoreKeyring, OverwriteKeepsOneEntryWithTheNewSecret) {
    const std::string ref = reference("token");
    ASSERT_TRUE(store.set_secret(ref, "first").has_value());
    ASSERT_TRUE(store.set_secret(ref, "second").has_value());
    EXPECT_EQ(store.get_secret(ref), "second");

    // The tool is asked with the two attributes that identify an entry. The store's own read
    // returns one secret and could not show that a second entry exists beside it.
    const ToolRun search = run_secret_tool({"search", "--all", "service", "parvelo", "username", ref}, "");
    ASSERT_EQ(search.exit_status, 0);
    std::size_t items = 0;
    // Each entry found prints one "label = " line, so counting these counts the entries; a write
    // that added instead of replacing would give 2.
    for (std::size_t at = search.output.find("label = "); at != std::string::npos;
         at = search.output.find("label = ", at + 1)) {
        ++items;
    }
    EXPECT_EQ(items, 1U) << search.output;
    ASSERT_TRUE(store.delete_secret(ref).has_value());
}

TEST_F(SecretStoreKeyring, EntriesCarryTheirNameAndAttributes) {
    const std::string ref = reference("token");
    ASSERT_TRUE(store.set_secret(ref, "labelled").has_value());
    const ToolRun search = run_secret_tool({"search", "--all", "service", "parvelo", "username", ref}, "");
    ASSERT_EQ(search.exit_status, 0);
    // The label is the reference, a full stop and the service name. The line break at the end
    // makes the match cover the whole value, so a longer label would not pass.
    EXPECT_NE(search.output.find("label = " + ref + ".parvelo\n"), std::string::npos) << search.output;
    EXPECT_NE(search.output.find("attribute.username = " + ref + "\n"), std::string::npos) << search.output;
    EXPECT_NE(search.output.find("attribute.service = parvelo\n"), std::string::npos) << search.output;
    ASSERT_TRUE(store.delete_secret(ref).has_value());
}

TEST_F(SecretStoreKeyring, EmptyAndLongestSecretsRoundTrip) {
    // The two ends of the allowed range: 1280 letters take 2560 bytes as UTF-16, exactly the
    // limit, and the empty secret must come back as an empty string, not as Missing.
    for (const std::string& secret : {std::string(), std::string(1280, 'k')}) {
        const std::string ref = reference(std::to_string(secret.size()));
        ASSERT_TRUE(store.set_secret(ref, secret).has_value());
        EXPECT_EQ(store.get_secret(ref), secret);
        ASSERT_TRUE(store.delete_secret(ref).has_value());
    }
}

TEST_F(SecretStoreKeyring, AnEntryWrittenByAnotherToolIsFound) {
    const std::string ref = reference("token");
    const ToolRun stored = run_secret_tool(
        {"store", "--label=" + SecretStore::entry_label(ref), "service", "parvelo", "username", ref},
        "written elsewhere \xC3\xA9");
    ASSERT_EQ(stored.exit_status, 0);
    EXPECT_EQ(store.get_secret(ref), "written elsewhere \xC3\xA9");
    ASSERT_TRUE(store.delete_secret(ref).has_value());
    // The tool itself must no longer find the entry, which shows that the store's delete reached
    // the keyring; exit status 1 is its answer for no match.
    EXPECT_EQ(run_secret_tool({"lookup", "service", "parvelo", "username", ref}, "").exit_status, 1);
}

TEST_F(SecretStoreKeyring, AnEntryThatIsNoTextCannotBeRead) {
    const std::string ref = reference("token");
    const ToolRun stored =
        run_secret_tool({"store", "--label=odd", "service", "parvelo", "username", ref}, "\xFF\xFE\x01");
    ASSERT_EQ(stored.exit_status, 0);
    const auto got = store.get_secret(ref);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), (SecretStoreError{SecretStoreErrorKind::BackendUnavailable,
                                             "credential store error: Data is not UTF-8 encoded"}));
    // Deleting does not look at the stored bytes, so an unreadable entry can still be removed.
    ASSERT_TRUE(store.delete_secret(ref).has_value());
}

TEST_F(SecretStoreKeyring, AnOverlongReferenceNeverReachesTheKeyring) {
    // The 600 letters alone exceed the limit of 513 bytes, whatever the prefix and the test's name
    // add.
    const std::string ref = reference(std::string(600, 'x'));
    EXPECT_EQ(store.set_secret(ref, "x").error().kind, SecretStoreErrorKind::BackendUnavailable);
    const ToolRun search = run_secret_tool({"search", "--all", "service", "parvelo", "username", ref}, "");
    // The output is what counts here: no label line means that no entry was made. The tool's exit
    // status is left unchecked.
    EXPECT_EQ(search.output.find("label = "), std::string::npos);
}

}  // namespace
}  // namespace parvelo
