#pragma once
/** The rows of a list model that lie in a range, as a list model of their
 *  own. A grid that places its tiles itself (a Repeater in a Flickable)
 *  makes through it only the tiles of the rows near its view, instead of
 *  one for every row of the source: a recipient grid over 10,000 cards has
 *  thousands.
 *
 *  The range is `from` (included) to `to` (left out): source row numbers,
 *  or, with `position_role` set, values of that role, along which the
 *  source's rows are sorted (the recipient tiles by their grid row). Moving
 *  the range signals only the rows that enter and leave it. The source's
 *  rows inserted, removed or moved are shown again at the next turn of the
 *  event loop, however many signals one change of the source gives; values
 *  changed in place are passed on at once. Each row has the source's roles
 *  and `source_row`, its row in the source. */
#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include <utility>
#include <vector>

namespace parvelo {

class ModelSlice : public QAbstractListModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(ModelSlice)
    Q_PROPERTY(QAbstractItemModel* source READ source WRITE set_source NOTIFY source_changed)
    Q_PROPERTY(QString position_role READ position_role WRITE set_position_role NOTIFY position_role_changed)
    Q_PROPERTY(int from READ from WRITE set_from NOTIFY from_changed)
    Q_PROPERTY(int to READ to WRITE set_to NOTIFY to_changed)
    Q_PROPERTY(int count READ count NOTIFY count_changed)

public:
    explicit ModelSlice(QObject* parent = nullptr);

    [[nodiscard]] QAbstractItemModel* source() const { return source_; }
    void set_source(QAbstractItemModel* source);
    [[nodiscard]] const QString& position_role() const { return position_role_; }
    void set_position_role(const QString& role);
    [[nodiscard]] int from() const { return from_; }
    void set_from(int from);
    [[nodiscard]] int to() const { return to_; }
    void set_to(int to);
    [[nodiscard]] int count() const { return last_ - first_; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

signals:
    void source_changed();
    void position_role_changed();
    void from_changed();
    void to_changed();
    void count_changed();

private:
    // The source rows the range takes in now.
    [[nodiscard]] std::pair<int, int> wanted_rows() const;
    // The first source row whose position is `value` or more.
    [[nodiscard]] int lower_bound(int value) const;
    // Moves the shown rows to the range, signalling the rows that enter and leave.
    void follow_range();
    // Shows the range afresh, once, after the source's rows changed.
    void schedule_reset();
    void reset_now();
    void source_data_changed(const QModelIndex& top_left, const QModelIndex& bottom_right, const QList<int>& roles);
    void resolve_roles();

    QPointer<QAbstractItemModel> source_;
    std::vector<QMetaObject::Connection> connections_;
    QString position_role_;
    int position_role_id_ = -1;
    int source_row_role_ = Qt::UserRole + 1;
    int from_ = 0;
    int to_ = 0;
    // The source rows shown: [first_, last_).
    int first_ = 0;
    int last_ = 0;
    bool reset_pending_ = false;
};

}  // namespace parvelo
