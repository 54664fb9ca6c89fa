#include "app/dashboard/card_view.h"

#include "app/dashboard/card_text.h"

#include <system_error>

namespace parvelo {
namespace {

std::optional<QString> optional_text(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return qs(*text);
}

std::vector<QString> texts(const std::vector<std::string>& list) {
    std::vector<QString> result;
    result.reserve(list.size());
    for (const auto& text : list) result.push_back(qs(text));
    return result;
}

}  // namespace

bool is_stale_at(const std::optional<std::chrono::system_clock::time_point>& last_updated,
                 std::chrono::system_clock::time_point now) {
    if (!last_updated || now < *last_updated) return false;
    return now - *last_updated > std::chrono::seconds(stale_after_seconds);
}

std::vector<QString> split_list_text(const std::vector<std::string>& parts) {
    std::vector<QString> result;
    for (const auto& part : parts) {
        for (const auto& piece : qs(part).split(u',')) {
            auto trimmed = piece.trimmed();
            if (!trimmed.isEmpty()) result.push_back(std::move(trimmed));
        }
    }
    return result;
}

ShipmentDisplay shipment_display(const CardSnapshot& snapshot) {
    if (!snapshot.shipment_status) return {};
    auto label = shipment_label_of(qs(*snapshot.shipment_status));
    if (label.isEmpty()) return {};
    return {std::move(label), qs_or_empty(snapshot.shipment_status_date), texts(snapshot.product_names)};
}

CardView build_card_view(const CardSnapshot& snapshot, const QString& store_slug,
                         std::chrono::system_clock::time_point now,
                         const std::function<std::optional<std::filesystem::path>(const std::string&)>& avatar_file) {
    CardView view;
    auto [note, missing] = note_preview(snapshot.notes);
    view.note = std::move(note);
    view.is_stale = is_stale_at(snapshot.last_updated_at, now);
    view.card_id = qs(snapshot.card_id);
    view.recipient_name = qs(snapshot.recipient_name);
    view.product_names = texts(snapshot.product_names);
    for (const auto& ref : snapshot.product_refs) {
        view.product_refs.push_back({qs(ref.product_id), optional_text(ref.serial_id)});
    }
    view.unassigned_customer_name = qs_or_empty(snapshot.unassigned_customer_name);
    // The recipient's lists arrive as the Project's comma-joined texts, or already split.
    view.recipient_products = split_list_text(snapshot.recipient_product_names);
    view.recipient_product_urls = split_list_text(snapshot.recipient_product_urls);
    view.shipment_status_date = optional_text(snapshot.shipment_status_date);
    view.discord_user_id = optional_text(snapshot.discord_user_id);
    view.email = optional_text(snapshot.email);
    view.purpose_color = optional_text(snapshot.purpose_color);
    view.purpose = optional_text(snapshot.purpose);
    view.vision_rx_od = optional_text(snapshot.vision_rx_od);
    view.vision_rx_os = optional_text(snapshot.vision_rx_os);
    view.discord_username = optional_text(snapshot.discord_username);
    view.shipment_status = snapshot.shipment_status ? qs(*snapshot.shipment_status) : QStringLiteral("Missing");
    view.contact_label = contact_label(view.discord_username);
    view.initials = initials_of(view.recipient_name);
    if (snapshot.shopify_customer_id) {
        view.shopify_customer_url = shopify_customer_admin_url(store_slug, qs(*snapshot.shopify_customer_id));
    }
    if (snapshot.shopify_order_id) {
        view.shopify_order_url = shopify_order_admin_url(store_slug, qs(*snapshot.shopify_order_id));
    }
    if (snapshot.discord_user_id && avatar_file) {
        if (const auto path = avatar_file(*snapshot.discord_user_id)) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(*path, ec)) view.avatar_path = QString::fromStdString(path->string());
        }
    }
    auto display = shipment_display(snapshot);
    view.shipment_label = std::move(display.label);
    view.shipped_date = std::move(display.date);
    view.shipped_product_names = std::move(display.product_names);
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

CardView card_view_from_parts(const QString& card_id, const QString& recipient_name, const QString& shipment_status,
                              const QString& shipment_status_date, std::vector<QString> product_names,
                              const QString& note) {
    CardView view;
    view.card_id = card_id;
    view.recipient_name = recipient_name;
    view.shipment_status = shipment_status;
    view.shipment_status_date = shipment_status_date;
    view.product_names = std::move(product_names);
    view.note = note;
    view.contact_label = QStringLiteral("No contact info");
    view.initials = QStringLiteral("?");
    return view;
}

}  // namespace parvelo
