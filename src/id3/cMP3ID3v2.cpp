#include "id3/cMP3ID3v2.h"

#include "files/PartialFiles.h"
#include "id3/ID3GenreNames.h"
#include "id3/ID3v2Format.h"
#include "id3/TagError.h"
#include "id3/TagFile.h"
#include "id3/cMP3ID3v1.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace id3 {

using namespace v2;

namespace {

constexpr const char* kClass = "cMP3ID3v2";

TagError StoreError(qint32 number, const QString& text) {
    return TagError(number, TagErrorSource(kClass), text);
}

TagError CannotRewrite(const QString& text) {
    return TagError(kErrCannotRewrite, TagErrorSource(kClass),
                    text + QStringLiteral(" The file was left unchanged."));
}

// The room of a tag header at the start of a file (header, frames, padding and
// a v2.4 footer); 0 when the ten bytes are no usable header or the tag does
// not lie inside the file.
qint64 ValidRegion(const QByteArray& h, qint64 fileSize) {
    if (h.size() < 10 || !h.startsWith("ID3")) return 0;
    const quint8 version = quint8(h.at(3));
    if (version < 2 || version > 4 || !IsSynchsafe(h.constData() + 6)) return 0;
    qint64 region = 10 + qint64(DecodeSynchsafe(h.constData() + 6));
    if (version == 4 && (quint8(h.at(5)) & 0x10)) region += 10;
    return region <= fileSize ? region : 0;
}

bool IsTextId(const QString& id) {
    return id.startsWith(QLatin1Char('T')) && id != QLatin1String("TXXX");
}
bool IsUrlId(const QString& id) {
    return id.startsWith(QLatin1Char('W')) && id != QLatin1String("WXXX");
}

// Removes a file when it goes out of scope unless released, then closes it.
class TempFileGuard {
public:
    TempFileGuard(int fd, QByteArray path) : m_fd(fd), m_path(std::move(path)) {}
    ~TempFileGuard() {
        const int saved = errno;
        // Removed while still locked, so no sweep takes it for a stale one first.
        if (!m_path.isEmpty()) ::unlink(m_path.constData());
        if (m_fd >= 0) ::close(m_fd);
        errno = saved;
    }
    int fd() const { return m_fd; }
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }
    void release() { m_path.clear(); }

private:
    int m_fd;
    QByteArray m_path;
};

// The tag bytes filling a room of `room` bytes: its size field set, zeros after it.
QByteArray InRoom(QByteArray tag, qint64 room, const QString& file) {
    if (room - 10 > qint64(kMaxSynchsafe))
        throw CannotRewrite(QStringLiteral("%1: the ID3v2 tag would be too large.").arg(file));
    const qint64 length = tag.size();
    tag.replace(6, 4, EncodeSynchsafe(quint32(room - 10)));
    tag.append(QByteArray(room - length, '\0'));
    return tag;
}

// A tag up to this size is read whole, in one call; a larger one frame by
// frame, so that what opening it costs does not grow with its frames.
constexpr qint64 kWholeTagBytes = 1 << 20;
// A frame larger than this whose value no property shows stays in the file
// until the tag is written.
constexpr qint64 kHeldFrameBytes = 256 << 10;
// A tag written where it stands is held whole, with what it overwrites (to
// undo a failed write): a larger room is written through a new file.
constexpr qint64 kInPlaceBytes = 1 << 20;
// The block of a copy from file to file.
constexpr qint64 kCopyBlock = 1 << 20;

// The frames whose values the properties read: texts, links, comments,
// lyrics and the play counter. They are always held.
bool IsShownId(const QByteArray& id) {
    return id.startsWith('T') || id.startsWith('W') || id == "COMM" || id == "USLT" || id == "PCNT";
}

bool ReadFromMemory(const void* source, qint64 pos, qint64 count, QByteArray& out) {
    out = static_cast<const QByteArray*>(source)->mid(pos, count);
    return true;
}

struct FileSpan {
    const TagFile* file;
    qint64 base;
};

bool ReadFromFile(const void* source, qint64 pos, qint64 count, QByteArray& out) {
    const auto* span = static_cast<const FileSpan*>(source);
    return span->file->ReadAt(span->base + pos, count, out);
}

// The file's size and the time of its last change of contents, in ns.
bool FileIdentity(int fd, qint64* size, qint64* changeNs) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    *size = st.st_size;
    *changeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool WriteAll(int fd, const char* data, qint64 count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, data, size_t(count));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        count -= n;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- frame store

void cMP3ID3v2::RequireStore() const {
    if (!m_bHasStore)
        throw StoreError(kErrNoObject, QStringLiteral("Object variable not set: no file was read."));
}

int cMP3ID3v2::FindGroup(const QString& id) const {
    return m_index.value(id.toUpper(), -1);
}

void cMP3ID3v2::EraseGroup(int g) {
    m_frames.erase(m_frames.begin() + g);
    m_index.clear();
    for (size_t i = 0; i < m_frames.size(); ++i)
        m_index.insert(m_frames[i].id.toUpper(), int(i));
}

void cMP3ID3v2::AddFrame(const QString& id, const QByteArray& body) {
    const int g = FindGroup(id);
    if (g >= 0) {
        m_frames[size_t(g)].items.push_back(FrameData{0, body});
    } else {
        m_index.insert(id.toUpper(), int(m_frames.size()));
        m_frames.push_back(Group{id, {FrameData{0, body}}});
    }
}

