/*
 * Drives a CDDBP lookup as a line-by-line state machine. Feed gathers bytes into lines, checks
 * their size and decodes each one before passing it to handleLine. handleLine acts on the current
 * state: it asks for the next command through send, gives up through fail, or collects the entry's
 * keys until the closing dot, when finishEntry builds the Entry. The states run Banner, Hello,
 * Proto, Query, then either QueryList or Read directly, then ReadBody and Over. Every step the
 * client must take is appended to the caller's list in order, and once fail or finishEntry sets
 * Over no further step is produced.
 */
#include "discs/CddbSession.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace discs {

namespace {

// A whole entry is a few kilobytes; anything far beyond is not a CDDB answer.
constexpr qint64 kMaxAnswerBytes = 1024 * 1024;
// Room for kMaxLineChars characters of up to four UTF-8 bytes, and the line end.
constexpr qint64 kMaxLineBytes = CddbSession::kMaxLineChars * 4 + 2;
// Track numbers of an entry: TTITLE0 to TTITLE98.
constexpr int kMaxTracks = 99;

// Returns the three leading digits as a number when they are followed by nothing, a space or a
// hyphen, and -1 otherwise. So "210 Found exact matches" gives 210, while "21" and "200abc" both
// give -1.
int replyCode(const QString& line) {
    if (line.size() < 3) return -1;
    for (int i = 0; i < 3; ++i)
        if (!line.at(i).isDigit()) return -1;
    if (line.size() > 3 && line.at(3) != QLatin1Char(' ') && line.at(3) != QLatin1Char('-')) return -1;
    return line.left(3).toInt();
}

// "\n", "\t" and "\\" stand for themselves inside xmcd values.
QString unescape(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash as the last character has nothing to escape and is kept as it is. Any
        // escaped character other than n or t stands for itself, so a doubled backslash gives one
        // backslash and "a\tb" gives a real tab between a and b.
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar n = value.at(++i);
            if (n == QLatin1Char('n'))
                out += QLatin1Char('\n');
            else if (n == QLatin1Char('t'))
                out += QLatin1Char('\t');
            else
                out += n;
        } else {
            out += c;
        }
    }
    return out;
}

