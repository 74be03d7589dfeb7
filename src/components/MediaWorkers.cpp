#include "components/MediaWorkers.h"

#include "components/WorkerProtocol.h"
#include "components/cAudioConverter.h"

#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace components::media {

namespace {

// How long a worker may stay silent on one request before it is taken for
// stalled and stopped. Its CPU time is limited by the worker itself, far
// below this; a file on a slow disk or a busy machine gets the rest.
constexpr int kAnswerTimeoutMs = 30000;
// Decoder workers kept for the next file; a few cover the player beside a
// running tool.
constexpr size_t kIdleDecoders = 3;

struct Pools {
    std::mutex mutex;
    std::condition_variable freed;
    std::vector<std::unique_ptr<WorkerProcess>> idleExaminers;
    std::vector<pid_t> busyExaminers;
    int examiners = 0; // running or starting
    std::vector<std::unique_ptr<WorkerProcess>> idleDecoders;
    std::vector<pid_t> busyDecoders;
};

// Never destroyed: workers outlive no one (each ends when its socket closes
// with this process), and no thread may find the pools gone at exit.
Pools& pools() {
    static Pools* p = new Pools;
    return *p;
}

std::unique_ptr<WorkerProcess> TakeExaminer(QString* why) {
    Pools& p = pools();
    std::unique_lock lock(p.mutex);
    for (;;) {
        p.freed.wait(lock, [&] { return !p.idleExaminers.empty() || p.examiners < ExaminerCount(); });
        if (p.idleExaminers.empty()) break;
        std::unique_ptr<WorkerProcess> w = std::move(p.idleExaminers.back());
        p.idleExaminers.pop_back();
        if (w->Idle()) {
            p.busyExaminers.push_back(w->Pid());
            return w;
        }
        --p.examiners; // ended while idle: another is started in its place
    }
    ++p.examiners;
    lock.unlock();
    std::unique_ptr<WorkerProcess> w = WorkerProcess::Start(WorkerProcess::Role::Media, why);
    lock.lock();
    if (!w) {
        --p.examiners;
        p.freed.notify_one();
    } else {
        p.busyExaminers.push_back(w->Pid());
    }
    return w;
}

void GiveBackExaminer(std::unique_ptr<WorkerProcess> w, pid_t pid) {
    Pools& p = pools();
    std::unique_ptr<WorkerProcess> gone;
    {
        const std::lock_guard lock(p.mutex);
        std::erase(p.busyExaminers, pid);
        if (w->Alive()) {
            p.idleExaminers.push_back(std::move(w));
        } else {
            --p.examiners;
            gone = std::move(w);
        }
    }
    p.freed.notify_one();
    // A dead worker is reaped outside the lock.
}

qint32 FaultResult(WorkerProcess::Fault fault) {
    switch (fault) {
    case WorkerProcess::Fault::Memory:
        return cAudioConverter::OpenOverMemory;
    case WorkerProcess::Fault::Time:
    case WorkerProcess::Fault::Stall:
        return cAudioConverter::OpenOverTime;
    default:
        return cAudioConverter::OpenExaminerFailed;
    }
}

MediaTags ReadTagTexts(wire::Reader& r) {
    MediaTags t;
    for (QString* s : {&t.title, &t.artist, &t.album, &t.year, &t.track, &t.genre, &t.comment})
        *s = r.text().left(wire::kMaxTagChars);
    return t;
}

// Asks a worker of the pool; a worker found gone before it was asked (ended
// while idle) is replaced and the question asked again, once.
template <typename Answer>
bool AskExaminer(quint32 type, const QString& path, quint32 answer, Answer&& onAnswer,
                 WorkerProcess::Fault* fault) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString why;
        std::unique_ptr<WorkerProcess> w = TakeExaminer(&why);
        if (!w) {
            *fault = WorkerProcess::Fault::Start;
            return false;
        }
        const pid_t pid = w->Pid();
        wire::Message msg;
        const bool sent = w->Send(type, wire::Writer().text(path).data());
        const bool ok = sent && w->Receive(msg, kAnswerTimeoutMs) && msg.type == answer;
        if (ok) {
            wire::Reader r(msg.body);
            onAnswer(r);
            if (!r.ok()) w->Stop(WorkerProcess::Fault::Crash);
        } else if (w->Alive()) {
            w->Stop(WorkerProcess::Fault::Crash); // out of step
        }
        *fault = w->fault();
        GiveBackExaminer(std::move(w), pid);
        if (ok) return *fault == WorkerProcess::Fault::None;
        if (sent) return false;
    }
    return false;
}

} // namespace

int ExaminerCount() {
    // Each worker may use its memory budget on a hostile file: the pool is
    // what bounds the sum, whatever the machine has.
    static const int count = int(std::clamp(std::thread::hardware_concurrency(), 2u, 3u));
    return count;
}

