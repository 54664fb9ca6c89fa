#pragma once
/** The state a card tile keeps for its card, held by card id beside the
 * `cards` model.
 *
 * The card grid makes tiles only for the rows on and near the screen, so a
 * tile is destroyed when its card scrolls away and made again when it comes
 * back. What the tile holds for its card (drafts, edit flags, confirmation
 * flags, the deadlines of their timers, the ids of its open popups) lives here
 * instead, keyed by `card_id`: scrolling, a sync, a filter pass or a model
 * reset keep it, and a card that is no longer among the model's rows drops it.
 * A card with nothing but initial values takes no entry. UI thread only, as
 * the model it follows.
 */
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "app/ui/row_model.h"

namespace parvelo {

struct CardRowState {
    bool note_editing = false;
    bool editing_discord_username = false;
    bool editing_purpose = false;
    bool editing_rx_od = false;
    bool editing_rx_os = false;
    bool detail_saved = false;
    bool saved_timer_running = false;
    bool rx_copied = false;
    bool copied_timer_running = false;
    QString note_draft;
    QString discord_username_draft;
    QString purpose_draft;
    QString rx_od_draft;
    QString rx_os_draft;
    // What the recipient panel measures each draft against besides the
    // record: the record when it opened, then the value last saved from it.
    QString discord_username_opened;
    QString purpose_opened;
    QString rx_od_opened;
    QString rx_os_opened;
    // Ids the window gave the popups shown for the card, 0 for none.
    std::int32_t context_menu_popup_id = 0;
    std::int32_t detail_popup_id = 0;
    // When a running timer fires, in milliseconds since the epoch (QML's
    // Date.now()), 0 while it does not run: a tile made again resumes the rest.
    qint64 saved_timer_deadline = 0;
    qint64 copied_timer_deadline = 0;

    friend bool operator==(const CardRowState&, const CardRowState&) = default;
};

class CardRowStateStore : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CardRowStateStore)
    QML_UNCREATABLE("The window owns the card row state store")
    Q_PROPERTY(int count READ count NOTIFY count_changed)

public:
    explicit CardRowStateStore(QObject* parent = nullptr);

    /** Drops, after each change of `model`, the state of every card that is
     *  no longer among its rows, and from then on takes state only for cards
     *  that are. One model at a time; the store stops following it when it
     *  is destroyed. */
    void follow(const RowModel<CardData>& model);

    /** The state of `card_id`; initial values for a card without one. */
    [[nodiscard]] CardRowState state_of(const std::string& card_id) const;
    /** Writes the whole state of `card_id`; false (and nothing written) for a
     *  card the followed model does not hold. */
    bool set_state(const std::string& card_id, const CardRowState& state);

    [[nodiscard]] int count() const;

    // One typed setter per field, for the tiles: a misspelt field is then a
    // TypeError where the QML runs, not a write refused unnoticed. Each
    // returns false (and writes nothing) for a card the followed model does
    // not hold.
    Q_INVOKABLE bool set_note_editing(const QString& card_id, bool value);
    Q_INVOKABLE bool set_editing_discord_username(const QString& card_id, bool value);
    Q_INVOKABLE bool set_editing_purpose(const QString& card_id, bool value);
    Q_INVOKABLE bool set_editing_rx_od(const QString& card_id, bool value);
    Q_INVOKABLE bool set_editing_rx_os(const QString& card_id, bool value);
    Q_INVOKABLE bool set_detail_saved(const QString& card_id, bool value);
    Q_INVOKABLE bool set_saved_timer_running(const QString& card_id, bool value);
    Q_INVOKABLE bool set_rx_copied(const QString& card_id, bool value);
    Q_INVOKABLE bool set_copied_timer_running(const QString& card_id, bool value);
    Q_INVOKABLE bool set_note_draft(const QString& card_id, const QString& value);
    Q_INVOKABLE bool set_discord_username_draft(const QString& card_id, const QString& value);
    Q_INVOKABLE bool set_purpose_draft(const QString& card_id, const QString& value);
    Q_INVOKABLE bool set_rx_od_draft(const QString& card_id, const QString& value);
    Q_INVOKABLE bool set_rx_os_draft(const QString& card_id, const QString& value);
    Q_INVOKABLE bool set_discord_username_opened(const QString& card_id, const QString& value);
    Q_INVOKABLE bool set_purpose_opened(const QString& card_id, const QString& value);
    Q_INVOKABLE bool set_rx_od_opened(const QString& card_id, const QString& value);
    Q_INVOKABLE bool set_rx_os_opened(const QString& card_id, const QString& value);
    Q_INVOKABLE bool set_context_menu_popup_id(const QString& card_id, int value);
    Q_INVOKABLE bool set_detail_popup_id(const QString& card_id, int value);
    Q_INVOKABLE bool set_saved_timer_deadline(const QString& card_id, qint64 value);
    Q_INVOKABLE bool set_copied_timer_deadline(const QString& card_id, qint64 value);

    /** Every field of `card_id` by name: what a tile reads back after a
     *  `changed` signal. */
    Q_INVOKABLE QVariantMap state(const QString& card_id) const;
    Q_INVOKABLE bool has_state(const QString& card_id) const;

    // By field name, for callers that hold a field's name (the `changed`
    // signal gives one). The getters return the initial value for an unknown
    // card; the setters return false for an unknown field, a field of another
    // type, a popup id out of 32-bit range, or a card the followed model does
    // not hold.
    [[nodiscard]] bool flag(const QString& card_id, const QString& field) const;
    bool set_flag(const QString& card_id, const QString& field, bool value);
    [[nodiscard]] QString text(const QString& card_id, const QString& field) const;
    bool set_text(const QString& card_id, const QString& field, const QString& value);
    [[nodiscard]] qint64 number(const QString& card_id, const QString& field) const;
    bool set_number(const QString& card_id, const QString& field, qint64 value);

signals:
    /** A field of `card_id` changed (by a write or because the card left the
     *  model); tiles of that card read it again. */
    void changed(const QString& card_id, const QString& field);
    void count_changed();

private:
    template <typename Value>
    bool write(const QString& card_id, Value CardRowState::* member, Value value);
    void prune();
    [[nodiscard]] bool takes(const std::string& card_id) const;

    std::unordered_map<std::string, CardRowState> states_;
    const RowModel<CardData>* model_ = nullptr;
    QMetaObject::Connection replaced_;
    QMetaObject::Connection destroyed_;
};

}  // namespace parvelo
