/*
 * Runs one sync pass: recipients from the GitHub Project and tagged Shopify orders are read,
 * joined into cards by customer id and written to SQLite, then the issue phase runs. sync_once
 * does this work in order, and run_sync_pass publishes its lists and turns the outcome into a
 * result. An order with no matching recipient becomes an unassigned card, which goes to
 * SyncSnapshotHolder and not to the store. A failed Project read or a stop publishes nothing,
 * while a failed order listing or store write still publishes but is reported as an error. The
 * holder hands out copies under its mutex.
 */
#include "app/sync/sync_pass.h"

#include <future>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/sync/card_snapshots.h"
#include "app/sync/issue_phase.h"
#include "common/log/log_line.h"
#include "app/sync/recipient_field_writes.h"
#include "integrations/github/issues_client.h"
#include "integrations/github/project_row_mapper.h"
#include "service/db/sqlite_store.h"
#include "common/text/debug_quote.h"
#include "common/text/decimal.h"
#include "common/text/trim.h"
#include "service/entities/entity_store.h"

namespace parvelo {
namespace {

constexpr std::string_view order_tag = "par-velo";

// For the log: a missing text and an empty one must look different there.
std::string debug_optional(const std::optional<std::string>& text) {
    return text ? "Some(" + debug_quote(*text) + ")" : std::string("None");
}

// {"A", "B"} gives "A,B", and an empty list gives an empty text.
std::string join_commas(const std::vector<std::string>& items) {
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) joined += ',';
        joined += items[i];
    }
    return joined;
}

Recipient recipient_row(const ProjectRecipient& recipient) {
    Recipient row;
    // The same key serves as card_id in cards_from_orders and as the lookup key of the held field
    // writes, so the three have to stay in step.
    row.recipient_id = recipient.recipient_key;
    row.github_item_id = recipient.github_item_id;
    copy_recipient_profile(recipient, row);
    row.product_names = join_commas(recipient.product_names);
    row.product_shopify_urls = join_commas(recipient.product_shopify_urls);
    row.avatar_hash = recipient.avatar_hash;
    row.avatar_gh_sha = recipient.avatar_gh_sha;
    return row;
}

}  // namespace

// Both lists change under one lock, but they are read through separate calls, so a reader that
// asks for both may get them from two different passes.
void SyncSnapshotHolder::replace(std::vector<CardSnapshot> unassigned, std::vector<RecipientOption> options) {
    std::lock_guard lock(mutex_);
    unassigned_ = std::move(unassigned);
    options_ = std::move(options);
}

// Returns a copy, so the caller can go through it without the lock while a pass replaces the
// original.
std::vector<CardSnapshot> SyncSnapshotHolder::unassigned_snapshots() const {
    std::lock_guard lock(mutex_);
    return unassigned_;
}

std::vector<RecipientOption> SyncSnapshotHolder::recipient_options() const {
    std::lock_guard lock(mutex_);
    return options_;
}

// None when no card has the id. It gives a copy because a pointer into the list would dangle after
// the next replace.
std::optional<CardSnapshot> SyncSnapshotHolder::unassigned_snapshot(std::string_view card_id) const {
    std::lock_guard lock(mutex_);
    for (const auto& snapshot : unassigned_) {
        if (snapshot.card_id == card_id) return snapshot;
    }
    return std::nullopt;
}

// An unknown id changes nothing. The removal lasts until the next replace, which installs the list
// that pass worked out.
void SyncSnapshotHolder::drop_unassigned(std::string_view card_id) {
    std::lock_guard lock(mutex_);
    std::erase_if(unassigned_, [card_id](const CardSnapshot& snapshot) { return snapshot.card_id == card_id; });
}

