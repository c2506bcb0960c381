// Feeds arbitrary text to the markup parser in both modes and checks that the style runs cover the
// plain text without gaps, that no text grows, that sizes stay in range, and that text with no
// markup characters comes back unchanged.
#include "core/base/MarkupParser.h"

#include <cstdlib>

namespace {

void Check(const QString& markup, MarkupEntities mode)
{
    const StyledText styled = ParseMarkup(markup, mode);
    if (styled.text.size() > markup.size()) {
        std::abort();
    }
    qsizetype next = 0;
    for (qsizetype i = 0; i < styled.runs.size(); ++i) {
        const MarkupRun& run = styled.runs.at(i);
        if (run.start != next || run.length <= 0 || run.style.size < 0 || run.style.size > MaxMarkupSize) {
            std::abort();
        }
        if (i > 0 && run.style == styled.runs.at(i - 1).style) {
            std::abort();
        }
        next += run.length;
    }
    if (next != styled.text.size()) {
        std::abort();
    }
    QString plain = styled.text;
    plain.remove(QLatin1Char('<')).remove(QLatin1Char('&'));
    const StyledText again = ParseMarkup(plain, mode);
    if (again.text != plain || again.runs.size() > 1) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString markup = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Check(markup, MarkupEntities::Keep);
    Check(markup, MarkupEntities::Decode);
    return 0;
}
