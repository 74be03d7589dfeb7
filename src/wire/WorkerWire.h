// The messages between the program and its worker processes: a type and a
// body, framed on a stream socket. The bodies are written and read field by
// field; a reader never trusts a length it is handed beyond what the body
// holds.
#pragma once

#include "files/Descriptor.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

#include <sys/types.h>

namespace wire {

// The most a body may hold: a piece of samples with room to spare. A peer
// announcing more is broken and is not read any further.
constexpr quint32 kMaxBody = 4u << 20;

// The most descriptors one message takes: one file each of a batch of
// examinations (kExamineBatch).
constexpr int kMaxPassed = 8;

struct Message {
    quint32 type = 0;
    QByteArray body;
    // The first descriptor that came with the message, if any (see Send),
    // and those after it, in the order they were sent.
    files::Descriptor fd;
    std::vector<files::Descriptor> more;
};

class Writer {
public:
    Writer& u32(quint32 v);
    Writer& i64(qint64 v);
    Writer& text(const QString& s);
    Writer& bytes(const char* data, qsizetype size);
    const QByteArray& data() const { return m_data; }

private:
    QByteArray m_data;
};

// Reads fields in the order they were written; a field past the end reads
// as zero or empty and marks the reader failed.
class Reader {
public:
    explicit Reader(const QByteArray& body) : m_body(body) {}
    quint32 u32();
    qint64 i64();
    QString text();
    QByteArrayView bytes();
    bool ok() const { return m_ok; }

private:
    const char* take(qsizetype n);
    const QByteArray& m_body;
    qsizetype m_at = 0;
    bool m_ok = true;
};

// Sends one message whole (the socket may take it in pieces); false when the
// peer is gone. Never raises SIGPIPE.
bool Send(int fd, quint32 type, const QByteArray& body = QByteArray());
// Sends one message with a descriptor of ours (a file to read, say), which
// travels with the message's first byte; the peer gets its own copy.
bool Send(int fd, quint32 type, const QByteArray& body, int passed);
// The same with several (at most kMaxPassed), which travel together.
bool Send(int fd, quint32 type, const QByteArray& body, const int* passed, int count);

// Reads framed messages from a socket without waiting: what has come of a
// message is kept until the rest comes. The one framer of both sides:
// Receive below waits on it.
class FrameReader {
public:
    // `readAhead` 0: each read takes no more than the message being read.
    // Otherwise up to that many bytes are read at once and kept for the
    // messages after it, so that messages that come together are read in
    // one go: for the program's end only, whose peer sends no descriptors
    // (one that comes could not be told apart from the next message's: it
    // makes the reading Broken).
    explicit FrameReader(size_t readAhead = 0);
    enum class Result { Message, Nothing, Closed, Broken };
    // Closed: the peer has gone, also halfway through a message (killed
    // while it answered, say). Broken: a header no message of ours has, or
    // the socket failed. With `wait`, waits for the whole message instead
    // of answering Nothing.
    Result Read(int fd, Message& out, bool wait = false);
    // True when bytes read ahead are kept (a message may be whole there).
    bool HasReadAhead() const { return m_aheadAt < m_aheadEnd; }
    // True when nothing of the peer's is held: nothing read ahead, and no
    // message begun.
    bool HoldsNothing() const { return !HasReadAhead() && m_headerGot == 0 && !m_inBody; }
    // True when a read of the socket that waits gives up after kWaitSliceMs
    // (its receive timeout, set here the first time): a reader that reads
    // ahead, kept for its socket, waits so. Others do not (their socket
    // keeps no such timeout).
    bool WaitsInSlices(int fd);
    static constexpr int kWaitSliceMs = 250;

private:
    ssize_t Take(int fd, char* into, size_t want, int flags);

    std::unique_ptr<char[]> m_ahead;
    size_t m_aheadSize = 0;
    size_t m_aheadAt = 0;
    size_t m_aheadEnd = 0;
    char m_header[8] = {};
    size_t m_headerGot = 0;
    QByteArray m_body;
    qsizetype m_bodyGot = 0;
    bool m_inBody = false;
    bool m_slices = false;  // the socket's receive timeout is set
    files::Descriptor m_fd; // came with the message being read
    std::vector<files::Descriptor> m_more;
};

// What this build's program and worker say in their handshake: a worker of
// another build of Corvane is not used.
QString BuildId();

// Closed: the peer has gone (a message it had begun is lost with it).
// Broken: what came is no message of ours, or the socket failed.
enum class Received { Message, Closed, TimedOut, Broken };
// Waits up to timeoutMs (-1: for ever) for the next message. A message
// takes at most kMaxPassed descriptors (close-on-exec) into out.fd and
// out.more; any more that a peer sends with it are closed, never kept.
Received Receive(int fd, Message& out, int timeoutMs);
// The same through a reader kept for the socket (one that reads ahead,
// say): a message found whole in what it read ahead is taken without
// waiting, and one begun in a call that timed out is finished in the next.
Received Receive(int fd, Message& out, int timeoutMs, FrameReader& reader);

} // namespace wire
