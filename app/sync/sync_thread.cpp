#include "app/sync/sync_thread.h"

#include <system_error>
#include <utility>

#include "app/sync/card_snapshots.h"
#include "app/sync/log_line.h"
#include "integrations/github/gh_cli_client.h"
#include "integrations/github/issues_client.h"
#include "integrations/shopify/shopify_orders.h"
#include "service/db/sqlite_store.h"
#include "service/secrets/secret_store.h"

namespace parvelo {

std::optional<std::string> resolve_shopify_token(const AppConfig& config, const SecretStore& secrets) {
    auto token = secrets.get_secret(config.shopify_secret_ref);
    if (!token) {
        log_line("Failed to resolve Shopify token: " + token.error().debug_text());
        return std::nullopt;
    }
    return std::move(*token);
}

namespace {

SyncClients build_clients(const AppConfig& config, const SecretStore& secrets, const std::string* shop_base_url,
                          const GhRunnerOptions& gh) {
    SyncClients clients;
    const auto token = resolve_shopify_token(config, secrets);

    if (auto project = GhCliClient::create(gh)) {
        clients.project = std::make_shared<const GhCliClient>(std::move(*project));
    } else {
        log_line("gh CLI not found: " + project.error().debug_text());
    }

    if (token) {
        auto shopify = shop_base_url != nullptr
                           ? ShopifyClient::create_with_base_url(config.shopify_store_slug, *token, *shop_base_url)
                           : ShopifyClient::create(config.shopify_store_slug, *token);
        if (shopify) {
            clients.shopify = std::make_shared<const ShopifyClient>(std::move(*shopify));
        } else {
            // A slug that cannot name a host never gets the token sent anywhere.
            log_line("[sync] Shopify client not available: " + shopify.error());
        }
    }

    if (auto issues = GhIssuesClient::create(gh)) {
        clients.issues = std::make_shared<const GhIssuesClient>(std::move(*issues));
    } else {
        log_line("[sync] GhIssuesClient not available (product sync disabled): " + issues.error().display());
    }
    return clients;
}

}  // namespace

SyncClients build_sync_clients(const AppConfig& config, const SecretStore& secrets, const GhRunnerOptions& gh) {
    return build_clients(config, secrets, nullptr, gh);
}

SyncClients build_sync_clients(const AppConfig& config, const SecretStore& secrets, const std::string& shop_base_url,
                               const GhRunnerOptions& gh) {
    return build_clients(config, secrets, &shop_base_url, gh);
}

std::int32_t sync_status_code(const SyncPassResult& result) {
    if (!result.succeeded) return connection_status::disconnected;
    return result.shopify_token_available ? connection_status::connected : connection_status::connected_no_shopify;
}

std::vector<CardSnapshot> list_card_snapshots(SqliteStore& store, const SyncSnapshotHolder& snapshots) {
    auto cards = store.load_cards();
    auto recipients = store.list_recipients();
    auto list = snapshots_from_store(cards ? std::move(*cards) : std::vector<Card>{},
                                     recipients ? std::move(*recipients) : std::vector<Recipient>{});
    // The store reads are done before the holder's lock is taken: never two locks at once.
    auto unassigned = snapshots.unassigned_snapshots();
    list.insert(list.end(), std::make_move_iterator(unassigned.begin()), std::make_move_iterator(unassigned.end()));
    return list;
}

std::optional<CardSnapshot> card_snapshot(SqliteStore& store, const SyncSnapshotHolder& snapshots,
                                         const std::string& card_id) {
    if (auto card = store.load_card(card_id); card && *card) {
        std::vector<Card> cards;
        cards.push_back(std::move(**card));
        std::vector<Recipient> recipients;
        if (auto recipient = store.get_recipient(card_id); recipient && *recipient) {
            recipients.push_back(std::move(**recipient));
        }
        // The same join as the whole list, so the card reads alike both ways.
        auto listed = snapshots_from_store(std::move(cards), std::move(recipients));
        if (!listed.empty()) return std::move(listed.front());
    }
    return snapshots.unassigned_snapshot(card_id);
}

void deliver_sync_result(SqliteStore& store, const SyncSnapshotHolder& snapshots, const SyncPassResult& result,
                         const std::function<void(std::vector<CardSnapshot>, std::int32_t)>& on_sync_complete) {
    if (!on_sync_complete) return;
    on_sync_complete(list_card_snapshots(store, snapshots), sync_status_code(result));
}

SyncThread::SyncThread(AppConfig config, std::shared_ptr<SqliteStore> store,
                       std::shared_ptr<SyncSnapshotHolder> snapshots, SyncFlag sync_requested,
                       SyncResultReceiver receiver, SyncThreadOptions options)
    : config_(std::move(config)),
      store_(std::move(store)),
      snapshots_(std::move(snapshots)),
      sync_requested_(std::move(sync_requested)),
      receiver_(std::move(receiver)),
      options_(std::move(options)) {
    if (!options_.build_clients) {
        options_.build_clients = [](const AppConfig& settings, const GhRunnerOptions& gh) {
            return build_sync_clients(settings, SecretStore{}, gh);
        };
    }
}

SyncThread::~SyncThread() { stop(); }

std::expected<void, std::string> SyncThread::start(std::shared_ptr<SyncThread> predecessor) {
    std::lock_guard join_lock(join_mutex_);
    if (thread_.joinable()) return {};
    {
        std::lock_guard lock(mutex_);
        finished_ = false;
    }
    try {
        thread_ = std::thread([this, predecessor = std::move(predecessor)]() mutable {
            thread_main(std::move(predecessor));
        });
    } catch (const std::system_error&) {
        std::lock_guard lock(mutex_);
        finished_ = true;
        return std::unexpected(std::string("failed to spawn thread"));
    }
    return {};
}

void SyncThread::request_stop() {
    {
        // Set under the lock, so a wait that has just checked the flag cannot miss the wake-up.
        std::lock_guard lock(mutex_);
        stopped_->store(true);
    }
    wake_.notify_all();
}

void SyncThread::stop() {
    request_stop();
    std::lock_guard join_lock(join_mutex_);
    if (thread_.joinable()) thread_.join();
}

void SyncThread::wait_finished() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return finished_; });
}

