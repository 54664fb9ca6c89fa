#include "app/ui/card_tile.h"

#include <QJSValue>

#include "app/ui/row_model.h"

namespace parvelo {

namespace {

// What the tile's fields read from a record's value: an absent value is the
// field's default, as a record that lacks the field shows it.
QString field_of(const QVariant& value, const QString&) {
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}
QVariant field_of(const QVariant& value, const QVariant& initial) {
    return value.isValid() && !value.isNull() ? value : initial;
}
int field_of(const QVariant& value, int initial) { return value.isValid() ? value.toInt() : initial; }
// Only a true flag is set: a record's text "true" is not.
bool field_of(const QVariant& value, bool) {
    return value.typeId() == QMetaType::Bool && value.toBool();
}
QColor field_of(const QVariant& value, const QColor& initial) {
    if (!value.isValid() || value.isNull()) return initial;
    const QColor colour = value.value<QColor>();
    return colour.isValid() ? colour : initial;
}

QVariantMap map_of(const QVariant& record) {
    if (record.metaType() == QMetaType::fromType<CardRecordMap>()) return record.value<CardRecordMap>().map;
    if (record.metaType() == QMetaType::fromType<QJSValue>()) return record.value<QJSValue>().toVariant().toMap();
    return record.toMap();
}

}  // namespace

CardTileBase::CardTileBase(QQuickItem* parent) : QQuickItem(parent) {}

QVariant CardTileBase::default_avatar() {
    return QVariantMap{{QStringLiteral("source"), QString()}, {QStringLiteral("decoded"), false}};
}

void CardTileBase::set_card(const QVariant& record) {
    const QVariantMap map = map_of(record);
    card_ = map;
    // Every field is taken before any says it changed, so a handler of one
    // sees the whole new record.
#define PARVELO_CARD_TILE_TAKE(type, name, initial)                                          \
    const bool name##_differs = [&] {                                                       \
        type next = field_of(map.value(QStringLiteral(#name)), static_cast<type>(initial)); \
        if (next == name##_) return false;                                                  \
        name##_ = std::move(next);                                                          \
        return true;                                                                        \
    }();
    PARVELO_CARD_TILE_FIELDS(PARVELO_CARD_TILE_TAKE)
#undef PARVELO_CARD_TILE_TAKE
    // The chips are remade only when the number of products changes; a new
    // record of the same products leaves them as they are.
    const QVariant badges = map.value(QStringLiteral("product_badges"));
    QVariantList next_badges = badges.isValid() ? badges.toList() : QVariantList();
    const bool badges_differ = next_badges != product_badges_;
    const bool count_differs = next_badges.size() != product_badges_.size();
    if (badges_differ) product_badges_ = std::move(next_badges);

#define PARVELO_CARD_TILE_NOTIFY(type, name, initial) \
    if (name##_differs) emit name##_changed();
    PARVELO_CARD_TILE_FIELDS(PARVELO_CARD_TILE_NOTIFY)
#undef PARVELO_CARD_TILE_NOTIFY
    if (badges_differ) emit product_badges_changed();
    if (count_differs) emit product_count_changed();
    emit card_changed();
}

}  // namespace parvelo
