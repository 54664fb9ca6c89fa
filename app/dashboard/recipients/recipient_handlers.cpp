#include "app/dashboard/recipients/recipient_handlers.h"

#include "app/dashboard/background_job.h"
#include "app/dashboard/card_edits.h"
#include "app/dashboard/card_list.h"
#include "app/dashboard/card_text.h"
#include "app/dashboard/cards/card_confirmation.h"
#include "app/dashboard/list_rows.h"
#include "app/dashboard/recipients/recipient_saves.h"
#include "app/dashboard/status_toast.h"
#include "app/dashboard/sync_results.h"
#include "app/sync/recipient_field_writes.h"
#include "app/ui/main_window.h"
#include "common/log/log_line.h"
#include "common/text/case.h"
#include "common/text/debug_quote.h"
#include "common/text/trim.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace parvelo {
namespace {

WriteBackClientMaker client_maker(const RecipientServices& services) {
    return services.make_project_client ? services.make_project_client : gh_project_client_maker();
}

// The edit on every entry and every shown row with the card id, in place:
// the rows keep their order, and only the status chips are built again.
template <typename Edit>
void edit_card_everywhere(DashboardContext& context, const std::string& card_id, Edit edit) {
    edit_cards(context, card_id, edit);
    const auto rows = context.window->get_cards();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].card_id != card_id) continue;
        auto row = rows[i];
        edit(row);
        context.window->set_cards_row(i, std::move(row));
    }
}

// One field the detail panel saves: where the card shows it, what the
// panel measures its draft against, and the label of its texts.
struct SavedField {
    RecipientField field;
    RowText CardData::* member;
    PanelField panel;
    const char* label;
};

const SavedField purpose_field{RecipientField::purpose, &CardData::purpose, panel_purpose, "Purpose"};
const SavedField rx_od_field{RecipientField::vision_rx_od, &CardData::vision_rx_od, panel_rx_od, "Vision Rx - OD"};
const SavedField rx_os_field{RecipientField::vision_rx_os, &CardData::vision_rx_os, panel_rx_os, "Vision Rx - OS"};

// The value a save shows on the card, and the one it puts back when the
// write does not happen.
struct CardValue {
    std::string text;
    std::optional<Rgba> color;  // the purpose's
};

void show_value(DashboardContext& context, const std::string& card_id, const SavedField& saved, const CardValue& value) {
    edit_card_everywhere(context, card_id, [&](CardData& card) {
        card.*saved.member = value.text;
        if (value.color) card.purpose_color = *value.color;
    });
    if (saved.field == RecipientField::purpose) rebuild_status_chips(context);
}

using WriteBack =
    std::function<std::expected<void, std::string>(const ProjectWriteTarget&, const std::string& recipient_key)>;

struct SaveJob {
    std::string card_id;
    std::string recipient_key;
    const SavedField* saved = nullptr;
    CardValue value;
    CardValue previous;
    RecipientFieldValue stored;  // the value as the recipient's row holds it
};

// A save that did not reach the Project: the card and the panel go back to
// the value before it, unless a later save has changed the card since, and
// the toast says why.
void report_failed_save(DashboardContext& context, const SaveJob& job, const std::string& error) {
    const CardData* card = find_card(context, job.card_id);
    if (card != nullptr && card->*job.saved->member == job.value.text) {
        show_value(context, job.card_id, *job.saved, job.previous);
    }
    reopen_panel_field(context, job.card_id, job.saved->panel, job.value.text, job.previous.text);
    // The job has logged the peer's own text; the toast names the failure.
    show_status_toast(context.window,
                      failure_toast_text(std::string("save ") + job.saved->label, failure_reason_of(error)),
                      {.is_error = true}, context.toast_timer);
}

// Shows the value at once, then writes the recipient's row and the Project
// in a job. The row holds the value from before the Project write on, held
// newer than every pass that may have read the Project before it; a failed
// write puts the old value back in both. The result reaches the card by id.
void save_field(DashboardContext& context, const RecipientServices& services, int card_index, const SavedField& saved,
                CardValue value, std::optional<std::string> color_text, WriteBack write) {
    if (!usable_window(context.window)) return;
    const auto row = row_at(*context.window, card_index);
    if (!row) return;
    if (refuse_without_recipient(context, *row, saved.panel, value.text, (*row).*saved.member)) return;
    std::optional<Rgba> previous_color;
    if (saved.field == RecipientField::purpose) previous_color = row->purpose_color;
    SaveJob job{row->card_id,
                recipient_key_of(*row),
                &saved,
                value,
                CardValue{(*row).*saved.member, previous_color},
                RecipientFieldValue{value.text, std::move(color_text)}};
    show_value(context, row->card_id, saved, value);

    const auto current = context.current_client();
    if (!current->store || !current->config) return;  // the offline client keeps the change in the window
    ProjectWriteTarget target{current->store, *current->config, client_maker(services)};
    auto writes = current->client ? current->client->recipient_field_writes() : nullptr;
    start_job(context, JobKind::RecipientWrite, [link = job_link(context), target = std::move(target), writes = std::move(writes),
               write = std::move(write), job = std::move(job)] {
        const auto write_project = [&] { return write(target, job.recipient_key); };
        auto written = writes ? writes->save(*target.store, job.recipient_key, job.saved->field, job.stored,
                                             write_project)
                              : write_project();
        post_to_ui(link, [job, written = std::move(written)](DashboardContext& ui) {
            if (!usable_window(ui.window) || find_card(ui, job.card_id) == nullptr) return;
            if (!written) {
                report_failed_save(ui, job, written.error());
                return;
            }
            confirm_card_saved(ui, job.card_id);
            // A pass that begins now reads the value back from the Project.
            if (const auto client = ui.current_client()->client) (void)client->request_sync();
        });
    });
}

