#pragma once
/** Sync results on the UI thread: the receiver the data client is built with
 *  turns each pass's snapshots into card rows (on the sync thread where it
 *  can), hands them to the card list (`all_cards`), writes the connection
 *  status into the window and runs the dashboard's own `sync_cards_updated`
 *  handler, which fills the window's `cards` with the filtered rows. The
 *  notice goes to the dashboard directly, not through the window. */
#include "app/card_snapshot.h"
#include "app/dashboard/card_rows.h"
#include "app/dashboard/dashboard_context.h"
#include "app/data_client.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace parvelo {

/** The receiver start-up installs (`log` true) and its twin for the clients
 *  the settings handlers build (`log` false). The store slug is copied now and
 *  does not follow later changes of the configuration. */
void on_sync_complete(DashboardContext& context, CardListing listing, std::int32_t status,
                      const std::string& store_slug, bool log = true);

/** A `SyncResultReceiver` that posts through the window's posting helper and
 *  runs `on_sync_complete` on the UI thread while the context lives; it
 *  builds each result's rows on the sync thread (`apply_built_sync_rows`)
 *  and shows only the status of a pass that stored nothing or changed no
 *  card the window shows. Without
 *  a `store_slug` the slug is the configuration's: that of the client whose
 *  sync thread builds the rows, or the context's when a result is read on
 *  the UI thread (start-up builds the receiver before the configuration is
 *  loaded; results are handled only once the event loop runs). */
[[nodiscard]] SyncResultReceiver make_sync_result_receiver(const std::shared_ptr<DashboardContext>& context,
                                                           std::optional<std::string> store_slug = std::nullopt,
                                                           bool log = true);

/** A receiver that exists before the window does, so that start-up can start
 *  the core while the window is being made. What the core posts before
 *  `attach` is held, then posted to the attached context's window in order,
 *  ahead of anything posted later; nothing is lost in between. */
class PendingSyncReceiver {
public:
    PendingSyncReceiver();
    /** The receiver to hand to the core; it works through this object's state
     *  and may outlive it. */
    [[nodiscard]] SyncResultReceiver receiver() const;
    /** From now on results go to `context` (its window and configuration). */
    void attach(const std::shared_ptr<DashboardContext>& context);

private:
    struct Shared {
        std::mutex mutex;
        std::optional<SyncResultReceiver> target;
        std::vector<std::function<void()>> held;
    };
    std::shared_ptr<Shared> shared_;
};

/** Rows built apart from any context, with what the context keeps beside
 *  them: start-up builds them on another thread while the window is made. */
struct BuiltCardRows {
    /** Archive states 0 until `ready_cached_rows`. */
    CardRows rows;
    CardProductRefs product_refs;
    /** The avatars decoded for the rows. */
    AvatarImageCache avatar_images;
    /** Set once `ready_cached_rows` gave the rows their states. */
    bool archive_states_given = false;
    /** The first filter pass `ready_cached_rows` made, none before. */
    std::optional<PreparedShownCards> first_shown;
    /** The order of one tab over `rows`, when the builder made it. */
    std::optional<PreparedCardOrder> order;
    /** The purposes of `rows`, when the builder gathered them. */
    std::optional<CardPurposes> purposes;
    /** A copy of `rows` as `ready_cached_rows` left them, made on its
     *  thread for the list the sync thread reads. */
    std::shared_ptr<const CardRows> rows_copy;
    /** Every row of `rows` that does not show the idle refresh state, in
     *  order, when the builder looked (`show_refresh_book`). */
    std::optional<std::vector<std::size_t>> not_idle_refresh;
    /** What `rows` were made over, when the builder made them over the
     *  window's list of every card (`AllCards::Base`). */
    std::optional<AllCards::Base> base;
    /** The filter pass over `rows` for the view the window showed, when the
     *  builder made one. */
    std::optional<PreparedLanding> landing;
};

/** What a sync result replaced: the caller may let it go on another thread,
 *  where freeing it costs the window nothing. */
struct ReplacedSyncRows {
    CardRows cards;
    CardProductRefs product_refs;
    /** The list the sync thread read the window's cards from. */
    std::shared_ptr<const CardRows> shared_cards;
    /** The list the card model held before. */
    CardRows shown_cards;
};

/** A result whose rows the sync thread built: the rows become `all_cards`
 *  (handed over, not copied) with the order made beside them, the status
 *  goes into the window and the `sync_cards_updated` handler runs, as
 *  `on_sync_complete` does. With `replaced`, what the result replaced is
 *  handed back there. */
void apply_built_sync_rows(DashboardContext& context, BuiltCardRows built, std::size_t snapshot_count,
                           std::int32_t status, bool log = true, ReplacedSyncRows* replaced = nullptr);

/** The status of a pass that stored nothing: the cards stay as they are. */
void on_sync_status(DashboardContext& context, std::int32_t status);

/** The number of edits waiting for GitHub, into the pending-edits badge. */
void show_pending_edit_count(DashboardContext& context, std::int64_t count);

/** The rows of `snapshots`, with every time text relative to `now`. */
[[nodiscard]] BuiltCardRows build_rows_from_snapshots(const std::vector<CardSnapshot>& snapshots,
                                                      const std::string& store_slug,
                                                      std::chrono::system_clock::time_point now);
/** The same, freeing each snapshot as its row is made (`snapshots` is left
 *  empty): the snapshots and the rows are never all in memory at once. */
[[nodiscard]] BuiltCardRows build_rows_from_snapshots(std::vector<CardSnapshot>&& snapshots,
                                                      const std::string& store_slug,
                                                      std::chrono::system_clock::time_point now);

/** The rows of the cards `listing` hands over, each taken as it is read, so
 *  no list of snapshots is held beside the rows. Each row is built in
 *  `scratch` (one row, reused) and decodes its avatar through `avatars`,
 *  which the caller keeps from one list to the next; a card whose row
 *  equals its row in `shown` (the window's refresh and archive drawing
 *  aside) is that very record, so it costs no memory of its own. */
[[nodiscard]] BuiltCardRows build_rows_from_listing(CardListing listing, const std::string& store_slug,
                                                    std::chrono::system_clock::time_point now, const CardRows& shown,
                                                    CardData& scratch, AvatarImageCache& avatars);
/** The rows of every card `client` lists, built in up to `parts` parts at
 *  once (`DataClient::for_each_card_in_parts`), each snapshot freed as its
 *  row is made: the rows `build_rows_from_snapshots` gives of the list. */
[[nodiscard]] BuiltCardRows build_rows_in_parts(const DataClient& client, std::size_t parts,
                                                const std::string& store_slug,
                                                std::chrono::system_clock::time_point now);

/** The rows of the cards `snapshots` describe, archive states still 0,
 *  written into `rows`, which then holds exactly them. The context's product
 *  references and avatars become those of these cards: `snapshots` is every
 *  card. */
void fill_rows_from_snapshots(DashboardContext& context, const std::vector<CardSnapshot>& snapshots,
                              const std::string& store_slug, std::vector<CardData>& rows);

}  // namespace parvelo
