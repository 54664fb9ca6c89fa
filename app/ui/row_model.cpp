#include "app/ui/row_model.h"

#include <QColor>
#include <QUrl>

namespace parvelo {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

QStringList texts(const std::vector<std::string>& values) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(values.size()));
    for (const auto& value : values) {
        list.append(text(value));
    }
    return list;
}

QColor colour(const Rgba& value) { return QColor(value.r, value.g, value.b, value.a); }

template <typename Row>
QVariantList maps(const std::vector<Row>& rows) {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto& row : rows) {
        list.append(to_variant_map(row));
    }
    return list;
}

}  // namespace

QVariantMap to_variant_map(const UiImage& image) {
    return {{QStringLiteral("source"), text(image.source)}, {QStringLiteral("decoded"), image.decoded}};
}

QVariantMap to_variant_map(const NameBadgeData& row) {
    return {
        {QStringLiteral("name"), text(row.name)},
        {QStringLiteral("image_url"), text(row.image_url)},
        {QStringLiteral("initials"), text(row.initials)},
        {QStringLiteral("title"), text(row.title)},
        {QStringLiteral("color_index"), row.color_index},
        {QStringLiteral("has_image"), row.has_image},
    };
}

QVariantMap to_variant_map(const CardData& row) {
    return {
        {QStringLiteral("avatar"), to_variant_map(row.avatar)},
        {QStringLiteral("contact_label"), text(row.contact_label)},
        {QStringLiteral("discord_user_id"), text(row.discord_user_id)},
        {QStringLiteral("discord_username"), text(row.discord_username)},
        {QStringLiteral("email"), text(row.email)},
        {QStringLiteral("product_summary"), text(row.product_summary)},
        {QStringLiteral("product_badges"), maps(row.product_badges)},
        {QStringLiteral("shipped_date"), text(row.shipped_date)},
        {QStringLiteral("shipment_label"), text(row.shipment_label)},
        {QStringLiteral("product_names"), texts(row.product_names)},
        {QStringLiteral("badge"), text(row.badge)},
        {QStringLiteral("note"), text(row.note)},
        {QStringLiteral("recipient_key"), text(row.recipient_key)},
        {QStringLiteral("purpose"), text(row.purpose)},
        {QStringLiteral("card_id"), text(row.card_id)},
        {QStringLiteral("initials"), text(row.initials)},
        {QStringLiteral("recipient_name"), text(row.recipient_name)},
        {QStringLiteral("products_on_hand"), texts(row.products_on_hand)},
        {QStringLiteral("refresh_label"), text(row.refresh_label)},
        {QStringLiteral("retry_label"), text(row.retry_label)},
        {QStringLiteral("shopify_customer_url"), text(row.shopify_customer_url)},
        {QStringLiteral("shopify_order_url"), text(row.shopify_order_url)},
        {QStringLiteral("stale_label"), text(row.stale_label)},
        {QStringLiteral("shipment_status_date"), text(row.shipment_status_date)},
        {QStringLiteral("shipment_status"), text(row.shipment_status)},
        {QStringLiteral("unassigned_customer_name"), text(row.unassigned_customer_name)},
        {QStringLiteral("vision_rx_od"), text(row.vision_rx_od)},
        {QStringLiteral("vision_rx_os"), text(row.vision_rx_os)},
        {QStringLiteral("archive_state"), row.archive_state},
        {QStringLiteral("purpose_color"), colour(row.purpose_color)},
        {QStringLiteral("is_stale"), row.is_stale},
        {QStringLiteral("is_unassigned"), row.is_unassigned},
        {QStringLiteral("refreshing"), row.refreshing},
        {QStringLiteral("refresh_failed"), row.refresh_failed},
        {QStringLiteral("retry_visible"), row.retry_visible},
        {QStringLiteral("menu_entry_visible"), row.menu_entry_visible},
        {QStringLiteral("last_status_update"), text(row.last_status_update)},
        {QStringLiteral("pending_text"), text(row.pending_text)},
        {QStringLiteral("details_open"), row.details_open},
        {QStringLiteral("last_updated_at"), static_cast<qint64>(row.last_updated_at)},
    };
}