// After a link or create job: the early sync pass it asks for, and its
// failure toast, whatever has become of the card meanwhile.
void report_link_outcome(const JobLink& link, LinkJobOutcome outcome, std::function<void(DashboardContext&)> on_failure,
                         std::function<std::string(const LinkJobOutcome&)> failure_text) {
    post_to_ui(link, [outcome = std::move(outcome), on_failure = std::move(on_failure),
                      failure_text = std::move(failure_text)](DashboardContext& context) {
        if (outcome.request_sync) {
            if (const auto current = context.current_client(); current->client) (void)current->client->request_sync();
        }
        if (!outcome.show_error_toast || !usable_window(context.window)) return;
        if (on_failure) on_failure(context);
        show_status_toast(context.window, failure_text(outcome), {.is_error = true}, context.toast_timer);
    });
}

std::string assignment_failure(std::string_view reason) {
    return std::string(assignment_failed_text) + ": " + std::string(reason);
}

// A link or create job's error in the window's words; the job has logged
// the peer's own text.
std::string_view link_failure_words(const LinkJobOutcome& outcome) {
    return failure_reason_words(failure_reason_of(outcome.error));
}

// The stored card's row as the data client now lists it, archive state
// drawn. Only this card's product references change: every other card
// keeps its own for the search and for its next product edit.
CardRows stored_rows(DashboardContext& context, const DataClient& client, const std::string& card_id) {
    std::vector<CardSnapshot> found;
    if (auto snapshot = client.card(card_id)) found.push_back(std::move(*snapshot));
    if (found.empty()) return {};
    auto built = build_rows_from_snapshots(found, context.store_slug(), context.wall_clock());
    if (const auto refs = built.product_refs.find(card_id); refs != built.product_refs.end()) {
        context.card_list.product_refs[card_id] = refs->second;
    } else {
        context.card_list.product_refs.erase(card_id);
    }
    show_archive_states(context.state.archive, built.rows);
    return std::move(built.rows);
}

}  // namespace

void handle_save_purpose(DashboardContext& context, const RecipientServices& services, int card_index,
                         const std::string& purpose) {
    std::string color_text = "#ffffff";
    for (const auto& option : context.purpose_option_list) {
        if (option.name == purpose) {
            color_text = option.color;
            break;
        }
    }
    save_field(context, services, card_index, purpose_field, CardValue{purpose, parse_hex_color(color_text)},
               color_text,
               [purpose, options = context.purpose_option_list](const ProjectWriteTarget& target, const std::string& key) {
                   return save_purpose_job(target, key, purpose, options);
               });
}

void handle_save_rx_od(DashboardContext& context, const RecipientServices& services, int card_index,
                       const std::string& value) {
    save_field(context, services, card_index, rx_od_field, CardValue{value, std::nullopt}, std::nullopt,
               [value](const ProjectWriteTarget& target, const std::string& key) {
                   return save_rx_od_job(target, key, value);
               });
}

void handle_save_rx_os(DashboardContext& context, const RecipientServices& services, int card_index,
                       const std::string& value) {
    save_field(context, services, card_index, rx_os_field, CardValue{value, std::nullopt}, std::nullopt,
               [value](const ProjectWriteTarget& target, const std::string& key) {
                   return save_rx_os_job(target, key, value);
               });
}

