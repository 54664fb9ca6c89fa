#include "app/sync/sync_thread.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "app/sync/card_snapshots.h"
#include "common/log/log_line.h"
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

// How many times a result is built while the store keeps being written.
constexpr int kBuildsPerResult = 3;

// Remembers whether the Project's last answer was that `gh` is not signed in
// (gh's own words name the "authentication" it lacks), so that a pass that
// failed for it can tell the user what to do.
class SignInWatch final : public ProjectClient {
public:
    explicit SignInWatch(ProjectClientPtr project) : project_(std::move(project)) {}

    [[nodiscard]] bool signed_out() const { return signed_out_.load(); }

    std::expected<std::vector<ProjectRow>, ProjectClientError> fetch_items(
        const std::string& project_node_id) const override {
        return watch(project_->fetch_items(project_node_id));
    }
    std::expected<std::optional<std::string>, ProjectClientError> fetch_field_id(
        const std::string& project_node_id, const std::string& field_name) const override {
        return watch(project_->fetch_field_id(project_node_id, field_name));
    }
    std::expected<void, ProjectClientError> update_field_text(const std::string& project_node_id,
                                                              const std::string& item_id, const std::string& field_id,
                                                              const std::string& value) const override {
        return watch(project_->update_field_text(project_node_id, item_id, field_id, value));
    }
    std::expected<std::vector<SelectOption>, ProjectClientError> fetch_single_select_options(
        const std::string& project_node_id, const std::string& field_name) const override {
        return watch(project_->fetch_single_select_options(project_node_id, field_name));
    }
    std::expected<void, ProjectClientError> update_field_single_select(const std::string& project_node_id,
                                                                       const std::string& item_id,
                                                                       const std::string& field_id,
                                                                       const std::string& option_id) const override {
        return watch(project_->update_field_single_select(project_node_id, item_id, field_id, option_id));
    }
    std::expected<std::string, ProjectClientError> create_draft_item(const std::string& project_node_id,
                                                                     const std::string& title) const override {
        return watch(project_->create_draft_item(project_node_id, title));
    }

private:
    template <typename Answer>
    Answer watch(Answer answer) const {
        signed_out_.store(!answer && answer.error().kind == ProjectClientErrorKind::Unauthorized);
        return answer;
    }

    ProjectClientPtr project_;
    mutable std::atomic<bool> signed_out_{false};
};