// ".../customers/42/?x=1#top" loses its query, then any fragment, then trailing slashes, which
// leaves 42 as the last segment. Without the slash step that segment would be empty.
std::optional<std::string> extract_customer_id(std::string_view profile_url) {
    auto text = profile_url.substr(0, profile_url.find('?'));
    text = text.substr(0, text.find('#'));
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    if (const auto slash = text.rfind('/'); slash != std::string_view::npos) text.remove_prefix(slash + 1);
    // Refuses an empty text as well as one with other characters, so a URL that ends in a name
    // yields no id.
    if (!is_ascii_digits(text)) return std::nullopt;
    return std::string(text);
}

std::string shipment_status_from_fulfillment(const std::optional<std::string>& fulfillment_status) {
    // No status at all means that nothing has been fulfilled yet.
    if (!fulfillment_status) return "Unfulfilled";
    if (*fulfillment_status == "partial") return "In Transit";
    if (*fulfillment_status == "fulfilled") return "Delivered";
    if (*fulfillment_status == "restocked") return "Returned";
    // A status not named above is shown as it came instead of being hidden behind a default.
    return *fulfillment_status;
}

// Order 1001 gives "unassigned:order:1001". It is built from the order, not the customer, so two
// open orders of one customer stay two cards.
std::string unassigned_card_id(std::string_view order_id) {
    return "unassigned:order:" + std::string(order_id);
}

// Maps a customer id to a position in the given list, so the map is good only together with that
// same list in the same order.
std::unordered_map<std::string, std::size_t> build_customer_map(const std::vector<ProjectRecipient>& recipients) {
    std::unordered_map<std::string, std::size_t> map;
    for (std::size_t i = 0; i < recipients.size(); ++i) {
        const auto& recipient = recipients[i];
        if (!recipient.shopify_profile_url) continue;
        auto id = extract_customer_id(*recipient.shopify_profile_url);
        if (!id) {
            log_line("[sync] WARNING: Could not extract customer ID from Shopify URL for '" +
                     recipient.recipient_key + "': " + *recipient.shopify_profile_url);
            continue;
        }
        log_line("[sync] Mapped recipient '" + recipient.recipient_key + "' \u2192 customer_id=" + *id);
        // The first recipient wins: if positions 0 and 3 both link customer 42, the map keeps 0
        // and the later one is passed over.
        map.try_emplace(std::move(*id), i);
    }
    log_line("[sync] Built customer-ID map with " + std::to_string(map.size()) + " entries from " +
             std::to_string(recipients.size()) + " GH recipients");
    return map;
}

// Makes one snapshot per order, in listing order. The caller passes one time for the whole batch,
// so cards of one pass carry the same stamp.
OrderCards cards_from_orders(const std::vector<ProjectRecipient>& recipients,
                             const std::unordered_map<std::string, std::size_t>& customer_map,
                             const std::vector<ShopifyOrder>& orders, std::chrono::system_clock::time_point now) {
    OrderCards cards;
    for (const auto& order : orders) {
        CardSnapshot snapshot;
        snapshot.shopify_customer_id = order.customer_id;
        snapshot.shopify_order_id = order.order_id;
        snapshot.email = order.email;
        snapshot.shipment_status = shipment_status_from_fulfillment(order.fulfillment_status);
        snapshot.last_updated_at = now;

        const auto match = customer_map.find(order.customer_id);
        // The range check guards against a map built from another, longer list.
        if (match != customer_map.end() && match->second < recipients.size()) {
            const auto& recipient = recipients[match->second];
            // The card is named after the recipient, not the order, so two orders of one recipient
            // give two snapshots with the same card_id; sync_once folds them into one.
            snapshot.card_id = recipient.recipient_key;
            snapshot.recipient_name = recipient.recipient_key;
            snapshot.recipient_product_names = recipient.product_names;
            snapshot.recipient_product_urls = recipient.product_shopify_urls;
            copy_recipient_profile(recipient, snapshot);
            cards.matched.push_back(std::move(snapshot));
        } else {
            // With an empty last name the joined text is "Ann " and the trim gives "Ann"; with
            // both names empty it gives an empty text. It is copied into one field before being
            // moved into the other.
            auto name = std::string(trim_ascii_space(order.first_name + " " + order.last_name));
            snapshot.card_id = unassigned_card_id(order.order_id);
            snapshot.recipient_name = name;
            snapshot.unassigned_customer_name = std::move(name);
            snapshot.is_unassigned = true;
            cards.unassigned.push_back(std::move(snapshot));
        }
    }
    return cards;
}

