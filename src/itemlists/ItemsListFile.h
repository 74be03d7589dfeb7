// The items-list file (".flst"): one line of records
//   <ITEM><Inc>1</Inc><Type>Audio</Type>...<COL_TAG_TRACK>1</COL_TAG_TRACK></ITEM>
// followed by CR LF, written as UTF-8. Read value by value: each value is
// UTF-8 where its bytes are valid UTF-8, else Windows-1252, so one stray byte
// spoils no other value.
// In values "&" is written "&amp;" and "<" is written "&lt;", so no value can
// end a field or start a record; the reader decodes exactly these two, so
// files written without escapes read as they always did.
//
// Records whose source file is missing or cannot be opened are not shown but
// kept (ItemsListHolder) and written back unchanged by the next save, so a
// list read while a disk is away loses nothing.
//
// A record whose tags the user edited carries one more field after the
// fourteen, <COL_TAG_EDITED>1</COL_TAG_EDITED>: its stored tags win over the
// source file's when the list is read again. Other records are written as
// they always were.
#pragma once

#include "itemlists/HiddenReasons.h"
#include "itemlists/ItemRows.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace itemlists {

constexpr qint32 kListFieldCount = 14;
// The field that marks a record whose tags were edited.
inline const QString kTagsEditedField = QStringLiteral("COL_TAG_EDITED");
// The fields of a record, in the order they are written.
const QStringList& ListFieldKeys();

// "&" -> "&amp;", "<" -> "&lt;".
QString EncodeListValue(const QString& value);
// "&amp;" -> "&", "&lt;" -> "<"; every other text, "&" included, stays.
QString DecodeListValue(const QString& value);

// The value of the field `key` in the text of one record: the text between the
// first "<key>" and the first "</key>" (exact, case-sensitive), decoded. ""
// when the closing tag is missing or lies before the end of the opening tag.
QString GetTagValue(const QString& key, const QString& record);

// One record as its fourteen field values (decoded).
struct ListRecord {
    QString inc;
    QString type = QStringLiteral("Audio");
    QString itemName;
    QString file;
    QString rangeAll;
    QString rangeStart;
    QString rangeLength;
    wire::TagTexts tags;
    bool tagsEdited = false; // the tags were edited: they are not replaced by the source file's

    bool operator==(const ListRecord&) const = default;
};

// The fields of one record's text.
ListRecord ParseRecord(const QString& recordText);

// A record left out of the grid, kept with its text as read. `anchor` is the
// number of shown rows that preceded it, so it is written back at its place.
struct KeptRecord {
    qint32 anchor = 0;
    QString text;
    HiddenReason reason = HiddenReason::Unreadable; // why it is not shown
};

// The records of one list that the grid does not show. The main window owns
// one beside its grid; it belongs to the list whose path it names.
class ItemsListHolder {
public:
    QString Path() const { return m_path; }
    // Starts holding the list at `path`, with no kept records.
    void Reset(const QString& path);
    bool Holds(const QString& path) const { return !m_path.isEmpty() && m_path == path; }
    const QList<KeptRecord>& KeptRecords() const { return m_kept; }
    void Keep(qint32 anchor, const QString& text, HiddenReason reason = HiddenReason::Unreadable) {
        m_kept.append({anchor, text, reason});
    }
    qint32 KeptCount() const { return static_cast<qint32>(m_kept.size()); }
    // The kept records counted by why they are not shown.
    HiddenCounts Counts() const;
    // Drops the kept records: called when the user clears the whole list
    // (Clear the List); the next save then writes the shown rows only.
    // Removing single items keeps them: the user never saw them to remove.
    void DropKeptRecords() { m_kept.clear(); }
    // The list's file could not be read whole when it was opened (a read
    // error, not a missing file): what the grid shows is not all of it, so
    // it is not written over until it is opened again.
    void SetUnreadable(bool unreadable) { m_unreadable = unreadable; }
    bool Unreadable() const { return m_unreadable; }

private:
    QString m_path;
    QList<KeptRecord> m_kept;
    bool m_unreadable = false;
};

