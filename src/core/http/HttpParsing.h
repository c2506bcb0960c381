#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

class InternetHeaders;

// Pure steps of reading an HTTP response: no socket, no state beyond what is passed in.
namespace HttpParsing {

// The line end of HTTP and of everything this program writes on the wire.
inline const QByteArray kCRLF = QByteArrayLiteral("\r\n");

// The end-of-line sequence of `text`: CR LF if it occurs anywhere, else LF, else CR, else CR LF.
QByteArray DetermineEOLCharacter(const QByteArray& text);

// Where the header block of a response ends: its length (status line included, blank line
// excluded) and the length of the blank line that ends it.
struct HeaderBlockEnd
{
    qsizetype headerLength = -1;
    int blankLineLength = 0;
    bool Found() const { return headerLength >= 0; }
    friend bool operator==(const HeaderBlockEnd& a, const HeaderBlockEnd& b)
    {
        return a.headerLength == b.headerLength && a.blankLineLength == b.blankLineLength;
    }
};

// Looks for the blank line after the header block in everything received so far. The line end
// chosen from all the bytes is tried first, then LF LF, CR LF CR LF and CR CR.
HeaderBlockEnd FindHeaderBlockEnd(const QByteArray& received);

// FindHeaderBlockEnd for bytes that arrive in pieces: each call looks only at what is new, so
// a header block that trickles in costs linear time. The buffer may only grow at its end
// between calls; Reset() starts over for a new response.
class HeaderBlockScanner
{
public:
    HeaderBlockEnd Scan(const QByteArray& received);
    void Reset() { *this = HeaderBlockScanner(); }

private:
    qsizetype _scanned = 0;
    bool _hasCRLF = false;
};

// The status code of a response from its header block: the second field, split at single
// spaces, of the first line, when that field is a decimal number that fits; 0 otherwise.
int ParseStatusCode(const QByteArray& headerText);

// The body length a response's "Content-length" field announces (the first such field, its name
// in any letter case), or -1 when there is none or it is no decimal number that fits 64 bits.
qint64 ContentLength(const InternetHeaders& headers);

// The body length the "Content-length" fields announce when a connection is to carry further
// responses: every field, and every comma-separated value in them, must be the same decimal number
// (a list of one value repeated is that value); -1 when there is none, or they disagree or are no
// number. A length read wrong would put the next response's bytes in this one's body.
qint64 StrictContentLength(const InternetHeaders& headers);

// The status line (the first line of `headerText`) says "HTTP/x.y" with x.y at least 1.1: a server
// that keeps its connections open unless it says otherwise.
bool IsHttp11OrLater(const QByteArray& headerText);

// `values` (a field's comma-separated values, as InternetHeaders::CommaSeparatedValues gives them)
// holds `token`, in any letter case, blanks around it ignored.
bool HasToken(const QByteArray& values, const QByteArray& token);

// `values` (the Transfer-encoding fields' comma-separated values) ends in the coding "chunked".
bool EndsInChunked(const QByteArray& values);
// `values` names the coding "chunked" and nothing else (in any letter case, blanks around it).
bool IsChunkedAlone(const QByteArray& values);

// The body length a response's head announces: Content-length as ContentLength() reads it, but
// -1 when a Transfer-encoding is given, which Content-length then does not describe.
qint64 AnnouncedLength(const InternetHeaders& headers);

// The size of a chunk from its size line (without the line end): hexadecimal digits, then
// optionally blanks and extensions after ";", which are ignored. Nothing for a line that does not
// start with a digit, holds a CR, or names a size beyond 62 bits.
std::optional<qint64> ParseChunkSize(QByteArrayView line);

} // namespace HttpParsing
