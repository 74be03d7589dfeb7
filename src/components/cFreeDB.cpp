/*
 * Looks up an audio CD on a CDDB server over one TCP connection. StartQuery reads the disc's table
 * of contents from the DriveRegistry, builds the hello and query lines and connects; each chunk
 * the socket delivers is fed to a CddbSession, whose steps are carried out in order (report a
 * state, send a line, fail, or deliver the entry). Every event is posted queued and tagged with
 * the generation current when it was made; StopQuery, Close and the destructor bump that
 * generation, so events of a stopped lookup are dropped. m_state goes Running, then Quit, and back
 * to Idle only when the last queued event is delivered; CheckConnection uses its own probe socket
 * and generation.
 */
#include "components/cFreeDB.h"

#include "discs/CddbSession.h"
#include "discs/DriveRegistry.h"

#include "discs/TcpLink.h"

#include <QMetaObject>
#include <QRegularExpression>
#include <QSysInfo>

namespace components {

using discs::CddbSession;
using discs::DiscInfo;
using discs::DiscTrack;
using discs::DriveRegistry;
using discs::TcpLink;

namespace {

// Disc ids and query offsets count from the start of the disc, so 150 sectors (2 seconds at 75
// sectors a second) are added to each position.
constexpr int kLeadIn = 150; // sectors before logical sector 0

int digitSum(int n) {
    int s = 0;
    for (; n > 0; n /= 10)
        s += n % 10;
    return s;
}

// The words of the hello may hold no blank.
QString helloWord(const QString& s, const QString& fallback) {
    // Runs of blanks become one underscore: "  my  pc " gives "my_pc"; a word of blanks only takes
    // the fallback.
    QString w = s.trimmed();
    w.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral("_"));
    return w.isEmpty() ? fallback : w;
}

} // namespace

cFreeDB::cFreeDB(QObject* parent) : QObject(parent), m_host(QSysInfo::machineHostName()) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &cFreeDB::onTimeOut);
}

cFreeDB::~cFreeDB() {
    ++m_generation;
    ++m_probeGeneration;
    releaseSocket();
    releaseProbe();
}

QString cFreeDB::effectiveServer() const {
    const QString env = qEnvironmentVariable("CORVANE_CDDB_SERVER").trimmed();
    // CORVANE_CDDB_SERVER, when set, wins over the configured server: "host:8880" gives "host",
    // and a value with no colon after its first character is the host as a whole.
    if (!env.isEmpty()) {
        const qsizetype colon = env.lastIndexOf(QLatin1Char(':'));
        return colon > 0 ? env.left(colon) : env;
    }
    return m_server;
}

qint32 cFreeDB::effectivePort() const {
    const QString env = qEnvironmentVariable("CORVANE_CDDB_SERVER").trimmed();
    if (!env.isEmpty()) {
        const qsizetype colon = env.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const int port = colon > 0 ? env.mid(colon + 1).toInt(&ok) : 0;
        // While the variable is set, a port that is missing, not a number or outside 1..65535
        // falls back to kDefaultPort, not to the configured port.
        return ok && port > 0 && port < 65536 ? port : kDefaultPort;
    }
    return m_port;
}

void cFreeDB::CheckConnection() {
    releaseProbe();
    // Each check takes a new generation; an answer from an earlier, released probe carries another
    // number and is ignored.
    const quint64 gen = ++m_probeGeneration;
    m_probe = new TcpLink(this);
    auto answer = [this, gen](bool connected) {
        if (gen != m_probeGeneration) return;
        // Connected, error and timeout can all fire for one probe; bumping the generation lets
        // only the first through.
        ++m_probeGeneration; // one answer per check
        releaseProbe();
        post([this, connected] { emit ConnectionChecked(connected); });
    };
    connect(m_probe, &TcpLink::connected, this, [answer] { answer(true); });
    connect(m_probe, &TcpLink::errorOccurred, this, [answer] { answer(false); });
    // The socket is the timer's context: a released check takes its timer with it.
    QTimer::singleShot(m_timeOutMs, m_probe, [answer] { answer(false); });
    m_probe->connectToHost(effectiveServer(), static_cast<quint16>(effectivePort()));
}

void cFreeDB::releaseProbe() {
    if (!m_probe) return;
    // Handlers are cut before abort so abort's own signals reach nobody; deleteLater because the
    // probe may be in the middle of emitting the signal that led here.
    disconnect(m_probe, nullptr, this, nullptr);
    m_probe->abort();
    m_probe->deleteLater();
    m_probe = nullptr;
}