qint32 cMP3ID3v2::FrameCount() const {
    RequireStore();
    return qint32(m_frames.size());
}

QString cMP3ID3v2::Frame(qint32 index) const {
    RequireStore();
    if (index < 1 || index > qint32(m_frames.size()))
        throw StoreError(kErrOutOfRange, QStringLiteral("Subscript out of range"));
    return m_frames[size_t(index - 1)].id;
}

void cMP3ID3v2::RemoveFrame(const QString& frame) {
    RequireStore();
    const int g = FindGroup(frame);
    if (g < 0) throw StoreError(kErrInvalidCall, QStringLiteral("Invalid procedure call or argument"));
    EraseGroup(g);
}

qint32 cMP3ID3v2::TagsInFrame(const QString& frame) const {
    const int g = FindGroup(frame);
    return g < 0 ? 0 : qint32(m_frames[size_t(g)].items.size());
}

void cMP3ID3v2::AddTag(const QString& sFrame, const QString& sTag) {
    RequireStore();
    QByteArray body;
    if (sFrame.compare(QLatin1String("PCNT"), Qt::CaseInsensitive) == 0)
        body = EncodeCounter(sTag);
    else if (sFrame.compare(QLatin1String("WXXX"), Qt::CaseInsensitive) == 0)
        body = MakeUserUrlBody(sTag);
    else if (IsUrlId(sFrame.toUpper()))
        body = EncodeUrl(sTag);
    else if (sFrame.compare(QLatin1String("COMM"), Qt::CaseInsensitive) == 0 ||
             sFrame.compare(QLatin1String("USLT"), Qt::CaseInsensitive) == 0)
        body = MakeLangTextBody("eng", QString(), sTag);
    else
        body = MakeTextBody(sTag);
    AddFrame(sFrame, body);
}

void cMP3ID3v2::RemoveTag(const QString& sFrame, qint32 tagIndex) {
    RequireStore();
    const int g = FindGroup(sFrame);
    if (g < 0 || tagIndex < 1 || tagIndex > qint32(m_frames[size_t(g)].items.size()))
        throw StoreError(kErrInvalidCall, QStringLiteral("Invalid procedure call or argument"));
    auto& items = m_frames[size_t(g)].items;
    items.erase(items.begin() + (tagIndex - 1));
    if (items.empty()) EraseGroup(g);
}

cMP3ID3v2::FrameData cMP3ID3v2::GetFrameData(const QString& frame, qint32 n) const {
    RequireStore();
    const int g = FindGroup(frame);
    if (g < 0 || n < 1 || n > qint32(m_frames[size_t(g)].items.size()))
        throw StoreError(kErrInvalidCall, QStringLiteral("Invalid procedure call or argument"));
    FrameData f = m_frames[size_t(g)].items[size_t(n - 1)];
    if (f.fileOffset >= 0) {
        // Asked for, a frame left in the file is read from there.
        f.body = Materialise({Piece{f.body}, Piece{{}, f.fileOffset, f.fileLength}});
        f.fileOffset = -1;
        f.fileLength = 0;
    }
    return f;
}

QString cMP3ID3v2::GetFrameValue(const QString& frame, qint32 n) const {
    const FrameData f = GetFrameData(frame, n);
    return ValueOf(m_frames[size_t(FindGroup(frame))].id.toUpper(), f);
}

// The body without what its flags put around the content; a null array for a
// compressed or encrypted frame, whose content is not shown.
QByteArray cMP3ID3v2::PlainBody(const FrameData& f) const {
    QByteArray b = f.body;
    if (f.flags == 0) return b;
    if (m_bTagVersion == 4) {
        if (f.flags & 0x000C) return QByteArray();
        if (f.flags & 0x0002) b = RemoveUnsync(std::move(b));
        qsizetype skip = 0;
        if (f.flags & 0x0040) skip += 1;
        if (f.flags & 0x0001) skip += 4;
        return skip >= b.size() ? QByteArray("") : b.mid(skip);
    }
    if (m_bTagVersion == 3) {
        if (f.flags & 0x00C0) return QByteArray();
        if (f.flags & 0x0020) return b.size() <= 1 ? QByteArray("") : b.mid(1);
    }
    return b;
}

QString cMP3ID3v2::ValueOf(const QString& id, const FrameData& f) const {
    const QByteArray body = PlainBody(f);
    if (body.isNull()) return QString();
    if (id == QLatin1String("PCNT")) return DecodeCounter(body);
    if (id == QLatin1String("COMM") || id == QLatin1String("USLT")) {
        LangTextFrame t;
        ParseLangText(body, t);
        return t.text;
    }
    if (id == QLatin1String("WXXX")) {
        QString desc, url;
        ParseUserUrl(body, desc, url);
        return url;
    }
    if (IsUrlId(id)) return DecodeUrl(body);
    if (IsTextId(id)) return DecodeTextBody(body);
    if (id == QLatin1String("TXXX") && !body.isEmpty()) {
        const quint8 enc = quint8(body.at(0)) > 3 ? 0 : quint8(body.at(0));
        const qsizetype term = FindTerminator(enc, body, 1);
        return term < 0 ? QString() : DecodeString(enc, body.mid(term + TerminatorLength(enc)));
    }
    QString s;
    for (char c : body)
        if (c != '\0') s.append(QChar(quint8(c)));
    return s;
}

