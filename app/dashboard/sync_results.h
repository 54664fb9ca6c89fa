#pragma once
/** Sync results on the UI thread: the receiver the data client is built with
 *  turns each pass's snapshots into card rows, makes them `all_cards`, writes
 *  the connection status into the window and raises `sync_cards_updated`,
 *  whose handler fills the window's `cards` with the filtered rows. */
#include "app/card_snapshot.h"
#include "app/dashboard/dashboard_context.h"
#include "app/data_client.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parvelo {

/** The receiver start-up installs (`log` true) and its twin for the clients
 *  the settings handlers build (`log` false). The store slug is copied now and
 *  does not follow later changes of the configuration. */
void on_sync_complete(DashboardContext& context, std::vector<CardSnapshot> snapshots, std::int32_t status,
                      const std::string& store_slug, bool log = true);

/** A `SyncResultReceiver` that posts through the window's posting helper and
 *  runs `on_sync_complete` on the UI thread while the context lives. Without
 *  a `store_slug` the slug is taken from the context's configuration when a
 *  result arrives (start-up builds the receiver before the configuration is
 *  loaded; results are handled only once the event loop runs). */
[[nodiscard]] SyncResultReceiver make_sync_result_receiver(const std::shared_ptr<DashboardContext>& context,
                                                           std::optional<std::string> store_slug = std::nullopt,
                                                           bool log = true);

/** The rows of the cards `snapshots` describe, archive states still 0; also
 *  remembers each card's product references for the search. */
[[nodiscard]] std::vector<CardData> rows_from_snapshots(DashboardContext& context,
                                                        const std::vector<CardSnapshot>& snapshots,
                                                        const std::string& store_slug);
/** The same rows written into `rows`, which then holds exactly them, reusing
 *  the storage of the rows it held before. */
void fill_rows_from_snapshots(DashboardContext& context, const std::vector<CardSnapshot>& snapshots,
                              const std::string& store_slug, std::vector<CardData>& rows);

}  // namespace parvelo
