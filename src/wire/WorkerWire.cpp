#include "wire/WorkerWire.h"

#include "wire/WorkerMessages.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace wire {

Writer& Writer::u32(quint32 v) {
    m_data.append(reinterpret_cast<const char*>(&v), sizeof v);
    return *this;
}

Writer& Writer::i64(qint64 v) {
    m_data.append(reinterpret_cast<const char*>(&v), sizeof v);
    return *this;
}

Writer& Writer::text(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    return bytes(utf8.constData(), utf8.size());
}

Writer& Writer::bytes(const char* data, qsizetype size) {
    u32(quint32(size));
    m_data.append(data, size);
    return *this;
}

const char* Reader::take(qsizetype n) {
    if (!m_ok || n < 0 || n > m_body.size() - m_at) {
        m_ok = false;
        return nullptr;
    }
    const char* p = m_body.constData() + m_at;
    m_at += n;
    return p;
}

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

QByteArrayView Reader::bytes() {
    const quint32 n = u32();
    const char* p = take(qsizetype(n));
    return p ? QByteArrayView(p, qsizetype(n)) : QByteArrayView();
}

QString Reader::text() {
    return QString::fromUtf8(bytes());
}

namespace {

struct Header {
    quint32 type;
    quint32 length;
};
static_assert(sizeof(Header) == 8);

// Sends all the bytes; the `count` descriptors `passed` go with the first of them.
bool WriteAll(int fd, const char* data, size_t size, const int* passed = nullptr, int count = 0) {
    if (count > 0 && size > 0) {
        iovec iov{const_cast<char*>(data), size};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxPassed)] = {};
        msghdr m{};
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = CMSG_SPACE(sizeof(int) * size_t(count));
        cmsghdr* c = CMSG_FIRSTHDR(&m);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * size_t(count));
        std::memcpy(CMSG_DATA(c), passed, sizeof(int) * size_t(count));
        ssize_t n;
        do
            n = ::sendmsg(fd, &m, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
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

// Room for the descriptors of a message: a peer that sends more with one
// piece has them closed by the system, and those past a message's share
// are closed here.
constexpr size_t kControlFds = kMaxPassed;

// recv, but any descriptors that come along are taken: the first into
// `passed` while it holds none, then into `more` up to kMaxPassed in all,
// every other one closed at once.
ssize_t Recv(int fd, char* into, size_t size, int flags, files::Descriptor& passed,
             std::vector<files::Descriptor>& more) {
    iovec iov{into, size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kControlFds)];
    msghdr m{};
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &m, flags | MSG_CMSG_CLOEXEC);
    if (n < 0) return n;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int got = -1;
            std::memcpy(&got, CMSG_DATA(c) + i * sizeof(int), sizeof got);
            if (!passed)
                passed.reset(got);
            else if (more.size() + 1 < size_t(kMaxPassed))
                more.emplace_back(got);
            else
                ::close(got);
        }
    }
    return n;
}

} // namespace

bool Send(int fd, quint32 type, const QByteArray& body) {
    return Send(fd, type, body, nullptr, 0);
}

bool Send(int fd, quint32 type, const QByteArray& body, int passed) {
    return Send(fd, type, body, &passed, passed >= 0 ? 1 : 0);
}

bool Send(int fd, quint32 type, const QByteArray& body, const int* passed, int count) {
    if (quint64(body.size()) > kMaxBody || count < 0 || count > kMaxPassed) return false;
    const Header h{type, quint32(body.size())};
    // One write for both, so that the peer wakes once for the message.
    QByteArray message(qsizetype(sizeof h) + body.size(), Qt::Uninitialized);
    std::memcpy(message.data(), &h, sizeof h);
    if (!body.isEmpty()) std::memcpy(message.data() + sizeof h, body.constData(), size_t(body.size()));
    return WriteAll(fd, message.constData(), size_t(message.size()), passed, count);
}

FrameReader::FrameReader(size_t readAhead)
    : m_ahead(readAhead > 0 ? new char[readAhead] : nullptr), m_aheadSize(readAhead) {}

