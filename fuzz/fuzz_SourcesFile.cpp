// Feeds arbitrary bytes to the sources-file reader and checks that every source it keeps is a
// single line with a TAB that reads as a source and gives its line back, and that writing the sources and reading them
// again changes nothing, and that a byte order mark before the file changes nothing either.
#include "core/download/Source.h"
#include "core/settings/SourcesFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList sources = ParseSources(content);
    for (const QString& line : sources) {
        if (!line.contains(QLatin1Char('\t')) || line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n'))) {
            std::abort();
        }
        const std::optional<Source> source = Source::FromLine(line);
        if (!source || source->Line() != line ||
            source->name + QLatin1Char('\t') + source->urlTemplate != line.section(QLatin1Char('\t'), 0, 1)) {
            std::abort();
        }
    }
    if (ParseSources(FormatSources(sources)) != sources) {
        std::abort();
    }
    // A byte order mark before a file's first line is no part of it.
    if (ParseSourcesFile(QByteArray("\xef\xbb\xbf") + content) != sources) {
        std::abort();
    }
    return 0;
}
