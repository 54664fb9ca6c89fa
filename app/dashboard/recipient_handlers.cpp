/*
 * Applies edits to a card's purpose and Rx values, and gives unassigned cards a recipient through
 * the picker. Handlers change the window's data on the UI thread and leave the Project requests to
 * jobs, whose results are posted back. A row index is turned into a card id at once, and results
 * find their card by that id, since rows can move or vanish while a job runs. The picker has to be
 * opened first: opening it records the card in `state.picker_card_id`, which both assign handlers
 * read.
 */
#include "app/dashboard/recipient_handlers.h"

#include "app/dashboard/background_job.h"
#include "app/dashboard/card_confirmation.h"
#include "app/dashboard/card_edits.h"
#include "app/dashboard/card_list.h"
#include "app/dashboard/card_text.h"
#include "app/dashboard/list_rows.h"
#include "app/dashboard/status_toast.h"
#include "app/dashboard/sync_results.h"
#include "app/ui/main_window.h"
#include "common/text/case.h"
#include "common/text/trim.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace parvelo {
namespace {

// Uses the maker given in the services, else the one that works through gh. It is returned by
// value, so a job can keep it after the handler has ended.
ProjectClientMaker client_maker(const RecipientServices& services) {
    return services.make_project_client ? services.make_project_client : gh_project_client_maker();
}

// The edit on every entry and every shown row with the card id, in place:
// the rows keep their order, and only the status chips are built again.
template <typename Edit>
void edit_card_everywhere(DashboardContext& context, const std::string& card_id, Edit edit) {
    // The context's entries and the window's rows are separate copies, so both are edited;
    // changing the rows alone would be undone the next time they are filled from the entries. The
    // edit runs once for each match and must not move out of what it captured.
    edit_cards(context, card_id, edit);
    const auto rows = context.window->get_cards();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].card_id != card_id) continue;
        // The row is edited as a copy and written back whole, as the window takes changes through
        // `set_cards_row`. The loop goes on after a match, so every row with this id is changed.
        auto row = rows[i];
        edit(row);
        context.window->set_cards_row(i, std::move(row));
    }
}

