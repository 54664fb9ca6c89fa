#include "app/dashboard/card_list_presenter.h"

#include "common/log/log_line.h"

#include "common/text/debug_quote.h"

#include "app/dashboard/card_view.h"
#include "app/dashboard/dashboard_context.h"
#include "app/ui/main_window.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace parvelo {

CardPurposes card_purposes(const CardRows& rows) {
    CardPurposes purposes;
    for (const auto& row : rows) {
        if (!row.purpose.empty()) purposes.try_emplace(row.purpose, row.purpose_color);
    }
    return purposes;
}

bool filters_alike(const CardData& a, const CardData& b) {
    const auto same_names = [](const CardData& x, const CardData& y) {
        return std::equal(x.product_badges.begin(), x.product_badges.end(), y.product_badges.begin(),
                          y.product_badges.end(),
                          [](const NameBadgeData& p, const NameBadgeData& q) { return p.name == q.name; });
    };
    return a.card_id == b.card_id && a.archive_state == b.archive_state && a.recipient_name == b.recipient_name &&
           a.shipment_status == b.shipment_status && a.shipment_status_date == b.shipment_status_date &&
           a.purpose == b.purpose && a.last_updated_at == b.last_updated_at && a.email == b.email &&
           a.contact_label == b.contact_label && same_names(a, b);
}

std::optional<PreparedLanding> prepare_landing(const ShownView& view, const CardRows& view_rows,
                                               std::shared_ptr<const CardRows> rows,
                                               const CardProductRefs& product_refs,
                                               const std::vector<std::size_t>& order) {
    if (!view.shown || !rows) return std::nullopt;
    std::vector<const RowText*> old_keys;
    old_keys.reserve(view.shown->size());
    for (const auto j : *view.shown) {
        if (j >= view_rows.size()) return std::nullopt;
        old_keys.push_back(row_key(view_rows[j]));
    }
    PreparedLanding landing;
    landing.view = view;
    landing.outcome = filter_card_rows(*rows, product_refs, view.tab, view.mode, &order);
    const auto& shown = landing.outcome.shown;
    std::vector<const RowText*> new_keys;
    new_keys.reserve(shown.size());
    landing.shown_rows.reserve(shown.size());
    landing.place.assign(rows->size(), PreparedLanding::not_shown);
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const auto i = shown[k];
        new_keys.push_back(row_key((*rows)[i]));
        landing.shown_rows.push_back(rows->ref(i));
        landing.place[i] = k;
    }
    landing.model_plan = plan_keyed_rows(old_keys, new_keys);
    landing.rows = std::move(rows);
    return landing;
}

void CardListPresenter::show_start_up_cards(CardRows cards, std::optional<PreparedShownCards> first_pass,
                                            std::optional<CardPurposes> purposes,
                                            std::shared_ptr<const CardRows> copy) {
    all_cards.assign(std::move(cards), std::move(copy));
    landing_.reset();
    if (purposes) purposes_ = Purposes{all_cards.purpose_revision(), std::move(*purposes)};
    first_pass_ = std::move(first_pass);
    first_pass_revision_ = all_cards.revision();
    if (first_pass_ && first_pass_->order.size() == all_cards.size()) {
        order_ = TabOrder{all_cards.order_revision(), first_pass_->mode, std::move(first_pass_->order)};
    }
}

CardRows CardListPresenter::take_sync_cards(CardRows cards, std::optional<PreparedCardOrder> order,
                                            std::optional<CardPurposes> purposes) {
    auto replaced = all_cards.exchange(std::move(cards));
    landing_.reset();
    take_made_beside(std::move(order), std::move(purposes));
    return replaced;
}

CardRows CardListPresenter::take_sync_cards(CardRows cards, const AllCards::Base& base,
                                            std::optional<PreparedCardOrder> order,
                                            std::optional<CardPurposes> purposes,
                                            std::optional<PreparedLanding> landing,
                                            std::shared_ptr<const CardRows>& spent) {
    // The pass holds only while the list it was made over and the cards the
    // model showed from it are still the ones the window has.
    const bool holds = landing && landing->rows == base.rows && base.revision == all_cards.revision() &&
                       landing->view.all_cards_revision == base.revision && last_shown_ &&
                       last_shown_->all_cards_revision == base.revision && last_shown_->indices == landing->view.shown;
    auto replaced = all_cards.exchange(std::move(cards), base, spent);
    landing_ = holds ? std::move(landing) : std::nullopt;
    take_made_beside(std::move(order), std::move(purposes));
    return replaced;
}

void CardListPresenter::take_made_beside(std::optional<PreparedCardOrder> order,
                                         std::optional<CardPurposes> purposes) {
    if (purposes) purposes_ = Purposes{all_cards.purpose_revision(), std::move(*purposes)};
    // Made over the rows just taken, so it holds for the order revision the
    // exchange began; what the result's landing changes next on the rows
    // (archive states, refresh captions) is no sort field. Another tab sorts
    // for itself: `order_for` checks the mode.
    if (order && order->order.size() == all_cards.size()) {
        order_ = TabOrder{all_cards.order_revision(), order->mode, std::move(order->order)};
    }
}