// ----------------------------------------------------------------- properties

void cMP3ID3v2::SetTextFrame(const char* id, QString& field, const QString& value) {
    if (value == field) return; // unchanged: the frame keeps its bytes
    field = value;
    RequireStore();
    const int g = FindGroup(QLatin1String(id));
    if (g >= 0) EraseGroup(g);
    if (!value.isEmpty()) AddFrame(QLatin1String(id), MakeTextBody(value));
}

void cMP3ID3v2::SetUrlFrame(const char* id, QString& field, const QString& value) {
    if (value == field) return;
    field = value;
    RequireStore();
    const int g = FindGroup(QLatin1String(id));
    if (g >= 0) EraseGroup(g);
    if (!value.isEmpty()) AddFrame(QLatin1String(id), EncodeUrl(value));
}

// COMM, USLT and WXXX: the first instance with an empty description is the
// one the properties show and edit; the others stay as they are.
void cMP3ID3v2::SetDescribedFrame(const char* id, QString& field, const QString& value) {
    if (value == field) return;
    field = value;
    RequireStore();
    const bool isUrl = qstrcmp(id, "WXXX") == 0;
    const int g = FindGroup(QLatin1String(id));
    if (g >= 0) {
        auto& items = m_frames[size_t(g)].items;
        for (size_t i = 0; i < items.size(); ++i) {
            const QByteArray plain = PlainBody(items[i]);
            if (plain.isNull()) continue;
            QByteArray language;
            bool described = false;
            if (isUrl) {
                QString desc, url;
                ParseUserUrl(plain, desc, url);
                described = !desc.isEmpty();
            } else {
                LangTextFrame t;
                ParseLangText(plain, t);
                described = !t.description.isEmpty();
                language = t.language;
            }
            if (described) continue;
            if (value.isEmpty()) {
                items.erase(items.begin() + qsizetype(i));
                if (items.empty()) EraseGroup(g);
            } else {
                if (language.isEmpty() || language.contains('\0')) language = "eng";
                items[i] = FrameData{0, isUrl ? MakeUserUrlBody(value)
                                              : MakeLangTextBody(language, QString(), value)};
            }
            return;
        }
    }
    if (!value.isEmpty())
        AddFrame(QLatin1String(id),
                 isUrl ? MakeUserUrlBody(value) : MakeLangTextBody("eng", QString(), value));
}

void cMP3ID3v2::WriteGenreFrame() {
    RequireStore();
    const int g = FindGroup(QStringLiteral("TCON"));
    if (g >= 0) EraseGroup(g);
    // 255 is no genre: other taggers would show a written "(255)" as "Unknown".
    const QString code =
        m_bGenre == 255 ? QString() : QLatin1Char('(') + QString::number(m_bGenre) + QLatin1Char(')');
    if (code.isEmpty() && m_sOtherGenreName.isEmpty()) return;
    AddFrame(QStringLiteral("TCON"), MakeTextBody(code + m_sOtherGenreName));
}

void cMP3ID3v2::setArtistURL(const QString& v) {
    SetUrlFrame("WOAR", m_sArtistURL, v);
}
void cMP3ID3v2::setBuyURL(const QString& v) {
    SetUrlFrame("WCOM", m_sBuyURL, v);
}
void cMP3ID3v2::setAudioURL(const QString& v) {
    SetUrlFrame("WOAF", m_sAudioURL, v);
}
void cMP3ID3v2::setCopyright(const QString& v) {
    SetTextFrame("TCOP", m_sCopyright, v);
}
void cMP3ID3v2::setComposer(const QString& v) {
    SetTextFrame("TCOM", m_sComposer, v);
}
void cMP3ID3v2::setOriginalArtist(const QString& v) {
    SetTextFrame("TOPE", m_sOriginalArtist, v);
}
void cMP3ID3v2::setLinkTo(const QString& v) {
    SetDescribedFrame("WXXX", m_sLinkTo, v);
}
void cMP3ID3v2::setEncodedBy(const QString& v) {
    SetTextFrame("TENC", m_sEncodedBy, v);
}
void cMP3ID3v2::setTitle(const QString& v) {
    SetTextFrame("TIT2", m_sTitle, v);
}
void cMP3ID3v2::setArtist(const QString& v) {
    SetTextFrame("TPE1", m_sArtist, v);
}
void cMP3ID3v2::setAlbum(const QString& v) {
    SetTextFrame("TALB", m_sAlbum, v);
}
void cMP3ID3v2::setComment(const QString& v) {
    SetDescribedFrame("COMM", m_sComment, v);
}
void cMP3ID3v2::setLyrics(const QString& v) {
    SetDescribedFrame("USLT", m_sLyrics, v);
}
void cMP3ID3v2::setTrack(const QString& v) {
    SetTextFrame("TRCK", m_sTrack, v);
}

