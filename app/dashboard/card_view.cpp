/*
 * Builds the CardView of a card from its CardSnapshot, working out labels, links, initials,
 * staleness and badge on the way. Both build_card_view overloads end in one template, which copies
 * from a snapshot that is kept and moves from one that is given up. Because of the moves the order
 * of the steps matters: whatever is derived from a snapshot field must be read before that field
 * is given away, or be taken from the view afterwards. card_view_from_parts bypasses all this and
 * fills a view from plain values.
 */
#include "app/dashboard/card_view.h"

#include "common/text/trim.h"

#include "app/dashboard/card_text.h"

#include <system_error>
#include <type_traits>
#include <utility>

namespace parvelo {

bool is_stale_at(const std::optional<std::chrono::system_clock::time_point>& last_updated,
                 std::chrono::system_clock::time_point now) {
    if (!last_updated || now < *last_updated) return false;
    // The difference keeps the clock's own precision, so even a fraction of a second beyond the
    // limit counts as stale.
    return now - *last_updated > std::chrono::seconds(stale_after_seconds);
}

std::vector<std::string> split_list_text(const std::vector<std::string>& parts) {
    std::vector<std::string> result;
    for (const auto& part : parts) {
        std::string_view rest = part;
        while (true) {
            const auto comma = rest.find(',');
            // With no comma left, substr takes the whole rest. Order and duplicates are kept.
            auto piece = std::string(trim_unicode_space(rest.substr(0, comma)));
            if (!piece.empty()) result.push_back(std::move(piece));
            if (comma == std::string_view::npos) break;
            // After a trailing comma the rest is empty; the next round finds no comma, drops the
            // empty piece and ends.
            rest.remove_prefix(comma + 1);
        }
    }
    return result;
}

// Date and product names count only together with a display word. A card at "Label Created" gets
// three empty fields here even when the snapshot holds a date and products.
ShipmentDisplay shipment_display(const CardSnapshot& snapshot) {
    if (!snapshot.shipment_status) return {};
    auto label = shipment_label_of(*snapshot.shipment_status);
    if (label.empty()) return {};
    return {std::move(label), snapshot.shipment_status_date.value_or(""), snapshot.product_names};
}

namespace {

// A snapshot given as an rvalue gives up its texts and lists instead of
// having them copied: a card's view is built once per read of every card.
template <typename Snapshot>
CardView make_card_view(Snapshot&& snapshot, const std::string& store_slug, std::chrono::system_clock::time_point now,
                        const AvatarFileLookup& avatar_file) {
    constexpr bool take = !std::is_lvalue_reference_v<Snapshot>;
    // decltype(auto) passes the reference on; plain auto would return a new object by value each
    // time.
    const auto give = [](auto& from) -> decltype(auto) {
        if constexpr (take) {
            return std::move(from);
        } else {
            return std::as_const(from);
        }
    };
    CardView view;
    // Before the names are given to the view.
    auto display = shipment_display(snapshot);
    auto [note, missing] = note_preview(snapshot.notes);
    view.note = std::move(note);
    view.latest_note = latest_note_text(snapshot.notes);
    view.is_stale = is_stale_at(snapshot.last_updated_at, now);
    view.card_id = give(snapshot.card_id);
    view.recipient_name = give(snapshot.recipient_name);
    view.unassigned_customer_name = snapshot.unassigned_customer_name.value_or("");
    // The recipient's lists may arrive as the Project's comma-joined texts.
    view.recipient_products = split_list_text(snapshot.recipient_product_names);
    view.recipient_product_urls = split_list_text(snapshot.recipient_product_urls);
    view.shipment_status = snapshot.shipment_status.value_or("Missing");
    view.discord_username = give(snapshot.discord_username);
    // This and the initials read the view, because the snapshot's own texts may have been moved
    // from by now.
    view.contact_label = contact_label(view.discord_username);
    view.initials = initials_of(view.recipient_name);
    if (snapshot.shopify_customer_id) {
        view.shopify_customer_url = shopify_customer_admin_url(store_slug, *snapshot.shopify_customer_id);
    }
    if (snapshot.shopify_order_id) {
        view.shopify_order_url = shopify_order_admin_url(store_slug, *snapshot.shopify_order_id);
    }
    // The lookup is empty by default, and calling an empty std::function throws. The user id is
    // given to the view only after this block, which still needs it.
    if (snapshot.discord_user_id && avatar_file) {
        if (const auto path = avatar_file(*snapshot.discord_user_id)) {
            std::error_code ec;
            // The error_code form does not throw, so a missing or unreadable file just leaves the
            // card without an avatar path.
            const auto status = std::filesystem::status(*path, ec);
            if (!ec && std::filesystem::exists(status)) view.avatar_path = path->string();
        }
    }
    view.shipment_label = std::move(display.label);
    view.shipped_date = std::move(display.date);
    view.shipped_product_names = std::move(display.product_names);
    view.product_names = give(snapshot.product_names);
    view.product_refs = give(snapshot.product_refs);
    view.shipment_status_date = give(snapshot.shipment_status_date);
    view.discord_user_id = give(snapshot.discord_user_id);
    view.email = give(snapshot.email);
    view.purpose_color = give(snapshot.purpose_color);
    view.purpose = give(snapshot.purpose);
    view.vision_rx_od = give(snapshot.vision_rx_od);
    view.vision_rx_os = give(snapshot.vision_rx_os);
    // Partial data wins: a card that also lacks a note shows PartialData.
    view.badge_kind = snapshot.partial_data ? CardBadgeKind::PartialData
                      : missing             ? CardBadgeKind::MissingNote
                                            : CardBadgeKind::None;
    view.is_unassigned = snapshot.is_unassigned;
    if (snapshot.last_updated_at) {
        view.last_updated =
            std::chrono::duration_cast<std::chrono::seconds>(snapshot.last_updated_at->time_since_epoch()).count();
    }
    return view;
}

}  // namespace

CardView build_card_view(const CardSnapshot& snapshot, const std::string& store_slug,
                         std::chrono::system_clock::time_point now, const AvatarFileLookup& avatar_file) {
    return make_card_view(snapshot, store_slug, now, avatar_file);
}

CardView build_card_view(CardSnapshot&& snapshot, const std::string& store_slug,
                         std::chrono::system_clock::time_point now, const AvatarFileLookup& avatar_file) {
    // Inside the function the parameter is an lvalue; without std::move the template would copy.
    return make_card_view(std::move(snapshot), store_slug, now, avatar_file);
}

// The initials stay "?" whatever the recipient's name. The date is held as present even when it is
// an empty text, and the note goes to the preview field, not to latest_note.
CardView card_view_from_parts(std::string card_id, std::string recipient_name, std::string shipment_status,
                              std::string shipment_status_date, std::vector<std::string> product_names,
                              std::string note) {
    CardView view;
    view.card_id = std::move(card_id);
    view.recipient_name = std::move(recipient_name);
    view.shipment_status = std::move(shipment_status);
    view.shipment_status_date = std::move(shipment_status_date);
    view.product_names = std::move(product_names);
    view.note = std::move(note);
    view.contact_label = "No contact info";
    view.initials = "?";
    return view;
}

}  // namespace parvelo
