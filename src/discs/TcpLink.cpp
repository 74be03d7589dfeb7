/*
 * A non-blocking TCP client on POSIX sockets, driven by Qt's event loop through QSocketNotifiers.
 * connectToHost resolves the host, in place when it is numeric and otherwise on a detached thread.
 * Resolved and ConnectNext then try the addresses in order, and ConnectDone accepts the first that
 * connects. write queues bytes that Flush sends as the socket takes them, and Readable gathers
 * incoming bytes for readAll. Close resets all state and bumps m_generation; queued callbacks
 * compare the generation they captured, so results from an earlier connection are dropped. Errors
 * end in Fail, which closes the link and emits errorOccurred.
 */
#include "discs/TcpLink.h"

#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace discs {

namespace {

// The addresses of `host` for a TCP connection to `port`; false with the
// reason in *error when there are none. `flags` are getaddrinfo's.
bool Resolve(const QByteArray& host, quint16 port, int flags, std::vector<sockaddr_storage>* addresses,
             QString* error) {
    // AF_UNSPEC takes IPv4 and IPv6 alike, and AI_NUMERICSERV works because the port goes in as a
    // decimal string.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int code = ::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &found);
    if (code != 0) {
        if (error)
            *error = code == EAI_NONAME || code == EAI_AGAIN || code == EAI_FAIL
                         ? QStringLiteral("Host not found")
                         : QString::fromLocal8Bit(::gai_strerror(code));
        return false;
    }
    for (const addrinfo* a = found; a; a = a->ai_next) {
        // Only IPv4 and IPv6 entries that fit a sockaddr_storage are kept. If none do, the call
        // fails with "Host not found".
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || a->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        sockaddr_storage s{};
        std::memcpy(&s, a->ai_addr, a->ai_addrlen);
        addresses->push_back(s);
    }
    ::freeaddrinfo(found);
    if (addresses->empty() && error) *error = QStringLiteral("Host not found");
    return !addresses->empty();
}

QString ErrnoText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// Takes a notifier out of service; it may be the one whose signal runs now,
// so it is deleted once control is back in the event loop.
void Retire(QSocketNotifier*& notifier) {
    if (!notifier) return;
    // Disabled first, so it cannot fire again before deleteLater removes it.
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

} // namespace

// A name lookup running on its own thread; `owner` is cleared (under the
// mutex) when the link no longer waits for it.
struct TcpLink::Lookup {
    std::mutex mutex;
    TcpLink* owner = nullptr;
};

TcpLink::TcpLink(QObject* parent) : QObject(parent) {}

TcpLink::~TcpLink() {
    Close();
}

void TcpLink::connectToHost(const QString& host, quint16 port) {
    // Close drops any earlier connection or lookup and bumps the generation, so that connection's
    // pending callbacks do nothing.
    Close();
    m_error.clear();
    m_state = State::Resolving;
    // QUrl::toAce gives the ASCII form of an international name; when it yields nothing, the raw
    // UTF-8 is tried.
    QByteArray name = QUrl::toAce(host);
    if (name.isEmpty()) name = host.toUtf8();
    const quint64 generation = m_generation;

    // A numeric address needs no lookup.
    std::vector<sockaddr_storage> addresses;
    // Even a numeric address is reported through the event loop, never before connectToHost
    // returns, and only if no Close came in between.
    if (Resolve(name, port, AI_NUMERICHOST, &addresses, nullptr)) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, addresses] {
                if (generation == m_generation) Resolved(addresses, QString());
            },
            Qt::QueuedConnection);
        return;
    }

    auto lookup = std::make_shared<Lookup>();
    lookup->owner = this;
    m_lookup = lookup;
    try {
        // The thread gets its own copies of the name and port plus a share of Lookup. It holds the
        // mutex while reading owner and posting, and CancelLookup clears owner under the same
        // mutex, so the link cannot be destroyed between the check and the post.
        std::thread([lookup, name, port] {
            std::vector<sockaddr_storage> found;
            QString error;
            Resolve(name, port, 0, &found, &error);
            const std::lock_guard<std::mutex> lock(lookup->mutex);
            TcpLink* owner = lookup->owner;
            if (!owner) return;
            // Posted while the owner cannot go away (it clears `owner` under
            // the mutex first); a posted call dies with its receiver.
            QMetaObject::invokeMethod(
                owner,
                [owner, lookup, found, error] {
                    // A lookup replaced by a newer one, or cancelled, no longer matches m_lookup
                    // and is ignored.
                    if (owner->m_lookup != lookup) return;
                    owner->m_lookup.reset();
                    owner->Resolved(found, error);
                },
                Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error& e) {
        CancelLookup();
        const QString why = QString::fromLocal8Bit(e.what());
        QMetaObject::invokeMethod(
            this,
            [this, generation, why] {
                if (generation == m_generation) Fail(why);
            },
            Qt::QueuedConnection);
    }
}

// The detached thread goes on running, but it finds owner cleared and posts nothing.
void TcpLink::CancelLookup() {
    if (!m_lookup) return;
    {
        const std::lock_guard<std::mutex> lock(m_lookup->mutex);
        m_lookup->owner = nullptr;
    }
    m_lookup.reset();
}

void TcpLink::Resolved(std::vector<sockaddr_storage> addresses, const QString& error) {
    // A result that arrives after the link moved on, such as after a close, is ignored.
    if (m_state != State::Resolving) return;
    if (addresses.empty()) {
        Fail(error.isEmpty() ? QStringLiteral("Host not found") : error);
        return;
    }
    m_addresses = std::move(addresses);
    m_lastErrno = ECONNREFUSED;
    ConnectNext();
}

void TcpLink::ConnectNext() {
    while (!m_addresses.empty()) {
        const sockaddr_storage address = m_addresses.front();
        m_addresses.erase(m_addresses.begin());
        // Non-blocking and close-on-exec. A socket that cannot be made records errno and moves to
        // the next address.
        const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            m_lastErrno = errno;
            continue;
        }
        const socklen_t size = address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        // connect on a non-blocking socket usually returns EINPROGRESS. An immediate success and a
        // pending connect both wait on the write notifier.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 || errno == EINPROGRESS) {
            // Writable once the connection is made or has failed.
            m_fd = fd;
            m_state = State::Connecting;
            m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
            // One write notifier serves both phases: while connecting it reports the connect's
            // outcome, and afterwards it resumes a blocked Flush.
            connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] {
                if (m_state == State::Connecting)
                    ConnectDone();
                else
                    Flush();
            });
            return;
        }
        m_lastErrno = errno;
        ::close(fd);
    }
    // Every address failed; the text is the last errno seen.
    Fail(ErrnoText(m_lastErrno));
}

