import QtQuick

// "None on record" under "Last Activity" while the card has no last activity.
NoneOnRecordLabel {
    objectName: "detail_none_activity"
}