qint64 epoch_ms(std::chrono::system_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// "Saved" on the card for two seconds, by card id, so a tile made again in
// the meantime shows it too. A later save restarts it; this timer then
// leaves the later one alone.
void show_saved(DashboardContext& context, const std::string& card_id) {
    auto* states = context.window->card_row_states();
    auto state = states->state_of(card_id);
    // The deadline also identifies the save. With two seconds, a save at 10000 ms sets 12000 and
    // another at 11000 ms sets 13000; the first timer then finds 13000 instead of its own 12000
    // and leaves the mark for the second timer to clear.
    const qint64 deadline = epoch_ms(context.wall_clock()) + card_confirmation_time.count();
    state.detail_saved = true;
    state.saved_timer_running = true;
    state.saved_timer_deadline = deadline;
    // When the state is not accepted there is no mark to clear, so no timer is started.
    if (!states->set_state(card_id, state)) return;
    context.start_timer(context.window, card_confirmation_time, [card_id, deadline](MainWindow& window) {
        auto* store = window.card_row_states();
        // The state is read again when the timer fires, because other fields may have changed
        // since; writing back the earlier copy would undo them.
        auto current = store->state_of(card_id);
        if (current.saved_timer_deadline != deadline) return;
        current.detail_saved = false;
        current.saved_timer_running = false;
        current.saved_timer_deadline = 0;
        (void)store->set_state(card_id, current);
    });
}

using WriteBack = std::function<std::expected<void, std::string>(const ProjectWriteTarget&)>;

// Runs a panel write-back in a job; its result reaches the card by id, and
// not at all once the card is gone.
void start_write_back(DashboardContext& context, const RecipientServices& services, const std::string& card_id,
                      std::string field_label, WriteBack write) {
    // Without a store and a config there is nowhere to write to, so the edit stays in the window
    // and no job starts.
    const auto current = context.current_client();
    if (!current->store || !current->config) return;
    ProjectWriteTarget target{current->store, *current->config, client_maker(services)};
    // The job owns all it uses and never touches the context directly; it gets back to the UI
    // thread only through the link.
    start_job([link = job_link(context), target = std::move(target), write = std::move(write), card_id,
               field_label = std::move(field_label)] {
        auto written = write(target);
        post_to_ui(link, [card_id, field_label, written = std::move(written)](DashboardContext& ui) {
            // The window may have closed or the card may have gone while the job ran, so both are
            // checked again before the result is shown.
            if (!usable_window(ui.window) || find_card(ui, card_id) == nullptr) return;
            if (written) {
                show_saved(ui, card_id);
            } else {
                show_status_toast(ui.window, "Could not save " + field_label + ": " + written.error(), false, true,
                                  ui.toast_timer);
            }
        });
    });
}

// After a link or create job: the early sync pass it asks for and its
// failure toast, while the card is still there.
void report_link_outcome(const JobLink& link, std::string card_id, LinkJobOutcome outcome) {
    // Called on the job thread; what it posts runs on the UI thread. The sync request comes before
    // the card check, so it is made even when the card is gone, while the toast needs both window
    // and card.
    post_to_ui(link, [card_id = std::move(card_id), outcome](DashboardContext& context) {
        if (outcome.request_sync) {
            if (const auto current = context.current_client(); current->client) (void)current->client->request_sync();
        }
        if (!outcome.show_error_toast || !usable_window(context.window) || find_card(context, card_id) == nullptr) return;
        show_status_toast(context.window, std::string(assignment_failed_text), false, true, context.toast_timer);
    });
}

// Shared by both Rx fields: the member pointer picks the value to change and the function pointer
// the job that writes it, so the two must name the same field.
void save_rx(DashboardContext& context, const RecipientServices& services, int card_index, const std::string& value,
             std::string CardData::* field, const char* field_label,
             std::expected<void, std::string> (*job)(const ProjectWriteTarget&, const std::string&,
                                                     const std::string&)) {
    if (!usable_window(context.window)) return;
    const auto row = row_at(*context.window, card_index);
    if (!row) return;
    // The recipient key is taken now, on the UI thread, and copied into the job, which writes by
    // recipient and not by row.
    const auto key = recipient_key_of(*row);
    edit_card_everywhere(context, row->card_id, [&](CardData& card) { card.*field = value; });
    start_write_back(context, services, row->card_id, field_label,
                     [job, key, value](const ProjectWriteTarget& target) { return job(target, key, value); });
}

// The stored card's row as the data client now lists it, archive state
// drawn. Only this card's product references change: every other card
// keeps its own for the search and for its next product edit.
std::vector<CardData> stored_rows(DashboardContext& context, const DataClient& client, const std::string& card_id) {
    // Holds one snapshot at most. An empty result means the client does not list the card; the
    // product references are then left alone and the caller edits the entry it has.
    std::vector<CardSnapshot> found;
    if (auto snapshot = client.card(card_id)) found.push_back(std::move(*snapshot));
    if (found.empty()) return {};
    auto built = build_rows_from_snapshots(found, context.store_slug(), context.wall_clock());
    // Without the erase, a card that has no references any more would keep its old ones.
    if (const auto refs = built.product_refs.find(card_id); refs != built.product_refs.end()) {
        context.product_refs[card_id] = refs->second;
    } else {
        context.product_refs.erase(card_id);
    }
    show_archive_states(context, built.rows);
    // `rows` is a member of a local, which a plain return would copy, so the move is written out.
    return std::move(built.rows);
}

}  // namespace

void handle_save_purpose(DashboardContext& context, const RecipientServices& services, int card_index,
                         const std::string& purpose) {
    if (!usable_window(context.window)) return;
    const auto row = row_at(*context.window, card_index);
    if (!row) return;
    const auto key = recipient_key_of(*row);
    // White is used when no option has this name; otherwise the first option of that name gives
    // the colour.
    std::string color_text = "#ffffff";
    for (const auto& option : context.purpose_option_list) {
        if (option.name == purpose) {
            color_text = option.color;
            break;
        }
    }
    const auto color = parse_hex_color(color_text);
    edit_card_everywhere(context, row->card_id, [&](CardData& card) {
        card.purpose = purpose;
        card.purpose_color = color;
    });
    rebuild_status_chips(context);
    // The options are copied into the job, so it works with the list as it was at the time of the
    // save.
    start_write_back(context, services, row->card_id, "Purpose",
                     [key, purpose, options = context.purpose_option_list](const ProjectWriteTarget& target) {
                         return save_purpose_job(target, key, purpose, options);
                     });
}

