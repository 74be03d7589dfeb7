/*
 * Opens a WAV file's layout and scans it on a job thread into a per-block min/max cache that a
 * view can draw as a waveform. It keeps a selection and a view range in frames, plays the
 * selection through cPlayer, and copies a frame range into a new WAV on a second job thread.
 * LoadFile resets all state and starts the scan. Peaks answers from the cache, or from the file
 * itself when the view is closer than one block per column. Queued answers check m_closed, and the
 * path or cache they were made for, so nothing meant for an earlier file or sent after Close
 * reaches the listeners.
 */
#include "components/cAudioEditor.h"

#include "components/cPlayer.h"
#include "files/OutputFiles.h"
#include "threads/JobThread.h"
#include "threads/TestGate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace components {

using audio::ReadWavLayout;
using audio::WavHeader;
using audio::WavLayout;
using audio::WavToFloat;
using files::CommitDurably;
using files::WriteAll;
using threads::JobThread;

namespace {

// Blocks scanned per read while building the cache (about 1 MB of 16-bit stereo).
constexpr qint64 kScanBlocks = 1024;
// How often the view is told that more of the cache is ready.
constexpr qint64 kRedrawMs = 100;
// Bytes copied per read and per write while saving a selection (1 MiB).
constexpr qint64 kCopyBytes = 1 << 20;

// Where a save may be held by a test (see SetSaveGateForTesting).
threads::TestGate<> s_saveGate;

// Codes carried by Error and by the job outcomes.
enum ErrorCode : qint32 {
    kErrNotLoaded = 1,
    kErrRange = 2,
    kErrDestination = 3,
    kErrRead = 4,
    kErrWrite = 5
};

// Rounds to the nearest frame: 1500 ms at 44100 Hz gives (66150000 + 500) / 1000 = 66150.
qint64 MsToFrames(qint64 ms, qint32 rate) {
    return (ms * rate + 500) / 1000;
}

// Files that exist compare by canonical path, so links and ".." parts resolve to the same file;
// otherwise the cleaned absolute paths are compared. An empty path never matches anything.
bool samePath(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

} // namespace

// Per channel, the lowest and highest sample of each block of kPeakBlock
// frames. The vectors are sized before the scan starts and never move, so the
// GUI thread may read every block below `ready` while the scan goes on.
struct cAudioEditor::PeakCache {
    qint32 channels = 0;
    // The frame count divided by kPeakBlock, rounded up; the last block may hold fewer frames.
    qint64 blocks = 0;
    // block * channels + channel; left unset until the scan writes them (only
    // blocks below `ready` are read), so an hour of audio costs the GUI thread
    // no time zero-filling pages the scan will fill anyway.
    std::unique_ptr<float[]> mins;
    std::unique_ptr<float[]> maxs;
    // Blocks fully written so far. It is stored with release after each read, so an acquire load
    // also makes every min and max below it visible.
    std::atomic<qint64> ready{0};
};

cAudioEditor::cAudioEditor(QObject* parent) : QObject(parent), m_player(std::make_unique<cPlayer>()) {
    connect(m_player.get(), &cPlayer::PlayDone, this, [this] {
        // The player's end is forwarded only while the editor is open.
        if (!m_closed) emit PlayDone();
    });
}

cAudioEditor::~cAudioEditor() {
    Close();
}

void cAudioEditor::Fail(qint32 code, const QString& text) {
    // The text is kept at once, but the signal is queued, so it reaches listeners after the
    // failing call returns, and not at all if Close comes first.
    m_error = text;
    QMetaObject::invokeMethod(
        this,
        [this, code, text] {
            if (!m_closed) emit Error(code, text);
        },
        Qt::QueuedConnection);
}

bool cAudioEditor::LoadFile(const QString& path) {
    // Loading a file reopens an editor that was closed.
    m_closed = false;
    m_peakThread.reset(); // stops a scan of the file before
    if (m_player->IsPlaying()) m_player->Stop();
    m_path = path;
    m_layout = WavLayout();
    m_peaks.reset();
    // Cleared before the file is read, so a failed load leaves no selection, view or peaks from
    // the earlier file.
    m_selStart = m_selEnd = m_viewStart = m_viewEnd = 0;
    m_error.clear();

    WavLayout layout;
    QString why;
    if (path.isEmpty() || !ReadWavLayout(path, &layout, &why)) {
        m_error = path.isEmpty() ? QStringLiteral("No file is given.") : why;
        // Emitted on failure too, so the view drops the earlier waveform.
        emit ViewChanged();
        return false;
    }
    // A file with no data frames is refused; it would give zero blocks and an empty cache.
    if (layout.frames <= 0) {
        m_error = QStringLiteral("The file %1 holds no samples.").arg(path);
        emit ViewChanged();
        return false;
    }
    m_layout = layout;
    m_selEnd = m_viewEnd = layout.frames;
    // Comes after m_layout and m_path are set, because StartPeaks copies both.
    StartPeaks();

    // The length is rounded to whole seconds: 66150 frames at 44100 Hz is 1.5 s, which rounds to
    // 2.
    const qint64 seconds = std::llround(double(layout.frames) / layout.rate);
    const auto rate = layout.rate, bits = layout.bits, channels = layout.channels;
    const auto frames = qint32(std::min<qint64>(layout.frames, INT32_MAX));
    // FileInfo is queued so it arrives after LoadFile returns. It is dropped if another path was
    // loaded or the editor was closed in between.
    QMetaObject::invokeMethod(
        this,
        [this, rate, bits, channels, seconds, frames, path] {
            if (!m_closed && m_path == path) emit FileInfo(rate, bits, channels, qint32(seconds), frames);
        },
        Qt::QueuedConnection);
    emit ViewChanged();
    return true;
}

void cAudioEditor::StartPeaks() {
    auto cache = std::make_shared<PeakCache>();
    cache->channels = m_layout.channels;
    // Rounds up, so 2 * kPeakBlock + 1 frames give 3 blocks.
    cache->blocks = (m_layout.frames + kPeakBlock - 1) / kPeakBlock;
    cache->mins = std::make_unique_for_overwrite<float[]>(size_t(cache->blocks * cache->channels));
    cache->maxs = std::make_unique_for_overwrite<float[]>(size_t(cache->blocks * cache->channels));
    m_peaks = cache;

    const WavLayout layout = m_layout;
    const QString path = m_path;
    m_peakThread = std::make_unique<JobThread>();
    // The job holds the cache through its own shared pointer, and the layout and path as copies,
    // so a LoadFile that replaces m_peaks does not change what a running scan writes to.
    m_peakThread->start([this, cache, layout, path](JobThread::Context& ctx) -> JobThread::Outcome {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(layout.dataOffset))
            return JobThread::Outcome::error(kErrRead, file.errorString());
        const qint32 ch = layout.channels;
        // Sized by the frames the file holds, not by what one read could take.
        const qint64 perRead = std::min(kScanBlocks * kPeakBlock, layout.frames);
        std::vector<char> raw(size_t(perRead * layout.blockAlign));
        std::vector<float> samples(size_t(perRead * ch));
        QElapsedTimer sinceRedraw;
        sinceRedraw.start();
        qint64 block = 0;
        while (block < cache->blocks) {
            if (ctx.aborted()) return JobThread::Outcome::aborted();
            const qint64 firstFrame = block * kPeakBlock;
            // The last read takes only the frames that are left.
            const qint64 frames = std::min(perRead, layout.frames - firstFrame);
            const qint64 bytes = frames * layout.blockAlign;
            if (file.read(raw.data(), bytes) != bytes)
                return JobThread::Outcome::error(kErrRead, file.errorString());
            WavToFloat(layout, raw.data(), frames, samples.data());
            // The number of blocks in this read, the last one possibly short: two and a half
            // blocks of frames count as 3.
            const qint64 count = (frames + kPeakBlock - 1) / kPeakBlock;
            for (qint64 b = 0; b < count; ++b) {
                const qint64 f0 = b * kPeakBlock;
                const qint64 f1 = std::min(f0 + kPeakBlock, frames);
                for (qint32 c = 0; c < ch; ++c) {
                    float lo = samples[size_t(f0 * ch + c)], hi = lo;
                    for (qint64 f = f0 + 1; f < f1; ++f) {
                        const float v = samples[size_t(f * ch + c)];
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                    }
                    cache->mins[size_t((block + b) * ch + c)] = lo;
                    cache->maxs[size_t((block + b) * ch + c)] = hi;
                }
            }
            block += count;
            cache->ready.store(block, std::memory_order_release);
            // Redraw requests are throttled to one per kRedrawMs.
            if (sinceRedraw.elapsed() >= kRedrawMs) {
                sinceRedraw.restart();
                ctx.post([this, cache] {
                    // By the time this runs, another file may own m_peaks; a stale scan then
                    // causes no redraw.
                    if (m_peaks == cache) emit ViewChanged();
                });
            }
        }
        return JobThread::Outcome::done();
    });
    // A final ViewChanged draws the last blocks, which the throttle may have skipped.
    connect(m_peakThread.get(), &JobThread::done, this, [this] {
        if (!m_closed) emit ViewChanged();
    });
    // A scan failure is always reported as kErrRead, whatever code the job gave.
    connect(m_peakThread.get(), &JobThread::error, this, [this](qint32, const QString& why) {
        if (!m_closed)
            emit Error(kErrRead, QStringLiteral("The file %1 cannot be read: %2").arg(m_path, why));
    });
}

