#include "app/dashboard/sync_results.h"

#include "common/log/log_line.h"

#include "app/connection_status.h"
#include "app/dashboard/card_rows.h"
#include "app/dashboard/cards/refresh_navigation_handlers.h"
#include "app/dashboard/status_toast.h"
#include "app/ui/main_window.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace parvelo {

namespace {

// The refresh flags and archive state are the window's, drawn over every
// new row from the refresh book and the archive store after the rows land;
// a row taken over with the window's own drawing of them compares equal to
// the window's row when nothing else changed.
void take_window_fields(CardData& row, const CardData& shown) {
    row.archive_state = shown.archive_state;
    row.refreshing = shown.refreshing;
    row.refresh_failed = shown.refresh_failed;
    row.retry_visible = shown.retry_visible;
    row.refresh_label = shown.refresh_label;
}

}  // namespace

namespace {

/** Gives each new row of a list the record of the same card in `previous`
 *  when the row, with the window's drawing taken over, equals it. Cards
 *  keep their order from one pass to the next, so the same place is tried
 *  first and the index of `previous` is made only once a card moved. */
class RowSharer {
public:
    explicit RowSharer(const CardRows& previous) : previous_(previous) {}

    /** The record for row `i` of the new list: `previous`'s, or a new one
     *  that takes `row`'s texts. */
    [[nodiscard]] CardRows::Ref share(CardData& row, std::size_t i) {
        if (const auto at = previous_at(row.card_id, i)) {
            take_window_fields(row, previous_[*at]);
            if (row == previous_[*at]) return previous_.ref(*at);
        }
        return CardRows::make(std::move(row));
    }

private:
    std::optional<std::size_t> previous_at(std::string_view card_id, std::size_t i) {
        if (i < previous_.size() && previous_[i].card_id == card_id) return i;
        if (!indexed_) {
            index_.reserve(previous_.size());
            for (std::size_t j = 0; j < previous_.size(); ++j) index_.try_emplace(previous_[j].card_id, j);
            indexed_ = true;
        }
        if (const auto found = index_.find(card_id); found != index_.end()) return found->second;
        return std::nullopt;
    }

    const CardRows& previous_;
    std::unordered_map<std::string_view, std::size_t> index_;
    bool indexed_ = false;
};

// Each row is written straight into its record. Snapshots given as an
// rvalue are freed one by one as their rows are made, so they and the rows
// are never all in memory at once.
template <typename Snapshots>
BuiltCardRows build_records(Snapshots&& snapshots, const std::string& store_slug,
                            std::chrono::system_clock::time_point now, AvatarImageCache& avatars) {
    constexpr bool consume = !std::is_lvalue_reference_v<Snapshots>;
    BuiltCardRows built;
    const auto avatar_file = listed_avatar_files();
    auto& product_refs = built.product_refs.edit();
    built.rows.reserve(snapshots.size());
    for (auto& snapshot : snapshots) {
        auto record = std::make_shared<CardData>();
        assign_card_tile(*record, build_card_view(snapshot, store_slug, now, avatar_file), &avatars);
        built.rows.push_back(CardRows::Ref(std::move(record)));
        if (!snapshot.product_refs.empty()) {
            if constexpr (consume) {
                product_refs[snapshot.card_id] = std::move(snapshot.product_refs);
            } else {
                product_refs[snapshot.card_id] = snapshot.product_refs;
            }
        }
        if constexpr (consume) snapshot = CardSnapshot{};
    }
    avatars.end_pass();
    return built;
}

// The line log readers know; "existing_w_cards" counts the rows the window
// shows before the result's filter pass.
void log_sync_result(const DashboardContext& context, std::size_t snapshot_count) {
    log_parts("[on_sync_complete] snapshots=", snapshot_count, " new_cards=", context.card_list.all_cards.size(),
              " existing_w_cards=", context.window->get_cards().size());
}

}  // namespace

namespace {

/** What the sync thread keeps between the results it builds: the avatars it
 *  decoded, the storage a row is built in, what the last result replaced in
 *  the window (freed here rather than on the UI thread) and the product
 *  references of the last result built. */
struct SyncRowBuilder {
    std::mutex mutex;
    AvatarImageCache avatars;
    CardData scratch;
    ReplacedSyncRows replaced;
    CardProductRefs product_refs;
};

}  // namespace

