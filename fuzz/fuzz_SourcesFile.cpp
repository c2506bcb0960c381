// Feeds arbitrary bytes to the sources-file reader and checks that every source it keeps is a
// single line with a TAB and that writing the sources and reading them again changes nothing.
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
        if (SourceField(line, 1) + QLatin1Char('\t') + SourceField(line, 2) != line.section(QLatin1Char('\t'), 0, 1)) {
            std::abort();
        }
        SourceField(line, 3);
        SourceField(line, 100);
    }
    if (ParseSources(FormatSources(sources)) != sources) {
        std::abort();
    }
    return 0;
}
