/*
 * Holds the main window's interface as lists that other macros expand. Each table takes three
 * macros as parameters and calls one of them per line; `PARVELO_WINDOW_TABLES` hands the same
 * three to all eleven tables, so a single expansion covers the whole window. Nothing separates the
 * entries, so the macros passed in must bring their own semicolons or braces. All names end up in
 * one window, so a name may appear in only one table. An initial value must not contain a comma
 * outside parentheses, because the preprocessor would split it: `{}` works, a braced list of two
 * values does not.
 */
#pragma once
/** The main window's properties, models and callbacks, one table per area
 * of the window. A new property, model or callback is one line here; the
 * macros in window_table_macros.h turn each line into the Qt property, its
 * notify signal, the typed `get_`/`set_` pair, the `on_`/`raise_` pair and
 * the invokable the QML raises. Like the window itself, everything these
 * lines declare belongs to the UI thread.
 *
 *   PROPERTY(name, kind, initial, writers, setter)
 *     kind     Text (std::string / QString), Flag (bool), Number (int),
 *              TextList (std::vector<std::string> / QStringList),
 *              Image (UiImage / QVariantMap)
 *     writers  program: only the program writes it;
 *              shared:  the program and the QML write it;
 *              window:  only the QML writes it (no public setter)
 *     setter   stored: the setter stores and notifies on a change;
 *              custom: the setter is written by hand in main_window.cpp
 *   MODEL(name, Row)         a list model of `Row`, replaced whole
 *   CALLBACK(name, (kind, parameter)...)
 *              the parameters in the order the QML passes them, each a
 *              kind as for PROPERTY (Text or Number) and the name the
 *              handler, `raise_` and the invokable all give it; none for
 *              a callback without arguments, at most four. For example
 *              `CALLBACK(save_card_note, (Number, card_index), (Text, text))`
 *              gives `on_save_card_note(std::function<void(int card_index,
 *              std::string text)>)`, `raise_save_card_note(int card_index,
 *              std::string text)` and the invokable
 *              `save_card_note(int card_index, QString text)`.
 */

#define PARVELO_WINDOW_HEADER(PROPERTY, MODEL, CALLBACK)                   \
    PROPERTY(search_text, Text, "", shared, stored)                         \
    PROPERTY(search_has_focus, Flag, false, window, stored)                 \
    PROPERTY(search_focused, Flag, false, program, stored)                  \
    PROPERTY(current_tab, Number, 0, program, stored)                       \
    PROPERTY(tab_switch_flash, Flag, false, program, stored)                \
    PROPERTY(connection_status, Number, 0, program, stored)                 \
    PROPERTY(refresh_all_busy, Flag, false, program, stored)                \
    PROPERTY(refresh_all_label, Text, "Refresh all", program, stored)       \
    PROPERTY(pending_edit_count, Number, 0, program, stored)                \
    PROPERTY(settings_button_visible, Flag, true, program, stored)          \
    PROPERTY(startup_problem, Text, "", program, stored)                    \
    CALLBACK(search_changed, (Text, text))                                  \
    CALLBACK(type_to_search, (Text, text))                                  \
    CALLBACK(tab_clicked, (Number, index))                                  \
    CALLBACK(next_tab)                                                      \
    CALLBACK(previous_tab)                                                  \
    CALLBACK(escape_pressed)                                                \
    CALLBACK(home_key_pressed)                                              \
    CALLBACK(end_key_pressed)                                               \
    CALLBACK(refresh_all)                                                   \
    CALLBACK(sync_cards_updated)

// The counts are properties of their own with stored setters: replacing the `cards` or
// `recipient_tiles` model does not touch `result_count` or `recipient_tile_count`, so whoever sets
// a model sets its count too. `selected_group_key` and `selected_group_index` can each be written
// by both sides, and nothing here ties them together; code that changes one has to see to the
// other. The index starts at -1, which is no row. `grid_view` is the one property here whose
// setter is written by hand, so a change to how it stores or notifies belongs in main_window.cpp.
#define PARVELO_WINDOW_CARD_LIST(PROPERTY, MODEL, CALLBACK)                \
    MODEL(cards, CardData)                                                  \
    MODEL(status_filters, StatusChipData)                                   \
    PROPERTY(purpose_options, TextList, {}, program, stored)                \
    PROPERTY(result_count, Number, 0, program, stored)                      \
    PROPERTY(archived_hidden_count, Number, 0, program, stored)             \
    PROPERTY(show_archived, Flag, false, program, stored)                   \
    PROPERTY(cards_hidden_by_filters, Flag, false, program, stored)         \
    PROPERTY(grid_view, Flag, false, program, custom)                       \
    PROPERTY(recipient_grid_view, Flag, false, program, stored)             \
    PROPERTY(group_cards_view, Flag, false, program, stored)                \
    PROPERTY(breadcrumb_label, Text, "", program, stored)                   \
    PROPERTY(selected_group_key, Text, "", shared, stored)                  \
    PROPERTY(selected_group_index, Number, -1, shared, stored)              \
    MODEL(recipient_tiles, RecipientTileData)                               \
    PROPERTY(recipient_tile_count, Number, 0, program, stored)              \
    MODEL(products, ProductTileData)                                        \
    CALLBACK(status_chip_clicked, (Number, chip_index))                     \
    CALLBACK(group_tile_clicked, (Text, key))                               \
    CALLBACK(breadcrumb_back)                                               \
    CALLBACK(show_archived_clicked)

