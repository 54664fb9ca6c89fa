/*
 * Creates serial units of products and puts units on cards, keeping the store, the GitHub issues
 * and the window in step. A creation starts in a handler on the UI thread, runs create_unit in a
 * background job and posts the outcome back, where the panel's rows and, for a card request, the
 * card are updated. create_unit settles the serial, finds or makes the unit's issue and only then
 * writes the store. Assigning an existing unit starts no creation job: it writes the card, then
 * the unit, and puts the card back if the unit cannot be stored. Both creation handlers share one
 * UnitSession, whose flag turns away a second request while one runs.
 */
#include "app/dashboard/products/serial_units.h"

#include "common/log/log_line.h"
#include "app/dashboard/background_job.h"
#include "app/dashboard/new_client_work.h"
#include "app/dashboard/card_edits.h"
#include "app/dashboard/card_list.h"
#include "app/dashboard/cards/card_product_additions.h"
#include "app/dashboard/card_rows.h"
#include "app/dashboard/list_rows.h"
#include "app/dashboard/products/product_detail_handlers.h"
#include "app/dashboard/status_toast.h"
#include "app/ui/main_window.h"
#include "common/text/debug_quote.h"
#include "common/text/decimal.h"
#include "common/text/trim.h"
#include "integrations/github/issue_bodies.h"
#include "service/db/sqlite_store.h"

#include <QString>
#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <utility>

