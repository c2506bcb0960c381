/*
 * Turns a fetched day page into the address of the day's file. InSourcePage chooses a JSON pointer
 * lookup or a regular-expression search based on the source's options. Both finders pass their raw
 * link through Located, which resolves it against the page address. A missing or unusable link
 * becomes a Found carrying that finder's problem text. FileNameOfLink and DayFileName decide the
 * saved name, the latter without fetching anything.
 */
#include "core/download/PageLink.h"

#include "core/base/TextUtils.h"
#include "core/download/Placeholders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace PageLink {

namespace {

// Function-local statics build each shared problem text once, on first use.
const QString& NoLink()
{
    static const QString text = QStringLiteral("no link on the day's page");
    return text;
}

const QString& NoValue()
{
    static const QString text = QStringLiteral("no such value in the day's JSON");
    return text;
}

// Resolves the link and packs either the URL or `problem` into a Found, so each finder reports its
// own text when its link is unusable.
Found Located(const QString& pageUrl, const QString& link, const QString& problem)
{
    const std::optional<QString> url = Resolve(pageUrl, link);
    return url ? Found{*url, QString()} : Found{QString(), problem};
}

} // namespace

QString DecodeEntities(const QString& text)
{
    static const QList<QPair<QString, QChar>> named{
        {QStringLiteral("amp"), QLatin1Char('&')},   {QStringLiteral("lt"), QLatin1Char('<')},
        {QStringLiteral("gt"), QLatin1Char('>')},    {QStringLiteral("quot"), QLatin1Char('"')},
        {QStringLiteral("apos"), QLatin1Char('\'')}, {QStringLiteral("nbsp"), QChar(0xa0)},
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Only an "&" looks for a closing ";"; for any other character `end` stays -1 and the
        // character is copied.
        const qsizetype end = c == QLatin1Char('&') ? text.indexOf(QLatin1Char(';'), i + 1) : -1;
        // A reference is short; an "&" far from any ";" is a plain character.
        if (end < 0 || end - i > 10) {
            out += c;
            continue;
        }
        const QString name = text.mid(i + 1, end - i - 1);
        std::optional<char32_t> decoded;
        if (name.startsWith(QLatin1Char('#'))) {
            // An "x" or "X" after "#" selects hexadecimal, so "&#x26;" and "&#38;" both give "&".
            const bool hex = name.size() > 1 && (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'));
            bool ok = false;
            const uint code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            // Zero, values above U+10FFFF and surrogate halves are refused and stay as text;
            // toUInt also fails on an empty number such as "&#;".
            if (ok && code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff)) {
                decoded = char32_t(code);
            }
        } else {
            for (const auto& [entity, character] : named) {
                if (name == entity) {
                    decoded = character.unicode();
                }
            }
        }
        // An unknown reference keeps its "&" and the loop goes on from the next character, so the
        // rest of it is copied unchanged.
        if (!decoded) {
            out += c;
            continue;
        }
        // fromUcs4 yields a surrogate pair for code points above U+FFFF; setting i to the ";"
        // resumes the loop just after the reference.
        out += QString::fromUcs4(&*decoded, 1);
        i = end;
    }
    return out;
}

