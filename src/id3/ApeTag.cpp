#include "id3/ApeTag.h"

#include "id3/TagFile.h"

#include <QByteArray>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace id3 {

namespace {

constexpr qint64 kFooterBytes = 32; // the header, where there is one, is as long
constexpr char kPreamble[] = "APETAGEX";
// The most of a tag's items looked at: a tag claiming more is read no
// further (what it holds past them, pictures most likely, is not read).
constexpr qint64 kMaxItemsBytes = 16 << 20;
// The items walked: the writers' own limit is far below.
constexpr int kMaxItems = 4096;
// The bytes kept of one text value: an items list shows far fewer.
constexpr qint64 kMaxValueBytes = 64 * 1024;
// The longest key the format allows, with its end.
constexpr qint64 kMaxKeyBytes = 256;
// The items are read in blocks of this size, and a value past a block's end
// by itself.
constexpr qint64 kBlock = 64 * 1024;

quint32 Le32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}

// The footer ending at `end`, when one stands there.
struct Footer {
    quint32 version = 0;
    qint64 size = 0; // the items and the footer
    quint32 items = 0;
    quint32 flags = 0;
};

bool FooterAt(const TagFile& file, qint64 end, Footer& f) {
    if (end < kFooterBytes) return false;
    QByteArray b;
    if (!file.ReadAt(end - kFooterBytes, kFooterBytes, b) || b.size() != kFooterBytes ||
        std::memcmp(b.constData(), kPreamble, 8) != 0)
        return false;
    f.version = Le32(b.constData() + 8);
    f.size = Le32(b.constData() + 12);
    f.items = Le32(b.constData() + 16);
    f.flags = Le32(b.constData() + 20);
    // A header in place of the footer, or a version of no writer.
    if ((f.flags & (1u << 29)) || (f.version != 1000 && f.version != 2000)) return false;
    return f.size >= kFooterBytes;
}

// The items' bytes, read as they are walked: a block at a time, and no
// further than the tag's items go.
class Items {
public:
    Items(const TagFile& file, qint64 from, qint64 to) : m_file(file), m_to(to), m_at(from) {}
    // Up to `count` bytes at `pos` within the items (fewer at their end);
    // null past it or where the read fails.
    const char* At(qint64 pos, qint64 count, qint64& have) {
        if (pos >= m_to || pos < m_at) return nullptr;
        count = std::min(count, m_to - pos);
        if (pos + count > m_at + m_bytes.size()) {
            m_at = pos;
            if (!m_file.ReadAt(pos, std::min(std::max(count, kBlock), m_to - pos), m_bytes)) m_bytes.clear();
            if (m_bytes.size() < count) count = m_bytes.size();
        }
        have = m_at + m_bytes.size() - pos;
        return count > 0 ? m_bytes.constData() + (pos - m_at) : nullptr;
    }

private:
    const TagFile& m_file;
    qint64 m_to;
    qint64 m_at;
    QByteArray m_bytes;
};

// The field of `key` (compared without case), or null for the keys no
// field shows.
QString* FieldOf(ApeFields& f, const QByteArray& key) {
    static const std::pair<const char*, QString ApeFields::*> kKeys[] = {
        {"Title", &ApeFields::Title},     {"Artist", &ApeFields::Artist}, {"Album", &ApeFields::Album},
        {"Year", &ApeFields::Year},       {"Track", &ApeFields::Track},   {"Genre", &ApeFields::Genre},
        {"Comment", &ApeFields::Comment},
    };
    for (const auto& [name, field] : kKeys)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return &(f.*field);
    return nullptr;
}

} // namespace

bool EndsInApeTag(const TagFile& file, qint64 size) {
    Footer f;
    return FooterAt(file, size, f);
}

bool ReadApeTag(const TagFile& file, qint64 end, ApeFields& out) {
    out = ApeFields();
    Footer footer;
    if (!FooterAt(file, end, footer)) return false;
    // A size past the file's start is bounded by it: the items are read as
    // far as they go.
    const qint64 itemsEnd = end - kFooterBytes;
    const qint64 itemsFrom = end - std::min(footer.size, end);
    Items items(file, itemsFrom, std::min(itemsEnd, itemsFrom + kMaxItemsBytes));
    qint64 pos = itemsFrom;
    const int count = int(std::min<quint32>(footer.items, kMaxItems));
    for (int i = 0; i < count; ++i) {
        qint64 have = 0;
        const char* p = items.At(pos, 8 + kMaxKeyBytes, have);
        if (!p || have < 10) break;
        const qint64 valueBytes = Le32(p);
        const quint32 flags = Le32(p + 4);
        const char* key = p + 8;
        const void* nul = std::memchr(key, '\0', size_t(std::min(have - 8, kMaxKeyBytes)));
        if (!nul) break;
        const qint64 keyBytes = static_cast<const char*>(nul) - key;
        const QByteArray name(key, qsizetype(keyBytes));
        const qint64 valueAt = pos + 8 + keyBytes + 1;
        if (valueBytes > itemsEnd - valueAt) break; // an item past the tag's end ends it
        pos = valueAt + valueBytes;
        // Version 2 marks binary items (pictures) and locators; version 1 has text only.
        const bool text = footer.version == 1000 || ((flags >> 1) & 3) == 0;
        QString* field = text ? FieldOf(out, name) : nullptr;
        if (!field || !field->isEmpty()) continue; // a repeated key keeps its first value
        const char* v = items.At(valueAt, std::min(valueBytes, kMaxValueBytes), have);
        if (!v) continue;
        const QByteArray value(v, qsizetype(std::min({have, valueBytes, kMaxValueBytes})));
        // Several values stand apart by zero bytes; they are shown as several ID3v2 genres are.
        QStringList values;
        for (const QByteArray& part : value.split('\0'))
            if (const QString s = QString::fromUtf8(part).trimmed(); !s.isEmpty()) values << s;
        *field = values.join(QStringLiteral(" / "));
    }
    return true;
}

} // namespace id3
