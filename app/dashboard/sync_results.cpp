#include "app/dashboard/sync_results.h"

#include "app/connection_status.h"
#include "app/dashboard/card_rows.h"
#include "app/dashboard/cards/refresh_navigation_handlers.h"
#include "app/dashboard/status_toast.h"
#include "app/ui/main_window.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <iostream>
#include <utility>

namespace parvelo {

namespace {

void assign_rows(std::vector<CardData>& rows, const std::vector<CardSnapshot>& snapshots,
                 const std::string& store_slug, std::chrono::system_clock::time_point now,
                 AvatarImageCache& avatars) {
    const auto avatar_file = listed_avatar_files();
    rows.resize(snapshots.size());
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        assign_card_tile(rows[i], build_card_view(snapshots[i], store_slug, now, avatar_file), &avatars);
    }
}

void keep_product_refs(const std::vector<CardSnapshot>& snapshots,
                       ProductRefsByCard& product_refs) {
    product_refs.clear();
    for (const auto& snapshot : snapshots) {
        if (!snapshot.product_refs.empty()) product_refs[snapshot.card_id] = snapshot.product_refs;
    }
}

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

CardRows share_rows(std::vector<CardData>& rows, const CardRows& previous) {
    std::unordered_map<std::string_view, std::size_t> previous_at;
    previous_at.reserve(previous.size());
    for (std::size_t i = 0; i < previous.size(); ++i) previous_at.try_emplace(previous[i].card_id, i);
    CardRows shared;
    shared.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto& row = rows[i];
        // Cards keep their order from one pass to the next: the same place is
        // tried before the look-up.
        std::optional<std::size_t> at;
        if (i < previous.size() && previous[i].card_id == row.card_id) {
            at = i;
        } else if (const auto found = previous_at.find(row.card_id); found != previous_at.end()) {
            at = found->second;
        }
        if (at) {
            take_window_fields(row, previous[*at]);
            if (row == previous[*at]) {
                shared.push_back(previous.ref(*at));
                continue;
            }
        }
        shared.push_back(std::move(row));
    }
    rows.clear();
    return shared;
}

namespace {

/** What the sync thread keeps between the results it builds: the avatars it
 *  decoded, the rows the window showed after the last result it built (an
 *  unchanged card keeps that very record, so the window sees it unchanged
 *  without comparing it) and the storage the rows are built in. */
struct SyncRowBuilder {
    std::mutex mutex;
    AvatarImageCache avatars;
    CardRows shown;
    std::vector<CardData> scratch;
};

}  // namespace

void apply_built_sync_rows(DashboardContext& context, BuiltCardRows built, std::size_t snapshot_count,
                           std::int32_t status, bool log) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    window.set_connection_status(status);
    context.product_refs = std::move(built.product_refs);
    context.card_list.take_sync_cards(context, std::move(built.rows));
    end_requested_refreshes(context, connection_status::pass_succeeded(status));
    const auto existing = window.get_cards().size();
    if (log) {
        std::cerr << "[on_sync_complete] snapshots=" << snapshot_count << " new_cards=" << context.all_cards.size()
                  << " existing_w_cards=" << existing << '\n';
    }
    handle_sync_cards_updated(context);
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
    receiver.on_sync_complete = [shared = shared_](std::vector<CardSnapshot> snapshots, std::int32_t status) {
        std::function<void(std::vector<CardSnapshot>, std::int32_t)> complete;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->target) complete = shared->target->on_sync_complete;
        }
        if (complete) complete(std::move(snapshots), status);
    };
    // Before `attach` there is nothing to build for: the result then goes the
    // plain way, read again on the UI thread once the window is there.
    receiver.prepare_on_sync_thread = [shared = shared_](std::vector<CardSnapshot> snapshots, std::int32_t status,
                                                        const std::string& store_slug) -> std::function<void()> {
        std::function<std::function<void()>(std::vector<CardSnapshot>, std::int32_t, const std::string&)> prepare;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->target) prepare = shared->target->prepare_on_sync_thread;
        }
        if (!prepare) return {};
        return prepare(std::move(snapshots), status, store_slug);
    };
    receiver.on_sync_status = [shared = shared_](std::int32_t status) {
        std::function<void(std::int32_t)> show;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->target) show = shared->target->on_sync_status;
        }
        if (show) show(status);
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
    BuiltCardRows built;
    std::vector<CardData> rows;
    assign_rows(rows, snapshots, store_slug, now, built.avatar_images);
    built.avatar_images.end_pass();
    built.rows = CardRows(std::move(rows));
    keep_product_refs(snapshots, built.product_refs.edit());
    return built;
}