void TcpLink::ConnectDone() {
    int error = 0;
    socklen_t size = sizeof error;
    // SO_ERROR holds the outcome of the non-blocking connect.
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error != 0) {
        // This address refused: the next one, if any.
        m_lastErrno = error;
        Retire(m_writeNotifier);
        ::close(m_fd);
        m_fd = -1;
        m_state = State::Resolving;
        ConnectNext();
        return;
    }
    m_state = State::Connected;
    // The write notifier stays off until a send would block. Output queued during resolving and
    // connecting goes out in Flush before connected is emitted.
    m_writeNotifier->setEnabled(false);
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &TcpLink::Readable);
    Flush();
    if (m_state == State::Connected) emit connected();
}

void TcpLink::write(const QByteArray& bytes) {
    // Bytes are dropped when idle or closing; while resolving or connecting they wait in m_out.
    if (m_state == State::Idle || m_state == State::Closing) return;
    m_out += bytes;
    if (m_state == State::Connected) Flush();
}

QByteArray TcpLink::readAll() {
    QByteArray bytes;
    // Swapping hands over the buffer and leaves m_in empty.
    bytes.swap(m_in);
    return bytes;
}

void TcpLink::Flush() {
    if (m_fd < 0) return;
    while (!m_out.isEmpty()) {
        // MSG_NOSIGNAL makes a broken connection return EPIPE rather than raise SIGPIPE. Partial
        // sends keep the rest: of 10,000 queued bytes, a send of 6,000 leaves 4,000 for the next
        // loop.
        const ssize_t n = ::send(m_fd, m_out.constData(), size_t(m_out.size()), MSG_NOSIGNAL);
        if (n > 0) {
            m_out.remove(0, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The kernel buffer is full, so the write notifier calls Flush again once there is
            // room.
            m_writeNotifier->setEnabled(true);
            return;
        } else {
            // The connection broke: reading finds out and says so.
            m_out.clear();
            break;
        }
    }
    m_writeNotifier->setEnabled(false);
    // This completes a disconnectFromHost that had output left to send.
    if (m_state == State::Closing) {
        Close();
        emit disconnected();
    }
}

void TcpLink::Readable() {
    bool ended = false;
    int error = 0;
    bool received = false;
    char buffer[16384];
    // Reads in 16 KiB pieces until the socket would block; recv returning 0 means the peer closed.
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            m_in.append(buffer, n);
            received = true;
            continue;
        }
        if (n == 0) {
            ended = true;
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            error = errno;
        }
        break;
    }
    const quint64 generation = m_generation;
    const QPointer<TcpLink> self(this);
    if (received) {
        // readyRead is emitted once per batch, however many pieces were read.
        emit readyRead();
        // The receiver may have closed, reopened or deleted the link.
        if (!self || generation != m_generation) return;
    }
    // End of stream, reset and broken pipe count as a disconnect; any other error goes to Fail.
    if (ended || error == ECONNRESET || error == EPIPE) {
        Close();
        emit disconnected();
    } else if (error != 0) {
        Fail(ErrnoText(error));
    }
}

void TcpLink::disconnectFromHost() {
    // Without an open connection it closes quietly, with no signal.
    if (m_state != State::Connected) {
        Close();
        return;
    }
    m_state = State::Closing;
    if (!m_out.isEmpty()) return; // Flush closes when it is done
    Close();
    const quint64 generation = m_generation;
    // disconnected comes through the event loop and is dropped if the link has been reopened
    // meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == m_generation) emit disconnected();
        },
        Qt::QueuedConnection);
}

void TcpLink::abort() {
    Close();
}

void TcpLink::Fail(const QString& text) {
    Close();
    // m_error keeps this text until the next connectToHost clears it.
    m_error = text;
    emit errorOccurred();
}

// Can be called repeatedly: each part is reset only if present, and the generation still goes up
// every time.
void TcpLink::Close() {
    CancelLookup();
    Retire(m_readNotifier);
    Retire(m_writeNotifier);
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_state = State::Idle;
    m_addresses.clear();
    m_in.clear();
    m_out.clear();
    ++m_generation;
}

} // namespace discs