void apply_built_sync_rows(DashboardContext& context, BuiltCardRows built, std::size_t snapshot_count,
                           std::int32_t status, bool log, ReplacedSyncRows* replaced) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    window.set_connection_status(status);
    std::swap(context.card_list.product_refs, built.product_refs);
    std::shared_ptr<const CardRows> shared_cards;
    auto replaced_cards =
        built.base ? context.card_list.take_sync_cards(std::move(built.rows), *built.base, std::move(built.order),
                                                       std::move(built.purposes), std::move(built.landing),
                                                       shared_cards)
                   : context.card_list.take_sync_cards(std::move(built.rows), std::move(built.order),
                                                       std::move(built.purposes));
    end_requested_refreshes(context, connection_status::pass_succeeded(status),
                            built.not_idle_refresh ? &*built.not_idle_refresh : nullptr);
    if (log) log_sync_result(context, snapshot_count);
    handle_sync_cards_updated(context);
    auto shown_cards = context.card_list.take_spent_shown();
    if (replaced != nullptr) {
        replaced->cards = std::move(replaced_cards);
        replaced->product_refs = std::move(built.product_refs);
        replaced->shared_cards = std::move(shared_cards);
        replaced->shown_cards = std::move(shown_cards);
    }
}

void show_pending_edit_count(DashboardContext& context, std::int64_t count) {
    if (!usable_window(context.window)) return;
    // The badge takes a whole number; a queue past two billion edits still reads as one.
    context.window->set_pending_edit_count(static_cast<int>(std::clamp<std::int64_t>(count, 0, std::numeric_limits<std::int32_t>::max())));
}

void on_sync_status(DashboardContext& context, std::int32_t status) {
    if (!usable_window(context.window)) return;
    context.window->set_connection_status(status);
    // A pass that stored nothing still answers the refreshes that waited for
    // it; the rows then need one filter pass to show their new captions.
    if (!context.state.any_refresh_waiting() && !context.state.refresh_all_waiting) return;
    end_requested_refreshes(context, connection_status::pass_succeeded(status));
    handle_sync_cards_updated(context);
}

PendingSyncReceiver::PendingSyncReceiver() : shared_(std::make_shared<Shared>()) {}

SyncResultReceiver PendingSyncReceiver::receiver() const {
    SyncResultReceiver receiver;
    receiver.post_to_ui = [shared = shared_](std::function<void()> work) {
        std::lock_guard lock(shared->mutex);
        if (shared->target) {
            shared->target->post_to_ui(std::move(work));
        } else {
            shared->held.push_back(std::move(work));
        }
    };
    // Posted work runs on the UI thread, and only once the event loop runs,
    // which is after `attach`.
    receiver.on_sync_complete = [shared = shared_](CardListing listing, std::int32_t status) {
        std::function<void(CardListing, std::int32_t)> complete;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->target) complete = shared->target->on_sync_complete;
        }
        if (complete) complete(std::move(listing), status);
    };
    // Before `attach` there is nothing to build for: the result then goes the
    // plain way, read again on the UI thread once the window is there.
    receiver.prepare_on_sync_thread = [shared = shared_](CardListing listing, std::int32_t status,
                                                        const std::string& store_slug) -> std::function<void()> {
        std::function<std::function<void()>(CardListing, std::int32_t, const std::string&)> prepare;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->target) prepare = shared->target->prepare_on_sync_thread;
        }
        if (!prepare) return {};
        return prepare(std::move(listing), status, store_slug);
    };
    receiver.on_sync_status = [shared = shared_](std::int32_t status) {
        std::function<void(std::int32_t)> show;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->target) show = shared->target->on_sync_status;
        }
        if (show) show(status);
    };
    receiver.on_pending_edit_count = [shared = shared_](std::int64_t count) {
        std::function<void(std::int64_t)> show;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->target) show = shared->target->on_pending_edit_count;
        }
        if (show) show(count);
    };
    return receiver;
}

void PendingSyncReceiver::attach(const std::shared_ptr<DashboardContext>& context) {
    std::lock_guard lock(shared_->mutex);
    shared_->target = make_sync_result_receiver(context);
    for (auto& work : shared_->held) shared_->target->post_to_ui(std::move(work));
    shared_->held.clear();
}

BuiltCardRows build_rows_from_snapshots(const std::vector<CardSnapshot>& snapshots, const std::string& store_slug,
                                        std::chrono::system_clock::time_point now) {
    AvatarImageCache avatars;
    auto records = build_records(snapshots, store_slug, now, avatars);
    records.avatar_images = std::move(avatars);
    return records;
}

BuiltCardRows build_rows_from_snapshots(std::vector<CardSnapshot>&& snapshots, const std::string& store_slug,
                                        std::chrono::system_clock::time_point now) {
    AvatarImageCache avatars;
    auto records = build_records(std::move(snapshots), store_slug, now, avatars);
    records.avatar_images = std::move(avatars);
    snapshots.clear();
    snapshots.shrink_to_fit();
    return records;
}