void handle_save_rx_od(DashboardContext& context, const RecipientServices& services, int card_index,
                       const std::string& value) {
    save_rx(context, services, card_index, value, &CardData::vision_rx_od, "Vision Rx - OD", save_rx_od_job);
}

void handle_save_rx_os(DashboardContext& context, const RecipientServices& services, int card_index,
                       const std::string& value) {
    save_rx(context, services, card_index, value, &CardData::vision_rx_os, "Vision Rx - OS", save_rx_os_job);
}

void handle_open_recipient_picker(DashboardContext& context, int card_index) {
    if (!usable_window(context.window)) return;
    const auto row = row_at(*context.window, card_index);
    if (!row) return;
    auto& window = *context.window;
    // From here on the picker's target is this id; the row index may point at another card by the
    // time a recipient is chosen.
    context.state.picker_card_id = row->card_id;
    window.set_picker_card_index(card_index);
    window.set_picker_card_name(row->unassigned_customer_name);
    // The list is built unfiltered, so the field starts empty with it; the
    // form starts closed and empty for every card.
    window.set_picker_search_text({});
    window.set_picker_create_open(false);
    window.set_picker_create_name({});
    const auto current = context.current_client();
    std::vector<RecipientOption> options;
    if (current->client) options = current->client->recipient_options();
    window.set_picker_recipients(collect_picker_rows(options, std::nullopt));
    // Opened last, once the name, the empty fields and the list are set, so it does not appear
    // with the previous card's content.
    window.set_recipient_picker_open(true);
}

// Reads the options again on each change, so recipients added since the picker opened are found.
// The text is lower-cased first: "ANN" is passed on as "ann". Without a client the list becomes
// empty.
void handle_recipient_search_changed(DashboardContext& context, const std::string& text) {
    if (!usable_window(context.window)) return;
    const auto current = context.current_client();
    std::vector<RecipientOption> options;
    if (current->client) options = current->client->recipient_options();
    context.window->set_picker_recipients(collect_picker_rows(options, unicode_lower(text)));
}

void handle_assign_recipient(DashboardContext& context, const RecipientServices& services,
                             const std::string& recipient_key) {
    if (!usable_window(context.window)) return;
    auto& window = *context.window;
    window.set_recipient_picker_open(false);
    const std::string card_id = context.state.picker_card_id;
    const CardData* card = find_card(context, card_id);
    if (card == nullptr) return;
    // Copied now, because the list edits below can invalidate `card`.
    const std::string url = card->shopify_customer_url;
    const auto current = context.current_client();
    if (!current->client) return;

    // The store is changed before the window, so a refused assignment leaves the card as it was
    // and only shows a toast.
    auto assigned = current->client->assign_card_recipient(card_id, recipient_key);
    if (!assigned) {
        show_status_toast(context.window, "Could not assign " + recipient_key + ": " + assigned.error(), false, true,
                          context.toast_timer);
        return;
    }
    // The id can differ from `card_id` when the recipient already had a card; all that follows
    // uses the returned one.
    const std::string stored_id = *assigned;
    context.state.picker_card_id = stored_id;

    // The window shows the card as the store now holds it: the recipient's
    // purpose and Vision Rx, and one card where the recipient already had one.
    auto rows = stored_rows(context, *current->client, stored_id);
    // The client does not list the card yet, so the existing entry is turned into the recipient's
    // by hand: new id, new name, no longer unassigned.
    if (rows.empty()) {
        edit_cards(context, card_id, [&](CardData& entry) {
            entry.card_id = stored_id;
            entry.recipient_name = recipient_key;
            entry.is_unassigned = false;
            entry.unassigned_customer_name.clear();
        });
    } else {
        // Both ids are removed and the stored card takes the place of the first. In A, X, B, Y,
        // with X assigned to the recipient who owns Y, the first match is at 1; removing X and Y
        // leaves A, B, and inserting at 1 gives A, Y, B.
        auto& cards = context.all_cards.edit();
        const auto first = std::find_if(cards.begin(), cards.end(), [&](const CardData& entry) {
            return entry.card_id == card_id || entry.card_id == stored_id;
        });
        auto at = static_cast<std::size_t>(std::distance(cards.begin(), first));
        std::erase_if(cards, [&](const CardData& entry) {
            return entry.card_id == card_id || entry.card_id == stored_id;
        });
        at = std::min(at, cards.size());
        cards.insert(cards.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(rows.begin()),
                     std::make_move_iterator(rows.end()));
    }
    // Runs after either branch, so the chips and the filtered rows are made from the changed list.
    rebuild_status_chips(context);
    apply_filters(context);

    // The Project link lets the next passes map the customer's orders to the recipient.
    if (!current->config || url.empty()) return;
    std::optional<std::string> item_id;
    for (const auto& option : current->client->recipient_options()) {
        if (option.key == recipient_key) {
            item_id = option.github_item_id;
            break;
        }
    }
    // A recipient without a Project item has nothing the URL could be written to.
    if (!item_id) return;
    // Captures `stored_id` and not the picker's id, since the old card may have been merged away
    // and a failure toast needs a card that still exists.
    start_job([link = job_link(context), make_client = client_maker(services),
               project_id = current->config->github_project_node_id, item_id = *item_id, url, stored_id] {
        report_link_outcome(link, stored_id, link_shopify_profile_job(make_client, project_id, item_id, url));
    });
}

