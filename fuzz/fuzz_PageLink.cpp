// Feeds arbitrary bytes as a day's page, HTML or JSON, and as the first bytes of a puzzle file: the
// search for the file's address must end and give either an http(s) address or a reason, and the
// puzzle reader must read nothing outside the bytes.
#include "core/download/PageLink.h"
#include "core/download/PuzzleDetails.h"

#include <cstdlib>

namespace {

void Check(const PageLink::Found& found)
{
    const bool web = found.url.startsWith(QLatin1String("http://")) || found.url.startsWith(QLatin1String("https://"));
    // An address found is a web address; a day without one has a reason and no address.
    if (found.Ok() ? !web : !found.url.isEmpty()) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString page = QStringLiteral("http://example.test/day/index.html");
    Check(PageLink::InPage(bytes, QStringLiteral("href=\"([^\"]+)\""), Date(2024, 3, 4), page));
    Check(PageLink::InPage(bytes, QStringLiteral("/files/<YYYY><MM><DD>-[^ ]+"), Date(2024, 3, 4), page));
    Check(PageLink::InJson(bytes, QStringLiteral("/puzzle/download"), page));
    Check(PageLink::InJson(bytes, QStringLiteral("/0/a~1b"), page));
    PageLink::DecodeEntities(QString::fromUtf8(bytes));
    if (const std::optional<PuzzleDetails> details = ReadPuzzleDetails(bytes)) {
        if (bytes.size() < 0x34 + 2 * details->width * details->height) {
            std::abort();
        }
    }
    return 0;
}
