/*
 * Maps an HTTP status code to the reason text the download log shows, by a linear scan of a fixed
 * table. A code missing from the table gives an empty string.
 */
#include "core/http/ErrorUtilities.h"

namespace ErrorUtilities {

namespace {

// One table row: a status code and its text, a static literal.
struct StatusText
{
    int code;
    const char* text;
};

// Some texts deliberately differ from the usual reason phrases; the log has always shown these.
const StatusText kStatusTexts[] = {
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
    // The registered codes the texts above lack, with their registered reason phrases.
    {102, "Processing"},
    {103, "Early Hints"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

} // namespace

// The table is not sorted: the older texts come first and the registered extras after, so the scan
// checks each row in turn. Each code appears once, so the first match is the only one. Example:
// 503 gives "Out of Resources", and 418 gives the empty string.
QString GetHTTPStatus(int code)
{
    for (const StatusText& entry : kStatusTexts) {
        if (entry.code == code) {
            // fromLatin1 is enough because every text in the table is plain ASCII.
            return QString::fromLatin1(entry.text);
        }
    }
    // The empty string lets a caller tell an unknown code from a known one with isEmpty.
    return QString();
}

} // namespace ErrorUtilities
