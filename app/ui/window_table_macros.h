#pragma once
/** Expansions of the window tables (window_tables.h) inside `MainWindow`.
 *
 * moc reads these macros through its own preprocessor, so the properties,
 * signals and invokables they declare reach the meta-object exactly as if
 * they were written out in the class.
 */

// The type of a kind as the program sees it, as the QML sees it, and as the
// window stores it.
#define PARVELO_API_TYPE_Text std::string
#define PARVELO_API_TYPE_Flag bool
#define PARVELO_API_TYPE_Number int
#define PARVELO_API_TYPE_TextList std::vector<std::string>
#define PARVELO_API_TYPE_Image UiImage
#define PARVELO_QML_TYPE_Text QString
#define PARVELO_QML_TYPE_Flag bool
#define PARVELO_QML_TYPE_Number int
#define PARVELO_QML_TYPE_TextList QStringList
#define PARVELO_QML_TYPE_Image QVariantMap
#define PARVELO_STORE_TYPE_Text QString
#define PARVELO_STORE_TYPE_Flag bool
#define PARVELO_STORE_TYPE_Number int
#define PARVELO_STORE_TYPE_TextList QStringList
#define PARVELO_STORE_TYPE_Image UiImage

// Who may write: the QML gets a WRITE accessor unless only the program
// writes; the program's setter is private when only the QML writes.
#define PARVELO_QML_WRITE_program(name)
#define PARVELO_QML_WRITE_shared(name) WRITE qml_set_##name
#define PARVELO_QML_WRITE_window(name) WRITE qml_set_##name
#define PARVELO_SETTER_ACCESS_program public
#define PARVELO_SETTER_ACCESS_shared public
#define PARVELO_SETTER_ACCESS_window private

// Callback signatures: each expands `ARG(kind, position)` once per argument.
#define PARVELO_SIGNATURE_none(ARG)
#define PARVELO_SIGNATURE_i(ARG) ARG(Number, 1)
#define PARVELO_SIGNATURE_s(ARG) ARG(Text, 1)
#define PARVELO_SIGNATURE_ii(ARG) ARG(Number, 1), ARG(Number, 2)
#define PARVELO_SIGNATURE_is(ARG) ARG(Number, 1), ARG(Text, 2)
#define PARVELO_SIGNATURE_ss(ARG) ARG(Text, 1), ARG(Text, 2)
#define PARVELO_SIGNATURE_sis(ARG) ARG(Text, 1), ARG(Number, 2), ARG(Text, 3)
#define PARVELO_SIGNATURE_sss(ARG) ARG(Text, 1), ARG(Text, 2), ARG(Text, 3)
#define PARVELO_SIGNATURE_ssis(ARG) ARG(Text, 1), ARG(Text, 2), ARG(Number, 3), ARG(Text, 4)

#define PARVELO_ARG_API_TYPE(kind, position) PARVELO_API_TYPE_##kind
#define PARVELO_ARG_API_PARAM(kind, position) PARVELO_API_TYPE_##kind arg##position
#define PARVELO_ARG_QML_PARAM(kind, position) PARVELO_QML_TYPE_##kind arg##position
#define PARVELO_ARG_MOVE(kind, position) std::move(arg##position)
#define PARVELO_ARG_FROM_QML(kind, position) api_value(arg##position)

#define PARVELO_DECLARE_PROPERTY(name, kind, initial, writers, setter)                                \
    Q_PROPERTY(PARVELO_QML_TYPE_##kind name READ qml_##name PARVELO_QML_WRITE_##writers(name)          \
                   NOTIFY name##_changed)                                                              \
public:                                                                                                \
    [[nodiscard]] PARVELO_API_TYPE_##kind get_##name() const;                                          \
    Q_SIGNAL void name##_changed();                                                                    \
    PARVELO_SETTER_ACCESS_##writers : void set_##name(PARVELO_API_TYPE_##kind value);                  \
                                                                                                       \
private:                                                                                               \
    [[nodiscard]] PARVELO_QML_TYPE_##kind qml_##name() const;                                          \
    void qml_set_##name(PARVELO_QML_TYPE_##kind value);                                                \
    PARVELO_STORE_TYPE_##kind name##_ = initial;

#define PARVELO_DECLARE_MODEL(name, Row)                                  \
    Q_PROPERTY(QAbstractItemModel* name READ qml_##name CONSTANT)         \
public:                                                                   \
    [[nodiscard]] const RowList<Row>& get_##name() const;                 \
    void set_##name(RowList<Row> rows);                                   \
                                                                          \
private:                                                                  \
    [[nodiscard]] QAbstractItemModel* qml_##name() const;                 \
    std::unique_ptr<RowModel<Row>> name##_;

#define PARVELO_DECLARE_CALLBACK(name, signature)                                               \
public:                                                                                         \
    void on_##name(std::function<void(PARVELO_SIGNATURE_##signature(PARVELO_ARG_API_TYPE))> handler); \
    void raise_##name(PARVELO_SIGNATURE_##signature(PARVELO_ARG_API_PARAM));                    \
    Q_INVOKABLE void name(PARVELO_SIGNATURE_##signature(PARVELO_ARG_QML_PARAM));                \
                                                                                                \
private:                                                                                        \
    Callback<PARVELO_SIGNATURE_##signature(PARVELO_ARG_API_TYPE)> name##_cb_;
