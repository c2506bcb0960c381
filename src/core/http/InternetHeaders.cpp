/*
 * Keeps header fields in arrival order as key/value entries. A name's first field is keyed by the
 * bare name, and each later one by the name, a colon and its occurrence number. Lookups ignore
 * ASCII letter case: a linear scan while the list is short, and past kIndexFrom entries a hash
 * from lower-cased key to position that Reindex rebuilds after removals. Occurrence counts come
 * from probing name, name:1, name:2 until one is missing, cached per name while indexed.
 * ParseHeaders fills the list from raw text, which Source then returns unchanged.
 */
#include "core/http/InternetHeaders.h"

#include "core/base/TextUtils.h"
#include "core/http/HttpParsing.h"

#include <cstring>
#include <utility>

namespace {

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The same as comparing the two after QByteArray::toLower(), which folds ASCII letters only.
bool SameIgnoringAsciiCase(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiLower(a.at(i)) != AsciiLower(b.at(i))) {
            return false;
        }
    }
    return true;
}

} // namespace

// Occurrence 0 or below is the bare name; occurrence 2 of "Date" is "Date:2".
QByteArray InternetHeaders::KeyFor(const QByteArray& name, int occurrence)
{
    return occurrence < 1 ? name : name + ':' + QByteArray::number(occurrence);
}

// Strips the occurrence number: "Date:2" gives "Date".
QByteArray InternetHeaders::NamePart(const QByteArray& key)
{
    const qsizetype colon = key.indexOf(':');
    return colon < 0 ? key : key.left(colon);
}

int InternetHeaders::Find(const QByteArray& key) const
{
    // The index holds lower-cased keys, so the probe is lowered to match; the scan compares
    // case-insensitively instead.
    if (_indexed) {
        return _index.value(key.toLower(), -1);
    }
    for (int i = 0; i < Headers.size(); ++i) {
        if (SameIgnoringAsciiCase(Headers.at(i).key, key)) {
            return i;
        }
    }
    return -1;
}

// A gap in the numbering ends the count. While indexed, probing resumes from the cached count,
// which removals drop because they may open a gap below it.
int InternetHeaders::FirstMissing(const QByteArray& name) const
{
    const QByteArray lower = name.toLower();
    if (!_indexed) {
        int n = 0;
        while (Find(KeyFor(lower, n)) >= 0) {
            ++n;
        }
        return n;
    }
    int n = _knownPresent.value(lower, 0);
    while (_index.contains(KeyFor(lower, n))) {
        ++n;
    }
    _knownPresent.insert(lower, n);
    return n;
}

// An existing key is overwritten where it stands; otherwise the entry is appended, and the append
// that takes the list past kIndexFrom builds the whole index.
void InternetHeaders::Store(const QByteArray& key, const QByteArray& value)
{
    const int at = Find(key);
    if (at >= 0) {
        Headers[at] = {key, value};
        return;
    }
    Headers.append({key, value});
    if (_indexed) {
        _index.insert(key.toLower(), Headers.size() - 1);
    } else if (Headers.size() > kIndexFrom) {
        Reindex();
    }
}

void InternetHeaders::RemoveAt(int position)
{
    // Any removal may open a gap in the numbering of that name.
    _knownPresent.remove(NamePart(Headers.at(position).key).toLower());
    Headers.removeAt(position);
    Reindex();
}

void InternetHeaders::Reindex()
{
    _index.clear();
    // Below the threshold the cached counts go too, since FirstMissing ignores them then.
    _indexed = Headers.size() > kIndexFrom;
    if (!_indexed) {
        _knownPresent.clear();
        return;
    }
    for (int i = 0; i < Headers.size(); ++i) {
        _index.insert(Headers.at(i).key.toLower(), i);
    }
}

QByteArray InternetHeaders::Name(int index) const
{
    if (index < 0 || index >= Headers.size()) {
        return {};
    }
    return NamePart(Headers.at(index).key);
}

int InternetHeaders::NameCount(const QByteArray& name) const
{
    return FirstMissing(name);
}

QByteArray InternetHeaders::Source() const
{
    return _rawHeaders.isEmpty() ? FormatHTTPHeaders() : _rawHeaders;
}

QByteArray InternetHeaders::Value(const QByteArray& name, int index) const
{
    const int at = Find(KeyFor(name, index));
    return at < 0 ? QByteArray() : Headers.at(at).value;
}

QByteArray InternetHeaders::Value(int index) const
{
    if (index < 0 || index >= Headers.size()) {
        return {};
    }
    return Headers.at(index).value;
}

void InternetHeaders::ParseHeaders(const QByteArray& text)
{
    _rawHeaders = text;
    const QByteArray eol = DetermineEOLCharacter(text);
    DeleteAllHeaders();
    // Continuation lines are joined before splitting: with CR LF ends, "A: 1\r\n 2" becomes "A: 1
    // 2". Lines without a colon add nothing.
    QByteArray unfolded = text;
    unfolded.replace(eol + ' ', " ");
    unfolded.replace(eol + '\t', " ");
    qsizetype lineStart = 0;
    // The comparison uses <= so that a last line without a line end is still read.
    while (lineStart <= unfolded.size()) {
        qsizetype lineEnd = unfolded.indexOf(eol, lineStart);
        if (lineEnd < 0) {
            lineEnd = unfolded.size();
        }
        const char* line = unfolded.constData() + lineStart;
        const void* found = std::memchr(line, ':', size_t(lineEnd - lineStart));
        if (found) {
            const qsizetype colon = lineStart + (static_cast<const char*>(found) - line);
            // The name is kept exactly as it stands before the first colon; only blanks after the
            // colon are dropped.
            qsizetype valueStart = colon + 1;
            while (valueStart < lineEnd && IsBlank(unfolded.at(valueStart))) {
                ++valueStart;
            }
            AppendHeader(unfolded.mid(lineStart, colon - lineStart), unfolded.mid(valueStart, lineEnd - valueStart));
        }
        lineStart = lineEnd + eol.size();
    }
}