// Up to `want` bytes of the message being read: from what was read ahead,
// else from the socket (through the read-ahead when it is smaller).
ssize_t FrameReader::Take(int fd, char* into, size_t want, int flags) {
    if (m_aheadAt == m_aheadEnd && m_aheadSize > want) {
        const ssize_t n = Recv(fd, m_ahead.get(), m_aheadSize, flags, m_fd, m_more);
        if (n <= 0) return n;
        if (m_fd || !m_more.empty()) {
            errno = EPROTO;
            return -1;
        }
        m_aheadAt = 0;
        m_aheadEnd = size_t(n);
    }
    if (m_aheadAt < m_aheadEnd) {
        const size_t n = std::min(want, m_aheadEnd - m_aheadAt);
        std::memcpy(into, m_ahead.get() + m_aheadAt, n);
        m_aheadAt += n;
        return ssize_t(n);
    }
    return Recv(fd, into, want, flags, m_fd, m_more);
}

bool FrameReader::WaitsInSlices(int fd) {
    if (!m_slices && m_aheadSize > 0) {
        timeval slice{0, kWaitSliceMs * 1000};
        m_slices = ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice) == 0;
    }
    return m_slices;
}

FrameReader::Result FrameReader::Read(int fd, Message& out, bool wait) {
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
            const ssize_t n = Take(fd, into, want, wait ? 0 : MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Result::Nothing;
            if (n < 0) return PeerGone(errno) ? Result::Closed : Result::Broken;
            if (n == 0) return Result::Closed;
            if (!m_inBody)
                m_headerGot += size_t(n);
            else
                m_bodyGot += n;
            if (size_t(n) < want) continue;
        }
        if (!m_inBody) {
            quint32 type = 0;
            quint32 length = 0;
            std::memcpy(&type, m_header, sizeof type);
            std::memcpy(&length, m_header + 4, sizeof length);
            // A message of no type of ours, or longer than its type may be:
            // not one byte more is read.
            if (qint64(length) > MaxBody(type)) return Result::Broken;
            m_body = QByteArray(qsizetype(length), Qt::Uninitialized);
            m_bodyGot = 0;
            m_inBody = true;
            if (length > 0) continue;
        }
        std::memcpy(&out.type, m_header, sizeof out.type);
        out.body = std::move(m_body);
        out.fd = std::move(m_fd);
        // Only a batch takes several; any more with another message are closed.
        out.more = out.type == kExamineBatch ? std::move(m_more) : std::vector<files::Descriptor>();
        m_more.clear();
        m_body = QByteArray();
        m_headerGot = 0;
        m_bodyGot = 0;
        m_inBody = false;
        return Result::Message;
    }
}

Received Receive(int fd, Message& out, int timeoutMs) {
    FrameReader reader;
    return Receive(fd, out, timeoutMs, reader);
}

namespace {

// What a read of the reader came to, for Receive: nothing yet, or how it ended.
std::optional<Received> ReceivedOf(FrameReader::Result r) {
    switch (r) {
    case FrameReader::Result::Message:
        return Received::Message;
    case FrameReader::Result::Closed:
        return Received::Closed;
    case FrameReader::Result::Broken:
        return Received::Broken;
    case FrameReader::Result::Nothing:
        break;
    }
    return std::nullopt;
}

} // namespace

Received Receive(int fd, Message& out, int timeoutMs, FrameReader& reader) {
    const QDeadlineTimer deadline =
        timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    // A message begun is finished within the same time: a peer that stops
    // halfway is as silent as one that never began. An answer seldom is there
    // already: it is waited for first, rather than tried for, waited for and
    // tried for again, unless it may have been read ahead.
    out.fd.reset();
    out.more.clear();
    // Without a deadline the reading itself waits (on a socket that
    // cannot, the poll below does).
    const bool untimed = timeoutMs < 0;
    if (!untimed && reader.HasReadAhead())
        if (const std::optional<Received> r = ReceivedOf(reader.Read(fd, out))) return *r;
    for (;;) {
        if (untimed)
            if (const std::optional<Received> r = ReceivedOf(reader.Read(fd, out, true))) return *r;
        const qint64 left = deadline.remainingTime();
        // A wait of a slice or more is a read that waits a slice at most:
        // one call for an answer, where a poll and a read would be two. A
        // shorter one is polled, so that it ends on time.
        if (!untimed && left >= FrameReader::kWaitSliceMs && reader.WaitsInSlices(fd)) {
            if (const std::optional<Received> r = ReceivedOf(reader.Read(fd, out, true))) return *r;
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, left < 0 ? -1 : int(std::min<qint64>(left, 1 << 30)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Received::Broken;
        if (ready == 0) return Received::TimedOut;
        if (const std::optional<Received> r = ReceivedOf(reader.Read(fd, out))) return *r;
    }
}

QString BuildId() {
    return QStringLiteral(CORVANE_WORKER_BUILD);
}

} // namespace wire
