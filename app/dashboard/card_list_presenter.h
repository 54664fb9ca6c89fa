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
 *     revisions), so a pass over the same view hands the model nothing.
 *  The model is handed the shown cards' own shared records, never copies.
 *
 *  One entry point per event: the cards read at start-up, a sync result's
 *  cards, and a change of the view over the same cards (a keystroke, a
 *  tab, a chip, an edited card). UI thread only; the window must be usable. */
#include "app/dashboard/all_cards.h"
#include "app/dashboard/card_filters.h"
#include "app/dashboard/dashboard_state.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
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

class CardListPresenter {
public:
    /** Every card of the latest sync result, as the window's model shares them. */
    AllCards all_cards;
    /** Each card's product references by card id, from the last rows built
     *  from snapshots: the rows do not carry them, the search needs them. */
    CardProductRefs product_refs;
    /** `all_cards` as the sync thread's row builder may read it; set by the
     *  two entry points that take a whole new list. */
    std::shared_ptr<ShownCardRecords> shown_records = std::make_shared<ShownCardRecords>();
    /** The tab the last filter pass showed, for the sync thread, which sorts
     *  a result's rows for it. Only a guess there: the tab may change before
     *  the result lands, and an order made for another tab is not used. */
    std::shared_ptr<std::atomic<ViewMode>> shown_mode =
        std::make_shared<std::atomic<ViewMode>>(ViewMode::ByStatusUpdated);
    /** The records `all_cards` held right after the archive store's statuses
     *  were last applied to them, and the store's revision then. A record is
     *  immutable and the rule gives the same record when applied again to
     *  its own outcome, so while the store keeps that revision, a row that is
     *  still that very record needs no second look-up. Holding the records
     *  keeps their addresses from being reused by others. */
    struct AppliedArchiveStates {
        std::uint64_t archive_revision = 0;
        CardRows rows;
    };
    std::optional<AppliedArchiveStates> applied_archive_states;

    /** The cards read at start-up become `all_cards`; `first_pass`, when
     *  given, is the first filter pass over them, made where they were read,
     *  and `purposes`, when given, are theirs (`card_purposes`). */
    void show_start_up_cards(CardRows cards, std::optional<PreparedShownCards> first_pass,
                             std::optional<CardPurposes> purposes = std::nullopt);
    /** A sync result's cards become `all_cards`; returns the list they
     *  replace. `order`, when given, is an order of these very `cards`, kept
     *  for its tab's next pass, and `purposes` are theirs. The caller then
     *  draws the new list through `show_view` and the chips. */
    [[nodiscard]] CardRows take_sync_cards(CardRows cards, std::optional<PreparedCardOrder> order = std::nullopt,
                                           std::optional<CardPurposes> purposes = std::nullopt);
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
        std::vector<std::size_t> indices;
    };
    /** A tab's order of every card, for one order revision of `all_cards`. */
    struct TabOrder {
        std::uint64_t order_revision = 0;
        ViewMode mode = ViewMode::ByStatusUpdated;
        std::vector<std::size_t> order;
    };

    [[nodiscard]] const std::vector<std::size_t>& order_for(ViewMode mode);

    /** Purposes for one purpose revision of `all_cards`. */
    struct Purposes {
        std::uint64_t purpose_revision = 0;
        CardPurposes purposes;
    };

    std::optional<PreparedShownCards> first_pass_;
    std::optional<Purposes> purposes_;
    std::uint64_t first_pass_revision_ = 0;
    std::optional<ShownCards> last_shown_;
    std::optional<TabOrder> order_;
};

}  // namespace parvelo
