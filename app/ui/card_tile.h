#pragma once
/** The card tile's fields, held in C++.
 *
 * `CardTileBase` is the root type of the QML card tile (`CardRow.qml`). It
 * takes the card's record through `card` and shows each field under its own
 * name, with its own change signal, so a binding on one field runs again only
 * when that field changes. The card model hands the grid each record wrapped
 * (`CardRecordMap`): the QML engine carries it to the tile as one opaque
 * value, not as a script object of every field for each tile that takes a
 * card; a sync result hands a screen of tiles new cards at once, and those
 * objects would set off the engine's garbage collection in that frame.
 * `card` also takes a plain map (a script object), and reads back as one.
 */
#include <QColor>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace parvelo {

// The record's fields the tile shows: (type, name, default). `latest_note`
// is the newest note whole: the note line may show it cut, the editor never.
#define PARVELO_CARD_TILE_FIELDS(X)                                   \
    X(QString, card_id, QString())                                    \
    X(QVariant, avatar, default_avatar())                             \
    X(QString, contact_label, QString())                              \
    X(QString, discord_user_id, QString())                            \
    X(QString, discord_username, QString())                           \
    X(QString, email, QString())                                      \
    X(QString, product_summary, QString())                            \
    X(QString, shipped_date, QString())                               \
    X(QString, shipment_label, QString())                             \
    X(QVariant, product_names, QVariant(QVariantList()))              \
    X(QString, badge, QString())                                      \
    X(QString, note, QString())                                       \
    X(QString, latest_note, QString())                                \
    X(QString, recipient_key, QString())                              \
    X(QString, purpose, QString())                                    \
    X(QString, initials, QString())                                   \
    X(QString, recipient_name, QString())                             \
    X(QVariant, products_on_hand, QVariant(QVariantList()))           \
    X(QString, refresh_label, QString())                              \
    X(QString, retry_label, QString())                                \
    X(QString, shopify_customer_url, QString())                       \
    X(QString, shopify_order_url, QString())                          \
    X(QString, stale_label, QString())                                \
    X(QString, shipment_status_date, QString())                       \
    X(QString, shipment_status, QString())                            \
    X(QString, unassigned_customer_name, QString())                   \
    X(QString, vision_rx_od, QString())                               \
    X(QString, vision_rx_os, QString())                               \
    X(int, archive_state, 0)                                          \
    X(QColor, purpose_color, QColor(Qt::white))                       \
    X(bool, is_stale, false)                                          \
    X(bool, is_unassigned, false)                                     \
    X(bool, refreshing, false)                                        \
    X(bool, refresh_failed, false)                                    \
    X(bool, retry_visible, false)                                     \
    X(bool, menu_entry_visible, false)                                \
    X(QString, last_status_update, QString())                         \
    X(QString, pending_text, QString())                               \
    X(bool, details_open, false)

// Declares a field inside the class: its property, its reader, its change
// signal and its member (moc reads the expansion as if written out).
#define PARVELO_CARD_TILE_DECLARE(type, name, initial)                 \
    Q_PROPERTY(type name READ name NOTIFY name##_changed)              \
public:                                                                \
    [[nodiscard]] const type& name() const { return name##_; }         \
    Q_SIGNAL void name##_changed();                                    \
                                                                       \
private:                                                               \
    type name##_ = initial;

class CardTileBase : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(CardTileBase)
    Q_PROPERTY(QVariant card READ card WRITE set_card NOTIFY card_changed)
    // The chips' badges, taken only when the products differ from the last
    // record's, and how many there are.
    Q_PROPERTY(QVariantList product_badges READ product_badges NOTIFY product_badges_changed)
    Q_PROPERTY(int product_count READ product_count NOTIFY product_count_changed)

public:
    explicit CardTileBase(QQuickItem* parent = nullptr);

    /** The record as a map (empty before the first). */
    [[nodiscard]] QVariant card() const { return card_; }
    /** Takes a record: a `CardRecordMap`, a map or a script object. A field
     *  the record lacks takes its default. */
    void set_card(const QVariant& record);

    [[nodiscard]] const QVariantList& product_badges() const { return product_badges_; }
    [[nodiscard]] int product_count() const { return static_cast<int>(product_badges_.size()); }

signals:
    void card_changed();
    void product_badges_changed();
    void product_count_changed();

private:
    [[nodiscard]] static QVariant default_avatar();

    QVariant card_;
    QVariantList product_badges_;

    PARVELO_CARD_TILE_FIELDS(PARVELO_CARD_TILE_DECLARE)
};

}  // namespace parvelo