bool cAudioEditor::PeaksReady() const {
    // False with no file loaded, and until the scan has written every block.
    return m_peaks && m_peaks->ready.load(std::memory_order_acquire) >= m_peaks->blocks;
}

std::vector<std::pair<float, float>> cAudioEditor::Peaks(qint32 channel, qint64 from, qint64 to,
                                                         qint32 columns) {
    // The result has one entry per column (none when `columns` is negative); columns with nothing
    // known stay (0, 0).
    std::vector<std::pair<float, float>> out(size_t(std::max(columns, 0)), {0.0f, 0.0f});
    if (!m_peaks || columns <= 0 || channel < 0 || channel >= m_layout.channels) return out;
    from = std::clamp<qint64>(from, 0, m_layout.frames);
    to = std::clamp<qint64>(to, from, m_layout.frames);
    if (to <= from) return out;
    // Frames per column are kept as a fraction so the columns do not drift: 1000 frames over 3
    // columns gives 333.33 each.
    const double perColumn = double(to - from) / columns;
    const qint32 ch = m_layout.channels;

    // When a column spans at least one block, it is answered from the cache.
    if (perColumn >= kPeakBlock) {
        const PeakCache& cache = *m_peaks;
        const qint64 ready = cache.ready.load(std::memory_order_acquire);
        for (qint32 col = 0; col < columns; ++col) {
            // A column covers the blocks from its first frame's block up to its last frame's block
            // rounded up, capped at `ready`. Blocks not yet scanned are left out, and a column
            // with none of its blocks ready stays (0, 0).
            const qint64 b0 = qint64(from + col * perColumn) / kPeakBlock;
            const qint64 b1 =
                std::min<qint64>(qint64(std::ceil((from + (col + 1) * perColumn) / kPeakBlock)), ready);
            if (b0 >= b1) continue;
            float lo = cache.mins[size_t(b0 * ch + channel)], hi = cache.maxs[size_t(b0 * ch + channel)];
            for (qint64 b = b0 + 1; b < b1; ++b) {
                lo = std::min(lo, cache.mins[size_t(b * ch + channel)]);
                hi = std::max(hi, cache.maxs[size_t(b * ch + channel)]);
            }
            out[size_t(col)] = {lo, hi};
        }
        return out;
    }

    // Closer than one block per column: the few frames shown are read from the file.
    QFile file(m_path);
    const qint64 frames = to - from;
    std::vector<char> raw(size_t(frames * m_layout.blockAlign));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_layout.dataOffset + from * m_layout.blockAlign) ||
        file.read(raw.data(), qint64(raw.size())) != qint64(raw.size()))
        return out;
    std::vector<float> samples(size_t(frames * ch));
    WavToFloat(m_layout, raw.data(), frames, samples.data());
    for (qint32 col = 0; col < columns; ++col) {
        // With fewer frames than columns, each column still shows at least one frame. For 2 frames
        // over 4 columns, columns 0 and 1 show frame 0, and columns 2 and 3 show frame 1.
        const qint64 f0 = std::min<qint64>(qint64(col * perColumn), frames - 1);
        const qint64 f1 = std::clamp<qint64>(qint64((col + 1) * perColumn), f0 + 1, frames);
        float lo = samples[size_t(f0 * ch + channel)], hi = lo;
        for (qint64 f = f0 + 1; f < f1; ++f) {
            lo = std::min(lo, samples[size_t(f * ch + channel)]);
            hi = std::max(hi, samples[size_t(f * ch + channel)]);
        }
        out[size_t(col)] = {lo, hi};
    }
    return out;
}

