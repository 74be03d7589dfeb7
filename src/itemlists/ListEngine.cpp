#include "itemlists/ListEngine.h"

#include "components/cAudioConverter.h"
#include "core/mdlFileSystem.h"
#include "core/mdlFileTime.h"
#include "core/mdlFunctions.h"
#include "itemlists/ItemFileCheck.h"
#include "settings/SettingsVariables.h"
#include "workerhost/MediaWorkers.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace itemlists {

AddTagDefaults AddTagDefaults::FromSettings() {
    AddTagDefaults t;
    t.copyFromSource = settings::g_bCopyID3FromSource;
    t.tags = settings::DefaultTags();
    return t;
}

ListRecord RecordToAdd(const QString& path, const AddTagDefaults& defaults) {
    ListRecord rec;
    rec.inc = QString::number(ICON_MARKED);
    rec.itemName = getLegaName(core::GetFileName(path));
    rec.file = path;
    rec.rangeAll = QStringLiteral("1");
    rec.tags = defaults.tags;
    return rec;
}

bool BuildItemRow(const ListRecord& rec, components::cAudioConverter& converter, bool copyTagsFromSource,
                  ItemRow* out, wire::Examination* examined, const CheckedFile& checked) {
    const bool opened = converter.OpenSource(rec.file) == components::cAudioConverter::OpenOk;
    if (examined) *examined = converter.examination();
    if (!opened) return false;
    ItemRow& row = *out;
    double inc = 0;
    // A mark that is no number, or none an icon can have, reads as unmarked.
    const bool incOk = CellNumber(rec.inc, &inc) && std::fabs(inc) <= 2147483647.0;
    row.incIcon = incOk ? static_cast<qint32>(RoundHalfEven(inc)) : ICON_UNMARKED;
    row.typeIcon = GetTypeIcon(rec.type);
    row.itemName = rec.itemName;
    row.setRange(rec.rangeAll, rec.rangeStart, rec.rangeLength);
    // Tags the user edited stay his; the others follow the source file.
    const bool tagsFromSource = copyTagsFromSource && !rec.tagsEdited;
    if (checked.known())
        row.setFromSource(rec.file, converter, tagsFromSource, checked);
    else
        row.setFromSource(rec.file, converter, tagsFromSource);
    row.tagsEdited = rec.tagsEdited;
    if (!tagsFromSource) row.tags = rec.tags;
    converter.CloseSource();
    return true;
}

QStringList PathsToAdd(const QStringList& paths, bool foldersToo) {
    QStringList out;
    for (const QString& path : paths) {
        const QFileInfo fi(path);
        // An empty file, a pipe or a device goes on too: the add says why it is not taken.
        if (fi.exists() && !fi.isHidden() && (foldersToo || !fi.isDir())) out << path;
    }
    return out;
}

// ------------------------------------------------------------ ListEngine

struct ListEngine::Shared {
    bool copyTags = false;
    QLocale locale;
    QLocale sizeLocale;
    int threads = 1;
    std::atomic<bool> abort{false};
    std::atomic<qint32> count{-1};
    std::atomic<qint32> nextToExamine{0};
    std::atomic<qint32> examined{0}; // results ready (or passed over)
    std::mutex wakeMutex;            // the wake is called under it, and let go under it
    std::function<void()> wake;
    // What the costly files of one list, or of one add, may spend: a list of
    // hostile files costs a few examinations at the whole limit, the rest
    // far less.
    std::shared_ptr<workerhost::media::ExaminationBudget> budget =
        std::make_shared<workerhost::media::ExaminationBudget>();
    std::atomic<bool> unreadable{false}; // part of the file could not be read

    // A list: its file, open while the records are read (opened by the
    // walking thread before any other starts). Files being added: their
    // paths and the defaults of their records, fixed when the engine is
    // made. The examining threads only read these, all at once: a list
    // shared with the caller and written to (a non-const operator[] makes
    // it copy itself) by several threads at once loses its items.
    std::optional<ListFileReader> file;
    const QStringList paths;
    const AddTagDefaults defaults;

    // Item i is examined into slot i % ringSize once item i - ringSize has
    // been taken. The strings a result holds are made by an examining thread
    // and freed by one (when its slot is filled again): the caller copies
    // them. Were they freed on the caller's thread, its allocator would hand
    // that memory out again for the grid's strings, pinning the examining
    // threads' heaps for as long as the list is shown.
    struct Slot {
        std::atomic<qint32> record{-1}; // the item whose result the slot holds
        bool skip = false;              // nothing to show, keep or say
        Result result;
    };
    // Made by the walking thread once the items are counted (no larger than
    // the list: most lists are short, and a ring of empty rows costs time on
    // the thread that opens the list), before the count is published.
    std::unique_ptr<Slot[]> ring;
    qint32 ringSize = 1;
    // Results taken by the caller (written by the caller only).
    std::atomic<qint32> taken{0};
    std::vector<std::thread> examining;
    std::thread walker;

    Shared(bool copyTags, const QLocale& locale, int threads, const QStringList& paths = {},
           const AddTagDefaults& defaults = {});

