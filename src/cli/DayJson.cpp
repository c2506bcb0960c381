/*
 * Writes each day as one line of JSON. The braces, keys and commas are joined by hand in a fixed
 * order, because Qt's QJsonObject keeps its keys sorted. Each value is escaped by Qt's writer
 * through Encoded.
 */
#include "cli/DayJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace DayJson {

namespace {

// A value in JSON's own notation; Qt's writer does the escaping. Keys are written in a fixed order
// so that a person reading the lines finds the day first.
QByteArray Encoded(const QJsonValue& value)
{
    // A bare value is not a JSON document, so it goes into a one-element array and the brackets
    // are cut off. The string a"b becomes ["a\"b"] and then "a\"b", escape kept.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Only kinds where a server answered carry an HTTP status. The final return covers a value outside
// the listed kinds.
bool HasStatus(DayResult::Kind kind)
{
    switch (kind) {
    case DayResult::Kind::Answered:
    case DayResult::Kind::Ok:
    case DayResult::Kind::FileNotFound:
    case DayResult::Kind::FileIsNil:
    case DayResult::Kind::HttpStatus:
    case DayResult::Kind::Incomplete:
    case DayResult::Kind::Rejected:
        return true;
    case DayResult::Kind::TransferError:
    case DayResult::Kind::Cancelled:
    case DayResult::Kind::Skipped:
        return false;
    }
    return false;
}

// {"title": ..., "author": ..., "copyright": ..., "width": 15, "height": 15}, in that order.
QByteArray PuzzleObject(const PuzzleDetails& puzzle)
{
    const std::pair<const char*, QJsonValue> fields[] = {
        {"title", puzzle.title}, {"author", puzzle.author}, {"copyright", puzzle.copyright},
        {"width", puzzle.width}, {"height", puzzle.height},
    };
    QByteArray object = "{";
    for (const auto& [key, value] : fields) {
        // A size above 1 means a field already follows the brace, so each field but the first gets
        // a comma.
        if (object.size() > 1) {
            object += ',';
        }
        object += '"';
        object += key;
        object += "\":";
        object += Encoded(value);
    }
    return object + '}';
}

} // namespace

QByteArray Line(const QString& source, const DayReport& report)
{
    const DayResult& result = report.result;
    const QString date = QString::asprintf("%04d-%02d-%02d", report.day.Year(), report.day.Month(), report.day.Day());
    const QJsonValue null(QJsonValue::Null);
    const std::pair<const char*, QJsonValue> fields[] = {
        {"source", source},
        {"date", date},
        {"file", report.fileName},
        {"path", report.savedPath.isEmpty() ? null : QJsonValue(report.savedPath)},
        {"result", KindName(result.kind)},
        {"log", LogText(result)},
        {"status", HasStatus(result.kind) ? QJsonValue(result.status) : null},
        {"error", result.kind == DayResult::Kind::TransferError ? QJsonValue(result.code) : null},
        {"bytes", QJsonValue(result.bytes)},
        {"sha256", report.sha256.isEmpty() ? null : QJsonValue(report.sha256)},
    };
    QByteArray line = "{";
    for (const auto& [key, value] : fields) {
        if (line.size() > 1) {
            line += ',';
        }
        line += '"';
        line += key;
        line += "\":";
        line += Encoded(value);
    }
    // The puzzle is added after the loop as ready-made text, or as the literal null when the
    // report has none.
    line += ",\"puzzle\":";
    line += report.puzzle ? PuzzleObject(*report.puzzle) : QByteArray("null");
    return line + "}\n";
}

} // namespace DayJson