// Reads a match as "<category> <eight hex digits> <anything>". The id is lowered, so the read
// command always sends it in one case. It returns false and leaves both outputs untouched when the
// line does not fit, e.g. an id of seven digits.
bool parseMatch(const QString& text, QString* category, QString* discId) {
    static const QRegularExpression re(QStringLiteral("^(\\S+)\\s+([0-9A-Fa-f]{8})(\\s.*)?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return false;
    *category = m.captured(1);
    *discId = m.captured(2).toLower();
    return true;
}

} // namespace

CddbSession::CddbSession(const QString& hello, const QString& query) : m_hello(hello), m_query(query) {}

// Decodes as UTF-8 and falls back to Latin-1 when the bytes are not valid UTF-8, so entries stored
// in a single-byte encoding still read. The Stateless flag keeps each line independent of the one
// before.
QString CddbSession::DecodeLine(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(bytes);
    if (utf8.hasError()) s = QString::fromLatin1(bytes);
    return s;
}

// Over is set before the step is appended, so Feed's loop stops, later bytes are ignored and the
// Fail step is the last one given.
void CddbSession::fail(qint32 code, const QString& message, QList<Step>& steps) {
    m_state = State::Over;
    steps.append({StepKind::Fail, message, code});
}

// Moves to the state that expects the answer to this command, then asks the caller to send it.
void CddbSession::send(const QString& command, State next, QList<Step>& steps) {
    m_state = next;
    steps.append({StepKind::Send, command, 0});
}

// m_received counts every byte fed, not only those still buffered, so the 1 MiB limit covers the
// whole conversation. Lines are taken one at a time until no whole line is left or the session
// ends; a partial line waits in m_buffer for the next call.
void CddbSession::Feed(const QByteArray& bytes, QList<Step>& steps) {
    if (m_state == State::Over) return;
    m_received += bytes.size();
    m_buffer += bytes;
    while (m_state != State::Over) {
        if (m_received > kMaxAnswerBytes) {
            fail(ErrProtocol, QStringLiteral("The FreeDB server's answer is too long."), steps);
            return;
        }
        const qsizetype eol = m_buffer.indexOf('\n');
        if (eol < 0) {
            // Without a line end yet, the pending bytes are refused only once they alone exceed
            // the longest allowed line. kMaxLineBytes is 256 × 4 + 2 = 1,026, so 1,027 bytes with
            // no newline fail.
            if (m_buffer.size() > kMaxLineBytes)
                fail(ErrProtocol,
                     QStringLiteral("The FreeDB server sent a line longer than the protocol allows."), steps);
            return;
        }
        QByteArray raw = m_buffer.left(eol);
        m_buffer.remove(0, eol + 1);
        // A CR before the LF is dropped, so lines read the same whether the server ends them with
        // CRLF or LF.
        if (raw.endsWith('\r')) raw.chop(1);
        if (raw.size() > kMaxLineBytes) {
            fail(ErrProtocol,
                 QStringLiteral("The FreeDB server sent a line longer than the protocol allows."), steps);
            return;
        }
        const QString line = DecodeLine(raw);
        // The byte limit allows for four-byte characters; the character count is the protocol's
        // own limit. A line of 300 ASCII bytes passes the byte check (300 ≤ 1,026) but fails here
        // (300 > 256).
        if (line.size() > kMaxLineChars) {
            fail(ErrProtocol,
                 QStringLiteral("The FreeDB server sent a line longer than the protocol allows."), steps);
            return;
        }
        // handleLine returns false when the session ended or failed, which also leaves Feed.
        if (!handleLine(line, steps)) return;
    }
}

bool CddbSession::handleLine(const QString& line, QList<Step>& steps) {
    // Every unexpected reply fails with the protocol code and at most the first 80 characters of
    // the line, then returns false so Feed stops.
    auto protocolError = [this, &steps](const QString& what) {
        fail(ErrProtocol, "The FreeDB server gave an unexpected answer: " + what.left(80), steps);
        return false;
    };
    switch (m_state) {
    case State::Banner: {
        const int code = replyCode(line);
        if (code == 200 || code == 201) {
            steps.append({StepKind::State, QStringLiteral("Connected."), 0});
            send(m_hello, State::Hello, steps);
            return true;
        }
        if (code >= 430 && code < 440) {
            fail(ErrConnection, "The FreeDB server refuses connections: " + line.left(80), steps);
            return false;
        }
        return protocolError(line);
    }
    case State::Hello: {
        const int code = replyCode(line);
        // 402 is taken like 200, so the lookup still goes on to set the protocol level.
        if (code != 200 && code != 402) return protocolError(line);
        send(QStringLiteral("proto 6"), State::Proto, steps);
        return true;
    }
    case State::Proto: {
        const int code = replyCode(line);
        // A server without level 6 answers 501; it then speaks an older level.
        if (code != 200 && code != 201 && code != 501 && code != 502) return protocolError(line);
        steps.append({StepKind::State, QStringLiteral("Looking up the disc..."), 0});
        send(m_query, State::Query, steps);
        return true;
    }
    case State::Query: {
        const int code = replyCode(line);
        // 200 carries a single match on the same line. For example, "200 rock 7a0b1c09 Artist /
        // Album" sends "cddb read rock 7a0b1c09" straight away.
        if (code == 200) {
            if (!parseMatch(line.mid(4), &m_category, &m_discId)) return protocolError(line);
            send("cddb read " + m_category + ' ' + m_discId, State::Read, steps);
            return true;
        }
        // 210 and 211 announce a list of matches, one per line, ended by a line holding only a
        // dot.
        if (code == 210 || code == 211) {
            m_state = State::QueryList;
            return true;
        }
        if (code == 202) {
            fail(ErrNoMatch, QStringLiteral("The FreeDB database has no entry for this disc."), steps);
            return false;
        }
        return protocolError(line);
    }
    case State::QueryList:
        if (line == QLatin1String(".")) {
            // A list that held no match before its dot is treated like the server's own no-match
            // answer.
            if (m_discId.isEmpty()) {
                fail(ErrNoMatch, QStringLiteral("The FreeDB database has no entry for this disc."), steps);
                return false;
            }
            send("cddb read " + m_category + ' ' + m_discId, State::Read, steps);
            return true;
        }
        // The first match is taken; the others are read past.
        if (m_discId.isEmpty() && !parseMatch(line, &m_category, &m_discId)) return protocolError(line);
        return true;
    case State::Read: {
        const int code = replyCode(line);
        // Only 210 opens the entry body; 401 ends the lookup as no match.
        if (code == 210) {
            steps.append({StepKind::State, QStringLiteral("Reading the entry..."), 0});
            m_state = State::ReadBody;
            return true;
        }
        if (code == 401) {
            fail(ErrNoMatch, QStringLiteral("The FreeDB database has no entry for this disc."), steps);
            return false;
        }
        return protocolError(line);
    }
    case State::ReadBody: {
        if (line == QLatin1String(".")) {
            finishEntry(steps);
            return false;
        }
        // Blank lines and comment lines are skipped. Any other line needs a non-empty key before
        // an '=', so a line starting with '=' fails.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) return true;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) return protocolError(line);
        const QString key = line.left(eq).trimmed().toUpper();
        const QString value = unescape(line.mid(eq + 1));
        // Repeated keys are joined in order, so a value split over several lines comes back whole.
        // Keys other than these four kinds are read past.
        if (key == QLatin1String("DTITLE")) {
            m_dtitle += value;
        } else if (key == QLatin1String("DYEAR")) {
            m_year += value;
        } else if (key == QLatin1String("DGENRE")) {
            m_genre += value;
        } else if (key.startsWith(QLatin1String("TTITLE"))) {
            bool ok = false;
            const int n = key.mid(6).toInt(&ok);
            // TTITLE numbers must run from 0 to 98; a bare TTITLE, a non-number or 99 ends the
            // lookup. Gaps become empty titles, so TTITLE2 alone gives three titles.
            if (!ok || n < 0 || n >= kMaxTracks) return protocolError(line);
            while (m_titles.size() <= n)
                m_titles << QString();
            m_titles[n] += value;
        }
        return true;
    }
    case State::Over:
        return false;
    }
    return false;
}

// An entry with neither a disc title nor any track title is refused. DTITLE "Artist / Album" is
// split at its first " / "; without one, artist and album both take the whole title. Each track
// starts with the disc's artist, and only when that artist begins with "Various" (any case) is a
// track title split the same way. For example, TTITLE0 "A / B" then gives artist A and title B.
void CddbSession::finishEntry(QList<Step>& steps) {
    if (m_dtitle.trimmed().isEmpty() && m_titles.isEmpty()) {
        fail(ErrProtocol, QStringLiteral("The FreeDB entry holds no titles."), steps);
        return;
    }
    m_state = State::Over;
    QString artist = m_dtitle.trimmed();
    QString album = artist;
    const qsizetype slash = m_dtitle.indexOf(QLatin1String(" / "));
    if (slash >= 0) {
        artist = m_dtitle.left(slash).trimmed();
        album = m_dtitle.mid(slash + 3).trimmed();
    }
    // Only a compilation names each track's artist in its title ("Artist / Title").
    const bool various = artist.startsWith(QLatin1String("Various"), Qt::CaseInsensitive);
    m_entry = Entry{artist, album, {}};
    for (const QString& text : std::as_const(m_titles)) {
        Track t{artist, text.trimmed()};
        const qsizetype sep = t.title.indexOf(QLatin1String(" / "));
        if (various && sep > 0) {
            t.artist = t.title.left(sep).trimmed();
            t.title = t.title.mid(sep + 3).trimmed();
        }
        m_entry.tracks.append(t);
    }
    steps.append({StepKind::Entry, QString(), 0});
}

} // namespace discs