BuiltCardRows build_rows_from_snapshots(const std::vector<CardSnapshot>& snapshots, const std::string& store_slug,
                                        std::chrono::system_clock::time_point now, const CardRows& shown,
                                        std::vector<CardData>& scratch, AvatarImageCache& avatars) {
    BuiltCardRows built;
    assign_rows(scratch, snapshots, store_slug, now, avatars);
    avatars.end_pass();
    built.rows = share_rows(scratch, shown);
    keep_product_refs(snapshots, built.product_refs.edit());
    return built;
}

void fill_rows_from_snapshots(DashboardContext& context, const std::vector<CardSnapshot>& snapshots,
                              const std::string& store_slug, std::vector<CardData>& rows) {
    // One view at a time, written over the row in place: a list of views and
    // a fresh list of rows per pass cost more than building the rows does.
    assign_rows(rows, snapshots, store_slug, context.wall_clock(), context.avatar_images);
    context.avatar_images.end_pass();
    keep_product_refs(snapshots, context.product_refs.edit());
}

void on_sync_complete(DashboardContext& context, std::vector<CardSnapshot> snapshots, std::int32_t status,
                      const std::string& store_slug, bool log) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    window.set_connection_status(status);
    // The rows become every card the controller knows, a card unchanged
    // since the last pass keeping its record; the `sync_cards_updated` handler gives them
    // their archive states and fills `cards` once, with the filtered rows:
    // writing every row into the model first would build and lay out a list
    // that is replaced at once.
    std::vector<CardData> rows;
    fill_rows_from_snapshots(context, snapshots, store_slug, rows);
    context.card_list.take_sync_cards(context, share_rows(rows, context.all_cards.rows()));
    end_requested_refreshes(context, connection_status::pass_succeeded(status));
    const auto existing = window.get_cards().size();
    if (log) {
        std::cerr << "[on_sync_complete] snapshots=" << snapshots.size() << " new_cards=" << context.all_cards.size()
                  << " existing_w_cards=" << existing << '\n';
    }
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
    receiver.on_sync_complete = [weak, store_slug, log](std::vector<CardSnapshot> snapshots, std::int32_t status) {
        if (auto shared = weak.lock()) {
            on_sync_complete(*shared, std::move(snapshots), status, store_slug.value_or(shared->store_slug()), log);
        }
    };
    // The rows are built where the snapshots were read; the context is never
    // touched there (not even locked: its last holder would free it on the
    // wrong thread), and its slug is the client's own, which the sync thread gives.
    auto builder = std::make_shared<SyncRowBuilder>();
    receiver.prepare_on_sync_thread = [weak, store_slug, log, builder](std::vector<CardSnapshot> snapshots,
                                                                      std::int32_t status,
                                                                      const std::string& client_slug) {
        std::lock_guard lock(builder->mutex);
        auto built = std::make_shared<BuiltCardRows>(
            build_rows_from_snapshots(snapshots, store_slug.value_or(client_slug), std::chrono::system_clock::now(),
                                      builder->shown, builder->scratch, builder->avatars));
        return std::function<void()>([weak, built, count = snapshots.size(), status, log, builder] {
            auto shared = weak.lock();
            if (!shared) return;
            apply_built_sync_rows(*shared, std::move(*built), count, status, log);
            // The records are immutable, so the sync thread may read the ones
            // the window now holds while the window goes on with them.
            auto shown = shared->all_cards.rows();
            std::lock_guard hand_back(builder->mutex);
            builder->shown = std::move(shown);
        });
    };
    receiver.on_sync_status = [weak](std::int32_t status) {
        if (auto shared = weak.lock()) on_sync_status(*shared, status);
    };
    return receiver;
}

}  // namespace parvelo
