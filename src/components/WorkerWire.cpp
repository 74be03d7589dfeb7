#include "components/WorkerWire.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace components::wire {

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

// Sends all the bytes; `passed` (when not -1) goes with the first of them.
bool WriteAll(int fd, const char* data, size_t size, int passed = -1) {
    if (passed >= 0 && size > 0) {
        iovec iov{const_cast<char*>(data), size};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr m{};
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&m);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &passed, sizeof passed);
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

// Room for a few descriptors: a peer that sends more with one piece has
// them closed by the system, and those that fit are closed here.
constexpr size_t kControlFds = 4;

// recv, but any descriptors that come along are taken: the first into
// `passed` while it holds none, every other one closed at once.
ssize_t Recv(int fd, char* into, size_t size, int flags, files::Descriptor& passed) {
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
            else
                ::close(got);
        }
    }
    return n;
}

// Reads exactly size bytes unless the deadline passes or the peer goes. A
// peer that goes halfway through a message has gone (killed while it
// answered, say), not said something broken.
Received ReadAll(int fd, char* into, size_t size, const QDeadlineTimer& deadline, files::Descriptor& passed,
                 bool awaited) {
    size_t done = 0;
    while (done < size && deadline.isForever()) {
        // No deadline (a worker waiting for its next request): one call that
        // waits, rather than a try, a poll and another try.
        const ssize_t n = Recv(fd, into + done, size - done, 0, passed);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n == 0) return Received::Closed;
        if (errno == EINTR) continue;
        return PeerGone(errno) ? Received::Closed : Received::Broken;
    }
    // A message's header is waited for first: an answer seldom is there
    // already, and a try that finds nothing costs a call. The rest of a
    // message mostly came with it, and is taken without waiting.
    bool tryFirst = done > 0 || !awaited || deadline.hasExpired();
    while (done < size) {
        if (tryFirst) {
            const ssize_t now = Recv(fd, into + done, size - done, MSG_DONTWAIT, passed);
            if (now > 0) {
                done += size_t(now);
                continue;
            }
            if (now == 0) return Received::Closed;
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return PeerGone(errno) ? Received::Closed : Received::Broken;
        }
        tryFirst = true;
        const qint64 left = deadline.remainingTime();
        if (left == 0) return Received::TimedOut;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, left < 0 ? -1 : int(std::min<qint64>(left, 1 << 30)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Received::Broken;
        if (ready == 0) return Received::TimedOut;
        const ssize_t n = Recv(fd, into + done, size - done, 0, passed);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return PeerGone(errno) ? Received::Closed : Received::Broken;
        if (n == 0) return Received::Closed;
        done += size_t(n);
    }
    return Received::Message;
}

} // namespace

bool Send(int fd, quint32 type, const QByteArray& body) {
    return Send(fd, type, body, -1);
}

bool Send(int fd, quint32 type, const QByteArray& body, int passed) {
    if (quint64(body.size()) > kMaxBody) return false;
    const Header h{type, quint32(body.size())};
    // One write for both, so that the peer wakes once for the message.
    QByteArray message(qsizetype(sizeof h) + body.size(), Qt::Uninitialized);
    std::memcpy(message.data(), &h, sizeof h);
    if (!body.isEmpty()) std::memcpy(message.data() + sizeof h, body.constData(), size_t(body.size()));
    return WriteAll(fd, message.constData(), size_t(message.size()), passed);
}

Received Receive(int fd, Message& out, int timeoutMs) {
    const QDeadlineTimer deadline =
        timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    Header h{};
    out.fd.reset();
    Received r = ReadAll(fd, reinterpret_cast<char*>(&h), sizeof h, deadline, out.fd, true);
    if (r != Received::Message) {
        out.fd.reset();
        return r;
    }
    if (h.length > kMaxBody) {
        out.fd.reset();
        return Received::Broken;
    }
    out.type = h.type;
    out.body.resize(qsizetype(h.length));
    r = ReadAll(fd, out.body.data(), h.length, deadline, out.fd, false);
    if (r != Received::Message) out.fd.reset();
    // A message begun is finished: a peer that stops halfway is broken, not slow.
    return r == Received::TimedOut ? Received::TimedOut : r;
}

} // namespace components::wire
