#pragma once

#include "core/download/SourceOptions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One download source: its name, the URL template that names each day's file, the referer its
// server may want, and whatever the stored line holds after the third field, kept whole. Read from
// a line of the sources file once, where the file is read; Line() gives that line back unchanged.
// The fourth field's options are read once, whenever the later fields are set: every user of a
// source takes them from Options() (and why they cannot be read from OptionsProblem()).
class Source
{
public:
    Source() = default;
    Source(const QString& name, const QString& urlTemplate, const QString& referer = QString());

    // The fields of a stored line, split at TAB. A line without a TAB is no source: nothing.
    static std::optional<Source> FromLine(const QString& line);
    // The stored form: the fields joined by TAB, exactly as read for a source read from a line.
    QString Line() const;

    QString name;
    QString urlTemplate;
    QString referer;
    // Every field after the third, in order; the fourth holds the source's options.
    const QStringList& LaterFields() const { return _laterFields; }
    void SetLaterFields(const QStringList& fields);

    // The fourth field: the source's options as stored (see SourceOptions).
    QString OptionsField() const { return _laterFields.value(0); }
    // Sets the fourth field; an empty one is left out when no field follows it.
    void SetOptionsField(const QString& field);

    // The options as read from the fourth field; a value that cannot be read keeps its default.
    const SourceOptions& Options() const { return _options.options; }
    bool OptionsOk() const { return _options.Ok(); }
    // Why the options cannot be read, one line; the key of the first value that cannot be.
    const QString& OptionsProblem() const { return _options.error; }
    const QString& OptionsBadKey() const { return _options.badKey; }

    friend bool operator==(const Source& a, const Source& b) { return a.Line() == b.Line(); }

private:
    // A stored line of two fields has no referer field at all; one of three has it, empty or not.
    bool _refererField = true;
    QStringList _laterFields;
    SourceOptionsParse _options;
};

// What is wrong with a referer field, one line; empty when it is empty or an http(s) address. The
// field is sent as it stands: one that holds "key=value" pairs was meant as the options.
QString RefererWarning(const QString& referer);

// The sources of stored lines, in order; lines that hold no source are left out.
QList<Source> SourcesFromLines(const QStringList& lines);
QStringList LinesFromSources(const QList<Source>& sources);