std::optional<PreparedLanding> CardListPresenter::take_landing(const DashboardContext& context) {
    auto landing = std::exchange(landing_, std::nullopt);
    if (!landing) return std::nullopt;
    const auto& state = context.state;
    if (landing->view.mode != state.current_tab || !(landing->view.tab == state.current_tab_state())) {
        return std::nullopt;
    }
    if (context.window->cards_revision() != landing->view.model_revision) return std::nullopt;
    // The landing gives rows new records (archive states, refresh
    // captions); the pass holds while each of them filters and sorts as the
    // row it was made over, and the model is handed the window's record.
    const auto& rows = all_cards.rows();
    const auto& made = *landing->rows;
    if (rows.size() != made.size()) return std::nullopt;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows.ref(i) == made.ref(i)) continue;
        if (!filters_alike(rows[i], made[i])) return std::nullopt;
        if (const auto k = landing->place[i]; k != PreparedLanding::not_shown) {
            landing->shown_rows.replace(k, rows.ref(i));
        }
    }
    return landing;
}

const CardPurposes& CardListPresenter::purposes() {
    const auto revision = all_cards.purpose_revision();
    if (!purposes_ || purposes_->purpose_revision != revision) {
        purposes_ = Purposes{revision, card_purposes(all_cards.rows())};
    }
    return purposes_->purposes;
}

const std::vector<std::size_t>& CardListPresenter::order_for(ViewMode mode) {
    const auto revision = all_cards.order_revision();
    if (!order_ || order_->order_revision != revision || order_->mode != mode) {
        order_ = TabOrder{revision, mode, card_order(all_cards.rows(), product_refs, mode)};
    }
    return order_->order;
}

void CardListPresenter::show_view(DashboardContext& context) {
    MainWindow& window = *context.window;
    const auto& state = context.state;
    const auto& tab = state.current_tab_state();
    const auto mode = state.current_tab;
    // One line for each new list of cards (start-up, a sync result, an
    // edit), none for a keystroke or a view change over the same cards.
    if (!last_shown_ || last_shown_->all_cards_revision != all_cards.revision()) {
        log_parts("[apply_filters] mode=", view_mode_name(mode), " all_cards=", all_cards.size(),
                  " search=", debug_quote(tab.search_text), " status_filters=", quoted_set_for_log(tab.status_filter),
                  " purpose_filters=", quoted_set_for_log(tab.purpose_filter),
                  " show_archived=", tab.show_archived ? "true" : "false");
    }

    // A pass made before the window for this view over these very rows is
    // this pass, with its cards already picked.
    auto prepared = std::exchange(first_pass_, std::nullopt);
    const bool take_prepared = prepared && first_pass_revision_ == all_cards.revision() &&
                               prepared->mode == mode && prepared->tab == tab;
    // A sync result's pass made where its rows were built, for this view.
    auto landing = take_prepared ? std::nullopt : take_landing(context);
    auto outcome = take_prepared ? std::move(prepared->outcome)
                   : landing     ? std::move(landing->outcome)
                                 : filter_card_rows(all_cards.rows(), product_refs, tab, mode, &order_for(mode));

    window.set_archived_hidden_count(static_cast<int>(outcome.hidden));
    window.set_show_archived(tab.show_archived);

    switch (outcome.layout) {
    case CardListLayout::List:
        window.set_grid_view(false);
        window.set_group_cards_view(false);
        break;
    case CardListLayout::Group:
        window.set_grid_view(false);
        window.set_group_cards_view(true);
        if (outcome.breadcrumb) window.set_breadcrumb_label(*outcome.breadcrumb);
        break;
    case CardListLayout::Grid: {
        window.set_grid_view(true);
        window.set_recipient_grid_view(outcome.recipient_grid);
        window.set_group_cards_view(false);
        if (outcome.recipient_grid) {
            window.set_recipient_tiles(std::move(outcome.recipient_tiles));
            window.set_recipient_tile_count(outcome.recipient_grid_rows);
        } else {
            std::vector<ProductTileData> tiles;
            tiles.reserve(outcome.product_tiles.size());
            for (auto& tile : outcome.product_tiles) {
                ProductTileData row;
                row.name = std::move(tile.name);
                row.archived = tile.archived;
                row.card_count = tile.card_count;
                tiles.push_back(std::move(row));
            }
            window.set_products(std::move(tiles));
        }
        break;
    }
    }
    window.set_result_count(static_cast<int>(outcome.shown.size()));
    window.set_cards_hidden_by_filters(outcome.total > 0 && outcome.shown.empty());
    // The model is handed the shown cards' own records. When neither the
    // cards nor the model moved since the last pass and the same cards are
    // shown, it is not even handed them; otherwise it compares the records
    // by address first, so an unchanged row costs no look inside.
    const auto& cards = all_cards.rows();
    const auto& last = last_shown_;
    const bool same_as_last = last && last->all_cards_revision == all_cards.revision() &&
                              last->model_revision == window.cards_revision() && last->indices &&
                              *last->indices == outcome.shown;
    if (!same_as_last && landing) {
        // The model's list goes back to the sync thread, to be freed there.
        window.set_cards_planned(std::move(landing->shown_rows), landing->model_plan, spent_shown_);
    } else if (!same_as_last) {
        CardRows next;
        if (take_prepared) {
            next = std::move(prepared->rows);
        } else {
            next.reserve(outcome.shown.size());
            for (const auto i : outcome.shown) next.push_back(cards.ref(i));
        }
        window.set_cards(std::move(next));
    }
    last_shown_ = ShownCards{all_cards.revision(), window.cards_revision(),
                             std::make_shared<const std::vector<std::size_t>>(std::move(outcome.shown))};
    shown_view->set(ShownView{tab, mode, all_cards.revision(), window.cards_revision(), last_shown_->indices});
}

}  // namespace parvelo