qint32 cAudioEditor::MillisecondsOf(qint64 frame) const {
    if (m_layout.rate <= 0) return 0;
    // Rounds to the nearest millisecond and is capped at INT32_MAX: frame 66150 at 44100 Hz gives
    // 66172050 / 44100 = 1500.
    return qint32(std::min<qint64>((frame * 1000 + m_layout.rate / 2) / m_layout.rate, INT32_MAX));
}

void cAudioEditor::SetSelection(qint64 start, qint64 end) {
    if (!IsLoaded()) return;
    // Reversed bounds are swapped. A selection that is empty after clamping becomes the whole
    // file.
    if (end < start) std::swap(start, end);
    start = std::clamp<qint64>(start, 0, m_layout.frames);
    end = std::clamp<qint64>(end, 0, m_layout.frames);
    if (start == end) {
        start = 0;
        end = m_layout.frames;
    }
    m_selStart = start;
    m_selEnd = end;
    // The frame numbers are capped at INT32_MAX to fit the signal.
    emit SelectionChanged(qint32(std::min<qint64>(start, INT32_MAX)),
                          qint32(std::min<qint64>(end, INT32_MAX)), MillisecondsOf(start),
                          MillisecondsOf(end));
    emit ViewChanged();
}

void cAudioEditor::Zoom() {
    // There is nothing to zoom to while the selection is empty.
    if (!IsLoaded() || m_selEnd <= m_selStart) return;
    m_viewStart = m_selStart;
    m_viewEnd = m_selEnd;
    emit ViewChanged();
}

