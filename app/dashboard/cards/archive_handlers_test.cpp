// Archiving, archive now, unarchive and undo, each by card id.
#include "app/dashboard/testing/dashboard_fixture.h"

namespace parvelo {
namespace {

using namespace testing_support;

TEST_F(Dashboard, ArchiveAndUndoReachOnlyTheCardClickedEvenWhenNamesAreShared) {
    client_->cards = {card("unassigned:order:1", "Pat Doe", "Unfulfilled"),
                      card("unassigned:order:2", "Pat Doe", "Unfulfilled")};
    // Both cards carry the same name, so a lookup by name would reach order:1, the first match,
    // where the click was on order:2.
    start();
    ASSERT_EQ(shown_ids().size(), 2U);  // two cards, not the first one twice
    quietly([&] { window_->raise_archive_card_clicked(row_of("unassigned:order:2")); });
    // The first click only marks the card; it stays listed until archive now is raised for it.
    EXPECT_EQ(context_->state.archive.archive_state_of("unassigned:order:2"), ArchiveState::ToBeArchived);
    EXPECT_EQ(context_->state.archive.archive_state_of("unassigned:order:1"), ArchiveState::Active);
    EXPECT_EQ(window_->get_toast_text(), "Archived Pat Doe. Undo?");
    EXPECT_TRUE(window_->get_toast_has_undo());
    // The archive file on disk must name the card too, so the mark is stored and not just held in
    // memory.
    EXPECT_NE(archive_file().find("\"unassigned:order:2\""), std::string::npos);
    const auto& rows = window_->get_cards();
    // In the row, 1 stands for ToBeArchived and 0 for Active, matching the two states checked in
    // the store above.
    EXPECT_EQ(rows[static_cast<std::size_t>(row_of("unassigned:order:2"))].archive_state, 1);
    EXPECT_EQ(rows[static_cast<std::size_t>(row_of("unassigned:order:1"))].archive_state, 0);

    // The row index is looked up again from the card id, because an index is good only for the
    // list as it stands at the click.
    quietly([&] { window_->raise_archive_now_clicked(row_of("unassigned:order:2")); });
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"unassigned:order:1"}));
    quietly([&] { window_->raise_undo_clicked(); });
    EXPECT_FALSE(window_->get_toast_visible());
    EXPECT_EQ(shown_ids().size(), 2U);
    EXPECT_EQ(context_->state.archive.archive_state_of("unassigned:order:2"), ArchiveState::Active);
    // Undo uses up the remembered ids, so a second undo has no card left to act on.
    EXPECT_TRUE(context_->undo_card_ids.empty());
}

TEST_F(Dashboard, ArchiveNowOffersUndoOnlyForACardItArchived) {
    client_->cards = {card("a", "ann", "Delivered")};
    start();
    // An active card: the store archives nothing, and nothing says it did.
    quietly([&] { window_->raise_archive_now_clicked(0); });
    EXPECT_EQ(context_->state.archive.archive_state_of("a"), ArchiveState::Active);
    EXPECT_FALSE(window_->get_toast_visible());
    EXPECT_TRUE(context_->undo_card_ids.empty());
    // The card has to be marked first; archive now moves it from ToBeArchived to Archived.
    quietly([&] { window_->raise_archive_card_clicked(0); });
    window_->set_toast_visible(false);
    quietly([&] { window_->raise_archive_now_clicked(0); });
    EXPECT_EQ(context_->state.archive.archive_state_of("a"), ArchiveState::Archived);
    EXPECT_EQ(window_->get_toast_text(), "Archived ann. Undo?");
    EXPECT_TRUE(window_->get_toast_has_undo());
}

TEST_F(Dashboard, ToastHidesWithItsOwnTimerAndUndoGoesWithIt) {
    client_->cards = {card("a", "ann", "Delivered")};
    start();
    quietly([&] { window_->raise_archive_card_clicked(0); });
    // The size is asserted before element 0 is read, and it also shows that one archive starts one
    // timer.
    ASSERT_EQ(timers_.pending.size(), 1U);
    EXPECT_EQ(timers_.pending[0].delay, milliseconds(5000));
    timers_.fire_all();
    EXPECT_FALSE(window_->get_toast_visible());
    EXPECT_FALSE(window_->get_toast_has_undo());
    // Only the visible and undo flags are cleared when the time is up; the text stays in the
    // hidden toast.
    EXPECT_EQ(window_->get_toast_text(), "Archived ann. Undo?");
}

TEST_F(Dashboard, UnarchiveKeepsAReturnedCardActiveThroughTheNextSync) {
    client_->cards = {card("a", "ann", "Returned")};
    start();
    // The list has to show archived cards before the returned one has row 0 for unarchive to name.
    quietly([&] { window_->raise_show_archived_clicked(); });
    ASSERT_EQ(shown_ids(), (std::vector<std::string>{"a"}));
    quietly([&] { window_->raise_unarchive_clicked(0); });
    EXPECT_EQ(window_->get_toast_text(), "Unarchived ann");
    // The sync delivers the same card, still "Returned", so archiving it by that status again
    // would show as a row state other than 0.
    quietly([&] { on_sync_complete(*context_, client_->cards, connection_status::connected, "shop"); });
    EXPECT_EQ(window_->get_connection_status(), 2);
    ASSERT_EQ(window_->get_cards().size(), 1U);
    EXPECT_EQ(window_->get_cards()[0].archive_state, 0);
}

}  // namespace
}  // namespace parvelo