void cMP3ID3v2::setYear(const QString& v) {
    if (v == m_sYear) return;
    m_sYear = v;
    RequireStore();
    // Both year frames go, so the value read back is the one set.
    for (const char* id : {"TYER", "TDRC"}) {
        const int g = FindGroup(QLatin1String(id));
        if (g >= 0) EraseGroup(g);
    }
    if (!v.isEmpty()) AddFrame(QLatin1String(OutputVersion() == 4 ? "TDRC" : "TYER"), MakeTextBody(v));
}

void cMP3ID3v2::setPlayCounter(const QString& v) {
    if (v == m_sPlayCounter) return;
    m_sPlayCounter = v;
    RequireStore();
    const int g = FindGroup(QStringLiteral("PCNT"));
    if (g >= 0) EraseGroup(g);
    if (!v.isEmpty()) AddFrame(QStringLiteral("PCNT"), EncodeCounter(v));
}

void cMP3ID3v2::setGenre(quint8 v) {
    if (v == m_bGenre && FindGroup(QStringLiteral("TCON")) >= 0) return;
    m_bGenre = v;
    WriteGenreFrame();
}

void cMP3ID3v2::setOtherGenreName(const QString& v) {
    if (v == m_sOtherGenreName && FindGroup(QStringLiteral("TCON")) >= 0) return;
    m_sOtherGenreName = v;
    WriteGenreFrame();
}

QString cMP3ID3v2::GenreName(quint8 genre) const {
    return ID3GenreNames(genre);
}

// --------------------------------------------------------------------- reader

void cMP3ID3v2::ResetState() {
    m_frames.clear();
    m_index.clear();
    m_bHasStore = true;
    m_lTagPos = 0;
    m_bTagVersion = 0;
    for (QString* s : {&m_sTitle, &m_sArtist, &m_sAlbum, &m_sYear, &m_sComment, &m_sTrack, &m_sPlayCounter,
                       &m_sEncodedBy, &m_sOtherGenreName, &m_sLinkTo, &m_sOriginalArtist, &m_sComposer,
                       &m_sCopyright, &m_sAudioURL, &m_sBuyURL, &m_sArtistURL, &m_sLyrics})
        s->clear();
    m_bGenre = 255;
    m_sCannotRewrite.clear();
    m_bTagUnsync = false;
    m_genres.clear();
    m_dropped.clear();
    m_sourceSize = -1;
    m_sourceChangeNs = 0;
    m_bHasFileFrames = false;
}

void cMP3ID3v2::setMP3File(const QString& path) {
    m_sFile = path;
    ReadID3v2Tag();
}

void cMP3ID3v2::ReadFromDescriptor(int fd, qint64 size) {
    m_sFile.clear();
    TagFile file;
    file.Borrow(fd, size);
    ReadID3v2Tag(file);
}

void cMP3ID3v2::ReadID3v2Tag() {
    TagFile file;
    if (!file.OpenRead(m_sFile)) {
        ResetState();
        throw FileError(errno, kClass);
    }
    ReadID3v2Tag(file);
}

void cMP3ID3v2::ReadID3v2Tag(const TagFile& file) {
    ResetState();
    const qint64 size = file.Size();
    if (size < 0) throw FileError(errno, kClass);
    QByteArray header;
    if (!file.ReadAt(0, 10, header)) throw FileError(errno, kClass);
    const qint64 region = ValidRegion(header, size);
    if (region == 0) return;
    const qint64 dataSize = DecodeSynchsafe(header.constData() + 6);
    // A 2.2 or 2.3 tag unsynchronised as a whole is read whole: where its
    // frames lie is known only once the bytes put in are taken out.
    const bool wholeUnsync = quint8(header.at(3)) < 4 && (quint8(header.at(5)) & 0x80);
    if (dataSize <= kWholeTagBytes || wholeUnsync) {
        // The tag lies inside the file, so nothing read here is larger than the file.
        QByteArray data;
        if (!file.ReadAt(10, dataSize, data)) throw FileError(errno, kClass);
        ParseTag(header, std::move(data));
        return;
    }
    NoteSource(file.Fd());
    const FileSpan span{&file, 10};
    ParseFrames(header, ReadFromFile, &span, dataSize, 10);
}

void cMP3ID3v2::ReadFromBytes(const QByteArray& fileBytes) {
    ResetState();
    const QByteArray header = fileBytes.left(10);
    if (ValidRegion(header, fileBytes.size()) == 0) return;
    ParseTag(header, fileBytes.mid(10, DecodeSynchsafe(header.constData() + 6)));
}

void cMP3ID3v2::ParseTag(const QByteArray& header, QByteArray raw) {
    const quint8 version = quint8(header.at(3));
    const quint8 flags = quint8(header.at(5));
    QByteArray d = std::move(raw);
    if (version == 2 && !(flags & 0x40) && (flags & 0x80)) d = RemoveUnsync(std::move(d));
    if (version == 3 && (flags & 0x80)) d = RemoveUnsync(std::move(d));
    ParseFrames(header, ReadFromMemory, &d, d.size(), -1);
}

