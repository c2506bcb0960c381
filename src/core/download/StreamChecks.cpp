/*
 * Checks a downloaded body as it streams in, in memory that does not grow with the body.
 * JsonStream runs a byte-by-byte state machine over JSON syntax and UTF-8, keeping only a stack of
 * open brackets. PuzStream buffers the fixed-size puzzle header, then folds the grids and strings
 * into running 16-bit checksums. Callers feed chunks in order and ask Valid or Problem after the
 * last one; Failed and Settled say earlier that more bytes cannot change the answer. PuzStream's
 * parts go Header, Grids, Strings, Clues, Notes, Rest, with AddRun and Add sharing the running
 * sums.
 */
#include "core/download/StreamChecks.h"

#include "core/download/ContentCheck.h"
#include "core/download/PuzLayout.h"

#include <cstring>

namespace {

bool IsDigit(quint8 byte)
{
    return byte >= '0' && byte <= '9';
}

bool IsHex(quint8 byte)
{
    return IsDigit(byte) || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
}

// The puzzle format's checksum step: rotate right by one, then add.
quint16 Step16(quint16 sum, quint8 byte)
{
    // The rotate is done in 16 bits before the add, and the add wraps; e.g. sum 0x0001 with byte
    // 0x02 rotates to 0x8000 and gives 0x8002.
    return quint16(quint16((sum >> 1) | (sum << 15)) + byte);
}

constexpr qsizetype kPuzHeaderRegion = 8;
constexpr int kPuzHeaderStrings = 3; // title, author, copyright

quint16 Le16(const QByteArray& bytes, qsizetype at)
{
    // Little-endian: bytes 0x34 then 0x12 at `at` give 0x1234. Every call here reads from a header
    // already known to be full size.
    return quint16(quint8(bytes.at(at)) | (quint8(bytes.at(at + 1)) << 8));
}

} // namespace

void JsonStream::Feed(QByteArrayView bytes)
{
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (at < end) {
        // Once failed, the rest of the body is skipped: no later byte can undo a failure.
        if (_state == State::Failed) {
            return;
        }
        // Most of a document is the inside of strings: a run of plain bytes there changes nothing
        // and is passed over at once.
        if (_state == State::String && _utf8Left == 0) {
            // Only a quote, a backslash or a byte of 0x80 or more can change the string state.
            // Control bytes are passed over too, which is the leniency the class allows.
            while (at < end && *at != '"' && *at != '\\' && quint8(*at) < 0x80) {
                ++at;
            }
            // A chunk may end mid-string; the state is kept and the next Feed resumes the scan.
            if (at == end) {
                return;
            }
        }
        Step(quint8(*at++));
    }
}

bool JsonStream::Valid() const
{
    // An empty input, or one that stops inside a container, is never valid.
    if (!_open.empty()) {
        return false;
    }
    return _state == State::AfterValue || (_state == State::Number && NumberMayEnd());
}

bool JsonStream::NumberMayEnd() const
{
    // Qt's reader takes "1." as a number too.
    return _number == NumberPart::Zero || _number == NumberPart::Integer || _number == NumberPart::Fraction ||
           _number == NumberPart::Exponent;
}

void JsonStream::StartValue(quint8 byte)
{
    switch (byte) {
    case '{':
    case '[':
        // Depth is checked before the push, so kMaxDepth brackets may be open at once and the next
        // one fails as too deep.
        if (int(_open.size()) >= kMaxDepth) {
            _tooDeep = true;
            Fail();
            return;
        }
        _open.push_back(char(byte));
        _state = byte == '{' ? State::FirstKey : State::FirstInArray;
        return;
    case '"':
        // Not a key, so the closing quote leads to AfterValue rather than Colon.
        _inKey = false;
        _state = State::String;
        return;
    case 't':
    case 'f':
    case 'n':
        _literal = byte == 't' ? "true" : byte == 'f' ? "false" : "null";
        // The first letter has already matched, so matching resumes at index 1; for "null" the
        // next three bytes must be u, l, l.
        _literalAt = 1;
        _state = State::Literal;
        return;
    default:
        if (byte == '-' || IsDigit(byte)) {
            // A leading 0 gets its own part so that a digit after it fails, as in 01; "-0" goes
            // through Sign to Zero.
            _number = byte == '-' ? NumberPart::Sign : byte == '0' ? NumberPart::Zero : NumberPart::Integer;
            _state = State::Number;
            return;
        }
        Fail();
    }
}

