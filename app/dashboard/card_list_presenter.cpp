#include "app/dashboard/card_list_presenter.h"

#include "common/log/log_line.h"

#include "common/text/debug_quote.h"

#include "app/dashboard/card_view.h"
#include "app/dashboard/dashboard_context.h"
#include "app/ui/main_window.h"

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

void CardListPresenter::show_start_up_cards(CardRows cards, std::optional<PreparedShownCards> first_pass,
                                            std::optional<CardPurposes> purposes) {
    all_cards = std::move(cards);
    shown_records->set(all_cards.rows());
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
    shown_records->set(all_cards.rows());
    if (purposes) purposes_ = Purposes{all_cards.purpose_revision(), std::move(*purposes)};
    // Made over the rows just taken, so it holds for the order revision the
    // exchange began; what the result's landing changes next on the rows
    // (archive states, refresh captions) is no sort field. Another tab sorts
    // for itself: `order_for` checks the mode.
    if (order && order->order.size() == all_cards.size()) {
        order_ = TabOrder{all_cards.order_revision(), order->mode, std::move(order->order)};
    }
    return replaced;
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
    shown_mode->store(mode, std::memory_order_relaxed);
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
    auto outcome = take_prepared ? std::move(prepared->outcome)
                                 : filter_card_rows(all_cards.rows(), product_refs, tab, mode,
                                                    &order_for(mode));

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
                              last->model_revision == window.cards_revision() && last->indices == outcome.shown;
    if (!same_as_last) {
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
                                                      std::move(outcome.shown)};
}

}  // namespace parvelo