// Callbacks only, yet the table takes all three macros so that `PARVELO_WINDOW_TABLES` can pass
// the same arguments everywhere. Each callback starts with a card index, not a card id. An index
// means a row only as long as the list is not replaced, so a handler that finishes later should
// look up the card first and keep its id. `remove_card_product` takes two numbers, the card first:
// (4, 1) is product index 1 of card index 4. Swapping them still compiles, since both are `int`.
#define PARVELO_WINDOW_CARD_ROW_ACTIONS(PROPERTY, MODEL, CALLBACK)         \
    CALLBACK(open_product_lookup, (Number, card_index))                     \
    CALLBACK(archive_card_clicked, (Number, card_index))                    \
    CALLBACK(archive_now_clicked, (Number, card_index))                     \
    CALLBACK(unarchive_clicked, (Number, card_index))                       \
    CALLBACK(submit_pending_text, (Number, card_index))                     \
    CALLBACK(copy_email, (Number, card_index))                              \
    CALLBACK(copy_rx, (Number, card_index))                                 \
    CALLBACK(open_discord_dm_clicked, (Number, card_index))                 \
    CALLBACK(view_customer, (Number, card_index))                           \
    CALLBACK(view_order, (Number, card_index))                              \
    CALLBACK(refresh_card, (Number, card_index))                            \
    CALLBACK(toggle_card_details, (Number, card_index))                     \
    CALLBACK(remove_card_product, (Number, card_index), (Number, product_index)) \
    CALLBACK(save_card_note, (Number, card_index), (Text, text))            \
    CALLBACK(open_recipient_picker, (Number, card_index))

// The edited text arrives only as the callback's argument: this table has no property that holds
// it, so a handler has nothing to read it from later. The four save callbacks share one handler
// type, a function of `int` and `std::string`. Connecting the handler for `save_rx_od` to
// `on_save_rx_os` therefore compiles without a warning, and the value is saved through the wrong
// one; check the pairs by name when editing them.
#define PARVELO_WINDOW_RECIPIENT_DETAIL(PROPERTY, MODEL, CALLBACK)         \
    CALLBACK(recipient_details_opened, (Number, card_index))                \
    CALLBACK(save_discord_username, (Number, card_index), (Text, username)) \
    CALLBACK(save_purpose, (Number, card_index), (Text, purpose))           \
    CALLBACK(save_rx_od, (Number, card_index), (Text, value))               \
    CALLBACK(save_rx_os, (Number, card_index), (Text, value))

// `recipient_picker_open` is both shared and custom: the QML can change it as well as the program,
// and the setter is written by hand, so work tied to opening or closing must allow for a change
// from either side. `picker_card_index` starts at -1, no card, and only the program writes it.
// `assign_recipient` and `create_and_assign_recipient` have the same parameter types, but the text
// is the key of a recipient in the first and a name in the second, so their handlers cannot stand
// in for each other.
#define PARVELO_WINDOW_RECIPIENT_PICKER(PROPERTY, MODEL, CALLBACK)         \
    PROPERTY(recipient_picker_open, Flag, false, shared, custom)            \
    PROPERTY(picker_card_index, Number, -1, program, stored)                \
    PROPERTY(picker_card_name, Text, "", program, stored)                   \
    MODEL(picker_recipients, RecipientPickerData)                           \
    PROPERTY(picker_search_text, Text, "", shared, stored)                  \
    PROPERTY(picker_create_open, Flag, false, shared, stored)               \
    PROPERTY(picker_create_name, Text, "", shared, stored)                  \
    CALLBACK(assign_recipient, (Number, card_index), (Text, recipient_key)) \
    CALLBACK(create_and_assign_recipient, (Number, card_index), (Text, name)) \
    CALLBACK(recipient_search_changed, (Text, text))

