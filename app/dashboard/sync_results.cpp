#include "app/dashboard/sync_results.h"

#include "app/dashboard/card_rows.h"
#include "app/dashboard/status_toast.h"
#include "app/ui/main_window.h"

#include <iostream>

namespace parvelo {

std::vector<CardData> rows_from_snapshots(DashboardContext& context, const std::vector<CardSnapshot>& snapshots,
                                          const std::string& store_slug) {
    std::vector<CardData> rows;
    fill_rows_from_snapshots(context, snapshots, store_slug, rows);
    return rows;
}

void fill_rows_from_snapshots(DashboardContext& context, const std::vector<CardSnapshot>& snapshots,
                              const std::string& store_slug, std::vector<CardData>& rows) {
    // One view at a time, written over the row in place: a list of views and
    // a fresh list of rows per pass cost more than building the rows does.
    const auto now = context.wall_clock();
    const auto avatar_file = listed_avatar_files();
    rows.resize(snapshots.size());
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        assign_card_tile(rows[i], build_card_view(snapshots[i], store_slug, now, avatar_file), &context.avatar_images);
    }
    context.avatar_images.end_pass();
    context.product_refs.clear();
    for (const auto& snapshot : snapshots) {
        if (!snapshot.product_refs.empty()) context.product_refs[snapshot.card_id] = snapshot.product_refs;
    }
}

void on_sync_complete(DashboardContext& context, std::vector<CardSnapshot> snapshots, std::int32_t status,
                      const std::string& store_slug, bool log) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    window.set_connection_status(status);
    // The rows become every card the controller knows, written over the
    // rows of the last pass; the handler of `sync_cards_updated` gives them
    // their archive states and fills `cards` once, with the filtered rows:
    // writing every row into the model first would build and lay out a list
    // that is replaced at once.
    fill_rows_from_snapshots(context, snapshots, store_slug, context.all_cards.edit());
    const auto existing = window.get_cards().size();
    if (log) {
        std::cerr << "[on_sync_complete] snapshots=" << snapshots.size() << " new_cards=" << context.all_cards.size()
                  << " existing_w_cards=" << existing << '\n';
    }
    window.raise_sync_cards_updated();
}

SyncResultReceiver make_sync_result_receiver(const std::shared_ptr<DashboardContext>& context,
                                             std::optional<std::string> store_slug, bool log) {
    SyncResultReceiver receiver;
    UiPoster poster = context->window ? context->window->poster() : UiPoster{};
    receiver.post_to_ui = [poster](std::function<void()> work) {
        (void)poster.post([work = std::move(work)](MainWindow&) { work(); });
    };
    std::weak_ptr<DashboardContext> weak = context;
    receiver.on_sync_complete = [weak, store_slug = std::move(store_slug), log](std::vector<CardSnapshot> snapshots,
                                                                               std::int32_t status) {
        if (auto shared = weak.lock()) {
            on_sync_complete(*shared, std::move(snapshots), status, store_slug.value_or(shared->store_slug()), log);
        }
    };
    return receiver;
}

}  // namespace parvelo
