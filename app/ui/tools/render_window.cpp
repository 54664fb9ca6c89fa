// Renders the main window offscreen into a PNG from a small JSON fixture, so
// the layout can be looked at without a display or a configuration:
//   parvelo_render_window <fixture.json> <out.png>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

#include "app/ui/main_window.h"

namespace {

using parvelo::CardData;
using parvelo::MainWindow;
using parvelo::Rgba;
using parvelo::StatusChipData;

// Returns an empty string both when the key is absent and when its value is not a JSON string, so
// a number such as 5 also comes out as "". Callers that must tell an absent key from an empty text
// have to check contains() first.
std::string text_of(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString().toStdString();
}

// Accepts whatever QColor can parse, names such as "red" as well as hex. An empty or unparsable
// string becomes opaque white. Alpha is fixed at 255, so "#80ff0000" yields 255, 0, 0, 255 and
// loses its transparency.
Rgba colour_of(const QString& hex) {
    const QColor colour(hex);
    if (!colour.isValid()) {
        return Rgba{255, 255, 255, 255};
    }
    return Rgba{static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
                static_cast<std::uint8_t>(colour.blue()), 255};
}

// The rest of a card's fields, each optional; "avatar" is a picture file
// beside the fixture.
void fill_card_details(CardData& card, const QJsonObject& object, const QDir& fixture_dir) {
    // Assigns only when the key is present, so a field the fixture leaves out keeps the value
    // CardData gave it. A key that is present with an empty text does overwrite that value.
    const auto set_text = [&](const char* key, parvelo::RowText& field) {
        if (object.contains(QLatin1String(key))) {
            field = text_of(object, key);
        }
    };
    set_text("contact_label", card.contact_label);
    set_text("discord_user_id", card.discord_user_id);
    set_text("email", card.email);
    set_text("product_summary", card.product_summary);
    set_text("badge", card.badge);
    set_text("note", card.note);
    set_text("purpose", card.purpose);
    set_text("initials", card.initials);
    set_text("refresh_label", card.refresh_label);
    set_text("shopify_customer_url", card.shopify_customer_url);
    set_text("shopify_order_url", card.shopify_order_url);
    set_text("stale_label", card.stale_label);
    set_text("shipment_status_date", card.shipment_status_date);
    set_text("unassigned_customer_name", card.unassigned_customer_name);
    // Guarded because colour_of turns an absent value into white, which would replace the card's
    // default colour.
    if (object.contains(QLatin1String("purpose_color"))) {
        card.purpose_color = colour_of(object.value("purpose_color").toString());
    }
    card.is_stale = object.value("is_stale").toBool(false);
    card.is_unassigned = object.value("is_unassigned").toBool(false);
    card.refreshing = object.value("refreshing").toBool(false);
    card.refresh_failed = object.value("refresh_failed").toBool(false);
    // Has no key of its own: a fixture gets the retry control by setting "refresh_failed".
    card.retry_visible = card.refresh_failed;
    // Defaults to true, unlike the flags above, so a fixture must name this key to hide the entry.
    card.menu_entry_visible = object.value("menu_entry_visible").toBool(true);
    for (const auto& value : object.value("products").toArray()) {
        const auto badge = value.toObject();
        // The values are matched to the badge's members by position, so their order has to follow
        // the struct. The name is used twice, as the first and the fourth value, and the second
        // stays empty.
        card.product_badges.push_back({text_of(badge, "name"), "", text_of(badge, "initials"), text_of(badge, "name"),
                                       badge.value("color_index").toInt(0), badge.value("has_image").toBool(false)});
    }
    if (object.contains(QLatin1String("avatar"))) {
        // A relative name is resolved against the fixture's folder; QDir::filePath passes an
        // absolute path through unchanged.
        card.avatar = parvelo::ui_image_from_file(fixture_dir.filePath(object.value("avatar").toString()).toStdString());
    }
}

// Searches depth first and returns the first item with that object name, or null when there is
// none; a null start also gives null. It walks childItems(), the visual tree, because items a view
// creates are not necessarily QObject children of the items that show them.
QQuickItem* find_item(QQuickItem* item, const QString& name) {
    if (item == nullptr || item->objectName() == name) {
        return item;
    }
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = find_item(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Copies the fixture into the window in two stages: plain top-level values first, then the
// optional sections that open a panel, dialog or grid. Sections run later, so they win over the
// plain flags: with "grid_view" false and a filled "recipient_grid", the grid ends up on. Row
// states and the settings dialog's own flags are applied afterwards by main.
void fill(MainWindow& window, const QJsonObject& fixture, const QDir& fixture_dir) {
    // toInt(0) falls back to 0 for an absent key, a non-number and a fraction such as 2.5 alike,
    // so a mistyped number in a fixture raises no error.
    window.set_connection_status(fixture.value("connection_status").toInt(0));
    window.set_current_tab(fixture.value("current_tab").toInt(0));
    window.set_pending_edit_count(fixture.value("pending_edit_count").toInt(0));
    window.set_search_text(text_of(fixture, "search_text"));
    window.set_result_count(fixture.value("result_count").toInt(0));
    window.set_group_cards_view(fixture.value("group_cards_view").toBool(false));
    window.set_product_detail_open(fixture.value("product_detail_open").toBool(false));
    window.set_breadcrumb_label(text_of(fixture, "breadcrumb_label"));
    window.set_selected_group_key(text_of(fixture, "selected_group_key"));
    window.set_archived_hidden_count(fixture.value("archived_hidden_count").toInt(0));
    window.set_show_archived(fixture.value("show_archived").toBool(false));
    window.set_cards_hidden_by_filters(fixture.value("cards_hidden_by_filters").toBool(false));

    std::vector<StatusChipData> chips;
    for (const auto& value : fixture.value("status_filters").toArray()) {
        const auto chip = value.toObject();
        // A chip without "color" is drawn with the white that colour_of falls back to.
        chips.push_back({text_of(chip, "label"), colour_of(chip.value("color").toString()),
                         chip.value("selected").toBool(false)});
    }
    window.set_status_filters(std::move(chips));

    std::vector<CardData> cards;
    for (const auto& value : fixture.value("cards").toArray()) {
        const auto object = value.toObject();
        CardData card;
        card.card_id = text_of(object, "card_id");
        card.recipient_name = text_of(object, "recipient_name");
        card.shipment_status = text_of(object, "shipment_status");
        card.archive_state = object.value("archive_state").toInt(0);
        // Runs after the four fields above, which are always assigned, and adds those that may be
        // left out.
        fill_card_details(card, object, fixture_dir);
        cards.push_back(std::move(card));
    }
    window.set_cards(std::move(cards));

    // "products": the products grid's tiles; "grid_view" shows the grid.
    std::vector<parvelo::ProductTileData> products;
    for (const auto& value : fixture.value("products").toArray()) {
        const auto object = value.toObject();
        parvelo::ProductTileData tile;
        tile.name = text_of(object, "name");
        tile.image_url = text_of(object, "image_url");
        tile.card_count = object.value("card_count").toInt(0);
        tile.archived = object.value("archived").toBool(false);
        products.push_back(std::move(tile));
    }
    window.set_products(std::move(products));
    window.set_grid_view(fixture.value("grid_view").toBool(false));

    // "product_detail": the detail panel beside the card list.
    const auto detail = fixture.value("product_detail").toObject();
    // An absent section, one that is not an object and an empty {} all look the same here and are
    // skipped. A section therefore needs at least one key to take effect; the sections below
    // follow the same rule.
    if (!detail.isEmpty()) {
        window.set_product_detail_id(text_of(detail, "id"));
        window.set_product_detail_name(text_of(detail, "name"));
        window.set_product_detail_has_image(detail.value("has_image").toBool(false));
        window.set_product_detail_shopify_url(text_of(detail, "shopify_url"));
        window.set_product_detail_issue_ref(text_of(detail, "issue_ref"));
        window.set_unit_creation_pending(detail.value("unit_creation_pending").toBool(false));
        std::vector<parvelo::SerialUnitData> units;
        for (const auto& value : detail.value("units").toArray()) {
            const auto object = value.toObject();
            units.push_back({text_of(object, "assigned_card_id"), text_of(object, "serial_id"), text_of(object, "state")});
        }
        window.set_product_detail_units(std::move(units));
        // Falls back to -1 rather than 0, so leaving the key out does not point at the first
        // index.
        window.set_selected_group_index(detail.value("selected_index").toInt(-1));
        // Overrides the top-level "product_detail_open", which a fixture with this section need
        // not set.
        window.set_product_detail_open(true);
    }

    // "settings": the dialog open in one of its token states.
    const auto settings = fixture.value("settings").toObject();
    if (!settings.isEmpty()) {
        window.set_settings_store_slug(text_of(settings, "store_slug"));
        window.set_settings_project_url(text_of(settings, "project_url"));
        window.set_settings_message(text_of(settings, "message"));
        window.set_settings_saving(settings.value("saving").toBool(false));
        window.set_shopify_token_configured(settings.value("shopify_configured").toBool(false));
        // Only the Shopify editing flag goes through the window; its Discord counterpart is set on
        // the dialog itself in main.
        window.set_shopify_token_editing(settings.value("shopify_editing").toBool(false));
        window.set_shopify_token_input(text_of(settings, "shopify_input"));
        window.set_discord_token_configured(settings.value("discord_configured").toBool(false));
        window.set_discord_token_input(text_of(settings, "discord_input"));
        window.set_settings_open(true);
    }

    // "lookup": the product lookup open for a card, on its list or its form.
    const auto lookup = fixture.value("lookup").toObject();
    if (!lookup.isEmpty()) {
        std::vector<parvelo::ProductLookupData> rows;
        for (const auto& value : lookup.value("products").toArray()) {
            // Each product is a plain string here, and the third value is built from it: "Mug"
            // gives "Mug", "" and "p-Mug". Two equal names therefore share that value, so use
            // distinct names where rows must differ.
            rows.push_back({value.toString().toStdString(), "", "p-" + value.toString().toStdString()});
        }
        window.set_lookup_products(std::move(rows));
        window.set_lookup_card_id(text_of(lookup, "card_id"));
        window.set_lookup_card_label(text_of(lookup, "card_label"));
        window.set_lookup_error(text_of(lookup, "error"));
        window.set_lookup_search_text(text_of(lookup, "search_text"));
        window.set_lookup_create_open(lookup.value("create_open").toBool(false));
        window.set_lookup_fetching_image(lookup.value("fetching_image").toBool(false));
        window.set_lookup_image_url(text_of(lookup, "image_url"));
        window.set_lookup_open(true);
    }

    // "add_product": the Add Product dialog with its texts.
    const auto add_product = fixture.value("add_product").toObject();
    if (!add_product.isEmpty()) {
        window.set_add_product_name(text_of(add_product, "name"));
        window.set_add_product_url(text_of(add_product, "url"));
        window.set_add_product_error(text_of(add_product, "error"));
        window.set_add_product_open(true);
    }

    // "add_to_card": the Add Product to Card dialog with its groups.
    const auto add_to_card = fixture.value("add_to_card").toObject();
    if (!add_to_card.isEmpty()) {
        std::vector<parvelo::AddToCardProductData> groups;
        for (const auto& value : add_to_card.value("products").toArray()) {
            const auto object = value.toObject();
            // The group is built with an empty unit list first, because the loop below reads its
            // product_id back for each unit.
            parvelo::AddToCardProductData group{text_of(object, "name"), text_of(object, "product_id"), {}};
            for (const auto& unit_value : object.value("units").toArray()) {
                const auto unit = unit_value.toObject();
                // The product id comes from the enclosing group, not from the unit's JSON, so
                // units cannot disagree with the group they are listed under.
                group.units.push_back({group.product_id, text_of(unit, "serial_id"), text_of(unit, "detail"),
                                       unit.value("selectable").toBool(false)});
            }
            groups.push_back(std::move(group));
        }
        window.set_add_to_card_products(std::move(groups));
        window.set_add_to_card_card_id(text_of(add_to_card, "card_id"));
        window.set_add_to_card_open(true);
    }

    // "toast" is an object whose "text" is the message; its mere presence with any key makes the
    // toast visible.
    const auto toast = fixture.value("toast").toObject();
    if (!toast.isEmpty()) {
        window.set_toast_text(text_of(toast, "text"));
        window.set_toast_is_error(toast.value("is_error").toBool(false));
        window.set_toast_has_undo(toast.value("has_undo").toBool(false));
        window.set_toast_visible(true);
    }

    // "recipient_picker": the picker open on one card, its list or its form.
    const auto picker = fixture.value("recipient_picker").toObject();
    if (!picker.isEmpty()) {
        std::vector<parvelo::RecipientPickerData> rows;
        for (const auto& value : picker.value("recipients").toArray()) {
            // One string fills both values of a row, so the fixture lists recipients as plain
            // names.
            rows.push_back({value.toString().toStdString(), value.toString().toStdString()});
        }
        window.set_picker_card_index(picker.value("card_index").toInt(0));
        window.set_picker_card_name(text_of(picker, "card_name"));
        window.set_picker_recipients(rows);
        window.set_recipient_picker_open(true);
        // The search text and the form's values are written after the picker is opened, so they
        // are the last writes and stand over anything that opening it changes.
        window.set_picker_search_text(text_of(picker, "search_text"));
        window.set_picker_create_name(text_of(picker, "create_name"));
        window.set_picker_create_open(picker.value("create_open").toBool(false));
    }

    // "recipient_grid": the Recipient tab's grid with these tiles and rows.
    const auto grid = fixture.value("recipient_grid").toObject();
    if (!grid.isEmpty()) {
        std::vector<parvelo::RecipientTileData> tiles;
        for (const auto& value : grid.value("tiles").toArray()) {
            const auto tile = value.toObject();
            // Column and row are taken from the fixture as given, not worked out from the tile's
            // place in the array; tiles without them all land on 0, 0.
            tiles.push_back({text_of(tile, "subtitle"), text_of(tile, "letter"), text_of(tile, "name"),
                             text_of(tile, "header"), tile.value("column").toInt(0), tile.value("row").toInt(0),
                             tile.value("archived").toBool(false)});
        }
        window.set_recipient_tiles(tiles);
        // Read separately from the tiles, so it may differ from the length of the array, and it is
        // 0 when left out.
        window.set_recipient_tile_count(grid.value("tile_count").toInt(0));
        // Both flags are needed: view_area picks the recipient grid only when the grid view is on
        // as well.
        window.set_grid_view(true);
        window.set_recipient_grid_view(true);
    }
}

}  // namespace

// Loads the fixture, creates and fills the window, lets the event loop run for half a second, then
// grabs and saves the picture. Returns 2 for a wrong argument count, 1 when reading, parsing,
// window creation or saving fails, and 0 once the image is written.
int main(int argc, char** argv) {
    // Checked before QGuiApplication can take its own options out of argv, so Qt switches such as
    // -platform are refused as extra arguments; choose the platform through QT_QPA_PLATFORM
    // instead.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <fixture.json> <out.png>\n", argv[0]);
        return 2;
    }
    // Software rendering needs no GPU, so the picture is the same everywhere.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);

    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Cannot read fixture %s\n", argv[1]);
        return 1;
    }
    QJsonParseError parse_error{};
    const auto document = QJsonDocument::fromJson(file.readAll(), &parse_error);
    // A top-level array is valid JSON but is rejected too, since every lookup that follows needs
    // an object.
    if (parse_error.error != QJsonParseError::NoError || !document.isObject()) {
        std::fprintf(stderr, "Malformed fixture %s: %s\n", argv[1], qPrintable(parse_error.errorString()));
        return 1;
    }