void cMP3ID3v2::ParseFrames(const QByteArray& header, TagReader read, const void* source, qint64 size,
                            qint64 fileBase) {
    const quint8 version = quint8(header.at(3));
    const quint8 flags = quint8(header.at(5));
    m_lTagPos = 4;
    m_bTagVersion = version;

    auto readOrThrow = [&](qint64 pos, qint64 count, QByteArray& out) {
        if (!read(source, pos, count, out)) throw FileError(errno, kClass);
    };
    qint64 pos = 0;
    bool damaged = false;
    if (version == 2) {
        if (flags & 0x40) {
            m_sCannotRewrite =
                QStringLiteral("Its ID3v2.2 tag is compressed and cannot be read or rewritten.");
            return;
        }
    } else {
        if (version == 4) m_bTagUnsync = flags & 0x80;
        // The extended header is skipped by its size, whatever flags it holds.
        // Some taggers set its flag without writing one: a frame id where its
        // size would be means there is none.
        QByteArray first;
        if (flags & 0x40) readOrThrow(0, 4, first);
        if ((flags & 0x40) && !(first.size() >= 4 && IsValidFrameId(first))) {
            qint64 ext = -1;
            if (version == 3 && first.size() >= 4)
                ext = 4 + qint64(DecodeBE(first.constData(), 4));
            else if (version == 4 && first.size() >= 4 && IsSynchsafe(first.constData()))
                ext = qint64(DecodeSynchsafe(first.constData()));
            if (ext < 6 || ext > size) {
                m_sCannotRewrite = QStringLiteral(
                    "The extended header of its ID3v2 tag runs past the end of the tag, so the tag cannot "
                    "be read or rewritten.");
                return;
            }
            pos = ext;
        }
    }

    const int headerSize = version == 2 ? 6 : 10;
    const int idSize = version == 2 ? 3 : 4;
    QByteArray frameHeader;
    while (!damaged && pos < size) {
        readOrThrow(pos, std::min<qint64>(headerSize, size - pos), frameHeader);
        if (frameHeader.isEmpty() || frameHeader.at(0) == '\0') break; // padding
        if (frameHeader.size() < headerSize) {
            damaged = true;
            break;
        }
        const char* p = frameHeader.constData();
        const QByteArray id(p, idSize);
        if (!IsValidFrameId(id)) {
            damaged = true;
            break;
        }
        qint64 frameSize;
        quint16 frameFlags = 0;
        if (version == 2)
            frameSize = DecodeBE(p + 3, 3);
        else if (version == 3)
            frameSize = DecodeBE(p + 4, 4);
        else
            frameSize = IsSynchsafe(p + 4) ? DecodeSynchsafe(p + 4) : DecodeBE(p + 4, 4);
        if (version != 2) frameFlags = quint16(DecodeBE(p + 8, 2));
        pos += headerSize;
        if (frameSize > size - pos) {
            damaged = true;
            break;
        }
        const qint64 at = pos;
        pos += frameSize;
        const QByteArray storedId = version == 2 ? MapV22FrameID(id) : id;
        if (storedId.isEmpty()) {
            if (!m_dropped.contains(QString::fromLatin1(id))) m_dropped << QString::fromLatin1(id);
            continue;
        }
        // A large frame no property shows is left where it is, unless its
        // bytes change on the way (a 2.4 tag unsynchronised as a whole keeps
        // its frames plain).
        const bool leftInFile = fileBase >= 0 && frameSize > kHeldFrameBytes && !IsShownId(storedId) &&
                                !(version == 4 && m_bTagUnsync && !(frameFlags & 0x0002));
        if (leftInFile) {
            FrameData f{version == 2 ? quint16(0) : frameFlags, {}, fileBase + at, frameSize};
            if (id == "PIC") {
                // Its image format becomes a MIME type; the rest stays.
                QByteArray head;
                readOrThrow(at, 4, head);
                f.body = PictureBodyV23(head);
                f.fileOffset += 4;
                f.fileLength -= 4;
            }
            StoreFrame(storedId, f);
            m_bHasFileFrames = true;
            continue;
        }
        QByteArray body;
        readOrThrow(at, frameSize, body);
        if (version == 2) {
            StoreFrame(storedId, 0, id == "PIC" ? PictureBodyV23(body) : body);
        } else {
            // A v2.4 tag marked unsynchronised as a whole: frames that do not say
            // so themselves are kept plain, as they will be written.
            if (version == 4 && m_bTagUnsync && !(frameFlags & 0x0002)) body = RemoveUnsync(std::move(body));
            StoreFrame(storedId, frameFlags, body);
        }
    }
    if (damaged)
        m_sCannotRewrite =
            QStringLiteral("Its ID3v2 tag is damaged, and rewriting it would lose the part that "
                           "cannot be read.");
    SetPropertiesFromStore();
}

void cMP3ID3v2::StoreFrame(const QByteArray& id, quint16 flags, const QByteArray& body) {
    StoreFrame(id, FrameData{flags, body});
}

void cMP3ID3v2::StoreFrame(const QByteArray& id, const FrameData& frame) {
    const QString key = QString::fromLatin1(id);
    const int g = FindGroup(key);
    if (g >= 0) {
        m_frames[size_t(g)].items.push_back(frame);
    } else {
        m_index.insert(key.toUpper(), int(m_frames.size()));
        m_frames.push_back(Group{key, {frame}});
    }
}

