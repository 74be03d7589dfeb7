// The items-list file as the main window opens it: its records found and
// read one at a time (ListFileReader), each decoded value by value (line
// breaks made CR LF) and parsed. A list written of those records must read
// back as the same records.
#include "FuzzSupport.h"

#include "itemlists/ItemsListFile.h"

using namespace itemlists;

namespace {
// A few kilobytes hold a few records; more adds time, not paths.
constexpr qint32 kMaxRecords = 64;

// The records of the list file at `path`, at most kMaxRecords.
QList<ListRecord> readRecords(const QString& path) {
    ListFileReader reader(path);
    QList<ListRecord> records;
    if (!reader.Open()) fuzzing::Broken("a list in the scratch folder cannot be read");
    for (qint32 i = 0; i < reader.Count() && i < kMaxRecords; ++i) {
        QString text;
        if (!reader.RecordText(i, &text)) fuzzing::Broken("a record of a readable list cannot be read");
        if (!text.startsWith(QLatin1String("<ITEM>"))) fuzzing::Broken("a record does not start at <ITEM>");
        records << ParseRecord(text);
    }
    return records;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<ListRecord> rows =
        readRecords(fuzzing::WriteScratch(QStringLiteral("input.flst"), data, size));
    const QByteArray written = ComposeListBytes(rows);
    const QList<ListRecord> again = readRecords(fuzzing::WriteScratch(
        QStringLiteral("again.flst"), reinterpret_cast<const uint8_t*>(written.constData()), written.size()));
    if (again.size() != rows.size()) fuzzing::Broken("a written list reads back with another count");
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (!(again[i] == rows[i])) fuzzing::Broken("a written list reads back changed");
    return 0;
}
