/*
 * Checks ErrorUtilities::GetHTTPStatus against a table of status codes and their reason texts. It
 * also checks that any code without a text, including negative and extreme values, yields an empty
 * string.
 */
#include "core/http/ErrorUtilities.h"

#include <QTest>

#include <climits>

class tst_ErrorUtilities : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void statusText_data();
    void statusText();
};

void tst_ErrorUtilities::statusText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Texts must match character for character, including spellings such as Request Time-Out and
    // Request-URL Too Large.
    const struct
    {
        int code;
        const char* text;
    } table[] = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Moved Temporarily"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Time-Out"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Request Entity Too Large"},
        {414, "Request-URL Too Large"},
        {415, "Unsupported Media Type"},
        {500, "Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Out of Resources"},
        {504, "Gateway Time-Out"},
        {505, "HTTP Version not supported"},
        // Registered codes beyond the texts above.
        {207, "Multi-Status"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {416, "Range Not Satisfiable"},
        {429, "Too Many Requests"},
        {451, "Unavailable For Legal Reasons"},
        {506, "Variant Also Negotiates"},
        {511, "Network Authentication Required"},
    };
    for (const auto& row : table) {
        // Each row is named by its code, so a failure report shows which code went wrong.
        QTest::addRow("%d", row.code) << row.code << QString::fromLatin1(row.text);
    }
    // 306 and 418 are registered as unused; 104 and 599 are not registered.
    for (int code : {0, -1, 99, 104, 306, 418, 599, 999, INT_MIN, INT_MAX}) {
        // 0, 99 and 999 sit just outside the 100 to 599 span, and INT_MIN and INT_MAX check that
        // values far outside it also give an empty string.
        QTest::addRow("unknown %d", code) << code << QString();
    }
}

void tst_ErrorUtilities::statusText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    const QString result = ErrorUtilities::GetHTTPStatus(code);
    QCOMPARE(result, text);
    // QString treats null and empty as equal, so this line states the empty-for-unknown rule on
    // its own.
    QCOMPARE(result.isEmpty(), text.isEmpty());
}

QTEST_GUILESS_MAIN(tst_ErrorUtilities)
#include "tst_ErrorUtilities.moc"