void handle_open_recipient_picker(DashboardContext& context, int card_index) {
    if (!usable_window(context.window)) return;
    const auto row = row_at(*context.window, card_index);
    if (!row) return;
    auto& window = *context.window;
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
    window.set_recipient_picker_open(true);
}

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
    const std::string url = card->shopify_customer_url;
    const auto current = context.current_client();
    if (!current->client) return;

    auto assigned = current->client->assign_card_recipient(card_id, recipient_key);
    if (!assigned) {
        log_line("[assign] card_id=" + debug_quote(card_id) + " not assigned to " + debug_quote(recipient_key) + ": " +
                 assigned.error());
        show_status_toast(context.window, failure_toast_text("assign " + recipient_key, failure_reason_of(assigned.error())),
                          {.is_error = true}, context.toast_timer);
        return;
    }
    const std::string stored_id = *assigned;
    context.state.picker_card_id = stored_id;

    // The window shows the card as the store now holds it: the recipient's
    // purpose and Vision Rx, and one card where the recipient already had one.
    auto rows = stored_rows(context, *current->client, stored_id);
    if (rows.empty()) {
        edit_cards(context, card_id, [&](CardData& entry) {
            entry.card_id = stored_id;
            entry.recipient_name = recipient_key;
            entry.is_unassigned = false;
            entry.unassigned_customer_name.clear();
        });
    } else {
        // The stored rows take the place of the first entry of either id.
        const auto& cards = context.card_list.all_cards.rows();
        CardRows next;
        next.reserve(cards.size() + rows.size());
        bool placed = false;
        const auto place = [&] {
            for (const auto& row : rows.refs()) next.push_back(row);
            placed = true;
        };
        for (std::size_t i = 0; i < cards.size(); ++i) {
            if (cards[i].card_id == card_id || cards[i].card_id == stored_id) {
                if (!placed) place();
            } else {
                next.push_back(cards.ref(i));
            }
        }
        if (!placed) place();
        context.card_list.all_cards = std::move(next);
    }
    rebuild_status_chips(context);
    apply_filters(context);

    // The Project link lets the next passes map the customer's orders to the
    // recipient. Without it the card stays the recipient's in the store, and
    // the user learns that the Project was not updated.
    const auto not_linked = [&](std::string_view reason) {
        show_status_toast(context.window, assignment_failure(reason), {.is_error = true}, context.toast_timer);
    };
    if (!current->config) return not_linked("no GitHub Project is configured");
    if (url.empty()) return not_linked(failure_reason_words(FailureReason::no_shopify_customer));
    std::optional<std::string> item_id;
    for (const auto& option : current->client->recipient_options()) {
        if (option.key == recipient_key) {
            item_id = option.github_item_id;
            break;
        }
    }
    if (!item_id) return not_linked("'" + recipient_key + "' is not among the recipients of the last sync");
    start_job(context, JobKind::RecipientLink, [link = job_link(context), make_client = client_maker(services),
               project_id = current->config->github_project_node_id, item_id = *item_id, url] {
        report_link_outcome(link, link_shopify_profile_job(make_client, project_id, item_id, url), nullptr,
                            [](const LinkJobOutcome& outcome) { return assignment_failure(link_failure_words(outcome)); });
    });
}

void handle_create_and_assign_recipient(DashboardContext& context, const RecipientServices& services,
                                        const std::string& name) {
    if (!usable_window(context.window)) return;
    const std::string trimmed(trim_unicode_space(name));
    if (trimmed.empty()) return;
    context.window->set_recipient_picker_open(false);
    const std::string card_id = context.state.picker_card_id;
    const CardData* card = find_card(context, card_id);
    if (card == nullptr) return;
    const std::string url = card->shopify_customer_url;
    const std::string customer = card->unassigned_customer_name;
    const auto current = context.current_client();
    // Only the Project can hold a new recipient: without one nothing is made.
    if (!current->config) {
        show_status_toast(context.window,
                          "Recipient '" + trimmed + "' not created: no GitHub Project is configured. Nothing was saved.",
                          {.is_error = true}, context.toast_timer);
        return;
    }
    // The recipient exists only once the Project has it and a pass read it,
    // so until then the card is the new recipient's in the window only.
    edit_cards(context, card_id, [&](CardData& entry) {
        entry.is_unassigned = false;
        entry.recipient_name = trimmed;
        entry.unassigned_customer_name.clear();
    });
    apply_filters(context);

    // A card the Project cannot give to the new recipient is the customer's
    // again: a pass would show it so anyway.
    auto put_back = [card_id, trimmed, customer](DashboardContext& ui) {
        const auto restored = edit_cards(ui, card_id, [&](CardData& entry) {
            if (entry.is_unassigned || entry.recipient_name != trimmed) return;
            entry.is_unassigned = true;
            entry.recipient_name = customer;
            entry.unassigned_customer_name = customer;
        });
        if (restored > 0) apply_filters(ui);
    };
    start_job(context, JobKind::RecipientLink, [link = job_link(context), make_client = client_maker(services),
               project_id = current->config->github_project_node_id, trimmed, url, put_back = std::move(put_back)] {
        report_link_outcome(link, create_recipient_item_job(make_client, project_id, trimmed, url), put_back,
                            [trimmed](const LinkJobOutcome& outcome) {
                                const std::string words(link_failure_words(outcome));
                                if (!outcome.item_created) return "Recipient '" + trimmed + "' not created: " + words + ".";
                                return "Recipient '" + trimmed +
                                       "' created in GitHub Project, but the card is not linked to it: " + words + ".";
                            });
    });
}

void register_recipient_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context,
                                 RecipientServices services) {
    auto c = context;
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
