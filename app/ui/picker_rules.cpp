#include "app/ui/picker_rules.h"

#include <QString>

#include <string>

#include "app/ui/main_window.h"
#include "common/text/trim.h"

namespace parvelo::picker_rules {

bool recipient_name_usable(std::string_view name) { return !trim_unicode_space(name).empty(); }

void close_sequence(MainWindow& window) {
    window.set_picker_search_text({});
    window.set_picker_create_open(false);
    window.set_picker_create_name({});
    window.close_recipient_picker();
}

void form_submitted(MainWindow& window) {
    // Both are read before anything changes: closing the form must not alter
    // what is submitted.
    const int card_index = window.get_picker_card_index();
    const std::string name = window.get_picker_create_name();
    if (!recipient_name_usable(name)) return;
    window.set_picker_search_text({});
    window.set_picker_create_open(false);
    window.create_recipient_submitted(card_index, QString::fromStdString(name));
    window.set_picker_create_name({});
}

// Whatever closes the picker (its own close paths, a chosen row, a submitted
// form, the window's Escape) leaves the form empty, so no name typed for one
// card is offered, or submitted, for the next.
void picker_closed(MainWindow& window) {
    window.set_picker_create_open(false);
    window.set_picker_create_name({});
}

}  // namespace parvelo::picker_rules
