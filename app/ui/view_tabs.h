#pragma once
/** The window's view tabs as a Qt enum, so the QML names them
 *  (Core.ViewTab.ByRecipient in the module Parvelo.Core) when it reads the
 *  window's `current_tab`, instead of comparing numbers. No state: any thread. */
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace parvelo {

namespace view_tabs {
Q_NAMESPACE
QML_NAMED_ELEMENT(ViewTab)

/** The values of the window's `current_tab`, in the tab bar's order; the
 *  controller's `ViewMode` counts the same tabs with the same numbers. */
enum class ViewTab {
    ByStatusUpdated = 0,
    ByShipDate = 1,
    ByRecipient = 2,
    ByProductShipped = 3,
};
Q_ENUM_NS(ViewTab)

}  // namespace view_tabs

using view_tabs::ViewTab;

}  // namespace parvelo