namespace parvelo {
namespace {

// Every creation in the process, from reading the units to storing the new
// one: two jobs that read the same units would choose the same serial.
std::mutex& unit_creation_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Reads the number after the last dash, or the whole serial when it has none: "WID-007" gives 7,
// "A-B-+15" gives 15 and "12" gives 12. A tail that is empty, holds anything but digits, or
// exceeds 4294967295 gives none, and such a unit does not count towards the next serial.
std::optional<std::uint32_t> serial_number(std::string_view serial) {
    const auto dash = serial.rfind('-');
    std::string_view digits = dash == std::string_view::npos ? serial : serial.substr(dash + 1);
    // std::from_chars accepts no leading plus, so it is taken off first.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (!is_ascii_digits(digits)) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// The log gets the detailed reason when no runner can be had; the caller gets the general GitHub
// failure text, ready for the toast.
std::expected<GhIssuesClient, std::string> issues_client(const GhLocator& locate, GhRunnerOptions options) {
    auto runner = gh_runner_of(locate, std::move(options));
    if (!runner) {
        log_parts("GhIssuesClient init failed: ", GhError::transport(std::string(gh_not_found_text)).debug_text());
        return std::unexpected(std::string(unit_github_failed_text));
    }
    return GhIssuesClient(std::move(*runner));
}

// An earlier try for this unit may have made its issue and then failed (the
// sub-issue link refused, the answer lost, the program killed): that issue is
// the unit's, and making another would leave two open issues for one unit.
// It is an open unit issue of the same title whose record names this product
// and serial. Not yet a sub-issue: it is linked now, its record made this
// try's. Already one: it is this unit when its record says what this try
// would write; otherwise the serial belongs to another unit. The number of
// the issue to use, none when there is no such issue, or the status text.
std::expected<std::optional<std::int64_t>, std::string> take_up_earlier_issue(const GhIssuesClient& issues,
                                                                              std::int64_t parent,
                                                                              const std::string& product_name,
                                                                              const std::string& title,
                                                                              const ProductUnitIssueBody& wanted) {
    const auto github_failed = [](std::string_view step, const GhError& error) {
        log_parts("Failed to ", step, ": ", error.debug_text());
        return std::unexpected(std::string(unit_github_failed_text));
    };
    auto listed = issues.list_newest_open_issues(GhIssuesClient::unit_label);
    if (!listed) return github_failed("look up earlier unit issues", listed.error());
    std::vector<ListedIssue> earlier;
    for (auto& issue : *listed) {
        // The exact title is compared first, then the parsed record. Issues whose body does not
        // parse are passed over, since nothing ties them to this product and serial.
        if (issue.title != title) continue;
        const auto record = parse_product_unit_issue_body(issue.body);
        if (!record || record->product_id != wanted.product_id || record->serial_id != wanted.serial_id) continue;
        earlier.push_back(std::move(issue));
    }
    // This is a success holding an empty optional: it tells create_unit to make a new issue, while
    // an error would end the creation.
    if (earlier.empty()) return std::nullopt;

    // Asked only once a candidate exists, so an ordinary creation is spared this call.
    auto linked = issues.list_sub_issues(parent);
    if (!linked) return github_failed("list the product's sub-issues", linked.error());
    for (const auto& issue : earlier) {
        const bool is_sub_issue = std::any_of(linked->begin(), linked->end(),
                                              [&](const SubIssue& sub) { return sub.number == issue.number; });
        if (!is_sub_issue) continue;
        // The whole record is compared, state and card included. If WID-008 is already a sub-issue
        // recorded as assigned to one card, a try that names no card differs from it and is
        // refused as a duplicate.
        if (parse_product_unit_issue_body(issue.body) == wanted) return issue.number;
        return std::unexpected(duplicate_serial_text(wanted.serial_id, product_name));
    }
    // The listing is newest first: the oldest is the first try's.
    const ListedIssue& orphan = earlier.back();
    // The record is rewritten before the link is made. If the rewrite fails, the issue is still
    // unlinked and the next try can take it up again; linked first with its old record, it would
    // be refused as another unit's.
    if (parse_product_unit_issue_body(orphan.body) != wanted) {
        if (auto edited = issues.edit_issue_body(orphan.number, render_issue_body(to_json(wanted))); !edited) {
            return github_failed("rewrite unit issue #" + std::to_string(orphan.number), edited.error());
        }
    }
    // The link takes the issue's database id, while the parent and the returned value are issue
    // numbers. Mixing the two would tie the wrong issue.
    if (auto tied = issues.link_sub_issue(parent, orphan.database_id); !tied) {
        return github_failed("link unit issue #" + std::to_string(orphan.number) + " as subissue of #" +
                                 std::to_string(parent),
                             tied.error());
    }
    log_parts("[create_unit] took up unit issue #", orphan.number, " of an earlier try");
    return orphan.number;
}

// False for an unknown id as well as for a card marked unassigned, so callers need not look the
// card up first.
bool is_stored_card(const DashboardContext& context, const std::string& card_id) {
    const CardData* card = find_card(context, card_id);
    return card != nullptr && !card->is_unassigned;
}

// The card gets the product's name (once, whatever the letter case) and a
// reference to the unit. A stored card keeps them through the data client
// before its rows change; a card that exists only in memory changes in the
// window only. False when the card is gone or its write failed (shown).
[[nodiscard]] bool add_unit_to_card(DashboardContext& context, const std::string& card_id, const std::string& product_name,
                      const ProductRef& ref) {
    auto products = card_products_of(context, card_id);
    if (!products) return false;
    if (!shows_product_name(products->names, product_name)) products->names.push_back(product_name);
    // The reference is added separately from the name: a second unit of a product the card already
    // shows adds a reference but no second name.
    append_ref_if_absent(products->refs, ref);
    return write_card_products(context, card_id, *products, std::nullopt).has_value();
}

// Needs a usable window, as it dereferences it unchecked. When the units cannot be read, the panel
// shows an empty list.
void refill_units_if_shown(DashboardContext& context, SqliteStore& store, const std::string& product_id) {
    MainWindow& window = *context.window;
    // The panel may show another product by now; its rows stay its own.
    if (!window.get_product_detail_open() || window.get_product_detail_id() != product_id) return;
    auto units = store.list_serial_instances(product_id);
    // Read before the rows are replaced, because show_detail_units may clear the selected unit.
    // Comparing before and after tells whether the narrowing was lost, and only then is the card
    // list filtered again.
    const bool narrowed = context.state.current_tab_state().narrowed_to_unit();
    show_detail_units(context, units ? serial_unit_rows(*units) : std::vector<SerialUnitData>{});
    // A unit that is gone narrows nothing any more.
    if (narrowed && !context.state.current_tab_state().narrowed_to_unit()) apply_filters(context);
}

}  // namespace

// Builds the serial from the first three letters of the name and one more than the largest number
// among the units, whatever their prefixes. "Widget" with WID-007 and OLD-012 gives WID-013; with
// no numbered unit it gives WID-001. Digits, spaces and signs in the name are skipped, so "A1 Bcd"
// starts with ABC, and a name without letters starts with UNT.
std::string next_serial_id(std::string_view product_name, const std::vector<SerialInstance>& units) {
    // Works on whole code points, so a letter that takes two UTF-16 units counts as one and is not
    // cut in half.
    const auto code_points = QString::fromUtf8(product_name.data(), static_cast<qsizetype>(product_name.size())).toUcs4();
    QString kept;
    int count = 0;
    for (const auto code_point : code_points) {
        if (count == 3) break;
        const char32_t cp = code_point;
        const bool ascii_letter = (cp >= U'a' && cp <= U'z') || (cp >= U'A' && cp <= U'Z');
        // U+00AA is the first alphabetic character above ASCII, so ICU is asked only from there
        // on.
        if (ascii_letter || (cp >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC))) {
            kept += QString::fromUcs4(&cp, 1);
            ++count;
        }
    }
    // Upper-casing comes after the three letters are counted and can lengthen them: "Maß" becomes
    // MASS.
    std::string id = count == 0 ? std::string("UNT") : kept.toUpper().toStdString();
    std::uint64_t largest = 0;
    bool any = false;
    for (const auto& unit : units) {
        if (const auto number = serial_number(unit.serial_id)) {
            largest = any ? std::max<std::uint64_t>(largest, *number) : *number;
            any = true;
        }
    }
    std::string number = std::to_string(any ? largest + 1 : 1);
    // Pads to at least three digits, 8 to 008, and leaves 1000 as it is. The size check also keeps
    // the unsigned subtraction from wrapping for longer numbers.
    if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
    return id + "-" + number;
}

// Shared by the check against stored units and the one against GitHub issues, so both refusals
// read the same.
std::string duplicate_serial_text(std::string_view serial, std::string_view product_name) {
    return "Serial number " + std::string(serial) + " already exists for " + std::string(product_name) + ".";
}

// Waits on GitHub, so it belongs in a background job and not on the UI thread. Each error it
// returns is text for the user; the details go to the log.
std::expected<CreatedUnit, std::string> create_unit(SqliteStore& store, const GhIssuesClient& issues,
                                                    const UnitRequest& request) {
    // Held until the function returns, network calls included, so a second creation waits here and
    // then reads the units with the first one already written.
    const std::lock_guard lock(unit_creation_mutex());
    auto product = store.get_product(request.product_id);
    if (!product || !*product) {
        log_parts("Product not found: ", request.product_id);
        return std::unexpected(std::string(unit_product_missing_text));
    }
    // The unit's issue is made as a sub-issue of the product's, so a product without an issue
    // number has nothing to hang it on.
    if (!(*product)->github_issue_number) {
        log_parts("Product has no GH issue number: ", request.product_id);
        return std::unexpected(std::string(unit_product_not_synced_text));
    }
    const auto stored = store.list_serial_instances(request.product_id);
    const auto units = stored ? *stored : std::vector<SerialInstance>{};
    // Spaces around a typed serial are dropped; text of nothing but spaces counts as empty and
    // gets a generated serial.
    const std::string typed(trim_unicode_space(request.serial_text));
    // A typed serial that exists would make a second issue and overwrite the
    // stored unit's issue number; it is refused instead.
    if (!typed.empty() && std::any_of(units.begin(), units.end(),
                                      [&](const SerialInstance& unit) { return unit.serial_id == typed; })) {
        return std::unexpected(duplicate_serial_text(typed, (*product)->name));
    }
    SerialInstance unit;
    unit.serial_id = typed.empty() ? next_serial_id((*product)->name, units) : typed;
    unit.product_id = request.product_id;
    unit.state = request.card_id ? "Assigned" : "Created";
    unit.assigned_card_id = request.card_id;

    // Besides being the text of the new issue, this record is what take_up_earlier_issue compares
    // with, so it must carry the same serial, state and card as the stored unit.
    ProductUnitIssueBody body;
    body.serial_id = unit.serial_id;
    body.product_id = unit.product_id;
    body.state = unit.state;
    body.assigned_card_id = unit.assigned_card_id;
    // Gives "Widget (WID-008)". Earlier issues are found by this exact title, so a change of
    // format would stop older ones from being recognised.
    const std::string title = (*product)->name + " (" + unit.serial_id + ")";
    const std::int64_t parent = *(*product)->github_issue_number;
    auto taken_up = take_up_earlier_issue(issues, parent, (*product)->name, title, body);
    if (!taken_up) return std::unexpected(taken_up.error());
    // The outer value is the success of the look-up, the inner one the issue number, if an earlier
    // issue was found.
    if (*taken_up) {
        unit.github_issue_number = **taken_up;
    } else {
        auto created = issues.create_unit_issue(parent, title, render_issue_body(to_json(body)));
        if (!created) {
            log_parts("Failed to create unit subissue: ", created.error().debug_text());
            return std::unexpected(std::string(unit_github_failed_text));
        }
        unit.github_issue_number = created->number;
    }
    // A failed write is logged and the unit is still returned, as its issue exists by now. The
    // same request made again can arrive at the same serial and take up that issue instead of
    // making another.
    if (auto written = store.upsert_serial_instance(unit); !written) {
        log_parts("[create_unit] serial_id=", debug_quote(unit.serial_id), " not stored");
    }
    return CreatedUnit{std::move(unit), (*product)->name};
}

// Replaces the panel's rows and keeps the selection on the same serial, not the same position.
// With WID-008 selected and WID-007 removed from above it, the index goes from 1 to 0; if WID-008
// itself is gone, the selection is cleared.
void show_detail_units(DashboardContext& context, std::vector<SerialUnitData> units) {
    MainWindow& window = *context.window;
    const std::string selected = window.get_selected_group_key();
    window.set_product_detail_units(units);
    if (selected.empty()) return;
    const auto found = std::find_if(units.begin(), units.end(),
                                    [&](const SerialUnitData& unit) { return unit.serial_id == selected; });
    if (found == units.end()) {
        clear_unit_selection(context);
    } else {
        window.set_selected_group_index(static_cast<int>(found - units.begin()));
    }
}

namespace {

// The common path of both kinds of creation. It does not check whether one is running already; the
// handlers do that before calling. A card in card_for_dialog means the result also goes onto that
// card and the dialog is closed.
void run_unit_job(DashboardContext& context, const std::shared_ptr<UnitSession>& session, UnitRequest request,
                  std::optional<std::string> card_for_dialog) {
    const auto current = context.current_client();
    // Set before the job starts, so another click handled on the UI thread already finds it.
    session->creation_running = true;
    if (usable_window(context.window)) context.window->set_unit_creation_pending(true);
    // The store and the gh options are captured now, so the job and its reply stay with the client
    // that was current at the start, even if it is replaced meanwhile.
    start_job(context, JobKind::UnitWrite, [link = job_link(context), session, store = current->store, locate = session->services.locate_gh,
               gh = gh_options_of(*current), request = std::move(request), card_for_dialog = std::move(card_for_dialog)] {
        // This outcome stands when there is no store at all, so the user still gets a message.
        std::expected<CreatedUnit, std::string> outcome = std::unexpected(std::string(unit_product_missing_text));
        if (store) {
            auto issues = issues_client(locate, gh);
            if (issues) {
                outcome = create_unit(*store, *issues, request);
            } else {
                outcome = std::unexpected(issues.error());
            }
        }
        post_to_ui(link, [session, store, request, card_for_dialog,
                          outcome = std::move(outcome)](DashboardContext& ui) {
            // Cleared before the window is checked; otherwise a reply without a usable window
            // would leave the session refusing further creations.
            session->creation_running = false;
            if (!usable_window(ui.window)) return;
            ui.window->set_unit_creation_pending(false);
            // A failure returns before the card part, so the dialog stays open and the card is
            // unchanged.
            if (!outcome) {
                show_status_toast(ui.window, outcome.error(), {.is_error = true}, ui.toast_timer);
                return;
            }
            // The store can be dereferenced here because a successful outcome comes only from a
            // job that had one.
            refill_units_if_shown(ui, *store, request.product_id);
            if (card_for_dialog) {
                ui.window->set_add_to_card_open(false);
                // A failed card write has shown its toast; the unit exists all the same.
                (void)add_unit_to_card(ui, *card_for_dialog, outcome->product_name,
                                       ProductRef{request.product_id, outcome->unit.serial_id});
                apply_filters(ui);
            }
        });
    });
}

}  // namespace

void add_unit_job(DashboardContext& context, const std::shared_ptr<UnitSession>& session, UnitRequest request) {
    run_unit_job(context, session, std::move(request), std::nullopt);
}

// The card is passed apart from request.card_id, which is set only for a stored card. A card held
// in memory still gets the product this way, though the unit's row does not name it.
void create_card_unit_job(DashboardContext& context, const std::shared_ptr<UnitSession>& session,
                          UnitRequest request, std::string card_id) {
    run_unit_job(context, session, std::move(request), std::move(card_id));
}

// The first id that is not empty wins: the caller's, then the Add Product to Card dialog's, then
// the lookup overlay's. The result is empty when all three are.
std::string add_to_card_target(const MainWindow& window, const std::string& card_id) {
    if (!card_id.empty()) return card_id;
    if (!window.get_add_to_card_card_id().empty()) return window.get_add_to_card_card_id();
    return window.get_lookup_card_id();
}

void handle_add_unit_to_product(DashboardContext& context, const std::shared_ptr<UnitSession>& session,
                                const std::string& product_id, const std::string& serial) {
    // The flag is shared with the card handler, so a creation begun from a card also holds back
    // one from the panel, and the other way round. The request is dropped, not queued.
    if (session->creation_running) {
        log_parts("[add_unit_to_product] a unit is still being created; ignored");
        return;
    }
    add_unit_job(context, session, UnitRequest{product_id, serial, std::nullopt});
}

void handle_create_unit_for_card(DashboardContext& context, const std::shared_ptr<UnitSession>& session,
                                 const std::string& product_id, const std::string& card_id) {
    if (session->creation_running) {
        log_parts("[create_unit_for_card] a unit is still being created; ignored");
        return;
    }
    if (!usable_window(context.window)) return;
    const std::string target = add_to_card_target(*context.window, card_id);
    // The empty serial makes create_unit choose the next one.
    UnitRequest request{product_id, "", std::nullopt};
    // Only a stored card can be named by the unit's row; a card held in
    // memory still shows the product, and the unit stays "Created".
    if (is_stored_card(context, target)) request.card_id = target;
    create_card_unit_job(context, session, std::move(request), target);
}

// Does its store reads and writes directly within the call. An unknown serial still puts the
// product on the card, but without a unit reference and with no unit to update.
void handle_assign_unit_to_card(DashboardContext& context, const std::string& serial_id,
                                const std::string& product_id, const std::string& card_id) {
    if (!usable_window(context.window)) return;
    const std::string target = add_to_card_target(*context.window, card_id);
    const auto current = context.current_client();
    if (current->store) {
        auto& store = *current->store;
        // Copied out of the list, which lives only as long as the if statement below.
        std::optional<SerialInstance> unit;
        if (auto units = store.list_serial_instances(product_id)) {
            const auto found = std::find_if(units->begin(), units->end(),
                                            [&](const SerialInstance& u) { return u.serial_id == serial_id; });
            if (found != units->end()) unit = *found;
        }
        const auto product = store.get_product(product_id);
        // Taken before the card is changed: it tells whether the card is stored and is what gets
        // written back if the unit's write fails.
        const auto before = card_products_of(context, target);
        // The card first: a unit is marked assigned only to a card that
        // carries its product. A serial the product does not have is no unit
        // to reference.
        if (product && *product && before &&
            add_unit_to_card(context, target, (*product)->name,
                             ProductRef{product_id, unit ? std::optional(serial_id) : std::nullopt}) &&
            unit) {
            SerialInstance assigned = *unit;
            assigned.state = "Assigned";
            if (before->stored) assigned.assigned_card_id = target;
            if (auto written = store.upsert_serial_instance(assigned); !written) {
                log_parts("[assign_unit_to_card] serial_id=", debug_quote(serial_id), " not stored: ", written.error().debug_text());
                show_status_toast(context.window, std::string(unit_not_assigned_text), {.is_error = true},
                                  context.toast_timer);
                // Both or neither: the card gives the product back.
                (void)write_card_products(context, target, *before, std::nullopt);
            }
        }
        // Runs after failures too, so the panel shows what the store holds now.
        refill_units_if_shown(context, store, product_id);
    }
    // The dialog closes whatever the result; a failed unit write is told by its toast.
    context.window->set_add_to_card_open(false);
    apply_filters(context);
}

void register_serial_unit_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context,
                                   UnitServices services) {
    // One session serves both creation callbacks, which is what makes the running flag hold across
    // them. The callbacks own shares of it and of the context, so both last as long as the
    // callbacks do. Assigning creates nothing and takes no session.
    auto session = std::make_shared<UnitSession>();
    session->services = std::move(services);
    auto c = context;
    window.on_add_unit_to_product([c, session](std::string product_id, std::string serial) {
        handle_add_unit_to_product(*c, session, product_id, serial);
    });
    window.on_create_unit_for_card([c, session](std::string product_id, std::string card_id) {
        handle_create_unit_for_card(*c, session, product_id, card_id);
    });
    window.on_assign_unit_to_card([c](std::string serial_id, std::string product_id, std::string card_id) {
        handle_assign_unit_to_card(*c, serial_id, product_id, card_id);
    });
}

}  // namespace parvelo
