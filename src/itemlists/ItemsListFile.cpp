#include "itemlists/ItemsListFile.h"

#include "core/mdlFunctions.h"
#include "files/OutputFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

namespace itemlists {

namespace {
const QString kItemOpen = QStringLiteral("<ITEM>");
} // namespace

const QStringList& ListFieldKeys() {
    static const QStringList keys{COL_INC,
                                  COL_TYPE,
                                  COL_ITEM_NAME,
                                  COL_FILE,
                                  COL_RANGE_ALL,
                                  COL_RANGE_START_TIME,
                                  COL_RANGE_LENGTH_TIME,
                                  COL_TAG_ALBUM,
                                  COL_TAG_ARTIST,
                                  COL_TAG_COMMENT,
                                  COL_TAG_GEN,
                                  COL_TAG_YEAR,
                                  COL_TAG_TITLE,
                                  COL_TAG_TRACK};
    return keys;
}

QString EncodeListValue(const QString& value) {
    if (!value.contains(QLatin1Char('&')) && !value.contains(QLatin1Char('<'))) return value;
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar c : value) {
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else
            out += c;
    }
    return out;
}

QString DecodeListValue(const QString& value) {
    if (!value.contains(QLatin1Char('&'))) return value;
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('&')) {
            if (QStringView(value).mid(i).startsWith(QLatin1String("&amp;"))) {
                out += QLatin1Char('&');
                i += 4;
                continue;
            }
            if (QStringView(value).mid(i).startsWith(QLatin1String("&lt;"))) {
                out += QLatin1Char('<');
                i += 3;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

QString GetTagValue(const QString& key, const QString& record) {
    const QString open = QLatin1Char('<') + key + QLatin1Char('>');
    const QString close = QLatin1String("</") + key + QLatin1Char('>');
    const qsizetype start = record.indexOf(open);
    const qsizetype end = record.indexOf(close);
    if (start < 0 || end < 0) return QString();
    const qsizetype valueStart = start + open.size();
    if (end < valueStart) return QString();
    return DecodeListValue(record.mid(valueStart, end - valueStart));
}

namespace {

// The fields of a record, in the order ParseRecord fills them.
enum RecordField {
    kInc,
    kType,
    kItemName,
    kFile,
    kRangeAll,
    kRangeStart,
    kRangeLength,
    kAlbum,
    kArtist,
    kComment,
    kGenre,
    kYear,
    kTitle,
    kTrack,
    kEdited,
    kRecordFields
};

// The fields' names, in RecordField's order, and the longest of them.
struct RecordKeys {
    QStringList keys = ListFieldKeys() + QStringList{kTagsEditedField};
    qsizetype longest = 0;
    RecordKeys() {
        Q_ASSERT(keys.size() == kRecordFields);
        for (const QString& k : keys)
            longest = std::max(longest, k.size());
    }
};

} // namespace

// Each field as GetTagValue reads it (the value between the first "<key>"
// and the first "</key>"), found in one pass over the record: each of
// them begins at a '<', so the first '<' that begins one is where a search
// for it would stop.
ListRecord ParseRecord(const QString& text) {
    static const RecordKeys fields;
    std::array<qsizetype, kRecordFields> open, close;
    open.fill(-1);
    close.fill(-1);
    int unfound = 2 * kRecordFields;
    const QStringView t(text);
    for (qsizetype lt = t.indexOf(QLatin1Char('<')); lt >= 0 && unfound > 0;
         lt = t.indexOf(QLatin1Char('<'), lt + 1)) {
        const bool closing = t.mid(lt + 1, 1) == QLatin1String("/");
        const qsizetype nameAt = lt + (closing ? 2 : 1);
        const qsizetype gt = t.mid(nameAt, fields.longest + 1).indexOf(QLatin1Char('>'));
        if (gt < 0) continue;
        const QStringView name = t.mid(nameAt, gt);
        std::array<qsizetype, kRecordFields>& at = closing ? close : open;
        for (size_t f = 0; f < kRecordFields; ++f) {
            if (at[f] < 0 && name == fields.keys[qsizetype(f)]) {
                at[f] = lt;
                --unfound;
                break;
            }
        }
    }
    auto value = [&](RecordField f) {
        const qsizetype start = open[f], end = close[f];
        if (start < 0 || end < 0) return QString();
        const qsizetype valueStart = start + fields.keys[f].size() + 2;
        if (end < valueStart) return QString();
        return DecodeListValue(text.mid(valueStart, end - valueStart));
    };
    ListRecord r;
    r.inc = value(kInc);
    r.type = value(kType);
    r.itemName = value(kItemName);
    r.file = value(kFile);
    r.rangeAll = value(kRangeAll);
    r.rangeStart = value(kRangeStart);
    r.rangeLength = value(kRangeLength);
    r.tags.album = value(kAlbum);
    r.tags.artist = value(kArtist);
    r.tags.comment = value(kComment);
    r.tags.genre = value(kGenre);
    r.tags.year = value(kYear);
    r.tags.title = value(kTitle);
    r.tags.track = value(kTrack);
    r.tagsEdited = value(kEdited) == QLatin1String("1");
    return r;
}

void ItemsListHolder::Reset(const QString& path) {
    m_path = path;
    m_kept.clear();
    m_unreadable = false;
}

HiddenCounts ItemsListHolder::Counts() const {
    HiddenCounts counts{};
    for (const KeptRecord& record : m_kept)
        ++counts[static_cast<size_t>(record.reason)];
    return counts;
}

// A partial file beside the list, renamed over it: a crash or a kill leaves
// the old list or the new one, never a mix, and the partial file a kill left
// is removed by the next save in the folder. It is not forced to the disk
// first (a list is rewritten on every click, and a 24 MB list would wait on
// that for most of a second); the file system writes a file renamed over
// another before it commits the rename.
struct ListFileWriter::File {
    files::PartialFile partial;
    QFile file;
};

namespace {
// The bytes a writer gathers before it writes them.
constexpr qsizetype kWriterPiece = 1 << 20;
} // namespace

ListFileWriter::ListFileWriter(const QString& path) : m_path(path) {}

ListFileWriter::~ListFileWriter() = default;

bool ListFileWriter::Open(QString* reason) {
    auto fail = [&](const QString& why) {
        m_error = why;
        if (reason) *reason = why;
        return false;
    };
    if (m_path.isEmpty()) return fail(QStringLiteral("No file name"));
    if (QFileInfo(m_path).isDir()) return fail(QStringLiteral("A folder of that name is in the way"));
    // A list kept as a link to a file elsewhere is saved into that file: the
    // new contents replace the target, and the link stays.
    if (const QFileInfo link(m_path); link.isSymLink()) {
        const QString target = link.canonicalFilePath();
        if (!target.isEmpty()) m_path = target;
    }
    m_file = std::make_unique<File>();
    const QFileInfo info(m_path);
    if (!m_file->partial.Create(info.absolutePath(), info.fileName())) {
        const QString why = m_file->partial.ErrorText();
        m_file.reset();
        return fail(why);
    }
    if (!m_file->file.open(m_file->partial.Handle(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        const QString why = m_file->file.errorString();
        m_file.reset();
        return fail(why);
    }
    m_buffer.reserve(kWriterPiece + kWriterPiece / 4);
    return true;
}

bool ListFileWriter::Flush(bool always) {
    if (!m_file || !m_error.isEmpty()) return false;
    if (m_buffer.isEmpty() || (!always && m_buffer.size() < kWriterPiece)) return true;
    if (!files::WriteAll(m_file->file, m_buffer)) {
        m_error = m_file->file.errorString();
        return false;
    }
    m_buffer.resize(0); // the capacity stays for the next piece
    return true;
}

bool ListFileWriter::Commit(QString* reason) {
    auto fail = [&](const QString& why) {
        if (reason) *reason = why;
        return false;
    };
    if (!m_file) return fail(m_error.isEmpty() ? QStringLiteral("The file is not open") : m_error);
    if (!Flush(true)) return fail(m_error);
    QFile& f = m_file->file;
    if (!f.flush()) return fail(f.errorString());
    f.close();
    // A rewritten list keeps its permissions; a new one has those the umask
    // gives every new file.
    struct stat old {};
    if (::stat(QFile::encodeName(m_path).constData(), &old) == 0)
        ::fchmod(m_file->partial.Handle(), old.st_mode & 07777);
    if (!m_file->partial.Commit(m_path, true)) {
        const QString why = m_file->partial.ErrorText();
        m_file.reset();
        return fail(why);
    }
    m_file.reset();
    return true;
}

bool WriteListBytes(const QString& path, const QByteArray& bytes, QString* reason) {
    ListFileWriter writer(path);
    if (!writer.Open(reason)) return false;
    writer.Buffer() = bytes;
    return writer.Commit(reason);
}

namespace {
// Appends text as UTF-8, every line break CR LF.
void appendUtf8(QByteArray& out, QStringView text) {
    if (text.isEmpty()) return;
    if (text.contains(QLatin1Char('\n'))) {
        QString body = text.toString();
        body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        body.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        out += body.toUtf8();
        return;
    }
    // Straight into the buffer: at most three bytes per UTF-16 unit.
    QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const qsizetype used = out.size();
    out.resize(used + text.size() * 3);
    char* end = utf8.appendToBuffer(out.data() + used, text);
    out.truncate(end - out.constData());
}

void appendRecordUtf8(QByteArray& out, const ListRecord& r) {
    const wire::TagTexts& t = r.tags;
    const QStringView values[kListFieldCount] = {
        r.inc,   r.type,   r.itemName, r.file,  r.rangeAll, r.rangeStart, r.rangeLength,
        t.album, t.artist, t.comment,  t.genre, t.year,     t.title,      t.track};
    AppendListRecordBytes(out, values, r.tagsEdited);
}
} // namespace

void AppendListTextBytes(QByteArray& out, QStringView text) {
    appendUtf8(out, text);
}

void AppendListRecordBytes(QByteArray& out, const QStringView (&values)[kListFieldCount], bool tagsEdited) {
    static const QList<QByteArray> open = [] {
        QList<QByteArray> tags;
        for (const QString& key : ListFieldKeys())
            tags << ('<' + key.toLatin1() + '>');
        return tags;
    }();
    static const QList<QByteArray> close = [] {
        QList<QByteArray> tags;
        for (const QString& key : ListFieldKeys())
            tags << ("</" + key.toLatin1() + '>');
        return tags;
    }();
    out += "<ITEM>";
    for (int i = 0; i < kListFieldCount; ++i) {
        out += open[i];
        const QStringView v = values[i];
        if (v.contains(QLatin1Char('&')) || v.contains(QLatin1Char('<')))
            appendUtf8(out, EncodeListValue(v.toString()));
        else
            appendUtf8(out, v);
        out += close[i];
    }
    if (tagsEdited) out += "<COL_TAG_EDITED>1</COL_TAG_EDITED>";
    out += "</ITEM>";
}

void AppendListBytes(QByteArray& out, qint32 rowCount, const QList<KeptRecord>& kept,
                     const std::function<void(QByteArray&, qint32)>& appendRow,
                     const std::function<bool()>& piece) {
    qsizetype k = 0;
    bool writing = true;
    for (qint32 i = 0; writing && i < rowCount; ++i) {
        while (k < kept.size() && kept[k].anchor <= i)
            appendUtf8(out, kept[k++].text);
        appendRow(out, i);
        writing = !piece || piece();
    }
    while (writing && k < kept.size()) {
        appendUtf8(out, kept[k++].text);
        writing = !piece || piece();
    }
    out += "\r\n";
}

QByteArray ComposeListBytes(const QList<ListRecord>& rows, const QList<KeptRecord>& kept) {
    QByteArray out;
    // A record is about five hundred bytes; one allocation up front spares a
    // long list many copies.
    out.reserve(static_cast<qsizetype>(rows.size() + kept.size()) * 520 + 2);
    AppendListBytes(out, static_cast<qint32>(rows.size()), kept,
                    [&rows](QByteArray& to, qint32 i) { appendRecordUtf8(to, rows[i]); });
    return out;
}

namespace {
// Windows-1252: Latin-1 except for 0x80..0x9F.
void appendWindows1252(QString& out, const char* p, qsizetype n) {
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        out += (b >= 0x80 && b < 0xA0) ? QChar(high[b - 0x80]) : QChar(b);
    }
}

bool validUtf8(QByteArrayView bytes) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString ignored = utf8.decode(bytes);
    return !utf8.hasError();
}
} // namespace

QString DecodeListBytes(const QByteArray& bytes) {
    // The usual case: the whole file is UTF-8.
    {
        QStringDecoder utf8(QStringConverter::Utf8);
        QString text = utf8.decode(bytes);
        if (!utf8.hasError()) return text;
    }
    // Markup is ASCII, and a value holds no "<" (it is written "&lt;"): the
    // bytes between two "<" are one value with the end of a tag before it.
    QString out;
    out.reserve(bytes.size());
    qsizetype start = 0;
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('<', start);
        if (end < 0) end = bytes.size();
        const QByteArrayView piece(bytes.constData() + start, end - start);
        if (validUtf8(piece))
            out += QString::fromUtf8(piece);
        else
            appendWindows1252(out, piece.data(), piece.size());
        if (end == bytes.size()) break;
        out += QLatin1Char('<');
        start = end + 1;
    }
    return out;
}

namespace {
// Every line break CR LF, as reading a text file by lines makes them.
QString NormalisedBreaks(QString text) {
    if (!text.contains(QLatin1Char('\n'))) return text;
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n') && (i == 0 || text[i - 1] != QLatin1Char('\r')))
            out += QLatin1Char('\r');
        out += text[i];
    }
    return out;
}
} // namespace

