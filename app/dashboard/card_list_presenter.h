#pragma once
/** `CardListPresenter`: every card the controller holds (`all_cards`, with
 *  their product references), the filter pass that turns them into what the
 *  card area shows, and everything that makes that pass fast, in one place:
 *   - the first pass start-up made on the thread that read the cache, taken
 *     instead of a pass of its own when the view and the cards are the same;
 *   - each tab's order of the cards, kept until a card's sort fields change,
 *     so a keystroke filters in order instead of sorting the survivors; a
 *     sync result brings the order of the tab shown when it was built;
 *   - what the last pass gave the model (the cards by index, both
 *     revisions), so a pass over the same view hands the model nothing;
 *   - a sync result's pass and the model's change to it, made on the sync
 *     thread for the view shown then, taken while that view, those cards
 *     and that model are still the window's.
 *  The model is handed the shown cards' own shared records, never copies.
 *
 *  One entry point per event: the cards read at start-up, a sync result's
 *  cards, and a change of the view over the same cards (a keystroke, a
 *  tab, a chip, an edited card). UI thread only; the window must be usable. */
#include "app/dashboard/all_cards.h"
#include "app/dashboard/card_filters.h"
#include "app/dashboard/dashboard_state.h"
#include "app/ui/row_model.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace parvelo {

struct DashboardContext;

/** Every purpose any of the cards has, archived or not, with the colour of
 *  its first card: what the purpose chips show. */
using CardPurposes = std::map<std::string, Rgba>;

/** The purposes of `rows`. Reads only the rows, so the thread that built a
 *  list gathers them, and the UI thread, where the list lands, does not. */
[[nodiscard]] CardPurposes card_purposes(const CardRows& rows);

/** A first filter pass made before the window existed, for `tab` and `mode`
 *  over the rows that become `all_cards` (start-up makes it on the thread
 *  that read the rows), with the records of the cards it shows. */
struct PreparedShownCards {
    FilterOutcome outcome;
    TabState tab;
    ViewMode mode = ViewMode::ByStatusUpdated;
    /** The cards `outcome.shown` names, in its order. */
    CardRows rows;
    /** Every card's index in the order of `mode`, so the first keystroke
     *  does not sort. */
    std::vector<std::size_t> order;
};

/** Every card's index in the order the tab `mode` shows them (`card_order`),
 *  made over a list of rows before it became `all_cards`: the sync thread
 *  sorts a result's rows so that the UI thread, where they land, does not. */
struct PreparedCardOrder {
    ViewMode mode = ViewMode::ByStatusUpdated;
    std::vector<std::size_t> order;
};

/** What the card model showed after a filter pass, for the sync thread,
 *  which makes a result's filter pass for it: the view, the revisions of
 *  `all_cards` and of the model then, and the cards shown, by index. */
struct ShownView {
    TabState tab;
    ViewMode mode = ViewMode::ByStatusUpdated;
    std::uint64_t all_cards_revision = 0;
    std::uint64_t model_revision = 0;
    std::shared_ptr<const std::vector<std::size_t>> shown;
};

/** The last `ShownView`, written on the UI thread, read on the sync thread. */
class ShownViewShare {
public:
    void set(ShownView view) {
        std::lock_guard lock(mutex_);
        view_ = std::move(view);
    }
    [[nodiscard]] std::optional<ShownView> get() const {
        std::lock_guard lock(mutex_);
        return view_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<ShownView> view_;
};

/** A sync result's filter pass made where its rows were built, for the view
 *  `view` names over the rows `all_cards` held at `view.all_cards_revision`,
 *  with the model's change from the cards it showed then to these. The UI
 *  thread takes it only while that view, that list and that model are still
 *  the window's, and only when the rows the landing itself changed (archive
 *  states, refresh captions) filter as the rows it was made over. */
struct PreparedLanding {
    ShownView view;
    /** The rows the pass read, as the sync thread built them. */
    std::shared_ptr<const CardRows> rows;
    FilterOutcome outcome;
    /** The records `outcome.shown` names, in its order. */
    CardRows shown_rows;
    /** Each row's place in `outcome.shown`, `not_shown` for the others. */
    std::vector<std::size_t> place;
    static constexpr std::size_t not_shown = static_cast<std::size_t>(-1);
    KeyedRowPlan model_plan;
};

/** The filter pass `landing` describes, made over `rows` (with their product
 *  references) for `view`, over `view_rows`, the list `view` was shown over;
 *  `order` is the order of `rows` for `view.mode`. None when `view` names a
 *  card past the end of `view_rows`. Any thread. */
[[nodiscard]] std::optional<PreparedLanding> prepare_landing(const ShownView& view, const CardRows& view_rows,
                                                             std::shared_ptr<const CardRows> rows,
                                                             const CardProductRefs& product_refs,
                                                             const std::vector<std::size_t>& order);

/** Whether the filters and the order read the same fields in both rows. */
[[nodiscard]] bool filters_alike(const CardData& a, const CardData& b);

class CardListPresenter {
public:
    /** Every card of the latest sync result, as the window's model shares them. */
    AllCards all_cards;
    /** Each card's product references by card id, from the last rows built
     *  from snapshots: the rows do not carry them, the search needs them. */
    CardProductRefs product_refs;
    /** What the last filter pass showed, for the sync thread, which makes a
     *  result's pass for it. Only a guess there: the view may change before
     *  the result lands, and a pass made for another view is not used. */
    std::shared_ptr<ShownViewShare> shown_view = std::make_shared<ShownViewShare>();