void JsonStream::Step(quint8 byte)
{
    switch (_state) {
    case State::Start:
        // A byte-order mark may come first; then the document, which is an object or an array.
        if (_bomAt < 3 && byte == quint8("\xef\xbb\xbf"[_bomAt])) {
            ++_bomAt;
            return;
        }
        // A mark that begins and does not finish fails, e.g. its first byte followed by '{'. Once
        // past the mark, _bomAt stays 3, so a later mark byte is never taken as one.
        if (_bomAt != 0 && _bomAt != 3) {
            Fail();
            return;
        }
        _bomAt = 3;
        if (Blank(byte)) {
            return;
        }
        // Only a container may be the document: a bare string, number or literal at the top fails.
        if (byte != '{' && byte != '[') {
            Fail();
            return;
        }
        StartValue(byte);
        return;
    case State::Value:
        // StartValue fails on a closing bracket, so after a comma "[1,]" is rejected.
        if (!Blank(byte)) {
            StartValue(byte);
        }
        return;
    case State::FirstInArray:
        if (Blank(byte)) {
            return;
        }
        // An empty array: its bracket is popped and the array itself becomes a finished value.
        if (byte == ']') {
            _open.pop_back();
            EndValue();
            return;
        }
        StartValue(byte);
        return;
    case State::FirstKey:
    case State::Key:
        if (Blank(byte)) {
            return;
        }
        // '}' is accepted only right after '{'. After a comma (Key) a key must come, so {"a":1,}
        // fails.
        if (byte == '}' && _state == State::FirstKey) {
            _open.pop_back();
            EndValue();
            return;
        }
        if (byte != '"') {
            Fail();
            return;
        }
        _inKey = true;
        _state = State::String;
        return;
    case State::Colon:
        if (Blank(byte)) {
            return;
        }
        if (byte != ':') {
            Fail();
            return;
        }
        _state = State::Value;
        return;
    case State::AfterValue:
        if (Blank(byte)) {
            return;
        }
        if (_open.empty()) {
            // Only blanks may follow the document.
            Fail();
            return;
        }
        if (byte == ',') {
            // After a comma an object needs a key and an array a value.
            _state = _open.back() == '{' ? State::Key : State::Value;
            return;
        }
        // The closer must match the innermost open bracket, so "[}" fails.
        if ((byte == '}' && _open.back() == '{') || (byte == ']' && _open.back() == '[')) {
            _open.pop_back();
            EndValue();
            return;
        }
        Fail();
        return;
    case State::String:
        // Only the first continuation byte after a lead has a narrowed range; the ones after it
        // are reset to 0x80 through 0xBF.
        if (_utf8Left > 0) {
            if (byte < _utf8Low || byte > _utf8High) {
                Fail();
                return;
            }
            --_utf8Left;
            _utf8Low = 0x80;
            _utf8High = 0xbf;
            return;
        }
        if (byte == '"') {
            _state = _inKey ? State::Colon : State::AfterValue;
            return;
        }
        if (byte == '\\') {
            _state = State::Escape;
            return;
        }
        if (byte < 0x80) {
            return;
        }
        // The lead byte of a sequence: how many follow, and the range of the first that follows
        // (no overlong forms, no surrogates, nothing past U+10FFFF).
        if (byte >= 0xc2 && byte <= 0xdf) {
            // E.g. lead 0xE0 needs its next byte in 0xA0 through 0xBF, and lead 0xF4 needs it in
            // 0x80 through 0x8F.
            _utf8Left = 1;
        } else if (byte >= 0xe0 && byte <= 0xef) {
            _utf8Left = 2;
            _utf8Low = byte == 0xe0 ? 0xa0 : 0x80;
            _utf8High = byte == 0xed ? 0x9f : 0xbf;
        } else if (byte >= 0xf0 && byte <= 0xf4) {
            _utf8Left = 3;
            _utf8Low = byte == 0xf0 ? 0x90 : 0x80;
            _utf8High = byte == 0xf4 ? 0x8f : 0xbf;
        } else {
            // Lone continuation bytes, 0xC0, 0xC1 and leads above 0xF4 fail.
            Fail();
        }
        return;
    case State::Escape:
        if (byte == 'u') {
            _hexLeft = 4;
            _state = State::Unicode;
            return;
        }
        if (byte == '"' || byte == '\\' || byte == '/' || byte == 'b' || byte == 'f' || byte == 'n' || byte == 'r' ||
            byte == 't') {
            _state = State::String;
            return;
        }
        Fail();
        return;
    case State::Unicode:
        if (!IsHex(byte)) {
            Fail();
            return;
        }
        if (--_hexLeft == 0) {
            _state = State::String;
        }
        return;
    case State::Number:
        // A number has no end marker. It ends at the first byte that cannot continue it, and that
        // byte is then stepped again as the byte after the value.
        switch (_number) {
        case NumberPart::Sign:
            if (!IsDigit(byte)) {
                Fail();
                return;
            }
            _number = byte == '0' ? NumberPart::Zero : NumberPart::Integer;
            return;
        case NumberPart::Zero:
        case NumberPart::Integer:
            // After a leading 0 a digit fails (01); after other digits more digits continue.
            if (IsDigit(byte) && _number == NumberPart::Integer) {
                return;
            }
            if (IsDigit(byte)) {
                Fail();
                return;
            }
            // '.' moves to Fraction even with no digit after it, so "1." and "1.e5" pass.
            if (byte == '.') {
                _number = NumberPart::Fraction;
                return;
            }
            break;
        case NumberPart::Fraction:
            if (IsDigit(byte)) {
                return;
            }
            break;
        case NumberPart::ExpSign:
            // When the byte is not a sign it falls through to ExpFirst. So both 1e5 and 1e+5 reach
            // Exponent, while "1e" or "1e+" followed by anything but a digit fails.
            if (byte == '+' || byte == '-') {
                _number = NumberPart::ExpFirst;
                return;
            }
            [[fallthrough]];
        case NumberPart::ExpFirst:
            if (!IsDigit(byte)) {
                Fail();
                return;
            }
            _number = NumberPart::Exponent;
            return;
        case NumberPart::Exponent:
            if (IsDigit(byte)) {
                return;
            }
            // The exponent ends like the general case: e.g. the ',' of "1e5,2" is stepped again in
            // AfterValue.
            EndValue();
            Step(byte);
            return;
        }
        // 'e' or 'E' is reached from Zero, Integer or Fraction, so 0e1, 1e1 and 1.5e1 pass.
        if ((byte == 'e' || byte == 'E') && _number != NumberPart::Exponent) {
            _number = NumberPart::ExpSign;
            return;
        }
        // The number ended with the byte before: this one follows it.
        EndValue();
        // The re-step recurses only once: the state is now AfterValue, which never calls Step
        // again.
        Step(byte);
        return;
    case State::Literal:
        if (byte != quint8(_literal[_literalAt])) {
            Fail();
            return;
        }
        // _literal ends with a NUL, so once the last letter matches, the next read is '\0' and the
        // literal is a whole value.
        if (_literal[++_literalAt] == '\0') {
            EndValue();
        }
        return;
    case State::Failed:
        return;
    }
}