void cMP3ID3v2::SetPropertiesFromStore() {
    bool haveComment = false, haveLyrics = false, haveLink = false;
    QString tyer, tdrc;
    for (const Group& g : m_frames) {
        const QString& id = g.id;
        // A frame given twice shows its first instance, as the common readers
        // show it; every instance stays in the store.
        QByteArray first;
        for (const FrameData& f : g.items) {
            first = PlainBody(f);
            if (!first.isNull()) break;
        }
        if (id == QLatin1String("WXXX") || id == QLatin1String("COMM") || id == QLatin1String("USLT")) {
            // The first instance without a description.
            for (const FrameData& f : g.items) {
                const QByteArray body = PlainBody(f);
                if (body.isNull()) continue;
                if (id == QLatin1String("WXXX")) {
                    QString desc, url;
                    if (!haveLink && ParseUserUrl(body, desc, url) && desc.isEmpty()) {
                        m_sLinkTo = url;
                        haveLink = true;
                    }
                } else {
                    const bool comm = id == QLatin1String("COMM");
                    bool& have = comm ? haveComment : haveLyrics;
                    LangTextFrame t;
                    if (!have && ParseLangText(body, t) && t.description.isEmpty()) {
                        (comm ? m_sComment : m_sLyrics) = t.text;
                        have = true;
                    }
                }
            }
            continue;
        }
        if (first.isNull()) continue;
        if (id == QLatin1String("PCNT"))
            m_sPlayCounter = DecodeCounter(first);
        else if (id == QLatin1String("TCON")) {
            const GenreValue gv = ParseGenre(DecodeTextValues(first).join(QChar(0)));
            if (gv.hasCode) m_bGenre = gv.code;
            m_sOtherGenreName = gv.other;
            m_genres = gv.names;
        } else if (id == QLatin1String("WOAF"))
            m_sAudioURL = DecodeUrl(first);
        else if (id == QLatin1String("WOAR"))
            m_sArtistURL = DecodeUrl(first);
        else if (id == QLatin1String("WCOM"))
            m_sBuyURL = DecodeUrl(first);
        else {
            static const struct {
                const char* id;
                QString cMP3ID3v2::*field;
            } kText[] = {{"TRCK", &cMP3ID3v2::m_sTrack},     {"TENC", &cMP3ID3v2::m_sEncodedBy},
                         {"TCOP", &cMP3ID3v2::m_sCopyright}, {"TOPE", &cMP3ID3v2::m_sOriginalArtist},
                         {"TCOM", &cMP3ID3v2::m_sComposer},  {"TIT2", &cMP3ID3v2::m_sTitle},
                         {"TPE1", &cMP3ID3v2::m_sArtist},    {"TALB", &cMP3ID3v2::m_sAlbum}};
            if (id == QLatin1String("TYER"))
                tyer = DecodeTextBody(first);
            else if (id == QLatin1String("TDRC"))
                tdrc = DecodeTextBody(first);
            else
                for (const auto& t : kText)
                    if (id == QLatin1String(t.id)) {
                        this->*t.field = DecodeTextBody(first);
                        break;
                    }
        }
    }
    m_sYear = tyer.isEmpty() ? tdrc : tyer;
}

// --------------------------------------------------------------------- writer

std::vector<cMP3ID3v2::Piece> cMP3ID3v2::RenderPieces() const {
    RequireStore();
    const quint8 version = OutputVersion();
    auto tooLarge = [this] {
        return CannotRewrite(QStringLiteral("%1: the ID3v2 tag would be too large.").arg(m_sFile));
    };
    std::vector<Piece> pieces;
    QByteArray out("ID3");
    out.append(char(version)).append('\0').append('\0').append(4, '\0');
    qint64 total = out.size();
    for (size_t gi = 0; gi < m_frames.size(); ++gi) {
        const Group& g = m_frames[gi];
        if (g.id.contains(QLatin1String("ID3"))) continue;
        if (g.id.size() < 4)
            throw StoreError(
                kErrInvalidCall,
                QStringLiteral("Invalid procedure call or argument: the frame id \"%1\" is shorter than "
                               "four characters.")
                    .arg(g.id));
        QByteArray id = g.id.left(4).toLatin1();
        for (size_t ii = 0; ii < g.items.size(); ++ii) {
            const FrameData& f = g.items[ii];
            const qint64 bodySize = f.Size();
            if (quint64(bodySize) > kMaxSynchsafe) throw tooLarge();
            out += id;
            out += version == 4 ? EncodeSynchsafe(quint32(bodySize)) : EncodeBE32(quint32(bodySize));
            out.append(char(f.flags >> 8)).append(char(f.flags & 0xFF));
            out += f.body;
            total += 10 + bodySize;
            if (quint64(total) > kMaxSynchsafe) throw tooLarge();
            if (f.fileOffset >= 0) {
                pieces.push_back(Piece{std::move(out)});
                out = QByteArray();
                pieces.push_back(Piece{{}, f.fileOffset, f.fileLength, int(gi), int(ii)});
            }
        }
    }
    out.append(4, '\0');
    pieces.push_back(Piece{std::move(out)});
    return pieces;
}

qint64 cMP3ID3v2::PiecesSize(const std::vector<Piece>& pieces) {
    qint64 total = 0;
    for (const Piece& p : pieces)
        total += p.Size();
    return total;
}

