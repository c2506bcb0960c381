#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <vector>

// Checks of a downloaded body that need all of it, made piece by piece as the body is read, in
// memory that does not grow with the body. Pure: the caller feeds the bytes in order.

// Whether the bytes are one JSON document: an object or an array (at most kMaxDepth deep), with
// blanks around it and a byte-order mark before it allowed. As lenient as Qt's own reader where
// it is lenient (a raw control character inside a string, a fraction without digits after its
// point); strict on UTF-8.
class JsonStream
{
public:
    static constexpr int kMaxDepth = 1024;

    void Feed(QByteArrayView bytes);
    // Everything has been fed: the document is whole and nothing but blanks follows it.
    bool Valid() const;
    // It failed by going deeper than kMaxDepth.
    bool TooDeep() const { return _tooDeep; }
    // Nothing fed from now on can make it valid.
    bool Failed() const { return _state == State::Failed; }

private:
    enum class State
    {
        Start,        // before the document (a byte-order mark may come)
        Value,        // a value must come
        FirstInArray, // after "[": a value or "]"
        FirstKey,     // after "{": a key or "}"
        Key,          // after "," in an object: a key
        Colon,        // after a key
        AfterValue,   // "," or the container's end; at the top, blanks only
        String,
        Escape,
        Unicode,
        Number,
        Literal,
        Failed,
    };
    enum class NumberPart
    {
        Sign,     // after "-": a digit must come
        Zero,     // a leading 0: no digit may follow
        Integer,  // digits
        Fraction, // after ".": digits
        ExpSign,  // after "e": a sign or a digit
        ExpFirst, // after the exponent's sign: a digit
        Exponent, // the exponent's digits
    };

    void Step(quint8 byte);
    bool Blank(quint8 byte) const { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }
    void StartValue(quint8 byte);
    void EndValue() { _state = State::AfterValue; }
    bool NumberMayEnd() const;
    void Fail() { _state = State::Failed; }

    State _state = State::Start;
    std::vector<char> _open; // '{' and '[' still open, innermost last
    bool _inKey = false;
    bool _tooDeep = false;
    int _hexLeft = 0;
    // UTF-8 inside a string: continuation bytes still due, and the range the next one must be in.
    int _utf8Left = 0;
    quint8 _utf8Low = 0x80;
    quint8 _utf8High = 0xbf;
    NumberPart _number = NumberPart::Integer;
    const char* _literal = nullptr;
    int _literalAt = 0;
    int _bomAt = 0;
};

// Whether the bytes are a puzzle file whose sizes fit and whose checksums match (the same rules
// ContentCheck states), read in one pass: only the header is kept, the grids and the strings
// are summed as they pass.
class PuzStream
{
public:
    void Feed(QByteArrayView bytes);
    // Why the whole body is no good puzzle file ("not a puz file", "puz header does not fit the
    // file", "puz checksums do not match"); empty when it is one.
    QString Problem() const;
    // Everything the check looks at has passed: bytes fed from now on change nothing.
    bool Settled() const { return _part == Part::Rest; }

private:
    enum class Part
    {
        Header,
        Grids,
        Strings, // title, author, copyright
        Clues,
        Notes,
        Rest, // whatever follows the notes
    };
    struct Sums
    {
        quint16 file = 0;
        quint16 strings = 0;
    };
    void HeaderDone();
    void Add(quint8 byte);
    // Takes the bytes of one part from the start of `bytes`; returns how many it took (at least one).
    qsizetype AddRun(QByteArrayView bytes);

    QByteArray _header;
    Part _part = Part::Header;
    bool _unfit = false;
    qint64 _gridBytes = 0;
    qint64 _gridAt = 0;
    int _clueCount = 0;
    int _stringIndex = 0; // of title, author, copyright; then of the clues
    qint64 _stringLength = 0;
    quint16 _headerSum = 0;
    quint16 _solutionSum = 0;
    quint16 _gridSum = 0;
    Sums _running;
    // After the clues: the sums without the notes, and with them once they ended.
    Sums _withoutNotes;
    Sums _withNotes;
    bool _notesEnded = false;
};
