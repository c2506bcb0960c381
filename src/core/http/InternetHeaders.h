#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

// The header fields of one HTTP message, with repeated names kept apart as numbered
// occurrences ("Accept", "Accept:1", ...). Names compare without regard to ASCII letter case;
// fields keep the order in which they were first stored, and that order goes on the wire.
// Storing a key again in another letter case keeps the field's place and takes the new spelling.
class InternetHeaders
{
public:
    InternetHeaders() = default;

    int Count() const { return Headers.size(); }
    // Name part of the key at `index` (0 .. Count()-1).
    QByteArray Name(int index) const;
    int NameCount(const QByteArray& name) const;
    QByteArray Source() const;
    QByteArray Value(const QByteArray& name) const { return Value(name, 0); }
    QByteArray Value(const QByteArray& name, int index) const;
    // Value stored at position `index`; empty past the end.
    QByteArray Value(int index) const;

    // Replaces the whole content with the fields of a raw header block.
    void ParseHeaders(const QByteArray& text);
    void AppendHeader(const QByteArray& name, const QByteArray& value);
    void SetHeader(const QByteArray& name, const QByteArray& value);
    void SetHeader(const QByteArray& name, const QByteArray& value, int index);
    void Delete(const QByteArray& name);
    void Delete(const QByteArray& name, int index);
    void DeleteAllHeaders();
    QByteArray CommaSeparatedValues(const QByteArray& name) const;

    QByteArray FormatHTTPHeaders() const;
    QByteArray FormatEmailHeaders() const;

protected:
    static QByteArray DetermineEOLCharacter(const QByteArray& text);

private:
    struct Entry
    {
        QByteArray key;
        QByteArray value;
    };

    static QByteArray KeyFor(const QByteArray& name, int occurrence);
    static QByteArray NamePart(const QByteArray& key);
    int Find(const QByteArray& key) const;
    // Smallest occurrence number of `name` that is not stored.
    int FirstMissing(const QByteArray& name) const;
    void Store(const QByteArray& key, const QByteArray& value);
    void RemoveAt(int position);
    void Reindex();

    // Up to this many fields a key is found by looking through them, which for the few fields of
    // an ordinary message costs less than hashing; past it the index below takes over, so a
    // hostile block that repeats a name hundreds of thousands of times stays linear.
    static constexpr int kIndexFrom = 16;

    // Every stored field in position order; the index below finds a key without a scan.
    QList<Entry> Headers;
    bool _indexed = false;
    // Lower-case key -> position in Headers, while _indexed.
    QHash<QByteArray, int> _index;
    // Lower-case name -> a count n for which occurrences 0 .. n-1 are known to be stored (while
    // _indexed). Keeps
    // appending the n-th repeat of one name from costing n lookups (a hostile header block can
    // repeat a name hundreds of thousands of times).
    mutable QHash<QByteArray, int> _knownPresent;
    QByteArray _rawHeaders;
};