void cAudioEditor::RestoreZoom() {
    if (!IsLoaded()) return;
    m_viewStart = 0;
    m_viewEnd = m_layout.frames;
    emit ViewChanged();
}

qint32 cAudioEditor::Play() {
    if (!IsLoaded()) {
        m_error = QStringLiteral("No file is loaded.");
        // With no file loaded the result is 1; otherwise it is the player's own result.
        return 1;
    }
    // Whole milliseconds around the selection, so that its last frame is played too.
    const qint64 startMs = m_selStart * 1000 / m_layout.rate;
    const qint64 endMs = (m_selEnd * 1000 + m_layout.rate - 1) / m_layout.rate;
    const qint32 result = m_player->Play(m_path, AudioDevice, startMs, std::max<qint64>(endMs - startMs, 1));
    if (result != 0) m_error = m_player->ErrorText();
    return result;
}

bool cAudioEditor::IsPaused() const {
    return m_player->IsPaused();
}
bool cAudioEditor::IsPlaying() const {
    return m_player->IsPlaying();
}
void cAudioEditor::Pause() {
    m_player->Pause();
}
void cAudioEditor::Resume() {
    m_player->Resume();
}
void cAudioEditor::Stop() {
    m_player->Stop();
}

void cAudioEditor::SetRangeFrames(qint64 start, qint64 length) {
    // This frame range is used by the next SaveSelection only, in place of RangeStart and
    // RangeLength.
    m_rangeFrom = start;
    m_rangeFrames = length;
}

bool cAudioEditor::IsSaving() const {
    return m_saveThread && m_saveThread->isBusy();
}