bool SyncThread::wait_for_next_pass() {
    std::unique_lock lock(mutex_);
    for (int poll = 0; poll < options_.max_polls; ++poll) {
        if (stopped_->load()) return false;
        if (sync_requested_->load()) return true;
        if (options_.on_idle_poll) options_.on_idle_poll();
        wake_.wait_for(lock, options_.poll_interval, [this] { return stopped_->load(); });
    }
    return !stopped_->load();
}

void SyncThread::post_result(const SyncPassResult& result) {
    if (!receiver_.post_to_ui) return;
    const auto status = sync_status_code(result);
    if (!result.succeeded && !result.stored && receiver_.on_sync_status) {
        receiver_.post_to_ui([on_sync_status = receiver_.on_sync_status, stopped = stopped_, status] {
            if (stopped->load()) return;
            on_sync_status(status);
        });
        return;
    }
    std::function<void()> prepared;
    std::int64_t read_at = 0;
    if (receiver_.prepare_on_sync_thread) {
        // Taken before the read: any write after it, whoever made it, shows.
        read_at = store_->total_changes();
        prepared = receiver_.prepare_on_sync_thread(list_card_snapshots(*store_, *snapshots_), status,
                                                    config_.shopify_store_slug);
    }
    receiver_.post_to_ui([store = store_, snapshots = snapshots_, on_sync_complete = receiver_.on_sync_complete,
                          stopped = stopped_, result, prepared = std::move(prepared), read_at] {
        // A replaced client's last pass must not overwrite the newer client's view.
        if (stopped->load()) return;
        if (prepared && store->total_changes() == read_at) {
            prepared();
            return;
        }
        deliver_sync_result(*store, *snapshots, result, on_sync_complete);
    });
}

void SyncThread::thread_main(std::shared_ptr<SyncThread> predecessor) {
    if (predecessor) {
        predecessor->wait_finished();
        predecessor.reset();
    }
    const auto stopping = [this] { return stopped_->load(); };

    if (!stopping()) {
        GhRunnerOptions gh;
        gh.stop = stopped_;
        SyncClients clients = options_.build_clients(config_, gh);
        SyncPassInputs inputs{
            .store = store_,
            .project = std::move(clients.project),
            .shopify = std::move(clients.shopify),
            .issues = std::move(clients.issues),
            .github_project_node_id = config_.github_project_node_id,
            .stop = stopped_,
        };
        while (!stopping()) {
            // Taken as the pass starts: a request made during the pass stays set
            // and ends the following wait at once.
            sync_requested_->store(false);
            const SyncPassResult result = options_.run_pass(inputs, *snapshots_);
            passes_run_.fetch_add(1);
            if (stopping()) break;
            post_result(result);
            if (!wait_for_next_pass()) break;
        }
    }

    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    wake_.notify_all();
}

}  // namespace parvelo
