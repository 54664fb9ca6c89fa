// The headless program as tests run it in a process of its own (to kill it
// whole): the real start-up, sync thread and flusher over the home and `gh` of
// the environment, with two things only a test gives: the shop's address
// (PARVELO_TEST_SHOP_URL, a loopback server) with its token in a keyring held
// in memory, and the flusher's interval (PARVELO_TEST_FLUSH_MS).
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/startup.h"
#include "app/sync/sync_thread.h"
#include "platform/secrets/memory_secret_backend.h"
#include "service/secrets/secret_store.h"

int main() {
    using namespace parvelo;
    const char* shop = std::getenv("PARVELO_TEST_SHOP_URL");
    const char* flush_ms = std::getenv("PARVELO_TEST_FLUSH_MS");
    if (shop == nullptr) return 2;
    auto secrets = std::make_shared<const SecretStore>(std::make_shared<platform::MemorySecretBackend>());
    if (!secrets->set_secret("wincred:shopify/token", "shpat-test")) return 3;

    StartupOptions options;
    options.secrets = secrets;
    options.live.sync.build_clients = [secrets, base = std::string(shop)](const AppConfig& config,
                                                                          const GhRunnerOptions& gh) {
        return build_sync_clients(config, *secrets, base, gh);
    };
    if (flush_ms != nullptr) options.live.flush_interval = std::chrono::milliseconds(std::atoi(flush_ms));
    return run_headless(std::move(options));
}