void InternetHeaders::AppendHeader(const QByteArray& name, const QByteArray& value)
{
    // A name holding a colon is already a numbered key; it counts on from its name part.
    if (name.contains(':')) {
        QByteArray key = name;
        // Tries the key as given, then name:1, name:2 and on until one is free.
        for (int n = 1; Find(key) >= 0; ++n) {
            key = KeyFor(NamePart(name), n);
        }
        Store(key, value);
        return;
    }
    Store(KeyFor(name, FirstMissing(name)), value);
}

void InternetHeaders::SetHeader(const QByteArray& name, const QByteArray& value)
{
    // Two or more fields give way to a single one appended at the end; a single field is
    // overwritten in place.
    if (NameCount(name) >= 2) {
        Delete(name);
    }
    Store(name, value);
}

void InternetHeaders::SetHeader(const QByteArray& name, const QByteArray& value, int index)
{
    // Replaces occurrence `index` in place, or appends it under that number.
    Store(KeyFor(name, index), value);
}

void InternetHeaders::Delete(const QByteArray& name)
{
    const int count = NameCount(name);
    if (count == 0) {
        return;
    }
    // All occurrences are filtered out in one pass, then the index is rebuilt once.
    QList<Entry> kept;
    kept.reserve(Headers.size());
    QHash<QByteArray, bool> doomed;
    for (int n = 0; n < count; ++n) {
        doomed.insert(KeyFor(name, n).toLower(), true);
    }
    for (const Entry& entry : std::as_const(Headers)) {
        if (!doomed.contains(entry.key.toLower())) {
            kept.append(entry);
        }
    }
    Headers.swap(kept);
    _knownPresent.remove(name.toLower());
    Reindex();
}

void InternetHeaders::Delete(const QByteArray& name, int index)
{
    const int at = Find(KeyFor(name, index));
    if (at < 0) {
        return;
    }
    RemoveAt(at);
    // The later occurrences move down one number and keep their places.
    for (int j = qMax(index, 0) + 1;; ++j) {
        const int later = Find(KeyFor(name, j));
        if (later < 0) {
            break;
        }
        // Deleting occurrence 1 of three renames "X:2" to "X:1", keeping the stored letter case of
        // the name.
        Headers[later].key = KeyFor(NamePart(Headers.at(later).key), j - 1);
    }
    Reindex();
}

void InternetHeaders::DeleteAllHeaders()
{
    Headers.clear();
    _index.clear();
    _knownPresent.clear();
    _indexed = false;
}

// Occurrences are joined with ", " in number order; the result is empty when the name is absent.
QByteArray InternetHeaders::CommaSeparatedValues(const QByteArray& name) const
{
    QByteArray joined;
    const int count = NameCount(name);
    for (int n = 0; n < count; ++n) {
        if (n > 0) {
            joined += ", ";
        }
        joined += Value(name, n);
    }
    return joined;
}

// Fields in stored order with occurrence numbers stripped, CR LF between them and none after the
// last.
QByteArray InternetHeaders::FormatHTTPHeaders() const
{
    QByteArray text;
    for (int i = 0; i < Headers.size(); ++i) {
        if (i > 0) {
            text += HttpParsing::kCRLF;
        }
        text += NamePart(Headers.at(i).key) + ": " + Headers.at(i).value;
    }
    return text;
}

// The well-known fields come first in a fixed order, then every other field in stored order; Bcc
// is left out entirely.
QByteArray InternetHeaders::FormatEmailHeaders() const
{
    QList<QByteArray> lines;
    auto single = [&](const QByteArray& name) {
        if (Find(name) >= 0) {
            lines.append(name + ": " + Value(name));
        }
    };
    auto joined = [&](const QByteArray& name) {
        if (NameCount(name) > 0) {
            lines.append(name + ": " + CommaSeparatedValues(name));
        }
    };
    single("Return-Path");
    const int received = NameCount("Received");
    for (int n = 0; n < received; ++n) {
        lines.append("Received: " + Value("Received", n));
    }
    single("Date");
    single("Subject");
    single("From");
    joined("To");
    joined("CC");
    // Colons on both sides make the search match whole names only, so a field named "path" is not
    // caught inside "return-path".
    static const QByteArray kHandled = QByteArrayLiteral(":date:subject:from:to:cc:bcc:received:return-path:");
    for (const Entry& entry : Headers) {
        const QByteArray name = NamePart(entry.key);
        if (!kHandled.contains(':' + name.toLower() + ':')) {
            lines.append(name + ": " + entry.value);
        }
    }
    return lines.join(HttpParsing::kCRLF);
}

QByteArray InternetHeaders::DetermineEOLCharacter(const QByteArray& text)
{
    return HttpParsing::DetermineEOLCharacter(text);
}