QByteArray cMP3ID3v2::Materialise(const std::vector<Piece>& pieces, const TagFile* file) const {
    QByteArray out;
    out.reserve(PiecesSize(pieces));
    TagFile own;
    QByteArray block;
    for (const Piece& p : pieces) {
        if (p.fileOffset < 0) {
            if (p.bytes.isEmpty())
                out.append(p.length, '\0');
            else
                out += p.bytes;
            continue;
        }
        if (!file) {
            if (!own.OpenRead(m_sFile)) throw FileError(errno, kClass);
            CheckSource(own);
            file = &own;
        }
        if (!file->ReadAt(p.fileOffset, p.length, block)) throw FileError(errno, kClass);
        if (block.size() != p.length) throw FileError(EIO, kClass); // the file shrank under us
        out += block;
    }
    return out;
}

void cMP3ID3v2::NoteSource(int fd) {
    if (!FileIdentity(fd, &m_sourceSize, &m_sourceChangeNs)) m_sourceSize = -1;
}

void cMP3ID3v2::CheckSource(const TagFile& file) const {
    if (!m_bHasFileFrames) return;
    qint64 size = -1, changeNs = 0;
    if (!FileIdentity(file.Fd(), &size, &changeNs)) throw FileError(errno, kClass);
    if (m_sourceSize < 0 || size != m_sourceSize || changeNs != m_sourceChangeNs)
        throw CannotRewrite(
            QStringLiteral("%1 was changed since its tags were read; open it again to edit them.")
                .arg(m_sFile));
}

QByteArray cMP3ID3v2::RenderTag() const {
    return Materialise(RenderPieces());
}

void cMP3ID3v2::NewTag() {
    m_sFile.clear();
    ResetState();
}

QByteArray cMP3ID3v2::RenderTagInRoom() const {
    const QByteArray tag = RenderTag();
    return InRoom(tag, TagRoom(tag.size()), m_sFile);
}

qint64 cMP3ID3v2::OldRegion(TagFile& file) const {
    const qint64 size = file.Size();
    if (size < 0) throw FileError(errno, kClass);
    QByteArray header;
    if (!file.ReadAt(0, 10, header)) throw FileError(errno, kClass);
    if (!header.startsWith("ID3")) return 0;
    const qint64 region = ValidRegion(header, size);
    if (region == 0)
        throw CannotRewrite(
            QStringLiteral("%1 begins with an ID3v2 tag header that this program cannot read "
                           "(an unknown version, a damaged size, or a tag longer than the file).")
                .arg(m_sFile));
    return region;
}

void cMP3ID3v2::CheckUpdate() const {
    const qint64 length = PiecesSize(RenderPieces());
    if (!m_sCannotRewrite.isEmpty()) throw CannotRewrite(m_sFile + QStringLiteral(": ") + m_sCannotRewrite);
    TagFile file;
    if (!file.OpenReadWrite(m_sFile)) throw FileError(errno, kClass);
    CheckSource(file);
    const qint64 old = OldRegion(file);
    const qint64 room = old > 0 && length < old ? old : TagRoom(length);
    if (room - 10 > qint64(kMaxSynchsafe))
        throw CannotRewrite(QStringLiteral("%1: the ID3v2 tag would be too large.").arg(m_sFile));
}

void cMP3ID3v2::Update(const cMP3ID3v1* v1) {
    WriteID3v2Tag(v1);
}

bool cMP3ID3v2::SameAsFile(const std::vector<Piece>& pieces, const TagFile& file) const {
    // Read and compared a block at a time: the tag may be far larger than
    // what the program should hold of it.
    qint64 pos = 0;
    QByteArray standing, wanted;
    for (const Piece& p : pieces) {
        if (p.fileOffset < 0 && !p.bytes.isEmpty()) {
            if (!file.ReadAt(pos, p.bytes.size(), standing)) throw FileError(errno, kClass);
            if (standing != p.bytes) return false;
            pos += p.bytes.size();
            continue;
        }
        if (p.fileOffset == pos) { // a frame's bytes where they stand
            pos += p.length;
            continue;
        }
        for (qint64 done = 0; done < p.length;) {
            const qint64 n = std::min(kCopyBlock, p.length - done);
            if (!file.ReadAt(pos + done, n, standing)) throw FileError(errno, kClass);
            if (p.fileOffset >= 0) {
                if (!file.ReadAt(p.fileOffset + done, n, wanted)) throw FileError(errno, kClass);
            } else {
                wanted.fill('\0', n);
            }
            if (standing.size() != n || standing != wanted) return false;
            done += n;
        }
        pos += p.length;
    }
    return true;
}

