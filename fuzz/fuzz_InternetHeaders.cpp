// Feeds arbitrary bytes to the header collection's parser and checks what it builds.
#include "core/http/InternetHeaders.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    InternetHeaders headers;
    headers.ParseHeaders(text);
    // Source must give back the exact bytes parsed, except that an empty input may come back as
    // any empty array.
    if (headers.Source() != text && !(text.isEmpty() && headers.Source().isEmpty())) {
        abort();
    }
    bool roundTrips = true;
    for (int i = 0; i < headers.Count(); ++i) {
        const QByteArray name = headers.Name(i);
        // A stored name never holds a colon and NameCount always finds it at least once.
        if (name.contains(':') || headers.NameCount(name) < 1) {
            abort();
        }
        const QByteArray value = headers.Value(i);
        // A value never keeps the blanks that follow the colon.
        if (value.startsWith(' ') || value.startsWith('\t')) {
            abort();
        }
        // A field with a line break, or a name opening with a blank, would not read back the same,
        // so it only switches off the round-trip check below.
        if (name.contains('\r') || name.contains('\n') || value.contains('\r') || value.contains('\n') ||
            name.startsWith(' ') || name.startsWith('\t')) {
            roundTrips = false;
        }
    }
    const QByteArray http = headers.FormatHTTPHeaders();
    (void)headers.FormatEmailHeaders();

    // Without line breaks inside fields and blanks opening a name, the HTTP form parses back to
    // the same fields in the same order.
    if (roundTrips) {
        InternetHeaders again;
        again.ParseHeaders(http);
        if (again.Count() != headers.Count()) {
            abort();
        }
        for (int i = 0; i < headers.Count(); ++i) {
            if (again.Name(i) != headers.Name(i) || again.Value(i) != headers.Value(i)) {
                abort();
            }
        }
    }
    // The edit checks run on the first name: appending adds one field, deleting one by index
    // restores the count, SetHeader leaves exactly one field holding the new value, and Delete
    // without an index removes them all.
    if (headers.Count() > 0) {
        const QByteArray name = headers.Name(0);
        const int before = headers.NameCount(name);
        headers.AppendHeader(name, "x");
        if (headers.NameCount(name) != before + 1) {
            abort();
        }
        headers.Delete(name, 0);
        if (headers.NameCount(name) != before) {
            abort();
        }
        headers.SetHeader(name, "y");
        if (headers.NameCount(name) != 1 || headers.Value(name) != "y") {
            abort();
        }
        headers.Delete(name);
        if (headers.NameCount(name) != 0) {
            abort();
        }
    }
    return 0;
}
