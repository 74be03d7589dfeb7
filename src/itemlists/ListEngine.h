// The one engine that makes item rows of files, for a list being read and
// for files being added (Add Files) alike: it walks its items on threads of
// its own, checks each file once before it is examined (ItemFileCheck.h),
// hands the files to the examining workers a few at a time, builds each
// row with its size and creation texts, and gives the results in the
// order of the items to the caller's thread, which takes them as they come
// while its own events go on.
#pragma once

#include "itemlists/HiddenReasons.h"
#include "itemlists/ItemRows.h"
#include "itemlists/ItemsListFile.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace components {
class cAudioConverter;
}

namespace itemlists {

// The default tag texts an added row gets when the tags are not copied from
// the file, taken from the settings once per add (the settings belong to the
// GUI thread).
struct AddTagDefaults {
    bool copyFromSource = false;
    wire::TagTexts tags;
    static AddTagDefaults FromSettings();
};

// The record a file being added becomes: marked, audio, the cleaned file
// name (getLegaName), whole, and the default tags; as the list then keeps it.
ListRecord RecordToAdd(const QString& path, const AddTagDefaults& defaults);

// The row of a record whose file passed its check (CheckItemFile, the checked
// file handed to the examination ahead, workerhost::media::ExamineAhead), which
// the converter opens, or false (nothing is left open) when the examination
// refuses it; `examined`, when given, says what it found. The "Size" text is
// left empty: it follows the caller's locale (ListEngine fills it). With
// copyTagsFromSource the tags come from the source file, unless the record's
// tags were edited; otherwise from the record.
// `checked`, when known, is what the check found of the file (its size and
// creation time are taken from there instead of being looked up again).
bool BuildItemRow(const ListRecord& record, components::cAudioConverter& converter, bool copyTagsFromSource,
                  ItemRow* row, wire::Examination* examined = nullptr, const CheckedFile& checked = {});

// The paths a user chose or dropped that go on to be added: those that are
// there and not hidden (a list shows no hidden file), and with `foldersToo`
// false no folder either. Whatever else keeps one from the list is said
// when it is added.
QStringList PathsToAdd(const QStringList& paths, bool foldersToo);

// Called with the count of rows loaded so far and the number of records.
using ListProgress = std::function<void(qint32 value, qint32 maximum)>;

// The engine: one reads a list file's records (ListFileReader) or the paths
// given, then several threads examine the files at once, each with a
// converter of its own. The caller takes the results in order as they come
// (Next, then Release). The examining runs at most kAhead results ahead of
// the caller, so a long list never piles up between the threads. What the
// costly files of one engine may spend is bounded
// (media::ExaminationBudget). Destroying the engine stops the threads: it
// waits for them once every result was taken; one stopped halfway leaves
// them to finish the examinations under way by themselves.
class ListEngine {
public:
    struct Result {
        bool shown = false;  // the file opened: `row` is its row; else nothing is shown
        ItemRow row;         // "Size" in the sizes' locale
        QString createdText; // "Created" as the grid shows it (local time, short format)
        // A list's record not shown: its text, kept, and why.
        QString text;
        HiddenReason reason = HiddenReason::Unreadable;
        // A file being added and not shown: its path, and why it is refused
        // (a sentence, RefusalReason).
        QString path;
        QString refusal;
    };

    // Reads the list at `path`. `locale` is the user's (the GUI thread's
    // services give it), used for the sizes and the creation times.
    // threads 0: one per examining worker (media::ExaminerCount).
    ListEngine(const QString& listPath, bool copyTagsFromSource, const QLocale& locale, int threads = 0);
    // Adds the files at `paths`, in their order (kAddingRules): a path passed
    // over gives no result.
    ListEngine(const QStringList& paths, const AddTagDefaults& defaults, const QLocale& locale,
               int threads = 0);
    static constexpr qint32 kAhead = 1024;
    // Items an examining thread takes at a time at most: fewer once what is
    // left would not give every thread as many.
    static constexpr qint32 kChunk = 6;
    ~ListEngine();
    ListEngine(const ListEngine&) = delete;
    ListEngine& operator=(const ListEngine&) = delete;

    // Called on an engine's thread when the items have been counted and
    // again when the last result is ready, so that a caller waiting for
    // either need not poll for it. Set before start; it must stay callable
    // until the engine is destroyed.
    void SetWake(std::function<void()> wake);
    void start();
    // Number of items (a list's records: the pieces of its file), -1 until
    // a list's file is parsed.
    qint32 RecordCount() const;
    // True when every result has been taken.
    bool AllTaken() const;
    // The number of results taken so far (shown, kept, refused or passed over).
    qint32 Taken() const;
    // The number of results ready so far, taken or not: the items whose
    // files were examined, in whatever order their examinations ended.
    qint32 Examined() const;
    // True when part of a list's file could not be read (its records are
    // missing from the results); set by the time every result is taken.
    bool Unreadable() const;
    // The next result in order when it is ready, else null. It stays the
    // engine's: the caller copies what it keeps (a deep copy, so that no
    // string of the examining threads outlives the engine) and calls Release.
    const Result* Next();
    // Done with the result Next gave; its slot goes back to the examining.
    void Release();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace itemlists