BuiltCardRows build_rows_from_listing(CardListing listing, const std::string& store_slug,
                                      std::chrono::system_clock::time_point now, const CardRows& shown,
                                      CardData& scratch, AvatarImageCache& avatars) {
    // Each row is built in `scratch` and kept only when it differs from the
    // window's: a list of rows beside the records would be a second copy of
    // every card at the peak of the build.
    RowSharer sharer(shown);
    BuiltCardRows built;
    const auto avatar_file = listed_avatar_files();
    auto& product_refs = built.product_refs.edit();
    built.rows.reserve(shown.size());
    std::move(listing).for_each(
        [&](CardSnapshot&& snapshot) {
            assign_card_tile(scratch, build_card_view(snapshot, store_slug, now, avatar_file), &avatars);
            built.rows.push_back(sharer.share(scratch, built.rows.size()));
            if (!snapshot.product_refs.empty()) product_refs[snapshot.card_id] = std::move(snapshot.product_refs);
        },
        [&] {
            built.rows = CardRows{};
            product_refs.clear();
        });
    avatars.end_pass();
    return built;
}

BuiltCardRows build_rows_in_parts(const DataClient& client, std::size_t parts, const std::string& store_slug,
                                  std::chrono::system_clock::time_point now) {
    parts = std::max<std::size_t>(parts, 1);
    // A part lists its cards' references, and the one map of them is made
    // once every part is read, at the size it ends with: maps of their own
    // would be grown and hashed in each part and then merged into it.
    struct Part {
        std::vector<CardRows::Ref> rows;
        std::vector<std::pair<std::string, std::vector<ProductRef>>> product_refs;
        AvatarImageCache avatars;
    };
    std::vector<Part> built(parts);
    const auto avatar_file = listed_avatar_files();
    client.for_each_card_in_parts(
        parts,
        [&](std::size_t part, CardSnapshot&& snapshot) {
            Part& into = built[part];
            auto view = build_card_view(std::move(snapshot), store_slug, now, avatar_file);
            auto refs = std::move(view.product_refs);
            auto record = std::make_shared<CardData>();
            assign_card_tile(*record, std::move(view), &into.avatars);
            if (!refs.empty()) into.product_refs.emplace_back(record->card_id, std::move(refs));
            into.rows.push_back(CardRows::Ref(std::move(record)));
        },
        [&] {
            for (auto& part : built) part = Part{};
        });
    BuiltCardRows records;
    std::size_t count = 0;
    std::size_t with_refs = 0;
    for (const auto& part : built) {
        count += part.rows.size();
        with_refs += part.product_refs.size();
    }
    records.rows.reserve(count);
    auto& product_refs = records.product_refs.edit();
    product_refs.reserve(with_refs);
    // In part order, so a card listed twice keeps its later references, as in one pass.
    for (auto& part : built) {
        for (auto& row : part.rows) records.rows.push_back(std::move(row));
        for (auto& [card_id, refs] : part.product_refs) product_refs.insert_or_assign(std::move(card_id), std::move(refs));
        records.avatar_images.take_from(std::move(part.avatars));
        part = Part{};
    }
    records.avatar_images.end_pass();
    return records;
}

void fill_rows_from_snapshots(DashboardContext& context, const std::vector<CardSnapshot>& snapshots,
                              const std::string& store_slug, std::vector<CardData>& rows) {
    auto built = build_records(snapshots, store_slug, context.wall_clock(), context.avatar_images);
    rows.assign(built.rows.begin(), built.rows.end());
    context.card_list.product_refs = std::move(built.product_refs);
}

void on_sync_complete(DashboardContext& context, CardListing listing, std::int32_t status,
                      const std::string& store_slug, bool log) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    window.set_connection_status(status);
    // The rows become every card the controller knows, a card unchanged
    // since the last pass keeping its record, and each snapshot is freed as
    // its row is made. The `sync_cards_updated` handler gives them their
    // archive states and fills `cards` once, with the filtered rows: writing
    // every row into the model first would lay out a list replaced at once.
    CardData scratch;
    auto built = build_rows_from_listing(std::move(listing), store_slug, context.wall_clock(),
                                         context.card_list.all_cards.rows(), scratch, context.avatar_images);
    const auto snapshot_count = built.rows.size();
    context.card_list.product_refs = std::move(built.product_refs);
    (void)context.card_list.take_sync_cards(std::move(built.rows));
    end_requested_refreshes(context, connection_status::pass_succeeded(status));
    if (log) log_sync_result(context, snapshot_count);
    handle_sync_cards_updated(context);
}