// ------------------------------------------------------------ ListFileReader

ListFileReader::ListFileReader(const QString& path) : m_path(path) {}

ListFileReader::~ListFileReader() {
    if (m_fd >= 0) ::close(m_fd);
}

bool ListFileReader::Open() {
    if (m_path.isEmpty() || !QFileInfo(m_path).isFile()) return true;
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) return false;
    static const QByteArray itemOpen = kItemOpen.toLatin1();
    const qint64 overlap = itemOpen.size() - 1; // a tag cut by a piece's end is found in the next
    QByteArray piece(1 << 20, Qt::Uninitialized);
    qint64 pieceAt = 0; // the file offset of piece[0]
    qsizetype carried = 0;
    for (;;) {
        const ssize_t got = ::read(m_fd, piece.data() + carried, static_cast<size_t>(piece.size() - carried));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            m_starts.clear();
            m_end = 0;
            return false;
        }
        if (got == 0) break;
        const qsizetype filled = carried + got;
        // A list read in one piece is kept: its records are then taken from
        // here rather than read again one by one.
        if (pieceAt == 0 && carried == 0 && filled < piece.size())
            m_bytes = QByteArray(piece.constData(), filled);
        else
            m_bytes.clear();
        const QByteArrayView view(piece.constData(), filled);
        for (qsizetype at = view.indexOf(itemOpen); at >= 0;
             at = view.indexOf(itemOpen, at + itemOpen.size()))
            m_starts.push_back(pieceAt + at);
        // Keep the last bytes for the next piece: they may begin a tag.
        carried = std::min<qsizetype>(overlap, filled);
        std::memmove(piece.data(), piece.constData() + filled - carried, static_cast<size_t>(carried));
        pieceAt += filled - carried;
    }
    m_end = pieceAt + carried;
    return true;
}

namespace {

// A record's text from its bytes, without the line breaks that end it.
QString RecordFromBytes(const QByteArray& bytes) {
    QString text = NormalisedBreaks(DecodeListBytes(bytes));
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

} // namespace

bool ListFileReader::RecordText(qint32 i, QString* out) const {
    const qint64 start = m_starts[static_cast<size_t>(i)];
    const qint64 stop =
        static_cast<size_t>(i) + 1 < m_starts.size() ? m_starts[static_cast<size_t>(i) + 1] : m_end;
    if (!m_bytes.isEmpty()) {
        // Copied: the threads taking records side by side share nothing.
        const QByteArray bytes(m_bytes.constData() + start,
                               qsizetype(std::min<qint64>(stop, m_bytes.size()) - start));
        *out = RecordFromBytes(bytes);
        return true;
    }
    QByteArray bytes(stop - start, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(m_fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done),
                                    static_cast<off_t>(start + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) {
            bytes.truncate(done);
            break;
        }
        done += got;
    }
    *out = RecordFromBytes(bytes);
    return true;
}

bool ListHasRecords(const QString& path) {
    ListFileReader reader(path);
    return reader.Open() && reader.Count() > 0;
}

} // namespace itemlists