void cAudioEditor::SaveSelection() {
    qint64 from = m_rangeFrom, frames = m_rangeFrames;
    // The range is used up at once, even when the save is then refused.
    m_rangeFrom = m_rangeFrames = -1;
    if (IsSaving()) return Fail(kErrDestination, QStringLiteral("A selection is being saved."));

    // A set m_saveSource names another file to copy from. Its layout is read afresh unless it is
    // the loaded file.
    const QString source = m_saveSource.isEmpty() ? m_path : m_saveSource;
    WavLayout layout;
    QString why;
    if (samePath(source, m_path) && IsLoaded())
        layout = m_layout;
    else if (!ReadWavLayout(source, &layout, &why))
        return Fail(kErrNotLoaded, why);
    // A negative start means no frame range was given, so the millisecond range is converted at
    // the source's rate.
    if (from < 0) {
        from = MsToFrames(RangeStart, layout.rate);
        frames = MsToFrames(RangeLength, layout.rate);
    }
    from = std::clamp<qint64>(from, 0, layout.frames);
    // The range is clamped to the file: with 1000 frames, a start of 900 and 500 frames become 100
    // frames.
    frames = std::clamp<qint64>(frames, 0, layout.frames - from);
    if (frames <= 0) return Fail(kErrRange, QStringLiteral("Nothing is selected."));

    const QString dest = DestinationFile;
    if (dest.isEmpty()) return Fail(kErrDestination, QStringLiteral("No destination file is given."));
    // The copy reads its source while it writes, so writing over the source or the loaded file is
    // refused.
    if (samePath(dest, source) || samePath(dest, m_path))
        return Fail(
            kErrDestination,
            QStringLiteral("The selection cannot be saved over the file it is taken from: %1").arg(dest));
    const QFileInfo destInfo(dest);
    if (destInfo.isDir())
        return Fail(kErrDestination, QStringLiteral("The destination is a folder: %1").arg(dest));
    if (!destInfo.absoluteDir().exists())
        return Fail(kErrDestination,
                    QStringLiteral("The folder %1 does not exist.").arg(destInfo.absolutePath()));

    // Replacing the pointer destroys the previous save's JobThread, which IsSaving found idle,
    // together with its connections.
    m_saveThread = std::make_unique<JobThread>();
    connect(m_saveThread.get(), &JobThread::progress, this, &cAudioEditor::Progress);
    connect(m_saveThread.get(), &JobThread::done, this, &cAudioEditor::Done);
    connect(m_saveThread.get(), &JobThread::aborted, this, &cAudioEditor::Aborted);
    connect(m_saveThread.get(), &JobThread::error, this, [this](qint32 code, const QString& text) {
        m_error = text;
        emit Error(code, text);
    });
    // The job captures copies only, not `this`, so it uses no editor state while it runs.
    m_saveThread->start([source, layout, from, frames, dest](JobThread::Context& ctx) -> JobThread::Outcome {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly) || !in.seek(layout.dataOffset + from * layout.blockAlign))
            return JobThread::Outcome::error(
                kErrRead, QStringLiteral("The file %1 cannot be read: %2").arg(source, in.errorString()));
        // Written beside the destination and renamed when complete; dropped otherwise.
        QSaveFile out(dest);
        const qint64 total = frames * layout.blockAlign;
        auto writeFailed = [&out, &dest] {
            return JobThread::Outcome::error(
                kErrWrite, QStringLiteral("The file %1 cannot be written: %2").arg(dest, out.errorString()));
        };
        if (!out.open(QIODevice::WriteOnly)) return writeFailed();
        // The header describes exactly `total` data bytes.
        const QByteArray header = WavHeader(layout, total);
        if (!WriteAll(out, header)) return writeFailed();
        std::vector<char> buf(static_cast<size_t>(kCopyBytes));
        qint64 done = 0;
        while (done < total) {
            if (ctx.aborted()) {
                // Cancelling means nothing is renamed over the destination.
                out.cancelWriting();
                return JobThread::Outcome::aborted();
            }
            const qint64 n = std::min<qint64>(kCopyBytes, total - done);
            if (in.read(buf.data(), n) != n) {
                out.cancelWriting();
                return JobThread::Outcome::error(
                    kErrRead, QStringLiteral("The file %1 cannot be read: %2").arg(source, in.errorString()));
            }
            if (!WriteAll(out, buf.data(), n)) return writeFailed();
            done += n;
            // The percent so far: 3 MiB of 4 MiB gives 75.
            ctx.progress(qint32(done * 100 / total));
            // Passed once, after the first chunk is written, so a test can hold a save partway
            // through.
            if (done == n) s_saveGate.Pass();
        }
        // RIFF chunks are padded to an even size, so an odd data length gets one zero byte.
        if ((total & 1) && !WriteAll(out, "\0", 1)) return writeFailed();
        QString why;
        if (!CommitDurably(out, &why))
            return JobThread::Outcome::error(
                kErrWrite, QStringLiteral("The file %1 cannot be written: %2").arg(dest, why));
        return JobThread::Outcome::done();
    });
}

void cAudioEditor::Abort() {
    // Abort also stops playback, not only a running save.
    if (m_saveThread && m_saveThread->isBusy()) m_saveThread->abort();
    if (m_player->IsPlaying()) m_player->Stop();
}

void cAudioEditor::SetSaveGateForTesting(std::function<void()> gate) {
    s_saveGate.Set(std::move(gate));
}

void cAudioEditor::Close() {
    // Set first, so queued answers handled after this point are dropped.
    m_closed = true;
    m_peakThread.reset();
    m_saveThread.reset();
    if (m_player) m_player->Close();
}

} // namespace components