    void callWake() {
        const std::lock_guard lock(wakeMutex);
        if (wake) wake();
    }

    // One item, as its examining thread takes it up: what it is, and what
    // the check before its examination found.
    struct Item {
        QString text;         // a list's record, as read
        bool missing = false; // its bytes could not be read (see Unreadable)
        ListRecord rec;
        ItemFileCheck check;
        CheckedFile checked; // what the check found, kept once its file goes to the examination
    };
    // Const: the examining threads take their items side by side.
    Item Take(qint32 i) const;
    // Fills the slot of an item once the examination was handed its file.
    void Examine(const Item& item, components::cAudioConverter& converter, Slot& slot) const;
};

ListEngine::Shared::Item ListEngine::Shared::Take(qint32 i) const {
    Item item;
    if (file) {
        item.missing = !file->RecordText(i, &item.text);
        item.rec = ParseRecord(item.text);
        // A fragment of a damaged file is no record: passed over.
        if (!item.rec.file.isEmpty()) item.check = CheckItemFile(item.rec.file, kListRules);
        return item;
    }
    item.rec = RecordToAdd(paths[i], defaults);
    item.check = CheckItemFile(paths[i], kAddingRules);
    return item;
}

void ListEngine::Shared::Examine(const Item& item, components::cAudioConverter& converter, Slot& slot) const {
    Result& result = slot.result;
    wire::Examination examined = wire::Examination::NoFile;
    switch (item.check.outcome) {
    case ItemFileCheck::Skip:
        slot.skip = true;
        return;
    case ItemFileCheck::Refuse:
        break;
    case ItemFileCheck::Examine:
        if (BuildItemRow(item.rec, converter, copyTags, &result.row, &examined, item.checked)) {
            result.shown = true; // shown rows are written from the grid
            ItemRow& row = result.row;
            row.size = core::FormatFileSize(row.bytesSize.toLongLong(), sizeLocale);
            if (row.created.isValid()) result.createdText = core::LocalShortDateTimeText(row.created, locale);
            return;
        }
        break;
    }
    if (file) {
        result.text = item.text;
        result.reason = HiddenReasonOf(examined);
        return;
    }
    result.path = item.rec.file;
    result.refusal = item.check.outcome == ItemFileCheck::Refuse
                         ? item.check.reason
                         : RefusalReason(item.rec.file, examined, converter.unreadFormat());
}

ListEngine::Shared::Shared(bool copy, const QLocale& userLocale, int threadsAsked,
                           const QStringList& addPaths, const AddTagDefaults& addDefaults)
    : copyTags(copy), locale(userLocale), sizeLocale(userLocale), paths(addPaths), defaults(addDefaults) {
    sizeLocale.setNumberOptions(QLocale::OmitGroupSeparator);
    // One thread to an examining worker: each keeps to its own
    // (OneExaminerScope) and sends it the next chunk before it takes the
    // answers of the one before, so that the worker has its next files at
    // hand. Threads beyond the workers only share one, each waking the other
    // for the answers it reads, and keep memory of their own.
    threads = threadsAsked > 0 ? threadsAsked : workerhost::media::ExaminerCount();
}

ListEngine::ListEngine(const QString& listPath, bool copyTagsFromSource, const QLocale& locale, int threads)
    : m_shared(std::make_shared<Shared>(copyTagsFromSource, locale, threads)) {
    m_shared->file.emplace(listPath);
}

ListEngine::ListEngine(const QStringList& paths, const AddTagDefaults& defaults, const QLocale& locale,
                       int threads)
    : m_shared(std::make_shared<Shared>(defaults.copyFromSource, locale, threads, paths, defaults)) {}

ListEngine::~ListEngine() {
    m_shared->abort = true;
    {
        const std::lock_guard lock(m_shared->wakeMutex);
        m_shared->wake = nullptr;
    }
    if (!m_shared->walker.joinable()) return;
    // An engine read to its end is done with in moments. One stopped halfway
    // may have examinations under way, which take up to the workers' limits:
    // its threads finish them on their own (they hold what they use), and
    // whoever stopped it (the window, closing) does not wait for them.
    if (AllTaken())
        m_shared->walker.join();
    else
        m_shared->walker.detach();
}

void ListEngine::SetWake(std::function<void()> wake) {
    m_shared->wake = std::move(wake);
}