SyncResultReceiver make_sync_result_receiver(const std::shared_ptr<DashboardContext>& context,
                                             std::optional<std::string> store_slug, bool log) {
    SyncResultReceiver receiver;
    UiPoster poster = context->window ? context->window->poster() : UiPoster{};
    receiver.post_to_ui = [poster](std::function<void()> work) {
        (void)poster.post([work = std::move(work)](MainWindow&) { work(); });
    };
    std::weak_ptr<DashboardContext> weak = context;
    receiver.on_pending_edit_count = [weak](std::int64_t count) {
        if (auto shared = weak.lock()) show_pending_edit_count(*shared, count);
    };
    receiver.on_sync_complete = [weak, store_slug, log](CardListing listing, std::int32_t status) {
        if (auto shared = weak.lock()) {
            on_sync_complete(*shared, std::move(listing), status, store_slug.value_or(shared->store_slug()), log);
        }
    };
    // The rows are built where the snapshots were read; the context is never
    // touched there (not even locked: its last holder would free it on the
    // wrong thread), and its slug is the client's own, which the sync thread gives.
    auto builder = std::make_shared<SyncRowBuilder>();
    // An unchanged card keeps the very record the window holds, so the window
    // sees it unchanged without comparing it, and it is not held twice.
    receiver.prepare_on_sync_thread = [weak, store_slug, log, builder, shared_cards = context->card_list.all_cards.shared(),
                                       shown_view = context->card_list.shown_view](
                                          CardListing listing, std::int32_t status, const std::string& client_slug) {
        std::lock_guard lock(builder->mutex);
        builder->replaced = {};
        const auto shown = shared_cards->get();
        const auto view = shown_view->get();
        auto built = std::make_shared<BuiltCardRows>(
            build_rows_from_listing(std::move(listing), store_slug.value_or(client_slug),
                                    std::chrono::system_clock::now(), shown.rows, builder->scratch, builder->avatars));
        const auto count = built->rows.size();
        const bool same_refs = built->product_refs == builder->product_refs;
        if (!same_refs) builder->product_refs = built->product_refs;
        // The window takes these references whenever the result lands.
        built->product_refs.prepare_search();
        // A sort of every card would cost the UI thread milliseconds in the
        // frame the result lands in; its keys are fields the UI thread never
        // changes on a landed row, so it is made here, for the tab the window
        // shows now, and so are the purposes the chips show. A result that
        // kept every record most likely lands as a status alone and needs none.
        if (!same_refs || built->rows.refs() != shown.rows.refs()) {
            const auto mode = view ? view->mode : ViewMode::ByStatusUpdated;
            built->order = PreparedCardOrder{mode, card_order(built->rows, built->product_refs, mode)};
            built->purposes = card_purposes(built->rows);
            // The refresh book is drawn over every landed row; most show the
            // idle state already, and reading each of them there would cost
            // the frame a look at every card.
            auto& not_idle = built->not_idle_refresh.emplace();
            for (std::size_t i = 0; i < built->rows.size(); ++i) {
                if (!shows_refresh_status(built->rows[i], CardRefreshStatus::Idle)) not_idle.push_back(i);
            }
            // Copied here, so that the UI thread shares this list with the
            // next build instead of copying every record of it, and told
            // which rows are new records, so that it looks only at those.
            auto& base = built->base.emplace();
            base.revision = shown.revision;
            base.rows = std::make_shared<const CardRows>(built->rows);
            for (std::size_t i = 0; i < built->rows.size(); ++i) {
                if (i >= shown.rows.size() || built->rows.ref(i) != shown.rows.ref(i)) base.renewed.push_back(i);
            }
            // The filter pass of every card and the model's matching of the
            // cards it shows would cost the frame as much again; they are
            // made for the view the window shows now, which the UI thread
            // checks is still its own.
            if (view && view->all_cards_revision == shown.revision) {
                built->landing =
                    prepare_landing(*view, shown.rows, base.rows, built->product_refs, built->order->order);
            }
        }
        return std::function<void()>([weak, built, count, status, log, builder, same_refs] {
            auto shared = weak.lock();
            if (!shared) return;
            // A card the window still holds in the very record the result
            // kept changed neither here nor in the window since: when that is
            // every card of a list no row of which changed since it came
            // (neither by the user nor by its own landing, which gave the
            // rows their archive states), and the archive store is as it was
            // when the rows were given their states, the result changes
            // nothing the window shows.
            const auto& cards = shared->card_list.all_cards;
            const auto since_states = cards.changed_since_mark(shared->state.archive.revision());
            if (same_refs && cards.revision() == cards.list_revision() && since_states && since_states->empty() &&
                built->rows.refs() == cards.rows().refs()) {
                on_sync_status(*shared, status);
                return;
            }
            ReplacedSyncRows replaced;
            apply_built_sync_rows(*shared, std::move(*built), count, status, log, &replaced);
            std::lock_guard hand_back(builder->mutex);
            builder->replaced = std::move(replaced);
        });
    };
    receiver.on_sync_status = [weak](std::int32_t status) {
        if (auto shared = weak.lock()) on_sync_status(*shared, status);
    };
    return receiver;
}

}  // namespace parvelo
