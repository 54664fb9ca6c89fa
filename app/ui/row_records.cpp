#include "app/ui/row_records.h"

#include <QImageReader>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <filesystem>
#include <system_error>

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
    // The toolkit keeps decoded pictures by address: a picture rewritten at
    // the same path (a new avatar) needs an address of its own, or the old
    // picture shows until the program restarts. The file's modification time
    // and size name the version; the query does not change the file read.
    std::error_code ec;
    const auto modified = std::filesystem::last_write_time(path, ec).time_since_epoch().count();
    const auto size = std::filesystem::file_size(path, ec);
    QUrl url = QUrl::fromLocalFile(file);
    QUrlQuery version;
    version.addQueryItem(QStringLiteral("v"), QString::number(static_cast<qint64>(modified)) + QLatin1Char('-') +
                                                  QString::number(ec ? 0 : static_cast<qint64>(size)));
    url.setQuery(version);
    return UiImage{url.toString().toStdString(), true};
}

}  // namespace parvelo