    // Declared before the window so that it is destroyed after it, as locals go in reverse order.
    QQmlEngine engine;
    auto created = MainWindow::create(engine);
    if (!created) {
        std::fprintf(stderr, "%s\n", created.error().c_str());
        return 1;
    }
    // The first dereference opens the result, the second the pointer inside it. This is only a
    // reference, so `created` has to stay alive until the picture is taken.
    MainWindow& window = **created;
    fill(window, document.object(), QFileInfo(file).absoluteDir());
    // "row_states": drafts and flags of cards by card id, as the tiles keep them.
    const auto row_states = document.object().value("row_states").toObject();
    for (auto it = row_states.begin(); it != row_states.end(); ++it) {
        const auto fields = it.value().toObject();
        for (auto field = fields.begin(); field != fields.end(); ++field) {
            // The JSON type picks the setter: {"c1": {"a": true, "b": "hi"}} sets flag "a" and
            // text "b" on card c1. Anything that is not a boolean goes in as text, so a number
            // arrives as an empty string.
            if (field.value().isBool()) {
                window.card_row_states()->set_flag(it.key(), field.key(), field.value().toBool());
            } else {
                window.card_row_states()->set_text(it.key(), field.key(), field.value().toString());
            }
        }
    }

    QQuickWindow* view = window.quick_window();
    // The dialog's own flags (editing, armed clears) live in its QML element.
    const auto settings = document.object().value("settings").toObject();
    // Looked up after fill, which is what opens the dialog. When no such object is found, the
    // flags are skipped and rendering goes on.
    if (QObject* dialog = view->findChild<QObject*>("settings_dialog"); dialog != nullptr && !settings.isEmpty()) {
        for (const char* flag : {"discord_token_editing", "shopify_confirm_clear", "discord_confirm_clear"}) {
            // Flags the fixture leaves out are written as false, not left at the dialog's own
            // value.
            dialog->setProperty(flag, settings.value(QLatin1String(flag)).toBool(false));
        }
    }
    view->show();
    // "open_menu": the card whose context menu is shown.
    const auto menu_card = document.object().value("open_menu").toString();
    if (!menu_card.isEmpty()) {
        // The timer fires only once exec() runs below. Waiting 100 ms gives the tiles time to be
        // created, and leaves about 400 ms for the menu to appear before the loop quits; keep this
        // delay well under the other. The captures are copies because the lambda runs later.
        QTimer::singleShot(100, &app, [view, menu_card] {
            // When no tile carries that name, the picture is still made, just without a menu.
            if (QQuickItem* tile = find_item(view->contentItem(), QStringLiteral("card_row_") + menu_card)) {
                QMetaObject::invokeMethod(tile, "open_context_menu");
            }
        });
    }
    // Let the scene settle (loaders, layouts, the tab animation) before grabbing.
    QTimer::singleShot(500, &app, &QGuiApplication::quit);
    // Blocks until the quit timer fires; loading, layout, animations and the menu timer all
    // advance in here.
    QGuiApplication::exec();
    const QImage image = view->grabWindow();
    // QImage::save picks the format from the file suffix, so the output name should end in .png. A
    // null grab is reported with the same message as a failed save.
    if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "Cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