void cFreeDB::SelectDrive(const QString& drive) {
    m_drive = drive.trimmed();
}

quint32 cFreeDB::DiscId(const QList<qint32>& trackStarts, qint32 leadout) {
    if (trackStarts.isEmpty()) return 0;
    int n = 0;
    for (qint32 start : trackStarts)
        n += digitSum((start + kLeadIn) / 75);
    // t is the playing time in whole seconds from track 1 to the lead-out. Example: one track at
    // 0, lead-out 15000: n = digitSum(2) = 2, t = 202 - 2 = 200, id = 0x0200C801.
    const int t = (leadout + kLeadIn) / 75 - (trackStarts.first() + kLeadIn) / 75;
    return (static_cast<quint32>(n % 0xff) << 24) | (static_cast<quint32>(t) << 8) |
           static_cast<quint32>(trackStarts.size());
}

QString cFreeDB::QueryCommand(const QList<qint32>& trackStarts, qint32 leadout) {
    // The id is written as eight lower-case hex digits, then the track count, each track's offset
    // in sectors, and the lead-out in seconds.
    QString cmd = QStringLiteral("cddb query %1 %2")
                      .arg(DiscId(trackStarts, leadout), 8, 16, QLatin1Char('0'))
                      .arg(trackStarts.size());
    for (qint32 start : trackStarts)
        cmd += QLatin1Char(' ') + QString::number(start + kLeadIn);
    cmd += QLatin1Char(' ') + QString::number((leadout + kLeadIn) / 75);
    return cmd;
}

void cFreeDB::post(std::function<void()> fn) {
    // Queued, so every event arrives after the method that posted it has returned.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void cFreeDB::StartQuery() {
    if (m_state != State::Idle) {
        post([this] { emit QueryError(ErrBusy, QStringLiteral("A lookup is already running.")); });
        return;
    }
    // The new generation makes any event still queued from an earlier lookup stale.
    ++m_generation;
    const quint64 gen = m_generation;
    m_session.reset();
    m_year.clear();
    m_genre.clear();

    DriveRegistry& registry = DriveRegistry::instance();
    const qint32 index = registry.indexOf(m_drive);
    const DiscInfo disc = index >= 0 ? registry.readDisc(index) : DiscInfo{};
    // No disc, no audio or no tracks fails before any socket is made; m_state stays Quit until the
    // queued error is delivered, so a StartQuery in between is answered busy.
    if (!disc.hasAudio() || disc.tracks.isEmpty()) {
        m_state = State::Quit;
        // left(2) keeps a drive letter with its colon, such as "E:".
        const QString drive = m_drive.left(2);
        post([this, gen, drive] {
            if (gen != m_generation) return;
            m_state = State::Idle;
            emit QueryError(ErrNoDisc, "There is no audio CD in " + drive + ".");
        });
        return;
    }
    QList<qint32> starts;
    for (const DiscTrack& t : disc.tracks)
        starts << t.startSector;
    m_session = std::make_unique<CddbSession>(QStringLiteral("cddb hello %1 %2 %3 %4")
                                                  .arg(helloWord(m_user, QStringLiteral("clsCDDB")),
                                                       helloWord(m_host, QStringLiteral("localhost")),
                                                       helloWord(m_client, QStringLiteral("clsCDDB")),
                                                       helloWord(m_version, QStringLiteral("v0.5"))),
                                              QueryCommand(starts, disc.usedSectors));

    const QString host = effectiveServer();
    const qint32 port = effectivePort();
    m_socket = new TcpLink(this);
    connect(m_socket, &TcpLink::readyRead, this, &cFreeDB::onReadyRead);
    connect(m_socket, &TcpLink::disconnected, this, &cFreeDB::onDisconnected);
    connect(m_socket, &TcpLink::errorOccurred, this, &cFreeDB::onSocketError);
    m_state = State::Running;
    post([this, gen, host] {
        if (gen == m_generation) emit QueryState("Connecting to " + host + "...");
    });
    // The timer covers the connect; every read and every line sent restarts it.
    m_timer.start(m_timeOutMs);
    m_socket->connectToHost(host, static_cast<quint16>(port));
}