// --- writing a list: the bytes are made straight as UTF-8, every line break
// (only ever inside a value) CR LF, with no text of the whole list in between.

// One record from its field values (in ListFieldKeys order), for a writer
// that reads the values straight from where they are kept.
void AppendListRecordBytes(QByteArray& out, const QStringView (&values)[kListFieldCount], bool tagsEdited);
// A kept record's text.
void AppendListTextBytes(QByteArray& out, QStringView text);
// A whole list: `rowCount` rows, row i appended by `appendRow(out, i)`
// (through AppendListRecordBytes), the kept records put back before the row
// their anchor names (anchors past the last row go to the end), and the
// closing CR LF. `piece`, when given, is called after each record and ends
// the list early when it returns false (a writer whose write failed).
void AppendListBytes(QByteArray& out, qint32 rowCount, const QList<KeptRecord>& kept,
                     const std::function<void(QByteArray& out, qint32 row)>& appendRow,
                     const std::function<bool()>& piece = {});
// The bytes of a list file of these records, as AppendListBytes makes them.
QByteArray ComposeListBytes(const QList<ListRecord>& rows, const QList<KeptRecord>& kept = {});
// Writes the bytes as they are through a temporary name; false (with the
// reason) when the file could not be written, the old file then untouched.
bool WriteListBytes(const QString& path, const QByteArray& bytes, QString* reason = nullptr);
// Writes a list file piece by piece through a temporary name, so a long list
// is never held whole in memory: the caller appends the bytes to Buffer()
// and calls Flush now and then; Commit writes the rest and puts the file in
// place. A writer that is not committed leaves the old file untouched.
class ListFileWriter {
public:
    explicit ListFileWriter(const QString& path);
    ~ListFileWriter();
    ListFileWriter(const ListFileWriter&) = delete;
    ListFileWriter& operator=(const ListFileWriter&) = delete;

    // False (with the reason) when the temporary file cannot be made.
    bool Open(QString* reason = nullptr);
    QByteArray& Buffer() { return m_buffer; }
    // Writes the buffer out once it holds a good piece; false once a write failed.
    bool Flush(bool always = false);
    // Writes the rest and renames the file over the list; false (with the
    // reason) when something could not be written, the old file then untouched.
    bool Commit(QString* reason = nullptr);

private:
    struct File;
    QString m_path;
    std::unique_ptr<File> m_file;
    QByteArray m_buffer;
    QString m_error;
};

// --- reading a list

// The bytes of a list file as text, value by value: the bytes between two "<"
// are decoded as UTF-8 when they are valid UTF-8, else as Windows-1252.
QString DecodeListBytes(const QByteArray& bytes);

// Reads a list file's records: Open finds where each "<ITEM>" starts,
// reading the file a piece at a time, and RecordText reads one record's bytes
// when it is asked for, so a long list's file is never held whole in memory.
// Text before the first "<ITEM>" (none in a file we wrote) is no record.
// RecordText may be called from several threads at once.
class ListFileReader {
public:
    explicit ListFileReader(const QString& path);
    ~ListFileReader();
    ListFileReader(const ListFileReader&) = delete;
    ListFileReader& operator=(const ListFileReader&) = delete;

    // Finds the records. A missing path, or one that is no file, has none;
    // false when the file is there but cannot be read whole: it then has none
    // either (it shows as an empty list and is not to be written over).
    bool Open();
    qint32 Count() const { return static_cast<qint32>(m_starts.size()); }
    // The text of record i, decoded value by value, every line break CR LF,
    // without the line breaks that end it; false when its bytes cannot be
    // read. A list under a megabyte is kept as it was read when opened; a
    // longer one is read again record by record (one cut short since it was
    // opened gives what is left of it).
    bool RecordText(qint32 i, QString* out) const;

private:
    QString m_path;
    int m_fd = -1;
    std::vector<qint64> m_starts;
    qint64 m_end = 0;
    QByteArray m_bytes; // the whole file, when it was read in one piece
};

// True when the list file holds a record, as ListFileReader finds them: what
// deleting it would lose. False for a file that is missing or cannot be read.
bool ListHasRecords(const QString& path);

} // namespace itemlists
