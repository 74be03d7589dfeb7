// The check of an item's file before it is examined, and the words for a
// file that cannot become an item: what both Add Files and reading a list
// (ListEngine.h) decide of a path before a worker is asked about it.
#pragma once

#include "wire/Examination.h"
#include "workerhost/SourceFile.h"

#include <QString>

namespace itemlists {

// The extension of the path (text after the last "." of its last element),
// lower-cased, occurs somewhere in the lower-cased supported-files filter.
// A part of the filter text passes, not only a listed pattern: "mp3", "MP3",
// "wave", "mp" and an empty extension pass; "ape", "flac" and "mid" do not.
bool SupportAudioFile(const QString& sFileName);

// Removes the first occurrence, and only the first, of each of : ? < > \ / * |
// in this order.
QString getLegaName(const QString& sPath);

// Where the two callers of the check differ, each for what the user sees
// there: files being added are picked out of whatever was chosen or
// dropped, and each is said no to aloud; a list's records are the user's
// items already, and one that cannot be shown is kept, counted with why.
struct ItemFileRules {
    // A folder, or a name whose extension is not offered (SupportAudioFile),
    // is passed over without a word: what was dropped beside the files meant.
    bool offeredNamesOnly = false;
    // A file that is no regular one, is empty, has a line break in its path
    // (an items list, a text of lines, cannot keep it), or cannot be read
    // is refused with why, before any examination. Otherwise the check is
    // what the examination answers from (a missing file is NoFile, an empty
    // one NotMedia).
    bool refuseUnsound = false;
    // A hidden name (beginning with ".") is not examined: a list never shows
    // one, and its record is kept as missing.
    bool hiddenNamesKept = false;
};
// What Add Files takes.
inline constexpr ItemFileRules kAddingRules{true, true, false};
// What a list shows.
inline constexpr ItemFileRules kListRules{false, false, true};

// What the check found of one path: by its name, and by the one check of its
// file (workerhost::OpenSourceFile), which the examination then answers from.
struct ItemFileCheck {
    enum Outcome {
        Examine, // `file` holds the file checked (and open when it is sound)
        Skip,    // passed over: no row, no word
        Refuse,  // no row: `reason` says why (Add Files), the list keeps it as missing
    };
    Outcome outcome = Skip;
    QString reason;
    workerhost::SourceFile file;
};
ItemFileCheck CheckItemFile(const QString& path, const ItemFileRules& rules);

// Why the file at `path` was refused, its examination having found
// `examined` (cAudioConverter::examination(), with its unreadFormat()), as
// a sentence in the user's terms; what Add Files and Item Properties say of
// a file that cannot be examined.
QString RefusalReason(const QString& path, wire::Examination examined,
                      wire::UnreadFormat format = wire::UnreadFormat::None);

// The message of a refused path: "Cannot add " and the path, then the
// reason, both as the caller shows them (controls::ShownLine).
QString CannotAddText(const QString& path, const QString& reason);

} // namespace itemlists
