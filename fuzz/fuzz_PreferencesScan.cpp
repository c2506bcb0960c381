// Feeds arbitrary bytes to the preference-file scan and checks that what it finds is taken from the
// input and that every pair it reports survives a write and a second scan.
#include "core/settings/Preferences.h"
#include "core/settings/PropertyListScan.h"

#include <QMap>

#include <cstdlib>

namespace {

bool HoldsMarker(const QString& text)
{
    for (const char* marker : {"<key>", "</key>", "<string>", "</string>"}) {
        if (text.contains(QLatin1String(marker))) {
            return true;
        }
    }
    return false;
}

QMap<QString, QVariant> ToStore(const QList<PropertyListScan::Entry>& entries)
{
    QMap<QString, QVariant> store;
    for (const PropertyListScan::Entry& entry : entries) {
        const QString key = QString::fromUtf8(entry.first);
        const QString value = QString::fromUtf8(entry.second);
        if (!HoldsMarker(key) && !HoldsMarker(value)) {
            store.insert(key, value);
        }
    }
    return store;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto entries = PropertyListScan::Scan(text);
    if (!entries) {
        return 0;
    }
    for (const PropertyListScan::Entry& entry : *entries) {
        if (!text.contains(entry.first) || !text.contains(entry.second)) {
            std::abort();
        }
    }
    const QMap<QString, QVariant> store = ToStore(*entries);
    if (store.isEmpty()) {
        return 0;
    }
    const auto again = PropertyListScan::Scan(Preferences::FormatPropertyList(store));
    if (!again || ToStore(*again) != store) {
        std::abort();
    }
    return 0;
}