// The callbacks carry the product id themselves, so a handler does not depend on
// `product_detail_id` still showing the same product when it runs. `product_detail_open` is
// written by the program alone and through a setter written by hand. `unit_creation_pending` is
// the only property here that the QML may write too. The image and `product_detail_has_image` are
// separate properties: setting one leaves the other as it was, so they are to be set together. In
// `show_product_cards` both ids are text, product first and serial second.
#define PARVELO_WINDOW_PRODUCT_DETAIL(PROPERTY, MODEL, CALLBACK)           \
    PROPERTY(product_detail_open, Flag, false, program, custom)             \
    PROPERTY(product_detail_id, Text, "", program, stored)                  \
    PROPERTY(product_detail_name, Text, "", program, stored)                \
    PROPERTY(product_detail_has_image, Flag, false, program, stored)        \
    PROPERTY(product_detail_image, Image, {}, program, stored)              \
    PROPERTY(product_detail_shopify_url, Text, "", program, stored)         \
    PROPERTY(product_detail_issue_ref, Text, "", program, stored)           \
    MODEL(product_detail_units, SerialUnitData)                             \
    PROPERTY(unit_creation_pending, Flag, false, shared, stored)            \
    PROPERTY(product_image_busy, Flag, false, program, stored)              \
    CALLBACK(add_unit_to_product, (Text, product_id), (Text, serial))       \
    CALLBACK(archive_product, (Text, product_id))                           \
    CALLBACK(upload_product_image_clicked, (Text, product_id))              \
    CALLBACK(open_product_issue, (Text, product_id))                        \
    CALLBACK(open_product_page, (Text, product_id))                         \
    CALLBACK(show_product_cards, (Text, product_id), (Text, serial_id))

// `lookup_focus_request` is a number rather than a flag because a stored setter notifies only on a
// change: going from 0 to 1 to 2 sends two signals, while writing 1 twice sends one. Each request
// therefore needs a value different from the last. `lookup_open` belongs to the program, so the
// QML asks for closing through `close_product_lookup`. `lookup_pick_product` already uses the four
// parameters a callback may have; one more value would have to travel as a property. The card
// index is the third argument there but the second in `lookup_create_product`.
#define PARVELO_WINDOW_PRODUCT_LOOKUP(PROPERTY, MODEL, CALLBACK)           \
    PROPERTY(lookup_open, Flag, false, program, stored)                     \
    PROPERTY(lookup_card_index, Number, -1, program, stored)                \
    PROPERTY(lookup_card_id, Text, "", program, stored)                     \
    PROPERTY(lookup_card_label, Text, "", program, stored)                  \
    PROPERTY(lookup_search_text, Text, "", shared, stored)                  \
    MODEL(lookup_products, ProductLookupData)                               \
    PROPERTY(lookup_create_open, Flag, false, shared, stored)               \
    PROPERTY(lookup_focus_request, Number, 0, program, stored)              \
    PROPERTY(lookup_fetching_image, Flag, false, program, stored)           \
    PROPERTY(lookup_image_url, Text, "", program, stored)                   \
    PROPERTY(lookup_error, Text, "", program, stored)                       \
    CALLBACK(close_product_lookup)                                          \
    CALLBACK(lookup_create_product, (Text, name), (Number, card_index), (Text, shopify_url)) \
    CALLBACK(lookup_pick_product, (Text, product_id), (Text, name), (Number, card_index), (Text, image_url)) \
    CALLBACK(lookup_search_changed, (Text, text))

// `create_product` has no parameters: the name and the URL travel in the shared properties
// `add_product_name` and `add_product_url`, which must hold the entered text before it is raised.
// The open flags are the program's, so the QML opens and closes only by raising `open_add_product`
// and `close_add_product`. Filling the `add_product_choices` model does not show it by itself;
// `add_product_choices_open` is a separate switch.
#define PARVELO_WINDOW_ADD_PRODUCT(PROPERTY, MODEL, CALLBACK)              \
    PROPERTY(add_product_open, Flag, false, program, stored)                \
    PROPERTY(add_product_name, Text, "", shared, stored)                    \
    PROPERTY(add_product_url, Text, "", shared, stored)                     \
    PROPERTY(add_product_error, Text, "", program, stored)                  \
    PROPERTY(add_product_choices_open, Flag, false, program, stored)        \
    MODEL(add_product_choices, AddProductChoiceData)                        \
    CALLBACK(open_add_product)                                              \
    CALLBACK(close_add_product)                                             \
    CALLBACK(add_product_name_edited, (Text, text))                         \
    CALLBACK(add_product_url_edited, (Text, text))                          \
    CALLBACK(add_product_input_accepted, (Text, text))                      \
    CALLBACK(create_product)

