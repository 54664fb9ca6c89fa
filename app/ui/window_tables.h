#pragma once
/** The main window's properties, models and callbacks, one table per area
 * of the window. A new property, model or callback is one line here; the
 * macros in window_table_macros.h turn each line into the Qt property, its
 * notify signal, the typed `get_`/`set_` pair, the `on_`/`raise_` pair and
 * the invokable the QML raises.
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
 *   CALLBACK(name, signature) arguments in order, one letter each:
 *              i an int, s a string; `none` for no argument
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
    CALLBACK(search_changed, s)                                             \
    CALLBACK(type_to_search, s)                                             \
    CALLBACK(tab_clicked, i)                                                \
    CALLBACK(next_tab, none)                                                \
    CALLBACK(previous_tab, none)                                            \
    CALLBACK(escape_pressed, none)                                          \
    CALLBACK(home_key_pressed, none)                                        \
    CALLBACK(end_key_pressed, none)                                         \
    CALLBACK(refresh_all, none)                                             \
    CALLBACK(sync_cards_updated, none)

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
    CALLBACK(status_chip_clicked, i)                                        \
    CALLBACK(group_tile_clicked, s)                                         \
    CALLBACK(breadcrumb_back, none)                                         \
    CALLBACK(show_archived_clicked, none)

#define PARVELO_WINDOW_CARD_ROW_ACTIONS(PROPERTY, MODEL, CALLBACK)         \
    CALLBACK(open_product_lookup, i)                                        \
    CALLBACK(archive_card_clicked, i)                                       \
    CALLBACK(archive_now_clicked, i)                                        \
    CALLBACK(unarchive_clicked, i)                                          \
    CALLBACK(submit_pending_text, i)                                        \
    CALLBACK(copy_email, i)                                                 \
    CALLBACK(copy_rx, i)                                                    \
    CALLBACK(open_discord_dm_clicked, i)                                    \
    CALLBACK(view_customer, i)                                              \
    CALLBACK(view_order, i)                                                 \
    CALLBACK(refresh_card, i)                                               \
    CALLBACK(toggle_card_details, i)                                        \
    CALLBACK(remove_card_product, ii)                                       \
    CALLBACK(save_card_note, is)                                            \
    CALLBACK(open_recipient_picker, i)

#define PARVELO_WINDOW_RECIPIENT_DETAIL(PROPERTY, MODEL, CALLBACK)         \
    CALLBACK(recipient_details_opened, i)                                   \
    CALLBACK(save_discord_username, is)                                     \
    CALLBACK(save_purpose, is)                                              \
    CALLBACK(save_rx_od, is)                                                \
    CALLBACK(save_rx_os, is)

#define PARVELO_WINDOW_RECIPIENT_PICKER(PROPERTY, MODEL, CALLBACK)         \
    PROPERTY(recipient_picker_open, Flag, false, shared, custom)            \
    PROPERTY(picker_card_index, Number, -1, program, stored)                \
    PROPERTY(picker_card_name, Text, "", program, stored)                   \
    MODEL(picker_recipients, RecipientPickerData)                           \
    PROPERTY(picker_search_text, Text, "", shared, stored)                  \
    PROPERTY(picker_create_open, Flag, false, shared, stored)               \
    PROPERTY(picker_create_name, Text, "", shared, stored)                  \
    CALLBACK(assign_recipient, is)                                          \
    CALLBACK(create_and_assign_recipient, is)                               \
    CALLBACK(recipient_search_changed, s)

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
    CALLBACK(add_unit_to_product, ss)                                       \
    CALLBACK(archive_product, s)                                            \
    CALLBACK(upload_product_image_clicked, s)                               \
    CALLBACK(open_product_issue, s)                                         \
    CALLBACK(open_product_page, s)                                          \
    CALLBACK(show_product_cards, ss)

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
    CALLBACK(close_product_lookup, none)                                    \
    CALLBACK(lookup_create_product, sis)                                    \
    CALLBACK(lookup_pick_product, ssis)                                     \
    CALLBACK(lookup_search_changed, s)

#define PARVELO_WINDOW_ADD_PRODUCT(PROPERTY, MODEL, CALLBACK)              \
    PROPERTY(add_product_open, Flag, false, program, stored)                \
    PROPERTY(add_product_name, Text, "", shared, stored)                    \
    PROPERTY(add_product_url, Text, "", shared, stored)                     \
    PROPERTY(add_product_error, Text, "", program, stored)                  \
    PROPERTY(add_product_choices_open, Flag, false, program, stored)        \
    MODEL(add_product_choices, AddProductChoiceData)                        \
    CALLBACK(open_add_product, none)                                        \
    CALLBACK(close_add_product, none)                                       \
    CALLBACK(add_product_name_edited, s)                                    \
    CALLBACK(add_product_url_edited, s)                                     \
    CALLBACK(add_product_input_accepted, s)                                 \
    CALLBACK(create_product, none)

#define PARVELO_WINDOW_ADD_TO_CARD(PROPERTY, MODEL, CALLBACK)              \
    PROPERTY(add_to_card_open, Flag, false, program, stored)                \
    MODEL(add_to_card_products, AddToCardProductData)                       \
    PROPERTY(add_to_card_card_id, Text, "", program, stored)                \
    CALLBACK(close_add_to_card, none)                                       \
    CALLBACK(create_unit_for_card, ss)                                      \
    CALLBACK(add_product_to_card, ss)                                       \
    CALLBACK(assign_unit_to_card, sss)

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
    CALLBACK(open_settings, none)                                           \
    CALLBACK(save_settings, none)                                           \
    CALLBACK(cancel_settings, none)                                         \
    CALLBACK(clear_shopify_token, none)                                     \
    CALLBACK(clear_discord_token, none)                                     \
    CALLBACK(save_discord_token, none)

// The setters of the toast restart its countdown (main_window.cpp).
#define PARVELO_WINDOW_STATUS_TOAST(PROPERTY, MODEL, CALLBACK)             \
    PROPERTY(toast_visible, Flag, false, shared, custom)                    \
    PROPERTY(toast_text, Text, "", program, custom)                         \
    PROPERTY(toast_is_error, Flag, false, program, custom)                  \
    PROPERTY(toast_has_undo, Flag, false, program, custom)                  \
    CALLBACK(undo_clicked, none)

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
