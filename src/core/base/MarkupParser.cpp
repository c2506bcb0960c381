/*
 * Markup becomes plain text plus runs of equal style, in two passes. TagPass copies characters
 * while setting bold, italic, fixed and size from known tags, and drops every complete "<...>"
 * tag. EntityPass then, when asked, turns "&lt;" and "&gt;" into their characters. Both passes
 * keep text and styles the same length, one style per character, and ParseMarkup folds those
 * styles into runs.
 */
#include "core/base/MarkupParser.h"

#include <QVector>

namespace {

// True when `text` from `from` (length `length`) is `name` followed by nothing or a space.
bool NameIs(const QString& text, qsizetype from, qsizetype length, QLatin1String name)
{
    const qsizetype n = name.size();
    // With name "b", "<b>" and "<b class>" match, but "<bold>" does not, since the character after
    // the name must be a space.
    if (length < n || (length > n && text.at(from + n) != QLatin1Char(' '))) {
        return false;
    }
    return QStringView(text).mid(from, n).compare(name, Qt::CaseInsensitive) == 0;
}

// The size a font tag sets: its first double-quoted value, read as a number of whole points.
int FontTagSize(QStringView inner)
{
    const qsizetype open = inner.indexOf(QLatin1Char('"'));
    if (open < 0) {
        return 0;
    }
    qsizetype i = open + 1;
    while (i < inner.size() && inner.at(i).isSpace()) {
        ++i;
    }
    qint64 value = 0;
    while (i < inner.size() && inner.at(i) >= QLatin1Char('0') && inner.at(i) <= QLatin1Char('9')) {
        // The value is capped at MaxMarkupSize on each step, so a long digit string cannot
        // overflow; a quoted value of " 12" gives 12, and one without digits gives 0.
        value = qMin<qint64>(MaxMarkupSize, value * 10 + (inner.at(i).unicode() - '0'));
        ++i;
    }
    return int(value);
}

struct Builder
{
    QString text;
    QVector<MarkupStyle> styles;

    void Append(QChar c, const MarkupStyle& style)
    {
        text.append(c);
        styles.append(style);
    }
};

Builder TagPass(const QString& markup)
{
    Builder out;
    out.text.reserve(markup.size());
    out.styles.reserve(markup.size());
    MarkupStyle style;
    int savedSize = 0;
    const qsizetype n = markup.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = markup.at(i);
        if (c != QLatin1Char('<')) {
            out.Append(c, style);
            ++i;
            continue;
        }
        const qsizetype close = markup.indexOf(QLatin1Char('>'), i + 1);
        // A "<" with no ">" after it is no tag: it and the rest of the text are kept as they
        // stand, in the current style.
        if (close < 0) {
            for (; i < n; ++i) {
                out.Append(markup.at(i), style);
            }
            break;
        }
        const qsizetype from = i + 1;
        const qsizetype length = close - from;
        if (NameIs(markup, from, length, QLatin1String("b"))) {
            style.bold = true;
        } else if (NameIs(markup, from, length, QLatin1String("/b"))) {
            style.bold = false;
        } else if (NameIs(markup, from, length, QLatin1String("i"))) {
            style.italic = true;
        } else if (NameIs(markup, from, length, QLatin1String("/i"))) {
            style.italic = false;
        } else if (NameIs(markup, from, length, QLatin1String("tt"))) {
            style.fixed = true;
        } else if (NameIs(markup, from, length, QLatin1String("/tt"))) {
            style.fixed = false;
        } else if (NameIs(markup, from, length, QLatin1String("font"))) {
            // Only the size before the latest font tag is kept, so a closing font tag returns to
            // that one size.
            savedSize = style.size;
            style.size = FontTagSize(QStringView(markup).mid(from, length));
        } else if (NameIs(markup, from, length, QLatin1String("/font"))) {
            style.size = savedSize;
        }
        // Any other tag, known or not, is dropped from the text without changing the style.
        i = close + 1;
    }
    return out;
}

Builder EntityPass(const Builder& in)
{
    Builder out;
    out.text.reserve(in.text.size());
    out.styles.reserve(in.text.size());
    const QString& text = in.text;
    const qsizetype n = text.size();
    // The next ";" is remembered, so a run of "&" without names costs no more than one look.
    qsizetype semicolon = -1;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('&')) {
            if (semicolon <= i) {
                semicolon = text.indexOf(QLatin1Char(';'), i + 1);
            }
            // With no ";" left, no later "&" can name an entity, so the rest is copied as it
            // stands.
            if (semicolon < 0) {
                for (; i < n; ++i) {
                    out.Append(text.at(i), in.styles.at(i));
                }
                break;
            }
            const qsizetype from = i + 1;
            const qsizetype length = semicolon - from;
            QChar decoded;
            if (NameIs(text, from, length, QLatin1String("lt"))) {
                decoded = QLatin1Char('<');
            } else if (NameIs(text, from, length, QLatin1String("gt"))) {
                decoded = QLatin1Char('>');
            }
            // Any other name, such as "&amp;", is left alone: the "&" is copied as an ordinary
            // character and the scan goes on from the next one.
            if (!decoded.isNull()) {
                // The decoded character takes the style of its "&", so "&lt;" inside bold gives
                // one bold "<".
                out.Append(decoded, in.styles.at(i));
                i = semicolon + 1;
                continue;
            }
        }
        out.Append(c, in.styles.at(i));
        ++i;
    }
    return out;
}

} // namespace

StyledText ParseMarkup(const QString& markup, MarkupEntities entities)
{
    Builder built = TagPass(markup);
    if (entities == MarkupEntities::Decode) {
        built = EntityPass(built);
    }
    StyledText result;
    result.text = built.text;
    for (qsizetype i = 0; i < built.styles.size(); ++i) {
        // Styles plain, plain, bold give a plain run starting at 0 of length 2 and a bold run
        // starting at 2 of length 1.
        if (!result.runs.isEmpty() && result.runs.last().style == built.styles.at(i)) {
            ++result.runs.last().length;
        } else {
            result.runs.append({i, 1, built.styles.at(i)});
        }
    }
    return result;
}
