#include "app/dashboard/dashboard_handlers.h"

#include "app/dashboard/card_edits.h"
#include "app/dashboard/card_filters.h"
#include "app/dashboard/card_list.h"
#include "app/dashboard/cards/card_link_handlers.h"
#include "app/dashboard/cards/card_note_handlers.h"
#include "app/dashboard/cards/card_product_handlers.h"
#include "app/dashboard/products/add_product_handlers.h"
#include "app/dashboard/products/product_detail_handlers.h"
#include "app/dashboard/products/product_lookup_handlers.h"
#include "app/dashboard/products/serial_units.h"
#include "app/dashboard/recipients/discord_handlers.h"
#include "app/dashboard/recipients/recipient_handlers.h"
#include "app/dashboard/settings/settings_handlers.h"
#include "app/dashboard/status_toast.h"
#include "app/dashboard/sync_results.h"
#include "app/ui/main_window.h"
#include "app/ui/view_tabs.h"

#include <algorithm>
#include <future>
#include <thread>
#include <utility>

namespace parvelo {

// The window's `current_tab` is the mode's number, and the QML reads it as a
// `ViewTab`: the two enums must number the tabs alike.
static_assert(static_cast<int>(ViewMode::ByStatusUpdated) == static_cast<int>(ViewTab::ByStatusUpdated));
static_assert(static_cast<int>(ViewMode::ByShipDate) == static_cast<int>(ViewTab::ByShipDate));
static_assert(static_cast<int>(ViewMode::ByRecipient) == static_cast<int>(ViewTab::ByRecipient));
static_assert(static_cast<int>(ViewMode::ByProductShipped) == static_cast<int>(ViewTab::ByProductShipped));

std::shared_ptr<DashboardContext> make_dashboard_context(MainWindow& window, std::shared_ptr<DataClient> client,
                                                         std::shared_ptr<SqliteStore> store,
                                                         std::optional<AppConfig> config,
                                                         std::optional<std::filesystem::path> archive_path) {
    return make_dashboard_context(window, std::move(client), std::move(store), std::move(config),
                                  ArchiveStore::load(archive_path.value_or(ArchiveStore::default_path())));
}

std::shared_ptr<DashboardContext> make_dashboard_context(MainWindow& window, std::shared_ptr<DataClient> client,
                                                         std::shared_ptr<SqliteStore> store,
                                                         std::optional<AppConfig> config, ArchiveStore archive) {
    auto context = std::make_shared<DashboardContext>();
    context->window = window.weak_handle();
    context->state = DashboardState(std::move(archive));
    context->replace_current_client({std::move(client), std::move(store), std::move(config)});
    context->clipboard = copy_text_to_clipboard;
    return context;
}

BuiltCardRows read_cached_rows(const DataClient* client, const std::string& store_slug,
                               std::chrono::system_clock::time_point now) {
    if (!client) return {};
    // The window waits for these rows, while the machine's other cores are
    // idle: a part of the cards is read and built on each core but two, which
    // are left to the window being made and its QML type loader. A part
    // spends much of its time being given fresh memory, which the cores take
    // at once; past twelve parts the read grows no shorter.
    const std::size_t cores = std::thread::hardware_concurrency();
    const std::size_t parts = std::clamp<std::size_t>(cores > 2 ? cores - 2 : 1, 1, 12);
    return build_rows_in_parts(*client, parts, store_slug, now);
}

namespace {

// Reads only each row's id and status, so the rows may be read elsewhere meanwhile.
std::vector<ArchiveState> archive_states_of(const CardRows& rows, ArchiveStore& archive, std::int64_t now) {
    std::vector<CardShipmentStatus> cards;
    cards.reserve(rows.size());
    for (const auto& row : rows) cards.push_back({row.card_id, row.shipment_status});
    // A card pending at the last run, or returned since, starts archived.
    return archive.apply_shipment_statuses_and_finalize(cards, now);
}

void give_archive_states(BuiltCardRows& cached, const std::vector<ArchiveState>& states) {
    auto& rows = cached.rows;
    // Nobody else holds these rows yet, so each is edited where it is.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int state = static_cast<int>(states[i]);
        if (rows[i].archive_state != state) rows.edit_unshared(i, [state](CardData& row) { row.archive_state = state; });
    }
    cached.archive_states_given = true;
}

}  // namespace

void ready_cached_rows(BuiltCardRows& cached, ArchiveStore& archive, std::chrono::system_clock::time_point now) {
    const DashboardState start;
    PreparedShownCards prepared;
    prepared.tab = start.current_tab_state();
    prepared.mode = start.current_tab;
    // The order reads no archive state: it is sorted on a thread of its own
    // while the archive store looks each card up, both only reading the
    // rows, which take their states once both are done.
    auto ordering = std::async(std::launch::async, [&cached, mode = prepared.mode] {
        return card_order(cached.rows, cached.product_refs, mode);
    });
    // The product search's index (milliseconds at 50,000 cards) is built
    // beside both, from the references alone, which neither changes.
    auto indexing = std::async(std::launch::async, [&cached] { cached.product_refs.prepare_search(); });
    const auto states =
        archive_states_of(cached.rows, archive, std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
    prepared.order = ordering.get();
    indexing.get();
    give_archive_states(cached, states);
    prepared.outcome = filter_card_rows(cached.rows, cached.product_refs, prepared.tab, prepared.mode, &prepared.order);
    prepared.rows.reserve(prepared.outcome.shown.size());
    for (const auto i : prepared.outcome.shown) prepared.rows.push_back(cached.rows.ref(i));
    cached.first_shown = std::move(prepared);
    cached.purposes = card_purposes(cached.rows);
    cached.rows_copy = std::make_shared<const CardRows>(cached.rows);
}

void initial_fill(DashboardContext& context, BuiltCardRows cached) {
    if (!usable_window(context.window)) return;
    if (!cached.archive_states_given) {
        give_archive_states(cached, archive_states_of(cached.rows, context.state.archive, context.now_seconds()));
    }
    context.avatar_images = std::move(cached.avatar_images);
    context.card_list.product_refs = std::move(cached.product_refs);
    context.card_list.show_start_up_cards(std::move(cached.rows), std::move(cached.first_shown),
                                          std::move(cached.purposes), std::move(cached.rows_copy));
    rebuild_status_chips(context);
    apply_filters(context);
    refresh_products_grid(context, true);
}

void initial_fill(DashboardContext& context) {
    if (!usable_window(context.window)) return;
    const auto current = context.current_client();
    initial_fill(context, read_cached_rows(current->client.get(), context.store_slug(), context.wall_clock()));
}

void register_dashboard_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context) {
    // Each handler keeps the context alive; the context holds only a weak
    // link back to the window, so nothing here keeps the window alive.
    register_refresh_navigation_handlers(window, context);
    register_archive_handlers(window, context);
    register_clipboard_link_handlers(window, context);
    register_settings_handlers(window, context);
    register_recipient_handlers(window, context);
    register_card_note_handlers(window, context);
    register_card_product_handlers(window, context);
    register_card_link_handlers(window, context);
    register_product_detail_handlers(window, context);
    register_serial_unit_handlers(window, context);
    register_discord_handlers(window, context);
    register_product_lookup_handlers(window, context);
    register_add_product_handlers(window, context);
}

}  // namespace parvelo
