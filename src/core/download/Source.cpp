/*
 * Reads and writes a source as one tab-separated line: name, URL template, referer, then the later
 * fields. The later fields are kept as given, so Line writes back what FromLine read, and the
 * options are parsed again each time they change.
 */
#include "core/download/Source.h"

Source::Source(const QString& name, const QString& urlTemplate, const QString& referer)
    : name(name), urlTemplate(urlTemplate), referer(referer)
{
}

std::optional<Source> Source::FromLine(const QString& line)
{
    const QStringList fields = line.split(QLatin1Char('\t'));
    if (fields.size() < 2) {
        return std::nullopt;
    }
    Source source(fields.at(0), fields.at(1), fields.value(2));
    // Remembers a third field that was present but empty, so "a\tb\t" is written back with its
    // trailing tab.
    source._refererField = fields.size() > 2;
    source.SetLaterFields(fields.mid(3));
    return source;
}

QString Source::Line() const
{
    QStringList fields{name, urlTemplate};
    // The referer field is also written, even when empty, whenever later fields follow, because
    // each field is known by its position.
    if (_refererField || !referer.isEmpty() || !_laterFields.isEmpty()) {
        fields.append(referer);
    }
    fields += _laterFields;
    return fields.join(QLatin1Char('\t'));
}

void Source::SetLaterFields(const QStringList& fields)
{
    _laterFields = fields;
    _options = ParseSourceOptions(OptionsField());
}

void Source::SetOptionsField(const QString& field)
{
    QStringList fields = _laterFields;
    if (fields.isEmpty()) {
        if (!field.isEmpty()) {
            fields.append(field);
        }
    } else {
        // Replaces only the first later field; the ones after it are kept.
        fields[0] = field;
        // An empty options field that is the only later field is dropped rather than kept as an
        // empty trailing field.
        if (field.isEmpty() && fields.size() == 1) {
            fields.clear();
        }
    }
    SetLaterFields(fields);
}

QList<Source> SourcesFromLines(const QStringList& lines)
{
    QList<Source> sources;
    sources.reserve(lines.size());
    for (const QString& line : lines) {
        // Lines with fewer than two fields are left out without notice.
        if (const std::optional<Source> source = Source::FromLine(line)) {
            sources.append(*source);
        }
    }
    return sources;
}

QStringList LinesFromSources(const QList<Source>& sources)
{
    QStringList lines;
    lines.reserve(sources.size());
    for (const Source& source : sources) {
        lines.append(source.Line());
    }
    return lines;
}

QString RefererWarning(const QString& referer)
{
    const QString field = referer.trimmed();
    if (field.isEmpty() || field.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        field.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        return QString();
    }
    // Only a referer that is neither empty nor starts with http(s):// reaches here; an "=" in it
    // suggests options typed into the wrong field.
    if (field.contains(QLatin1Char('='))) {
        return QStringLiteral("this looks like options; options go in the fourth field");
    }
    return QStringLiteral("this is no http(s) address; it is sent as the Referer as it stands");
}