std::optional<QString> Resolve(const QString& pageUrl, const QString& link)
{
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const QUrl resolved = QUrl(pageUrl).resolved(QUrl(trimmed));
    const QString scheme = resolved.scheme().toLower();
    // The resolved result is checked, not the link, so a link that resolves to another scheme or
    // to an address without a host is refused.
    if (!resolved.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        resolved.host().isEmpty()) {
        return std::nullopt;
    }
    // The fragment names a place in the file and is never sent.
    return resolved.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

std::optional<QJsonValue> AtPointer(const QJsonValue& document, const QString& pointer)
{
    // An empty pointer names the whole document.
    if (pointer.isEmpty()) {
        return document;
    }
    if (!pointer.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    QJsonValue value = document;
    for (QString token : pointer.mid(1).split(QLatin1Char('/'))) {
        // "~1" is replaced before "~0", so "~01" becomes "~1" and not "/".
        token.replace(QLatin1String("~1"), QLatin1String("/")).replace(QLatin1String("~0"), QLatin1String("~"));
        if (value.isObject()) {
            const QJsonObject object = value.toObject();
            const auto it = object.constFind(token);
            if (it == object.constEnd()) {
                return std::nullopt;
            }
            value = it.value();
        } else if (value.isArray()) {
            // An index is decimal digits without a leading zero; "-" (past the end) holds nothing.
            if (token.size() > 1 && token.startsWith(QLatin1Char('0'))) {
                return std::nullopt;
            }
            // A token that ParseDecimal refuses becomes -1 and fails the check below; the blank
            // check refuses tokens with spaces whatever ParseDecimal accepts.
            const qint64 index = ParseDecimal(token.toLatin1(), 1 << 30).value_or(-1);
            const QJsonArray array = value.toArray();
            if (index < 0 || token.contains(QLatin1Char(' ')) || index >= array.size()) {
                return std::nullopt;
            }
            value = array.at(index);
        } else {
            return std::nullopt;
        }
    }
    return value;
}

Found InPage(const QByteArray& page, const QString& pattern, const Date& day, const QString& pageUrl)
{
    // Placeholders are expanded before compiling, so the pattern can name the day; an invalid
    // pattern is reported the same way as no match.
    const QRegularExpression expression(ExpandPlaceholders(pattern, day));
    if (!expression.isValid()) {
        return Found{QString(), NoLink()};
    }
    const QRegularExpressionMatch match = expression.match(QString::fromUtf8(page));
    if (!match.hasMatch()) {
        return Found{QString(), NoLink()};
    }
    // When any capture group took part in the match, group 1 is used even if it captured nothing,
    // and Resolve then refuses the empty link.
    const QString link = match.lastCapturedIndex() >= 1 ? match.captured(1) : match.captured(0);
    return Located(pageUrl, DecodeEntities(link), NoLink());
}

Found InJson(const QByteArray& page, const QString& pointer, const QString& pageUrl)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(page, &error);
    if (error.error != QJsonParseError::NoError) {
        return Found{QString(), QStringLiteral("the day's page is no JSON")};
    }
    // Wrapping the root as a QJsonValue lets AtPointer start from an object or an array alike.
    const QJsonValue root = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    const std::optional<QJsonValue> value = AtPointer(root, pointer);
    // A number, object or array at the pointer is refused like a missing value, since only a
    // string can be a link.
    if (!value || !value->isString()) {
        return Found{QString(), NoValue()};
    }
    return Located(pageUrl, value->toString(), NoValue());
}

Found InSourcePage(const QByteArray& page, const SourceOptions& options, const Date& day, const QString& pageUrl)
{
    // json= takes precedence when both options are set.
    if (!options.jsonPointer.isEmpty()) {
        return InJson(page, options.jsonPointer, pageUrl);
    }
    return InPage(page, options.link, day, pageUrl);
}

QString FileNameOfLink(const QString& url)
{
    // Split while still encoded: an encoded "/" belongs to the name.
    const QString path = QUrl(url).path(QUrl::FullyEncoded);
    const QString name = QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
    return name.isEmpty() ? QString() : SafeFileName(name);
}

} // namespace PageLink

QString DayFileName(const Source& source, const Date& day)
{
    const SourceOptions& options = source.Options();
    // name= wins even for a source that finds its file on the page, so the name is known before
    // the page is fetched.
    if (!options.nameTemplate.isEmpty()) {
        return SafeFileName(ExpandPlaceholders(options.nameTemplate, day));
    }
    // Here the template URL is the page rather than the file, so its last segment would be the
    // wrong name.
    if (options.FindsFileOnPage()) {
        return QString();
    }
    return FileNameFromURL(ExpandPlaceholders(source.urlTemplate, day));
}