SyncClients build_clients(const AppConfig& config, const SecretStore& secrets, const std::string* shop_base_url,
                          const GhRunnerOptions& gh) {
    SyncClients clients;
    const auto token = resolve_shopify_token(config, secrets);

    if (auto project = GhCliClient::create(gh)) {
        clients.project = std::make_shared<const GhCliClient>(std::move(*project));
    } else {
        log_line("gh CLI not found: " + project.error().debug_text());
        clients.gh = GhAccess::NotFound;
    }

    if (token) {
        auto shopify = shop_base_url != nullptr
                           ? ShopifyClient::create_with_base_url(config.shopify_store_slug, *token, *shop_base_url)
                           : ShopifyClient::create(config.shopify_store_slug, *token);
        if (shopify) {
            // A held page must not hold the thread's stop.
            shopify->obey_stop(gh.stop);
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

namespace {

// A listing cut off so that the pass could end says why; every other failure
// of the shop is "Disconnected", as a network that is down.
std::int32_t listing_status_code(std::optional<OrderListingError::Kind> failure) {
    using Kind = OrderListingError::Kind;
    if (failure == Kind::PageRepeated || failure == Kind::TooManyPages) return connection_status::shop_pages_endless;
    if (failure == Kind::PageTimedOut) return connection_status::shop_page_too_slow;
    return connection_status::disconnected;
}

}  // namespace

std::int32_t sync_status_code(const SyncPassResult& result, GhAccess gh) {
    if (!result.succeeded) {
        if (result.store_write_failed) return connection_status::store_write_failed;
        switch (gh) {
            case GhAccess::NotFound: return connection_status::gh_not_found;
            case GhAccess::SignedOut: return connection_status::gh_signed_out;
            case GhAccess::Usable: return listing_status_code(result.order_listing_failure);
        }
    }
    return result.shopify_token_available ? connection_status::connected : connection_status::connected_no_shopify;
}

namespace {

// A pass that read the cards before an assignment stored one still lists
// its order as unassigned: the stored card is the order's one card.
// `for_each_stored_order(take)` gives `take` the order id of every stored
// card listed; without an unassigned order none is looked at.
template <typename ForEachStoredOrder>
std::vector<CardSnapshot> unassigned_not_stored(const SyncSnapshotHolder& snapshots,
                                                const ForEachStoredOrder& for_each_stored_order) {
    auto unassigned = snapshots.unassigned_snapshots();
    std::unordered_set<std::string_view> unassigned_orders;
    for (const auto& snapshot : unassigned) {
        if (snapshot.shopify_order_id) unassigned_orders.insert(*snapshot.shopify_order_id);
    }
    if (unassigned_orders.empty()) return unassigned;
    std::unordered_set<std::string> held_orders;
    for_each_stored_order([&](std::string_view order) {
        if (unassigned_orders.contains(order)) held_orders.emplace(order);
    });
    std::erase_if(unassigned, [&](const CardSnapshot& snapshot) {
        return snapshot.shopify_order_id && held_orders.contains(*snapshot.shopify_order_id);
    });
    return unassigned;
}

StoredSnapshotJoin stored_join(SqliteStore& store) {
    auto recipients = store.list_recipients();
    return StoredSnapshotJoin(recipients ? std::move(*recipients) : std::vector<Recipient>{});
}

}  // namespace

std::vector<CardSnapshot> list_card_snapshots(SqliteStore& store, const SyncSnapshotHolder& snapshots) {
    const auto join = stored_join(store);
    // Each card is joined as it is read: the store's cards and their
    // snapshots are never all in memory at once.
    std::vector<CardSnapshot> list;
    StoredSnapshotJoin::Cursor cursor;
    const auto read = store.for_each_card([&list](std::size_t count) { list.reserve(count); },
                                          [&list, &join, &cursor](Card&& card) {
                                              if (auto snapshot = join.snapshot(std::move(card), cursor)) {
                                                  list.push_back(std::move(*snapshot));
                                              }
                                          });
    // As with a failed whole read: no stored card is listed.
    if (!read) list.clear();
    // The store reads are done before the holder's lock is taken: never two locks at once.
    auto unassigned = unassigned_not_stored(snapshots, [&list](const auto& take) {
        for (const auto& listed : list) {
            if (listed.shopify_order_id) take(*listed.shopify_order_id);
        }
    });
    list.insert(list.end(), std::make_move_iterator(unassigned.begin()), std::make_move_iterator(unassigned.end()));
    return list;
}

void for_each_card_snapshot_in_parts(SqliteStore& store, const SyncSnapshotHolder& snapshots, std::size_t parts,
                                     const std::function<void(std::size_t, CardSnapshot&&)>& visit,
                                     const std::function<void()>& drop) {
    parts = std::max<std::size_t>(parts, 1);
    // Each part's own, written on its thread for every card: a cache line
    // apiece, so the parts never write to one line. Each part joins its
    // cards with the recipients of its own run of card ids, read on its
    // own thread beside the other parts' (a card's recipient has its id).
    struct alignas(64) PartState {
        std::optional<StoredSnapshotJoin> join;
        StoredSnapshotJoin::Cursor cursor;
        std::vector<std::string> orders;
    };
    std::vector<PartState> part_states(parts);
    const auto read = store.for_each_card_in_parts(
        parts,
        [&](std::size_t part, std::vector<Recipient>&& recipients) {
            part_states[part].join.emplace(std::move(recipients));
        },
        [&](std::size_t part, Card&& card) {
            PartState& state = part_states[part];
            if (auto snapshot = state.join->snapshot(std::move(card), state.cursor)) {
                if (snapshot->shopify_order_id) state.orders.push_back(*snapshot->shopify_order_id);
                visit(part, std::move(*snapshot));
            }
        });
    if (!read) {
        drop();
        for (auto& state : part_states) state.orders.clear();
    }
    for (auto& snapshot : unassigned_not_stored(snapshots, [&part_states](const auto& take) {
             for (const auto& state : part_states) {
                 for (const auto& order : state.orders) take(order);
             }
         })) {
        visit(parts - 1, std::move(snapshot));
    }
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

namespace {

/** Cards handed from the thread that reads the store to the thread that
 *  builds their rows, a few at a time: the store's lock is held only while
 *  the store is read, the rows are built beside the read, and never more
 *  than two batches of cards wait between the two. */
class CardHandOver {
public:
    /** Reader's side: waits while a batch is full. */
    void put(CardSnapshot&& card) { push(Item{std::move(card), false}); }
    void drop() { push(Item{CardSnapshot{}, true}); }
    void end() {
        std::lock_guard lock(mutex_);
        ended_ = true;
        ready_.notify_all();
    }

    /** Builder's side: every card put, in order, until `end`. */
    void take_all(const CardListing::Visit& visit, const std::function<void()>& drop) {
        try {
            while (true) {
                std::vector<Item> batch;
                {
                    std::unique_lock lock(mutex_);
                    ready_.wait(lock, [this] { return !waiting_.empty() || ended_; });
                    if (waiting_.empty()) return;
                    batch.swap(waiting_);
                    room_.notify_all();
                }
                for (auto& item : batch) {
                    if (item.drop) {
                        drop();
                    } else {
                        visit(std::move(item.card));
                    }
                }
            }
        } catch (...) {
            // The reader must not wait for room that will never come.
            std::lock_guard lock(mutex_);
            abandoned_ = true;
            waiting_.clear();
            room_.notify_all();
            throw;
        }
    }

private:
    struct Item {
        CardSnapshot card;
        bool drop = false;
    };
    static constexpr std::size_t kBatch = 256;

    void push(Item item) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return waiting_.size() < kBatch || abandoned_; });
        if (abandoned_) return;
        waiting_.push_back(std::move(item));
        if (waiting_.size() == 1) ready_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::vector<Item> waiting_;
    bool ended_ = false;
    bool abandoned_ = false;
};

}  // namespace

CardListing stored_card_listing(SqliteStore& store, const SyncSnapshotHolder& snapshots) {
    return CardListing([&store, &snapshots](const CardListing::Visit& visit, const std::function<void()>& drop) {
        CardHandOver hand_over;
        std::jthread reader([&] {
            for_each_card_snapshot_in_parts(
                store, snapshots, 1, [&](std::size_t, CardSnapshot&& card) { hand_over.put(std::move(card)); },
                [&] { hand_over.drop(); });
            hand_over.end();
        });
        hand_over.take_all(visit, drop);
    });
}

void deliver_sync_result(SqliteStore& store, const SyncSnapshotHolder& snapshots, const SyncPassResult& result,
                         const std::function<void(CardListing, std::int32_t)>& on_sync_complete,
                         GhAccess gh) {
    if (!on_sync_complete) return;
    on_sync_complete(stored_card_listing(store, snapshots), sync_status_code(result, gh));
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
        if (rebuild_requested_->exchange(false) && last_posted_) {
            const auto [result, gh] = *last_posted_;
            lock.unlock();
            post_result(result, gh, true);
            lock.lock();
            continue;
        }
        if (sync_requested_->load()) return true;
        if (options_.on_idle_poll) options_.on_idle_poll();
        wake_.wait_for(lock, options_.poll_interval, [this] { return stopped_->load(); });
    }
    return !stopped_->load();
}

void SyncThread::post_result(const SyncPassResult& result, GhAccess gh, bool last_build) {
    if (!receiver_.post_to_ui) return;
    // This result answers any request to build the one before it again.
    rebuild_requested_->store(false);
    last_posted_.emplace(result, gh);
    const auto status = sync_status_code(result, gh);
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
        // A write made while the rows are built (a note saved, a card
        // refreshed) leaves them behind the store, and the UI thread would
        // then read and build every card itself, holding the window for as
        // long: they are built again here instead, a few times at most, so
        // that writes that keep coming cannot hold the result back.
        for (int build = 0; build < kBuildsPerResult; ++build) {
            // The build left behind goes first: two of them at once would
            // hold every card twice.
            prepared = nullptr;
            // Taken before the read: any write after it, whoever made it, shows.
            read_at = store_->total_changes();
            prepared = receiver_.prepare_on_sync_thread(stored_card_listing(*store_, *snapshots_), status,
                                                        config_.shopify_store_slug);
            if (store_->total_changes() == read_at || stopped_->load()) break;
        }
    }
    // A write after the post, before the UI thread's turn, has the result
    // built again here too, once, at the wait's next look; a store that
    // moved on during every build, or again after that, is read by the UI
    // thread.
    const bool may_ask_again = prepared && !last_build && store_->total_changes() == read_at;
    receiver_.post_to_ui([store = store_, snapshots = snapshots_, on_sync_complete = receiver_.on_sync_complete,
                          stopped = stopped_, rebuild = rebuild_requested_, result, gh,
                          prepared = std::move(prepared), read_at, may_ask_again] {
        // A replaced client's last pass must not overwrite the newer client's view.
        if (stopped->load()) return;
        if (prepared && store->total_changes() == read_at) {
            prepared();
            return;
        }
        if (may_ask_again) {
            rebuild->store(true);
            return;
        }
        deliver_sync_result(*store, *snapshots, result, on_sync_complete, gh);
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
        auto watched = clients.project ? std::make_shared<const SignInWatch>(std::move(clients.project)) : nullptr;
        const auto gh_access = [&watched, &clients] {
            if (watched && watched->signed_out()) return GhAccess::SignedOut;
            return clients.gh;
        };
        SyncPassInputs inputs{
            .store = store_,
            .project = watched,
            .shopify = std::move(clients.shopify),
            .issues = std::move(clients.issues),
            .github_project_node_id = config_.github_project_node_id,
            .stop = stopped_,
            .recipient_writes = options_.recipient_writes,
        };
        while (!stopping()) {
            // Taken as the pass starts: a request made during the pass stays set
            // and ends the following wait at once.
            sync_requested_->store(false);
            const SyncPassResult result = options_.run_pass(inputs, *snapshots_);
            passes_run_.fetch_add(1);
            if (stopping()) break;
            post_result(result, gh_access());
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