void ListEngine::start() {
    // The threads share the engine's state: they may outlive it (see ~ListEngine).
    std::shared_ptr<Shared> keep = m_shared;
    Shared* sh = keep.get();
    sh->walker = std::thread([keep, sh] {
        qint32 n = qint32(sh->paths.size());
        if (sh->file) {
            // A file there but not to be read is not to be written over either.
            if (!sh->file->Open()) sh->unreadable = true;
            n = sh->file->Count();
        }
        sh->ringSize = std::max<qint32>(1, std::min<qint32>(kAhead, n));
        sh->ring.reset(new Shared::Slot[static_cast<size_t>(sh->ringSize)]);
        const int threads = std::max(1, std::min(sh->threads, n));
        auto examine = [sh, n, threads] {
            const workerhost::media::BudgetScope charged(sh->budget);
            const workerhost::media::OneExaminerScope oneExaminer;
            components::cAudioConverter converter;
            // A few items at a time: their files go to the examining
            // workers together, which then go from one to the next without
            // waiting for this thread. No more than leaves the other threads
            // as many: a short list, and a long one's last items, go out one
            // or two to a thread, so that they reach every worker side by
            // side rather than wait at the one a thread keeps to.
            struct Chunk {
                qint32 first = 0;
                qint32 last = 0;
                std::vector<Shared::Item> items;
            };
            // Takes the next chunk and sends its files; false when none is
            // left or the engine stops. `ahead`: for a thread with a chunk
            // of its own still to examine, which takes one only while every
            // thread can have a whole one (a short list's files, and a long
            // one's last, are dealt out first) and the ring has room for it
            // (the caller may be waiting for the chunk before).
            auto takeChunk = [sh, n, threads](Chunk& chunk, bool ahead) {
                // Whether the ring has no slot yet for the items before `last`.
                auto noRoomBefore = [sh](qint32 last) {
                    return last - 1 - sh->taken.load(std::memory_order_acquire) >= sh->ringSize;
                };
                qint32 first = sh->nextToExamine.load();
                qint32 take = 0;
                do {
                    if (first >= n) return false;
                    take = std::clamp((n - first) / threads, 1, kChunk);
                    if (ahead && (take < kChunk || noRoomBefore(first + take))) return false;
                } while (!sh->nextToExamine.compare_exchange_weak(first, first + take));
                // Room in the ring for the whole chunk first: a thread that
                // waits here has nothing sent ahead (which a thread waiting
                // for the budget would otherwise wait on).
                chunk.first = first;
                chunk.last = first + take;
                while (noRoomBefore(chunk.last)) {
                    if (sh->abort) return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                chunk.items.clear();
                std::vector<workerhost::SourceFile> files;
                for (qint32 i = chunk.first; i < chunk.last; ++i) {
                    chunk.items.push_back(sh->Take(i));
                    if (chunk.items.back().missing) sh->unreadable = true;
                    // Checked once, there: its examination answers from it.
                    if (Shared::Item& item = chunk.items.back();
                        item.check.outcome == ItemFileCheck::Examine) {
                        item.checked = CheckedFile{item.check.file.size, item.check.file.created};
                        files.push_back(std::move(item.check.file));
                    }
                }
                if (sh->abort) return false; // stopped while the chunk was read: nothing more is sent
                workerhost::media::ExamineAhead(std::move(files));
                return true;
            };
            Chunk current, next;
            bool have = takeChunk(current, false);
            while (have) {
                // The next chunk goes to the workers before this one's
                // answers are taken, so that they have it at hand when
                // they are done with this one rather than wait for this
                // thread.
                const bool haveNext = takeChunk(next, true);
                if (sh->abort) return;
                for (qint32 i = current.first; i < current.last; ++i) {
                    if (sh->abort) return; // stopped: nothing more is examined
                    Shared::Slot& slot = sh->ring[i % sh->ringSize];
                    slot.skip = false;
                    slot.result = Result(); // the strings of item i - ringSize go on this thread
                    sh->Examine(current.items[size_t(i - current.first)], converter, slot);
                    slot.record.store(i, std::memory_order_release);
                    if (sh->examined.fetch_add(1) + 1 == n) sh->callWake();
                }
                std::swap(current, next);
                have = haveNext || takeChunk(current, false);
            }
        };
        // The items are counted before anyone may look at them.
        sh->count.store(n, std::memory_order_release);
        sh->callWake();
        for (int t = 1; t < threads; ++t)
            sh->examining.emplace_back([keep, examine] { examine(); });
        examine();
        for (std::thread& t : sh->examining)
            t.join();
    });
}

qint32 ListEngine::RecordCount() const {
    return m_shared->count.load(std::memory_order_acquire);
}

bool ListEngine::Unreadable() const {
    return m_shared->unreadable.load();
}

qint32 ListEngine::Taken() const {
    return m_shared->taken.load(std::memory_order_relaxed);
}

qint32 ListEngine::Examined() const {
    return m_shared->examined.load(std::memory_order_relaxed);
}

bool ListEngine::AllTaken() const {
    const qint32 n = RecordCount();
    return n >= 0 && m_shared->taken.load(std::memory_order_relaxed) >= n;
}

const ListEngine::Result* ListEngine::Next() {
    Shared* sh = m_shared.get();
    for (;;) {
        const qint32 n = RecordCount();
        const qint32 next = sh->taken.load(std::memory_order_relaxed);
        if (n < 0 || next >= n) return nullptr;
        const Shared::Slot& slot = sh->ring[next % sh->ringSize];
        if (slot.record.load(std::memory_order_acquire) != next) return nullptr;
        if (!slot.skip) return &slot.result;
        Release();
    }
}

void ListEngine::Release() {
    Shared* sh = m_shared.get();
    sh->taken.store(sh->taken.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

} // namespace itemlists