// These callbacks name the card by its id, unlike the row actions, so they stay valid when the
// card list is replaced in between. All arguments are text and the order is not the same
// throughout: `assign_unit_to_card` starts with the serial id, then product and card, while the
// other two start with the product id. The compiler accepts a wrong order, so compare each call
// with its line here.
#define PARVELO_WINDOW_ADD_TO_CARD(PROPERTY, MODEL, CALLBACK)              \
    PROPERTY(add_to_card_open, Flag, false, program, stored)                \
    MODEL(add_to_card_products, AddToCardProductData)                       \
    PROPERTY(add_to_card_card_id, Text, "", program, stored)                \
    CALLBACK(close_add_to_card)                                             \
    CALLBACK(create_unit_for_card, (Text, product_id), (Text, card_id))     \
    CALLBACK(add_product_to_card, (Text, product_id), (Text, card_id))      \
    CALLBACK(assign_unit_to_card, (Text, serial_id), (Text, product_id), (Text, card_id))

// `save_settings` and `save_discord_token` pass no values: what the user typed is in the shared
// properties, and the QML must have written it there before raising them. The `_configured` flags
// are written by the program alone and are independent of the `_input` texts, so emptying an input
// does not change a flag. Only the Shopify token has an editing flag. A new field of this form
// needs the writer `shared`; with `program` the QML could not store what is typed.
#define PARVELO_WINDOW_SETTINGS(PROPERTY, MODEL, CALLBACK)                 \
    PROPERTY(settings_open, Flag, false, program, stored)                   \
    PROPERTY(settings_saving, Flag, false, program, stored)                 \
    PROPERTY(settings_store_slug, Text, "", shared, stored)                 \
    PROPERTY(settings_project_url, Text, "", shared, stored)                \
    PROPERTY(settings_message, Text, "", program, stored)                   \
    PROPERTY(shopify_token_configured, Flag, false, program, stored)        \
    PROPERTY(discord_token_configured, Flag, false, program, stored)        \
    PROPERTY(shopify_token_editing, Flag, false, shared, stored)            \
    PROPERTY(shopify_token_input, Text, "", shared, stored)                 \
    PROPERTY(discord_token_input, Text, "", shared, stored)                 \
    CALLBACK(open_settings)                                                 \
    CALLBACK(save_settings)                                                 \
    CALLBACK(cancel_settings)                                               \
    CALLBACK(clear_shopify_token)                                           \
    CALLBACK(clear_discord_token)                                           \
    CALLBACK(save_discord_token)

// The setters of the toast restart its countdown (main_window.cpp).
#define PARVELO_WINDOW_STATUS_TOAST(PROPERTY, MODEL, CALLBACK)             \
    PROPERTY(toast_visible, Flag, false, shared, custom)                    \
    PROPERTY(toast_text, Text, "", program, custom)                         \
    PROPERTY(toast_is_error, Flag, false, program, custom)                  \
    PROPERTY(toast_has_undo, Flag, false, program, custom)                  \
    CALLBACK(undo_clicked)

/** Every table, in the order of the window's areas. */
#define PARVELO_WINDOW_TABLES(PROPERTY, MODEL, CALLBACK)                   \
    PARVELO_WINDOW_HEADER(PROPERTY, MODEL, CALLBACK)                        \
    PARVELO_WINDOW_CARD_LIST(PROPERTY, MODEL, CALLBACK)                     \
    PARVELO_WINDOW_CARD_ROW_ACTIONS(PROPERTY, MODEL, CALLBACK)              \
    PARVELO_WINDOW_RECIPIENT_DETAIL(PROPERTY, MODEL, CALLBACK)              \
    PARVELO_WINDOW_RECIPIENT_PICKER(PROPERTY, MODEL, CALLBACK)              \
    PARVELO_WINDOW_PRODUCT_DETAIL(PROPERTY, MODEL, CALLBACK)                \
    PARVELO_WINDOW_PRODUCT_LOOKUP(PROPERTY, MODEL, CALLBACK)                \
    PARVELO_WINDOW_ADD_PRODUCT(PROPERTY, MODEL, CALLBACK)                   \
    PARVELO_WINDOW_ADD_TO_CARD(PROPERTY, MODEL, CALLBACK)                   \
    PARVELO_WINDOW_SETTINGS(PROPERTY, MODEL, CALLBACK)                      \
    PARVELO_WINDOW_STATUS_TOAST(PROPERTY, MODEL, CALLBACK)
