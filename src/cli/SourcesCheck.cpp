/*
 * Checks each source's line with ReadWithReplacement and, for each one read with U+FFFD
 * replacements, prints one warning on standard error naming the source by its number from 1 and
 * its name.
 */
#include "cli/SourcesCheck.h"

#include "core/settings/SourcesFile.h"

#include <cstdio>

void WarnAboutSourcesRead(const QList<Source>& sources)
{
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const Source& source = sources.at(i);
        if (ReadWithReplacement(source.Line())) {
            std::fprintf(stderr,
                         "tessaly-fetch: source %lld \"%s\": its line in the sources file is not valid UTF-8; the "
                         "bytes that are not were read as U+FFFD\n",
                         static_cast<long long>(i + 1), qUtf8Printable(source.name));
        }
    }
}