void PuzStream::Feed(QByteArrayView bytes)
{
    qsizetype i = 0;
    while (i < bytes.size()) {
        switch (_part) {
        case Part::Header: {
            // The take is only what the header still lacks, so bytes past the header in this chunk
            // are left for the grids.
            const qsizetype take = qMin(bytes.size() - i, PuzLayout::kHeaderBytes - _header.size());
            _header.append(bytes.sliced(i, take));
            i += take;
            if (_header.size() == PuzLayout::kHeaderBytes) {
                // HeaderDone then picks the next part, and the rest of this chunk goes through
                // AddRun, one part's run at a time.
                HeaderDone();
            }
            break;
        }
        case Part::Rest:
            // Rest ignores every later byte, whether the header was good or not.
            return;
        default:
            // AddRun takes at least one byte, so the loop always moves on.
            i += AddRun(bytes.sliced(i));
            break;
        }
    }
}

qsizetype PuzStream::AddRun(QByteArrayView bytes)
{
    // Whole runs at a time: the grids' bytes up to their end, and a string's bytes up to its NUL,
    // go through the checksums in tight loops; each NUL goes through Add, which moves on.
    const auto* p = reinterpret_cast<const quint8*>(bytes.data());
    const qsizetype n = bytes.size();
    if (_part == Part::Grids) {
        // The first half of the grid bytes goes into _solutionSum and the second into _gridSum,
        // and both go into the file sum. E.g. a 15 by 15 puzzle has 450 grid bytes, 225 in each
        // half.
        const qint64 half = _gridBytes / 2;
        qsizetype k = 0;
        quint16 file = _running.file;
        // Each loop stops at its half's end or the chunk's end; a chunk that splits the grids
        // resumes from _gridAt on the next call.
        for (quint16 sum = _solutionSum; k < n && _gridAt + k < half; ++k) {
            sum = Step16(sum, p[k]);
            file = Step16(file, p[k]);
            _solutionSum = sum;
        }
        for (quint16 sum = _gridSum; k < n && _gridAt + k < _gridBytes; ++k) {
            sum = Step16(sum, p[k]);
            file = Step16(file, p[k]);
            _gridSum = sum;
        }
        _running.file = file;
        _gridAt += k;
        if (_gridAt == _gridBytes) {
            _part = Part::Strings;
        }
        return k;
    }
    // For string parts the run reaches to the first NUL or the chunk's end, and its bytes go into
    // both the file and the string sums.
    const void* nul = std::memchr(p, 0, size_t(n));
    const qsizetype run = nul ? static_cast<const quint8*>(nul) - p : n;
    quint16 file = _running.file;
    quint16 strings = _running.strings;
    for (qsizetype k = 0; k < run; ++k) {
        file = Step16(file, p[k]);
        strings = Step16(strings, p[k]);
    }
    _running = {file, strings};
    if (_part != Part::Clues) {
        _stringLength += run;
    }
    if (!nul) {
        return run;
    }
    // Add decides whether the NUL is summed and which part follows.
    Add(0);
    return run + 1;
}