MediaFacts Examine(const QString& path) {
    MediaFacts facts;
    const QFileInfo fi(path);
    // What needs no reading is answered here (a worker cannot open a FIFO
    // without waiting on it).
    if (path.isEmpty() || !fi.isFile() || !fi.isReadable()) {
        facts.result = cAudioConverter::OpenNoFile;
        return facts;
    }
    if (fi.size() == 0) {
        facts.result = cAudioConverter::OpenNotMedia;
        return facts;
    }
    WorkerProcess::Fault fault = WorkerProcess::Fault::None;
    const bool ok = AskExaminer(
        wire::kExamine, path, wire::kExamined,
        [&](wire::Reader& r) {
            facts.result = qint32(r.u32());
            facts.durationMs = qint32(std::clamp<qint64>(r.i64(), 0, INT32_MAX));
            facts.sampleRate = qint32(r.u32());
            facts.channels = qint16(std::min<quint32>(r.u32(), 0x7fff));
            facts.bitsPerSample = qint32(r.u32());
            facts.bitRateKbps = qint32(std::min<quint32>(r.u32(), INT32_MAX));
            facts.mp3 = r.u32() != 0;
            facts.tagsRead = r.u32() != 0;
            facts.tags = ReadTagTexts(r);
        },
        &fault);
    if (!ok) {
        facts = MediaFacts();
        facts.result = FaultResult(fault);
    } else if (facts.result != cAudioConverter::OpenOk) {
        const qint32 result = facts.result;
        facts = MediaFacts();
        facts.result = result;
    }
    return facts;
}

bool ReadTags(const QString& path, MediaTags& out) {
    out = MediaTags();
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.isFile() || fi.size() == 0) return false;
    bool read = false;
    WorkerProcess::Fault fault = WorkerProcess::Fault::None;
    const bool ok = AskExaminer(
        wire::kReadTags, path, wire::kTagsRead,
        [&](wire::Reader& r) {
            read = r.u32() != 0;
            out = ReadTagTexts(r);
        },
        &fault);
    if (!ok || !read) out = MediaTags();
    return ok && read;
}

std::unique_ptr<WorkerProcess> TakeDecoder(QString* why) {
    Pools& p = pools();
    {
        const std::lock_guard lock(p.mutex);
        while (!p.idleDecoders.empty()) {
            std::unique_ptr<WorkerProcess> w = std::move(p.idleDecoders.back());
            p.idleDecoders.pop_back();
            if (!w->Idle()) continue;
            p.busyDecoders.push_back(w->Pid());
            return w;
        }
    }
    std::unique_ptr<WorkerProcess> w = WorkerProcess::Start(WorkerProcess::Role::Media, why);
    if (w) {
        const std::lock_guard lock(p.mutex);
        p.busyDecoders.push_back(w->Pid());
    }
    return w;
}

void GiveBackDecoder(std::unique_ptr<WorkerProcess> w) {
    if (!w) return;
    Pools& p = pools();
    std::unique_ptr<WorkerProcess> gone;
    const std::lock_guard lock(p.mutex);
    std::erase(p.busyDecoders, w->Pid());
    if (w->Alive() && p.idleDecoders.size() < kIdleDecoders)
        p.idleDecoders.push_back(std::move(w));
    else
        gone = std::move(w);
}

void PrepareInBackground() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::thread([] {
            {
                Pools& p = pools();
                const std::lock_guard lock(p.mutex);
                if (!p.idleDecoders.empty()) return;
            }
            if (std::unique_ptr<WorkerProcess> w = WorkerProcess::Start(WorkerProcess::Role::Media)) {
                Pools& p = pools();
                const std::lock_guard lock(p.mutex);
                if (p.idleDecoders.size() < kIdleDecoders) p.idleDecoders.push_back(std::move(w));
            }
        }).detach();
    });
}

std::vector<pid_t> ExaminerPids() {
    Pools& p = pools();
    const std::lock_guard lock(p.mutex);
    std::vector<pid_t> out = p.busyExaminers;
    for (const auto& w : p.idleExaminers)
        out.push_back(w->Pid());
    return out;
}

std::vector<pid_t> DecoderPids() {
    Pools& p = pools();
    const std::lock_guard lock(p.mutex);
    return p.busyDecoders;
}

std::vector<pid_t> LiveWorkerPids() {
    Pools& p = pools();
    const std::lock_guard lock(p.mutex);
    std::vector<pid_t> out = p.busyExaminers;
    out.insert(out.end(), p.busyDecoders.begin(), p.busyDecoders.end());
    for (const auto& w : p.idleExaminers)
        out.push_back(w->Pid());
    for (const auto& w : p.idleDecoders)
        out.push_back(w->Pid());
    return out;
}

void StopIdleWorkers() {
    Pools& p = pools();
    std::vector<std::unique_ptr<WorkerProcess>> gone;
    {
        const std::lock_guard lock(p.mutex);
        for (auto& w : p.idleExaminers)
            gone.push_back(std::move(w));
        p.examiners -= int(p.idleExaminers.size());
        p.idleExaminers.clear();
        for (auto& w : p.idleDecoders)
            gone.push_back(std::move(w));
        p.idleDecoders.clear();
    }
    p.freed.notify_all();
    gone.clear(); // each is stopped and reaped
}

} // namespace components::media
