#include "app/ui/row_records.h"

#include <QImageReader>
#include <QString>
#include <QUrl>

namespace parvelo {

UiImage ui_image_from_file(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    const QString file = QString::fromStdString(path);
    QImageReader reader(file);
    // Decoding (not just reading the header) is what tells a truncated or
    // mislabelled cache file from a usable one.
    if (reader.read().isNull()) {
        return {};
    }
    return UiImage{QUrl::fromLocalFile(file).toString().toStdString(), true};
}

}  // namespace parvelo