void PuzStream::HeaderDone()
{
    // Without the magic bytes nothing more is read, and Problem reports "not a puz file".
    const bool magic = QByteArrayView(_header).sliced(PuzLayout::kMagicAt, sizeof PuzLayout::kMagic) ==
                       QByteArrayView(PuzLayout::kMagic, sizeof PuzLayout::kMagic);
    // Width and height are one byte each, so the area is at most 255 times 255. A zero area marks
    // the header as unfit, and the two grids take two bytes per cell.
    const qint64 area = qint64(quint8(_header.at(PuzLayout::kWidthAt))) * quint8(_header.at(PuzLayout::kHeightAt));
    if (!magic || area == 0) {
        _unfit = area == 0;
        _part = Part::Rest;
        return;
    }
    _gridBytes = 2 * area;
    _clueCount = Le16(_header, PuzLayout::kClueCountAt);
    // The header sum covers the 8 bytes from the width on. It also seeds the file sum, which goes
    // on through the grids and strings.
    _headerSum = ContentCheck::PuzChecksum(QByteArrayView(_header).sliced(PuzLayout::kWidthAt, kPuzHeaderRegion));
    _running.file = _headerSum;
    _part = Part::Grids;
}

void PuzStream::Add(quint8 byte)
{
    switch (_part) {
    case Part::Grids:
        if (_gridAt < _gridBytes / 2) {
            _solutionSum = Step16(_solutionSum, byte);
        } else {
            _gridSum = Step16(_gridSum, byte);
        }
        _running.file = Step16(_running.file, byte);
        if (++_gridAt == _gridBytes) {
            _part = Part::Strings;
        }
        return;
    case Part::Strings:
    case Part::Notes:
        if (byte != 0) {
            _running = {Step16(_running.file, byte), Step16(_running.strings, byte)};
            ++_stringLength;
            return;
        }
        // A string's NUL counts when the string is not empty.
        if (_stringLength > 0) {
            _running = {Step16(_running.file, 0), Step16(_running.strings, 0)};
        }
        _stringLength = 0;
        // The notes are the last string; their NUL settles the check.
        if (_part == Part::Notes) {
            _withNotes = _running;
            _notesEnded = true;
            _part = Part::Rest;
        } else if (++_stringIndex == kPuzHeaderStrings) {
            _stringIndex = 0;
            _part = Part::Clues;
            if (_clueCount == 0) {
                _withoutNotes = _running;
                _part = Part::Notes;
            }
        }
        return;
    case Part::Clues:
        // Clue bytes go into both sums, but a clue's NUL goes into neither. The last clue's NUL
        // records the sums without notes.
        if (byte != 0) {
            _running = {Step16(_running.file, byte), Step16(_running.strings, byte)};
            return;
        }
        if (++_stringIndex == _clueCount) {
            _withoutNotes = _running;
            _part = Part::Notes;
        }
        return;
    case Part::Header:
    case Part::Rest:
        return;
    }
}

