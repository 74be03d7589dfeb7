/*
 * Frames messages on a stream socket as an 8-byte header followed by the body. The header holds
 * the type and the body length, both in host byte order. Writer builds bodies from length-prefixed
 * fields, and Reader takes them apart with a failure flag that stays set. Send writes a whole
 * message in one pass. FrameReader gathers one message across non-blocking reads, keeping partial
 * progress between calls, and Receive drives a fresh FrameReader with poll until a deadline.
 * Bodies longer than kMaxBody are refused in both directions.
 */
#include "components/WorkerWire.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace components::wire {

// The four raw bytes in host order; Reader::u32 copies them back the same way.
Writer& Writer::u32(quint32 v) {
    m_data.append(reinterpret_cast<const char*>(&v), sizeof v);
    return *this;
}

Writer& Writer::i64(qint64 v) {
    m_data.append(reinterpret_cast<const char*>(&v), sizeof v);
    return *this;
}

// The prefix counts UTF-8 bytes, not characters: "é" is sent as length 2 and two bytes.
Writer& Writer::text(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    return bytes(utf8.constData(), utf8.size());
}

Writer& Writer::bytes(const char* data, qsizetype size) {
    u32(quint32(size));
    m_data.append(data, size);
    return *this;
}

// The test is written as n > size - m_at so it cannot overflow. With a 6-byte body and m_at 4,
// take(4) fails because 4 > 2. Once failed, every later take fails too, which is what lets callers
// check ok() once at the end.
const char* Reader::take(qsizetype n) {
    if (!m_ok || n < 0 || n > m_body.size() - m_at) {
        m_ok = false;
        return nullptr;
    }
    const char* p = m_body.constData() + m_at;
    m_at += n;
    return p;
}

// Gives 0 when the body is short.
quint32 Reader::u32() {
    quint32 v = 0;
    if (const char* p = take(sizeof v)) std::memcpy(&v, p, sizeof v);
    return v;
}

qint64 Reader::i64() {
    qint64 v = 0;
    if (const char* p = take(sizeof v)) std::memcpy(&v, p, sizeof v);
    return v;
}

// A short body gives an empty view. A good view points into the Reader's body, not a copy.
QByteArrayView Reader::bytes() {
    const quint32 n = u32();
    const char* p = take(qsizetype(n));
    return p ? QByteArrayView(p, qsizetype(n)) : QByteArrayView();
}

// Bytes that are not valid UTF-8 are decoded by QString::fromUtf8 rather than refused.
QString Reader::text() {
    return QString::fromUtf8(bytes());
}

namespace {

// FrameReader takes the type from the first four header bytes and the length from the next four,
// matching this layout.
struct Header {
    quint32 type;
    quint32 length;
};
static_assert(sizeof(Header) == 8);

// MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE. A send of 0 bytes
// counts as failure so the loop cannot spin.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Whether a failed read says the peer has gone: it closed with what we had
// sent still unread, as a process that is killed does.
bool PeerGone(int error) {
    return error == ECONNRESET || error == EPIPE;
}

} // namespace

// The size is checked before it is narrowed to the u32 header field.
bool Send(int fd, quint32 type, const QByteArray& body) {
    if (quint64(body.size()) > kMaxBody) return false;
    const Header h{type, quint32(body.size())};
    // One write for both, so that the peer wakes once for the message.
    QByteArray message(qsizetype(sizeof h) + body.size(), Qt::Uninitialized);
    std::memcpy(message.data(), &h, sizeof h);
    if (!body.isEmpty()) std::memcpy(message.data() + sizeof h, body.constData(), size_t(body.size()));
    return WriteAll(fd, message.constData(), size_t(message.size()));
}

// Resumable: the header, then the body, with counts kept in members across calls. For example, if
// recv yields 5 of the 8 header bytes, the next pass gets EAGAIN and returns Nothing. A later call
// then asks for the remaining 3.
FrameReader::Result FrameReader::Read(int fd, Message& out) {
    for (;;) {
        char* into;
        size_t want;
        if (!m_inBody) {
            into = m_header + m_headerGot;
            want = sizeof m_header - m_headerGot;
        } else {
            into = m_body.data() + m_bodyGot;
            want = size_t(m_body.size() - m_bodyGot);
        }
        if (want > 0) {
            const ssize_t n = ::recv(fd, into, want, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Result::Nothing;
            if (n < 0) return PeerGone(errno) ? Result::Closed : Result::Broken;
            if (n == 0) return Result::Closed;
            if (!m_inBody)
                m_headerGot += size_t(n);
            else
                m_bodyGot += n;
            // Retry at once. A socket that has no more data now returns Nothing on the next recv.
            if (size_t(n) < want) continue;
        }
        if (!m_inBody) {
            quint32 length = 0;
            std::memcpy(&length, m_header + 4, sizeof length);
            // A header claiming more than kMaxBody is refused before any buffer is allocated.
            if (length > kMaxBody) return Result::Broken;
            m_body = QByteArray(qsizetype(length), Qt::Uninitialized);
            m_bodyGot = 0;
            m_inBody = true;
            // A body to read loops back. An empty one is delivered below in the same pass.
            if (length > 0) continue;
        }
        // State is cleared so the next call starts on a fresh header.
        std::memcpy(&out.type, m_header, sizeof out.type);
        out.body = std::move(m_body);
        m_body = QByteArray();
        m_headerGot = 0;
        m_bodyGot = 0;
        m_inBody = false;
        return Result::Message;
    }
}

Received Receive(int fd, Message& out, int timeoutMs) {
    const QDeadlineTimer deadline =
        timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    // A message begun is finished within the same time: a peer that stops
    // halfway is as silent as one that never began.
    FrameReader reader;
    for (;;) {
        switch (reader.Read(fd, out)) {
        case FrameReader::Result::Message:
            return Received::Message;
        case FrameReader::Result::Closed:
            return Received::Closed;
        case FrameReader::Result::Broken:
            return Received::Broken;
        case FrameReader::Result::Nothing:
            break;
        }
        const qint64 left = deadline.remainingTime();
        if (left == 0) return Received::TimedOut;
        pollfd p{fd, POLLIN, 0};
        // remainingTime is -1 for a deadline of Forever, which poll takes as "wait indefinitely".
        // Longer waits are clamped to 1<<30 ms to fit an int. Hangups also wake poll, and the next
        // Read reports them as Closed or Broken.
        const int ready = ::poll(&p, 1, left < 0 ? -1 : int(std::min<qint64>(left, 1 << 30)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Received::Broken;
        if (ready == 0) return Received::TimedOut;
    }
}

// The identifier is fixed at compile time from CORVANE_WORKER_BUILD.
QString BuildId() {
    return QStringLiteral(CORVANE_WORKER_BUILD);
}

} // namespace components::wire
