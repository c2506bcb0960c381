// Feeds arbitrary bytes to the content check as a body of every kind: it must end, read nothing
// outside the bytes, and reject an empty body whatever the kind.
#include "core/download/ContentCheck.h"
#include "core/download/SourceOptions.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QString& kind : SourceKinds()) {
        const QString problem = ContentCheck::Problem(body, body.size(), kind);
        if (body.isEmpty() && problem.isEmpty()) {
            std::abort();
        }
    }
    return 0;
}