QString PuzStream::Problem() const
{
    // Checked here too, since a body shorter than the header never reaches HeaderDone.
    if (_header.size() < PuzLayout::kHeaderBytes ||
        QByteArrayView(_header).sliced(PuzLayout::kMagicAt, sizeof PuzLayout::kMagic) !=
            QByteArrayView(PuzLayout::kMagic, sizeof PuzLayout::kMagic)) {
        return QStringLiteral("not a puz file");
    }
    // Every string up to the clues' last must end, and notes that begin must end too.
    const bool fits = !_unfit && (_part == Part::Rest || (_part == Part::Notes && _stringLength == 0));
    if (!fits) {
        return QStringLiteral("puz header does not fit the file");
    }
    // The stored header checksum is the little-endian value at kHeaderChecksumAt.
    if (Le16(_header, PuzLayout::kHeaderChecksumAt) != _headerSum) {
        return QStringLiteral("puz checksums do not match");
    }
    // Writers of version 1.3 and later count the notes; older files are seen both ways.
    for (const bool withNotes : {true, false}) {
        // When the notes never ended, both passes use the sums without notes; otherwise the first
        // pass tries the sums with them.
        const Sums sums = withNotes && _notesEnded ? _withNotes : _withoutNotes;
        const quint16 parts[4] = {_headerSum, _solutionSum, _gridSum, sums.strings};
        const char low[] = "ICHE";
        const char high[] = "ATED";
        bool masked = true;
        for (int i = 0; i < 4; ++i) {
            // Each of the four partial sums is checked twice. Its low byte XOR low[i] must equal
            // the byte at kMaskedLowAt + i, and its high byte XOR high[i] the byte at
            // kMaskedHighAt + i.
            masked = masked && quint8(_header.at(PuzLayout::kMaskedLowAt + i)) == quint8(low[i] ^ (parts[i] & 0xff)) &&
                     quint8(_header.at(PuzLayout::kMaskedHighAt + i)) == quint8(high[i] ^ (parts[i] >> 8));
        }
        // In the same pass, the file sum must match the little-endian value at offset 0 and all
        // eight masked bytes must match.
        if (Le16(_header, 0) == sums.file && masked) {
            return QString();
        }
    }
    return QStringLiteral("puz checksums do not match");
}