    /** The cards read at start-up become `all_cards`; `first_pass`, when
     *  given, is the first filter pass over them, made where they were read,
     *  and `purposes`, when given, are theirs (`card_purposes`). `copy`,
     *  when given, is a copy of `cards` made where they were read. */
    void show_start_up_cards(CardRows cards, std::optional<PreparedShownCards> first_pass,
                             std::optional<CardPurposes> purposes = std::nullopt,
                             std::shared_ptr<const CardRows> copy = nullptr);
    /** A sync result's cards become `all_cards`; returns the list they
     *  replace. `order`, when given, is an order of these very `cards`, kept
     *  for its tab's next pass, and `purposes` are theirs. The caller then
     *  draws the new list through `show_view` and the chips. */
    [[nodiscard]] CardRows take_sync_cards(CardRows cards, std::optional<PreparedCardOrder> order = std::nullopt,
                                           std::optional<CardPurposes> purposes = std::nullopt);
    /** The same for a list the sync thread made over `all_cards` as `base`
     *  says, with the filter pass it made for it when it made one (taken by
     *  the next `show_view` when it still holds). What the sync thread may
     *  free for the window is handed back in `spent`. */
    [[nodiscard]] CardRows take_sync_cards(CardRows cards, const AllCards::Base& base,
                                           std::optional<PreparedCardOrder> order, std::optional<CardPurposes> purposes,
                                           std::optional<PreparedLanding> landing,
                                           std::shared_ptr<const CardRows>& spent);
    /** The list the model held before the last pass that took a prepared
     *  landing, for the caller to free where it costs the window nothing. */
    [[nodiscard]] CardRows take_spent_shown() { return std::exchange(spent_shown_, CardRows{}); }
    /** The filter pass over the current view and cards, written into the window. */
    void show_view(DashboardContext& context);

    /** A first pass from start-up is still waiting to be taken. */
    [[nodiscard]] bool first_pass_waiting() const { return first_pass_.has_value(); }

    /** The purposes of `all_cards`, gathered again only once a card's
     *  purpose or colour changed since they were last gathered or handed in. */
    [[nodiscard]] const CardPurposes& purposes();

private:
    /** What the last pass gave the card model: the `all_cards` it read, the
     *  model as it left it, and the cards it showed, by index. */
    struct ShownCards {
        std::uint64_t all_cards_revision = 0;
        std::uint64_t model_revision = 0;
        std::shared_ptr<const std::vector<std::size_t>> indices;
    };
    /** A tab's order of every card, for one order revision of `all_cards`. */
    struct TabOrder {
        std::uint64_t order_revision = 0;
        ViewMode mode = ViewMode::ByStatusUpdated;
        std::vector<std::size_t> order;
    };

    [[nodiscard]] const std::vector<std::size_t>& order_for(ViewMode mode);
    /** The order and purposes made beside a list just taken. */
    void take_made_beside(std::optional<PreparedCardOrder> order, std::optional<CardPurposes> purposes);

    /** Purposes for one purpose revision of `all_cards`. */
    struct Purposes {
        std::uint64_t purpose_revision = 0;
        CardPurposes purposes;
    };

    /** The prepared landing, when it holds for the view of `context` and
     *  for `all_cards` as the landing left it. */
    [[nodiscard]] std::optional<PreparedLanding> take_landing(const DashboardContext& context);

    std::optional<PreparedLanding> landing_;
    CardRows spent_shown_;
    std::optional<PreparedShownCards> first_pass_;
    std::optional<Purposes> purposes_;
    std::uint64_t first_pass_revision_ = 0;
    std::optional<ShownCards> last_shown_;
    std::optional<TabOrder> order_;
};

}  // namespace parvelo