void handle_create_and_assign_recipient(DashboardContext& context, const RecipientServices& services,
                                        const std::string& name) {
    if (!usable_window(context.window)) return;
    // A name made only of spaces counts as empty: nothing happens and the picker stays open.
    const std::string trimmed(trim_unicode_space(name));
    if (trimmed.empty()) return;
    context.window->set_recipient_picker_open(false);
    const std::string card_id = context.state.picker_card_id;
    const CardData* card = find_card(context, card_id);
    if (card == nullptr) return;
    const std::string url = card->shopify_customer_url;
    // The recipient exists only once the Project has it and a pass read it,
    // so until then the card is the new recipient's in the window only.
    edit_cards(context, card_id, [&](CardData& entry) {
        entry.is_unassigned = false;
        entry.recipient_name = trimmed;
        entry.unassigned_customer_name.clear();
    });
    apply_filters(context);

    const auto current = context.current_client();
    if (!current->config) return;
    // The trimmed name goes to the Project, the same text the card now shows, together with the
    // customer URL, which may be empty.
    start_job([link = job_link(context), make_client = client_maker(services),
               project_id = current->config->github_project_node_id, trimmed, url, card_id] {
        report_link_outcome(link, card_id, create_recipient_item_job(make_client, project_id, trimmed, url));
    });
}

void register_recipient_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context,
                                 RecipientServices services) {
    auto c = context;
    // One constant copy of the services is shared by the callbacks, and the captured pointers keep
    // it and the context alive for as long as the callbacks are registered.
    auto s = std::make_shared<const RecipientServices>(std::move(services));
    window.on_save_purpose([c, s](int index, std::string purpose) { handle_save_purpose(*c, *s, index, purpose); });
    window.on_save_rx_od([c, s](int index, std::string value) { handle_save_rx_od(*c, *s, index, value); });
    window.on_save_rx_os([c, s](int index, std::string value) { handle_save_rx_os(*c, *s, index, value); });
    window.on_open_recipient_picker([c](int index) { handle_open_recipient_picker(*c, index); });
    window.on_recipient_search_changed([c](std::string text) { handle_recipient_search_changed(*c, text); });
    // The target is the card the picker was opened for; the row index is not read.
    window.on_assign_recipient([c, s](int, std::string key) { handle_assign_recipient(*c, *s, key); });
    window.on_create_and_assign_recipient(
        [c, s](int, std::string name) { handle_create_and_assign_recipient(*c, *s, name); });
}

}  // namespace parvelo