void cFreeDB::StopQuery() {
    ++m_generation;
    ++m_probeGeneration;
    releaseProbe();
    m_timer.stop();
    releaseSocket();
    m_state = State::Idle;
}

void cFreeDB::Close() {
    StopQuery();
}

void cFreeDB::releaseSocket() {
    if (!m_socket) return;
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

void cFreeDB::fail(qint32 code, const QString& message) {
    m_timer.stop();
    releaseSocket();
    m_state = State::Quit;
    const quint64 gen = m_generation;
    post([this, gen, code, message] {
        if (gen != m_generation) return;
        m_state = State::Idle;
        emit QueryError(code, message);
    });
}

void cFreeDB::onReadyRead() {
    if (!m_socket || !m_session) return;
    const QByteArray chunk = m_socket->readAll();
    m_timer.start(m_timeOutMs);
    if (m_state != State::Running) return;
    QList<CddbSession::Step> steps;
    m_session->Feed(chunk, steps);
    // Copied after each feed, so year and genre hold whatever the session has parsed so far.
    m_year = m_session->Year();
    m_genre = m_session->Genre();
    const quint64 gen = m_generation;
    for (const CddbSession::Step& step : std::as_const(steps)) {
        switch (step.kind) {
        case CddbSession::StepKind::State:
            post([this, gen, text = step.text] {
                if (gen == m_generation) emit QueryState(text);
            });
            break;
        case CddbSession::StepKind::Send:
            // CDDB lines end with CR LF.
            m_socket->write(step.text.toUtf8() + "\r\n");
            m_timer.start(m_timeOutMs);
            break;
        case CddbSession::StepKind::Fail:
            fail(step.code, step.text);
            return;
        case CddbSession::StepKind::Entry:
            // Fail and Entry end the handling of this chunk; any steps after them are not carried
            // out.
            finishEntry();
            return;
        }
    }
}

void cFreeDB::finishEntry() {
    m_timer.stop();
    // Say goodbye; the answer is not waited for.
    if (m_socket) {
        // Handlers are cut first so the coming disconnect is not taken as a failure; m_socket is
        // cleared, and the socket deletes itself on disconnected or after one timeout, whichever
        // comes first.
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->write("quit\r\n");
        m_socket->disconnectFromHost();
        TcpLink* s = m_socket;
        m_socket = nullptr;
        connect(s, &TcpLink::disconnected, s, &QObject::deleteLater);
        QTimer::singleShot(m_timeOutMs, s, &QObject::deleteLater);
    }
    m_state = State::Quit;

    const quint64 gen = m_generation;
    const CddbSession::Entry entry = m_session->entry();
    post([this, gen, entry] {
        // The generation is checked before each emit because a slot may stop the lookup; the rest
        // of the entry is then dropped.
        if (gen != m_generation) return;
        emit AlbumArtist(entry.artist);
        if (gen != m_generation) return;
        emit AlbumTitle(entry.album);
        for (qsizetype i = 0; i < entry.tracks.size(); ++i) {
            if (gen != m_generation) return;
            emit TrackInfo(entry.tracks.at(i).artist, static_cast<qint32>(i + 1), entry.tracks.at(i).title);
        }
        if (gen != m_generation) return;
        // Idle only now, after the last event, so a new lookup started from a TrackInfo slot is
        // answered busy rather than mixed with this one.
        m_state = State::Idle;
        emit QueryDone();
    });
}

void cFreeDB::onDisconnected() {
    // A disconnect in Quit is the expected end after the quit line or a failure; only one while
    // Running is an error.
    if (m_state == State::Idle || m_state == State::Quit) return;
    fail(ErrConnection,
         QStringLiteral("The FreeDB server closed the connection before its answer was complete."));
}

void cFreeDB::onSocketError() {
    if (!m_socket || m_state == State::Idle || m_state == State::Quit) return;
    fail(ErrConnection, "Cannot connect to the FreeDB server " + effectiveServer() + ':' +
                            QString::number(effectivePort()) + ": " + m_socket->errorString());
}

void cFreeDB::onTimeOut() {
    if (m_state == State::Idle || m_state == State::Quit) return;
    // Dividing by 1000.0 shows 10000 ms as "10" and 2500 ms as "2.5".
    fail(ErrTimeOut,
         "The FreeDB server did not answer within " + QString::number(m_timeOutMs / 1000.0) + " seconds.");
}

} // namespace components