// Merges field by field: what the order's snapshot carries wins, and the stored card fills the
// gaps. A snapshot without notes over a stored card with two notes keeps both. stored is null for
// a card the store does not hold yet.
Card card_to_store(const CardSnapshot& matched, const Card* stored) {
    Card card = card_from_snapshot(matched);
    if (stored == nullptr) return card;
    // Orders carry no products, notes or recipient link: those were added by the
    // dashboard and the data client, and writing the card whole must not drop them.
    if (matched.product_names.empty()) card.product_names = stored->product_names;
    if (matched.product_refs.empty()) card.product_refs_json = stored->product_refs_json;
    if (matched.notes.empty()) card.notes = stored->notes;
    if (!card.recipient_id) card.recipient_id = stored->recipient_id;
    return card;
}

std::expected<SyncPassOutput, std::string> sync_once(const SyncPassInputs& inputs) {
    if (!inputs.project) return std::unexpected(std::string("No GitHub client available"));
    // The store is dereferenced unchecked, so the caller must set it; the Project client is the
    // one input whose absence is reported.
    auto& store = *inputs.store;

    log_line("[sync] Fetching GH Project rows for project_id=" + inputs.github_project_node_id);
    // Taken before the first request: a field saved while the pages are being read must count as
    // later than this read. A time taken afterwards could let the old value overwrite it.
    const auto read_started = RecipientFieldWrites::Clock::now();
    // The orders are listed beside the rest of the Project's pages, from the
    // moment its first page came back: a GitHub that cannot be read at all
    // (offline, signed out) still costs the shop nothing. Leaving early waits
    // for the listing, so no pass outlives its run.
    std::future<OrderListing> listing_beside;
    const auto list_orders_beside = [&] {
        // Without a shop client the future stays invalid, which the code below reads as nothing to
        // wait for.
        if (!inputs.shopify) return;
        try {
            listing_beside = std::async(std::launch::async,
                                        [shopify = inputs.shopify] { return fetch_orders(*shopify, order_tag); });
        } catch (const std::system_error&) {
            // Without a thread the orders are listed after the Project, in turn.
        }
    };
    // The last argument is the callback that starts the order listing once the first page is in.
    auto pulled = EntityStore::pull_project_recipients(*inputs.project, inputs.github_project_node_id, {},
                                                      recipient_from_project_row, list_orders_beside);
    if (!pulled) {
        const auto debug = pulled.error().debug_text();
        log_line("[sync] GitHub ingest FAILED: " + debug);
        return std::unexpected("GitHub ingest failed: " + debug);
    }
    const auto& recipients = pulled->recipients;
    log_line("[sync] GH ingest: " + std::to_string(recipients.size()) + " recipients, " +
             std::to_string(pulled->warnings.size()) + " warnings");
    // A row that could not be mapped is a warning and does not fail the pass.
    for (const auto& warning : pulled->warnings) {
        log_line("[sync]   WARNING: item=" + warning.item_id + " reason=" + warning.reason);
    }
    for (const auto& recipient : recipients) {
        log_line("[sync]   Recipient: key=" + recipient.recipient_key +
                 " shopify_url=" + debug_optional(recipient.shopify_profile_url));
    }

    const auto stopped = [&inputs] { return stop_requested(inputs.stop); };
    const auto stopped_text = [] { return std::unexpected(std::string(sync_stopped_text)); };
    // Nothing has been written at this point. The later checks can stop a pass whose cards are
    // already stored; those stay, but its lists are not published.
    if (stopped()) return stopped_text();

    const auto customer_map = build_customer_map(recipients);

    OrderListing listing;
    // valid() is false when there is no shop or no thread could be started; the second case lists
    // the orders here instead. get() waits for the listing to finish.
    if (listing_beside.valid()) {
        listing = listing_beside.get();
    } else if (inputs.shopify) {
        listing = fetch_orders(*inputs.shopify, order_tag);
    }
    log_line("[sync] Fetched " + std::to_string(listing.orders.size()) + " Shopify orders tagged '" +
             std::string(order_tag) + "'");
    // Not a reason to leave: recipients and whatever orders did arrive are still stored, and the
    // error is handed on at the end.
    if (listing.error) log_line("[sync] Shopify order listing FAILED: " + listing.error->message);

    if (stopped()) return stopped_text();
    auto cards = cards_from_orders(recipients, customer_map, listing.orders, std::chrono::system_clock::now());

    auto loaded = store.load_cards();
    std::vector<Card> before = loaded ? std::move(*loaded) : std::vector<Card>{};

    // Looked up by id once per order: a pass over many cards stays linear.
    std::unordered_map<std::string_view, const Card*> stored_by_id;
    // The keys and pointers refer into before, so that vector must not grow or be reordered for
    // the rest of the pass.
    stored_by_id.reserve(before.size());
    for (const auto& card : before) stored_by_id.try_emplace(card.card_id, &card);

    // Several orders of one recipient make one card; the last one listed wins.
    std::vector<Card> to_write;
    to_write.reserve(cards.matched.size());
    // Maps a card id to its place in to_write. For two orders of one recipient the first card goes
    // to place 0 and the second overwrites place 0, so the id is written once.
    std::unordered_map<std::string, std::size_t> written_at;
    for (const auto& snapshot : cards.matched) {
        const auto stored = stored_by_id.find(snapshot.card_id);
        auto card = card_to_store(snapshot, stored == stored_by_id.end() ? nullptr : stored->second);
        if (const auto same = written_at.find(card.card_id); same != written_at.end()) {
            to_write[same->second] = std::move(card);
        } else {
            // The size is read before push_back, which makes it the index the new card is about to
            // get.
            written_at.emplace(card.card_id, to_write.size());
            to_write.push_back(std::move(card));
        }
    }
    // An order the dashboard assigned is its recipient's stored card even
    // while the Project does not link the customer: it is not offered again.
    std::unordered_map<std::string_view, std::string_view> order_of_card;
    // Stored cards go first so that those about to be written override them. If the stored card
    // holds order 7 and this pass gives it order 9, only 9 counts as held by that card.
    for (const auto* cards_held : {&before, &to_write}) {
        for (const auto& card : *cards_held) {
            if (card.shopify_order_id) order_of_card[card.card_id] = *card.shopify_order_id;
        }
    }
    std::unordered_set<std::string_view> held_orders;
    for (const auto& [card_id, order_id] : order_of_card) held_orders.insert(order_id);
    // Runs while before and to_write are unchanged, because the set holds views into their texts.
    std::erase_if(cards.unassigned, [&](const CardSnapshot& snapshot) {
        return snapshot.shopify_order_id && held_orders.contains(*snapshot.shopify_order_id);
    });

    if (stopped()) return stopped_text();
    // The cards carry the notes and product lists read above; a note the data
    // client inserted or a product the window added since then is not among
    // them, and merging keeps what the store holds now instead of the old read.
    // A write that fails fails the pass: the window must not say "Connected"
    // over a cache that did not take what the pass read.
    std::optional<std::string> store_write_error;
    // Keeps the first failure for the result; later ones are found in the log only.
    const auto write_failed = [&store_write_error](const std::string& what, const StoreError& error) {
        if (!store_write_error) store_write_error = "SQLite write error for " + what + ": " + error.display_text();
    };
    // An error here concerns the whole call, so each card is logged with it. Otherwise the result
    // lists the single cards that failed while the others went in.
    if (auto written = store.save_cards(to_write, NoteMerge::KeepUnlisted, ProductMerge::KeepStored); !written) {
        for (const auto& card : to_write) {
            log_line("[sync] SQLite write error for card " + card.card_id + ": " + written.error().debug_text());
        }
        // With no cards to write there is no card to name, so the error does not fail the pass.
        if (!to_write.empty()) write_failed("card " + to_write.front().card_id, written.error());
    } else {
        for (const auto& failure : *written) {
            log_line("[sync] SQLite write error for card " + failure.card_id + ": " + failure.error.debug_text());
            write_failed("card " + failure.card_id, failure.error);
        }
    }

    std::vector<Recipient> rows;
    rows.reserve(recipients.size());
    std::vector<RecipientOption> options;
    options.reserve(recipients.size());
    for (const auto& recipient : recipients) {
        rows.push_back(recipient_row(recipient));
        // has_shopify_customer uses the same parser as build_customer_map, so a URL that yields no
        // id there does not count as a link here.
        options.push_back(RecipientOption{
            .key = recipient.recipient_key,
            .label = recipient.recipient_key,
            .github_item_id = recipient.github_item_id,
            .has_shopify_customer =
                recipient.shopify_profile_url && extract_customer_id(*recipient.shopify_profile_url).has_value(),
        });
    }
    if (stopped()) return stopped_text();
    // With a write tracker the rows pass through it, so fields the dashboard has just saved are
    // not overwritten by this older read.
    const auto upserted = inputs.recipient_writes
                              ? inputs.recipient_writes->upsert_read_all(store, std::move(rows), read_started)
                              : store.upsert_recipients(rows);
    // The messages use recipients because rows may have been moved from by now.
    if (!upserted) {
        log_line("[sync] SQLite recipient write error, none of " + std::to_string(recipients.size()) +
                 " recipients written: " + upserted.error().debug_text());
        if (!recipients.empty()) write_failed("recipient " + recipients.front().recipient_key, upserted.error());
    } else {
        for (const auto& failure : *upserted) {
            log_line("[sync] SQLite recipient write error for " + failure.recipient_id + ": " +
                     failure.error.debug_text());
            write_failed("recipient " + failure.recipient_id, failure.error);
        }
    }

    if (stopped()) return stopped_text();
    // Gets the cards as loaded before this pass wrote its own, not the merged ones in to_write.
    if (inputs.issues) run_issue_phase(*inputs.issues, store, inputs.shopify.get(), before, inputs.stop);
    if (stopped()) return stopped_text();

    // Cards and recipients are written and published, but a pass that could
    // not read the orders must not report the shop as connected.
    return SyncPassOutput{std::move(cards.unassigned), std::move(options), std::move(listing.error),
                          std::move(store_write_error)};
}

// The one place that changes the holder during a pass. stored says that the lists were published
// and can be true together with an error; succeeded is set only when nothing went wrong.
SyncPassResult run_sync_pass(const SyncPassInputs& inputs, SyncSnapshotHolder& holder) {
    SyncPassResult result;
    result.shopify_token_available = inputs.shopify != nullptr;
    auto outcome = sync_once(inputs);
    // The holder keeps the lists of the previous pass, so the window still has something to show.
    if (!outcome) {
        result.error = std::move(outcome.error());
        return result;
    }
    holder.replace(std::move(outcome->unassigned), std::move(outcome->recipient_options));
    result.stored = true;
    // Checked before the order listing: when both failed, the result names the store error and
    // leaves order_listing_failure unset.
    if (outcome->store_write_error) {
        result.error = std::move(*outcome->store_write_error);
        result.store_write_failed = true;
        return result;
    }
    if (outcome->order_listing_error) {
        result.error = "Shopify order listing failed: " + outcome->order_listing_error->message;
        result.order_listing_failure = outcome->order_listing_error->kind;
        return result;
    }
    result.succeeded = true;
    return result;
}

}  // namespace parvelo
