#pragma once
/** Expansions of the window tables (window_tables.h) inside `MainWindow`.
 *
 * moc reads these macros through its own preprocessor, so the properties,
 * signals and invokables they declare reach the meta-object exactly as if
 * they were written out in the class. What they declare belongs to the UI
 * thread, as the window does.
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

// Callback parameters. A callback's line is `CALLBACK(name, (kind, param)...)`;
// the name travels as the first of the variadic arguments, so even a callback
// without parameters has one argument to count: without `__VA_OPT__`, which
// moc's preprocessor is not relied on to know, none and one look alike.
// PARVELO_PARAMS(F, name, (kind, param)...) expands `F(kind, param)` once per
// parameter, comma-separated; a callback takes at most four.
#define PARVELO_CAT(a, b) PARVELO_CAT_I(a, b)
#define PARVELO_CAT_I(a, b) a##b
#define PARVELO_COUNT(...) PARVELO_COUNT_I(__VA_ARGS__, 5, 4, 3, 2, 1, 0)
#define PARVELO_COUNT_I(n1, n2, n3, n4, n5, count, ...) count
#define PARVELO_PARAMS(F, ...) PARVELO_CAT(PARVELO_PARAMS_, PARVELO_COUNT(__VA_ARGS__))(F, __VA_ARGS__)
#define PARVELO_PARAMS_1(F, name)
#define PARVELO_PARAMS_2(F, name, p1) F p1
#define PARVELO_PARAMS_3(F, name, p1, p2) F p1, F p2
#define PARVELO_PARAMS_4(F, name, p1, p2, p3) F p1, F p2, F p3
#define PARVELO_PARAMS_5(F, name, p1, p2, p3, p4) F p1, F p2, F p3, F p4
#define PARVELO_CALLBACK_NAME(name, ...) name

#define PARVELO_PARAM_API(kind, param) PARVELO_API_TYPE_##kind param
#define PARVELO_PARAM_API_TYPE(kind, param) PARVELO_API_TYPE_##kind
#define PARVELO_PARAM_QML(kind, param) PARVELO_QML_TYPE_##kind param
#define PARVELO_PARAM_MOVE(kind, param) std::move(param)
#define PARVELO_PARAM_FROM_QML(kind, param) api_value(param)

// The name is taken out first, and handed on through one more macro so that
// it is fully expanded before it meets `##`.
#define PARVELO_WITH_CALLBACK_NAME(EXPAND, ...) \
    PARVELO_WITH_CALLBACK_NAME_I(EXPAND, PARVELO_CALLBACK_NAME(__VA_ARGS__), __VA_ARGS__)
#define PARVELO_WITH_CALLBACK_NAME_I(EXPAND, name, ...) EXPAND(name, __VA_ARGS__)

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

#define PARVELO_DECLARE_CALLBACK(...) PARVELO_WITH_CALLBACK_NAME(PARVELO_DECLARE_CALLBACK_I, __VA_ARGS__)
#define PARVELO_DECLARE_CALLBACK_I(name, ...)                                                    \
public:                                                                                          \
    void on_##name(std::function<void(PARVELO_PARAMS(PARVELO_PARAM_API, __VA_ARGS__))> handler); \
    void raise_##name(PARVELO_PARAMS(PARVELO_PARAM_API, __VA_ARGS__));                           \
    Q_INVOKABLE void name(PARVELO_PARAMS(PARVELO_PARAM_QML, __VA_ARGS__));                       \
                                                                                                 \
private:                                                                                         \
    Callback<PARVELO_PARAMS(PARVELO_PARAM_API_TYPE, __VA_ARGS__)> name##_cb_;