void cMP3ID3v2::WriteID3v2Tag(const cMP3ID3v1* v1) {
    std::vector<Piece> tag = RenderPieces();
    if (!m_sCannotRewrite.isEmpty()) throw CannotRewrite(m_sFile + QStringLiteral(": ") + m_sCannotRewrite);
    TagFile file;
    if (!file.OpenReadWrite(m_sFile)) throw FileError(errno, kClass);
    CheckSource(file);
    const qint64 size = file.Size();
    const qint64 old = OldRegion(file);
    const qint64 length = PiecesSize(tag);
    const bool fits = old > 0 && length < old;
    // The record goes over the one at the end, or after the audio.
    const qint64 recordAt = v1 ? v1->RecordOffset(file, old) : size;
    const QByteArray record = v1 ? v1->RenderTag() : QByteArray();
    const qint64 room = fits ? old : TagRoom(length);
    if (room - 10 > qint64(kMaxSynchsafe))
        throw CannotRewrite(QStringLiteral("%1: the ID3v2 tag would be too large.").arg(m_sFile));
    // The room's size in the header, zeros after the frames.
    tag.front().bytes.replace(6, 4, EncodeSynchsafe(quint32(room - 10)));
    tag.push_back(Piece{{}, -1, room - length});
    bool framesInFile = false;
    for (const Piece& p : tag)
        framesInFile = framesInFile || p.fileOffset >= 0;

    const QString target = TargetPath(m_sFile);
    const QFileInfo targetInfo(target);
    if (fits) {
        const bool tagChanges = !SameAsFile(tag, file);
        QByteArray standing;
        if (v1 && !file.ReadAt(recordAt, record.size(), standing)) throw FileError(errno, kClass);
        const bool recordChanges = v1 && standing != record;
        // One part is written where it stands; two parts far apart cannot
        // change at once there, so then the file is built anew as below. So
        // is a tag too large to hold with what it overwrites, or one whose
        // frames in the file it would overwrite as they are read.
        const bool tagInPlace = old <= kInPlaceBytes && !framesInFile;
        if (!(tagChanges && recordChanges) && !(tagChanges && !tagInPlace)) {
            // What a killed rewrite left beside the file goes now.
            files::SweepPartialFiles(targetInfo.absolutePath());
            if (!tagChanges && !recordChanges) return;
            SaveStep("in-place");
            if (!(tagChanges ? file.WriteOrUndo(0, Materialise(tag, &file))
                             : file.WriteOrUndo(recordAt, record)))
                throw FileError(errno, kClass);
            SaveStep("written");
            if (!file.Sync()) throw FileError(errno, kClass);
            if (m_bHasFileFrames) NoteSource(file.Fd());
            return;
        }
    }

    // The file is built anew beside itself, both tags in it, and renamed over
    // it, so a failure or a kill at any point leaves the original as it was.
    // The copy is made after the folder's leftover copies are removed.
    QString partialPath;
    int partialError = 0;
    const int fd = files::CreatePartialFile(targetInfo.absolutePath(), targetInfo.fileName(), &partialPath,
                                            &partialError);
    if (fd < 0) throw FileError(partialError, kClass);
    const QByteArray tmpl = QFile::encodeName(partialPath);
    TempFileGuard temp(fd, tmpl);
    SaveStep("copy-made");

    struct stat st {};
    if (::fstat(file.Fd(), &st) == 0) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Only the owner's own files can be given away; keeping ours is fine.
        }
        if (::fchmod(fd, st.st_mode & 07777) != 0) throw FileError(errno, kClass);
    }
    // Bytes of the old file, a block at a time (frames left in it, the audio).
    QByteArray block;
    auto copy = [&](qint64 from, qint64 count) {
        for (qint64 at = from; at < from + count;) {
            if (!file.ReadAt(at, std::min(kCopyBlock, from + count - at), block))
                throw FileError(errno, kClass);
            if (block.isEmpty()) throw FileError(EIO, kClass); // the file shrank under us
            if (!WriteAll(fd, block.constData(), block.size())) throw FileError(errno, kClass);
            at += block.size();
        }
    };
    struct Moved {
        int group, item;
        qint64 at;
    };
    std::vector<Moved> moved; // where the frames left in the file lie in the new one
    qint64 written = 0;
    for (const Piece& p : tag) {
        if (p.fileOffset >= 0) {
            moved.push_back(Moved{p.group, p.item, written});
            copy(p.fileOffset, p.length);
        } else if (!p.bytes.isEmpty()) {
            if (!WriteAll(fd, p.bytes.constData(), p.bytes.size())) throw FileError(errno, kClass);
        } else {
            const QByteArray zeros(std::min(kCopyBlock, p.length), '\0');
            for (qint64 left = p.length; left > 0; left -= std::min<qint64>(left, zeros.size()))
                if (!WriteAll(fd, zeros.constData(), std::min<qint64>(left, zeros.size())))
                    throw FileError(errno, kClass);
        }
        written += p.Size();
    }
    SaveStep("copy-tag-written");
    const qint64 audioEnd = v1 ? recordAt : size;
    if (audioEnd > old) copy(old, audioEnd - old);
    SaveStep("copy-audio-written");
    if (v1) {
        if (!WriteAll(fd, record.constData(), record.size())) throw FileError(errno, kClass);
        SaveStep("copy-record-written");
    }
    if (const int error = files::SyncFile(fd, target)) throw FileError(error, kClass);
    SaveStep("copy-synced");
    // Renamed while still open: its lock keeps a sweep off it until then.
    if (::rename(tmpl.constData(), QFile::encodeName(target).constData()) != 0)
        throw FileError(errno, kClass);
    temp.release();
    // The frames left in the file now lie in the new one.
    for (const Moved& m : moved) {
        FrameData& f = m_frames[size_t(m.group)].items[size_t(m.item)];
        f.fileOffset = m.at;
    }
    if (m_bHasFileFrames) NoteSource(temp.fd());
    temp.close(); // already synced: nothing is left to fail
    SaveStep("replaced");
    files::SyncFolder(targetInfo.absolutePath());
}

} // namespace id3