QVariantMap to_variant_map(const StatusChipData& row) {
    return {
        {QStringLiteral("label"), text(row.label)},
        {QStringLiteral("color"), colour(row.color)},
        {QStringLiteral("selected"), row.selected},
    };
}

QVariantMap to_variant_map(const ProductTileData& row) {
    return {
        {QStringLiteral("image_url"), text(row.image_url)},
        {QStringLiteral("name"), text(row.name)},
        {QStringLiteral("product_id"), text(row.product_id)},
        {QStringLiteral("image"), to_variant_map(row.image)},
        {QStringLiteral("card_count"), row.card_count},
        {QStringLiteral("archived"), row.archived},
        {QStringLiteral("flag"), row.flag},
    };
}

QVariantMap to_variant_map(const SerialUnitData& row) {
    return {
        {QStringLiteral("assigned_card_id"), text(row.assigned_card_id)},
        {QStringLiteral("serial_id"), text(row.serial_id)},
        {QStringLiteral("state"), text(row.state)},
    };
}

QVariantMap to_variant_map(const ProductLookupData& row) {
    return {
        {QStringLiteral("name"), text(row.name)},
        {QStringLiteral("image_url"), text(row.image_url)},
        {QStringLiteral("product_id"), text(row.product_id)},
    };
}

QVariantMap to_variant_map(const RecipientPickerData& row) {
    return {{QStringLiteral("label"), text(row.label)}, {QStringLiteral("key"), text(row.key)}};
}

QVariantMap to_variant_map(const RecipientTileData& row) {
    return {
        {QStringLiteral("subtitle"), text(row.subtitle)},
        {QStringLiteral("letter"), text(row.letter)},
        {QStringLiteral("name"), text(row.name)},
        {QStringLiteral("header"), text(row.header)},
        {QStringLiteral("column"), row.column},
        {QStringLiteral("row"), row.row},
        {QStringLiteral("archived"), row.archived},
    };
}

QVariantMap to_variant_map(const AddProductChoiceData& row) {
    return {{QStringLiteral("label"), text(row.label)}, {QStringLiteral("value"), text(row.value)}};
}

QVariantMap to_variant_map(const AddToCardUnitData& row) {
    return {
        {QStringLiteral("product_id"), text(row.product_id)},
        {QStringLiteral("serial_id"), text(row.serial_id)},
        {QStringLiteral("detail"), text(row.detail)},
        {QStringLiteral("selectable"), row.selectable},
    };
}

QVariantMap to_variant_map(const AddToCardProductData& row) {
    return {
        {QStringLiteral("name"), text(row.name)},
        {QStringLiteral("product_id"), text(row.product_id)},
        {QStringLiteral("units"), maps(row.units)},
    };
}

RowModelBase::RowModelBase(QStringList fields, QObject* parent)
    : QAbstractListModel(parent), fields_(std::move(fields)) {}

int RowModelBase::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(maps_.size());
}

// Roles: one per field, in the order of `fields_`, then `record` for the record.
QVariant RowModelBase::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= maps_.size()) {
        return {};
    }
    const auto& map = maps_[static_cast<std::size_t>(index.row())];
    const int field = role - (Qt::UserRole + 1);
    if (field >= 0 && field < fields_.size()) {
        return map.value(fields_[field]);
    }
    if (field == fields_.size()) {
        return map;
    }
    return {};
}

QHash<int, QByteArray> RowModelBase::roleNames() const {
    QHash<int, QByteArray> names;
    for (int i = 0; i < fields_.size(); ++i) {
        names.insert(Qt::UserRole + 1 + i, fields_[i].toUtf8());
    }
    names.insert(Qt::UserRole + 1 + static_cast<int>(fields_.size()), QByteArrayLiteral("record"));
    return names;
}

int RowModelBase::count() const { return static_cast<int>(maps_.size()); }

QVariantMap RowModelBase::get(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= maps_.size()) {
        return {};
    }
    return maps_[static_cast<std::size_t>(row)];
}

}  // namespace parvelo
