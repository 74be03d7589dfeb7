/*
 * Tests RegistryRoutines, a registry-style settings API kept in a SQLite file at RegistryFile(),
 * where each value name holds raw bytes and a type number. RawStore opens the same file directly
 * for two jobs: to read the bytes behind an API write, and to plant bytes or rows the API would
 * not write itself. Each test gets a fresh TestEnv, and init creates the General key under kRoot;
 * initTestCase sets CORVANE_TST_DIR for the expand-string row. The same executable also serves as
 * a second process: main runs childMain instead of the tests when started with "--registry-child".
 * Later cases cover case-insensitive names, hives, enumeration order, bounded log growth, a
 * missing store and damaged stores that must never be written.
 */
#include "SettingsStore.h"
#include "TestEnv.h"

#include "core/AppPaths.h"
#include "core/Installer.h"
#include "core/RegistryRoutines.h"

#include <QProcess>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <future>
#include <memory>
#include <sqlite3.h>
#include <thread>

using namespace core;

namespace {

const QString kRoot = testsupport::kSettingsRoot;

// The key most cases use: General under the program's root.
RegistryRoutines reg(const QString& subkey = QStringLiteral("General"), quint32 hive = HKEY_LOCAL_MACHINE,
                     const QString& root = kRoot) {
    return testsupport::settingsKey(subkey, hive, root);
}

using testsupport::fileBytes;

// Direct access to the stored bytes, to see what a value really holds.
class RawStore {
public:
    // Opens the existing file read-write only, without creating it, and records whether that
    // worked in m_ok.
    RawStore() {
        m_ok = sqlite3_open_v2(RegistryFile().toUtf8(), &m_db, SQLITE_OPEN_READWRITE, nullptr) == 0;
    }
    ~RawStore() { sqlite3_close_v2(m_db); }
    bool ok() const { return m_ok; }

    // Walks the path one component at a time from row 1, matching each child by its case-folded
    // name in the fold column. It returns -1 as soon as a component has no row, so "A\Missing\B"
    // stops at "Missing".
    qint64 keyId(const QString& path) {
        qint64 id = 1; // HKEY_LOCAL_MACHINE
        for (const QString& part : path.split('\\')) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(m_db, "SELECT id FROM reg_keys WHERE parent = ? AND fold = ?", -1, &st,
                               nullptr);
            sqlite3_bind_int64(st, 1, id);
            const QByteArray f = part.toCaseFolded().toUtf8();
            sqlite3_bind_text(st, 2, f.constData(), int(f.size()), SQLITE_TRANSIENT);
            id = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
            sqlite3_finalize(st);
            if (id < 0) break;
        }
        return id;
    }
    // Looks up one value by its case-folded name. When keyId gives -1 no row matches, and false is
    // returned with the outputs untouched.
    bool read(const QString& path, const QString& name, int* type, QByteArray* data) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, "SELECT type, data FROM reg_values WHERE key = ? AND fold = ?", -1, &st,
                           nullptr);
        sqlite3_bind_int64(st, 1, keyId(path));
        const QByteArray f = name.toCaseFolded().toUtf8();
        sqlite3_bind_text(st, 2, f.constData(), int(f.size()), SQLITE_TRANSIENT);
        const bool found = sqlite3_step(st) == SQLITE_ROW;
        if (found) {
            *type = sqlite3_column_int(st, 0);
            // A zero-length blob can come back as a null pointer, so "" is used with a length of 0
            // to build an empty array.
            const auto* p = static_cast<const char*>(sqlite3_column_blob(st, 1));
            *data = QByteArray(p ? p : "", sqlite3_column_bytes(st, 1));
        }
        sqlite3_finalize(st);
        return found;
    }
    // Inserts a row with exactly the given type and bytes, skipping any check the API makes. The
    // name is stored both as spelled and case-folded, the form the API's lookups use.
    bool write(const QString& path, const QString& name, int type, const QByteArray& data) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, "INSERT INTO reg_values(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?)",
                           -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, keyId(path));
        const QByteArray n = name.toUtf8(), f = name.toCaseFolded().toUtf8();
        sqlite3_bind_text(st, 2, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, f.constData(), int(f.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 4, type);
        // An empty array is bound as a zero-length blob, so the column holds a blob of zero bytes.
        if (data.isEmpty())
            sqlite3_bind_zeroblob(st, 5, 0);
        else
            sqlite3_bind_blob(st, 5, data.constData(), int(data.size()), SQLITE_TRANSIENT);
        const bool ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_finalize(st);
        return ok;
    }

    // Runs one or more statements that return no rows, for changes made behind the API's back.
    bool exec(const QString& sql) {
        return sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // TRUNCATE copies every logged page into the main file and empties the log, so that the main
    // file alone holds the data.
    bool checkpoint() {
        return sqlite3_exec(m_db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    sqlite3* m_db = nullptr;
    bool m_ok = false;
};

// Child mode: another running copy writing and reading the same store. It
// prints how many of the parent's values it saw while both were running.
int childMain(int count) {
    const RegistryRoutines r = reg();
    // Starts when the other copy says it is writing, however slowly it started.
    char go[8];
    // Blocks until the parent writes a line; returns 4 if stdin closes first.
    if (!std::fgets(go, sizeof go, stdin)) return 4;
    int seen = 0;
    for (int i = 0; i < count; ++i) {
        // Writes child<i> = i and checks it reads back as that text; exit codes 2 and 3 report the
        // two failures. It also counts how many of thread 0's parent0_<i> values are already
        // visible.
        if (!r.SetRegistryValue(QStringLiteral("child%1").arg(i), i, REG_SZ)) return 2;
        if (r.GetRegistryValue(QStringLiteral("child%1").arg(i)).toString() != QString::number(i)) return 3;
        if (r.GetRegistryValue(QStringLiteral("parent0_%1").arg(i)).isValid()) ++seen;
    }
    // The count goes to stdout, where the parent reads it; a count above 0 shows the two programs
    // overlapped.
    printf("%d\n", seen);
    return 0;
}

} // namespace

class tst_registry : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testsupport::TestEnv> m_env;

private slots:
    // Set once for the whole run, so the expand-string row has a variable to expand;
    // CORVANE_TST_NONE is left unset.
    void initTestCase() { qputenv("CORVANE_TST_DIR", "/srv/data"); }
    void init() {
        m_env = std::make_unique<testsupport::TestEnv>(false);
        // Every test starts with General present. CreateKey reports success as the string "0" and
        // failure as an empty string.
        QCOMPARE(reg().CreateKey(), QString("0"));
    }
    void cleanup() { m_env.reset(); }

    void writeAndRead_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QByteArray>("bytes");
        const QString longText(5000, 'x');
        // Strings are stored as UTF-8 with one closing NUL, so "abc" takes 4 bytes. Numbers and
        // booleans are written as their text, true as "True".
        QTest::newRow("sz text") << REG_SZ << QVariant("abc") << QVariant("abc") << QByteArray("abc\0", 4);
        QTest::newRow("sz number") << REG_SZ << QVariant(1) << QVariant("1") << QByteArray("1\0", 2);
        QTest::newRow("sz true") << REG_SZ << QVariant(true) << QVariant("True") << QByteArray("True\0", 5);
        QTest::newRow("sz false") << REG_SZ << QVariant(false) << QVariant("False")
                                  << QByteArray("False\0", 6);
        QTest::newRow("sz empty text")
            << REG_SZ << QVariant(QString("")) << QVariant(QString("")) << QByteArray("\0", 1);
        // An invalid QVariant writes the same single NUL as an empty string and reads back as "".
        QTest::newRow("sz empty variant")
            << REG_SZ << QVariant() << QVariant(QString("")) << QByteArray("\0", 1);
        QTest::newRow("sz non-ascii")
            << REG_SZ << QVariant(QString::fromUtf8("Grüße ♪")) << QVariant(QString::fromUtf8("Grüße ♪"))
            << QByteArray("Gr\xC3\xBC\xC3\x9F"
                          "e \xE2\x99\xAA\0",
                          12);
        // 5000 characters plus the NUL, far past 1023, must round-trip whole.
        QTest::newRow("sz longer than 1023") << REG_SZ << QVariant(longText) << QVariant(longText)
                                             << (longText.toUtf8() + QByteArray(1, '\0'));
        // Stored as written, 41 characters plus the NUL. On read a defined %VAR% is replaced,
        // while an unknown one and a lone "%" stay.
        QTest::newRow("expand sz") << REG_EXPAND_SZ << QVariant("%CORVANE_TST_DIR%\\x %CORVANE_TST_NONE% 5%")
                                   << QVariant("/srv/data\\x %CORVANE_TST_NONE% 5%")
                                   << QByteArray("%CORVANE_TST_DIR%\\x %CORVANE_TST_NONE% 5%\0", 42);
        // Binary bytes are kept exactly, NULs included, with no terminator added.
        QTest::newRow("binary with NULs")
            << REG_BINARY << QVariant(QByteArray("\0\x01\xff", 3)) << QVariant(QByteArray("\0\x01\xff", 3))
            << QByteArray("\0\x01\xff", 3);
        // An empty input array reads back as an empty, non-null QByteArray.
        QTest::newRow("binary empty")
            << REG_BINARY << QVariant(QByteArray()) << QVariant(QByteArray("")) << QByteArray("");
        // A DWORD takes 4 bytes, least significant first: 0x12345678 is stored as 78 56 34 12.
        QTest::newRow("dword") << REG_DWORD << QVariant(0x12345678) << QVariant(qint32(0x12345678))
                               << QByteArray("\x78\x56\x34\x12", 4);
        QTest::newRow("dword negative")
            << REG_DWORD << QVariant(-2) << QVariant(qint32(-2)) << QByteArray("\xfe\xff\xff\xff", 4);
        // Text is accepted for a DWORD when it reads as a number, and the leading space is
        // allowed.
        QTest::newRow("dword from text")
            << REG_DWORD << QVariant(" 42") << QVariant(qint32(42)) << QByteArray("\x2a\0\0\0", 4);
        // 0xFFFFFFFF is accepted and reads back as the signed value -1.
        QTest::newRow("dword unsigned max") << REG_DWORD << QVariant(quint32(0xFFFFFFFFu))
                                            << QVariant(qint32(-1)) << QByteArray("\xff\xff\xff\xff", 4);
        // A multi-string is a QString whose parts are split by NUL; it is stored with one more
        // closing NUL.
        QTest::newRow("multi sz") << REG_MULTI_SZ << QVariant(QString::fromLatin1("a\0b", 3))
                                  << QVariant(QString::fromLatin1("a\0b", 3)) << QByteArray("a\0b\0", 4);
    }
    void writeAndRead() {
        QFETCH(int, type);
        QFETCH(QVariant, input);
        QFETCH(QVariant, expected);
        QFETCH(QByteArray, bytes);
        // Written and read through separate RegistryRoutines objects, so the value must come from
        // the store.
        QVERIFY(reg().SetRegistryValue("v", input, type));
        // A second instance sees what the first wrote.
        const QVariant got = reg().GetRegistryValue("v", "DEFAULT");
        // The type is checked as well as the value: "1" read back for a number written as REG_SZ
        // must stay a string, not an int.
        QCOMPARE(got.metaType(), expected.metaType());
        QCOMPARE(got, expected);
        RawStore raw;
        int storedType = 0;
        QByteArray stored;
        // The raw row must then hold the given type number and exactly the expected bytes.
        QVERIFY(raw.read(kRoot + "\\General", "v", &storedType, &stored));
        QCOMPARE(storedType, type);
        QCOMPARE(stored, bytes);
    }

    void rejectedWriteKeepsOldValue_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("input");
        // Type numbers outside the accepted set, and values that cannot be turned into the given
        // type, are refused.
        QTest::newRow("type 0") << 0 << QVariant("x");
        QTest::newRow("type 5 (big-endian dword)") << 5 << QVariant(1);
        QTest::newRow("type 6 (link)") << 6 << QVariant("x");
        QTest::newRow("type 11 (qword)") << 11 << QVariant(1);
        QTest::newRow("type -1") << -1 << QVariant("x");
        QTest::newRow("dword from words") << REG_DWORD << QVariant("abc");
        // 5,000,000,000 is above 4,294,967,295, the largest DWORD.
        QTest::newRow("dword too large") << REG_DWORD << QVariant(qint64(5000000000));
        QTest::newRow("binary from a number") << REG_BINARY << QVariant(12);
    }
    void rejectedWriteKeepsOldValue() {
        QFETCH(int, type);
        QFETCH(QVariant, input);
        QVERIFY(reg().SetRegistryValue("v", "keep", REG_SZ));
        // A refused write must fail both over an existing name and for a new one, leaving the old
        // value and adding no new row.
        QVERIFY(!reg().SetRegistryValue("v", input, type));
        QVERIFY(!reg().SetRegistryValue("new", input, type));
        QCOMPARE(reg().GetRegistryValue("v"), QVariant("keep"));
        QCOMPARE(reg().GetRegistryValue("new", "DEFAULT"), QVariant("DEFAULT"));
        // Only "v" is listed, so a refused write leaves no partial row behind.
        QCOMPARE(reg().EnumRegistryValues(HKEY_LOCAL_MACHINE, kRoot + "\\General").size(), 1);
    }

    // Bytes as another writer may have left them.
    void storedBytesConvert_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QVariant>("expected"); // read with the default "DEF"
        QTest::addColumn<QVariant>("listed");   // as the value enumeration shows it
        const QVariant def("DEF");
        // A zero-length string reads as missing and returns the default, yet enumeration still
        // lists it as "".
        QTest::newRow("sz zero-length") << REG_SZ << QByteArray("") << def << QVariant(QString(""));
        QTest::newRow("sz NUL only") << REG_SZ << QByteArray("\0", 1) << QVariant(QString(""))
                                     << QVariant(QString(""));
        // A string stored without its NUL is read in full.
        QTest::newRow("sz without NUL") << REG_SZ << QByteArray("abc") << QVariant("abc") << QVariant("abc");
        QTest::newRow("expand zero-length")
            << REG_EXPAND_SZ << QByteArray("") << def << QVariant(QString(""));
        // Reading a multi-string drops the closing NULs and keeps the inner one. Enumeration
        // instead joins the parts with commas.
        QTest::newRow("multi closing pair") << REG_MULTI_SZ << QByteArray("a\0b\0\0", 5)
                                            << QVariant(QString::fromLatin1("a\0b", 3)) << QVariant("a,b");
        // An empty first part ends the list, so the read gives the default and enumeration an
        // invalid QVariant.
        QTest::newRow("multi first empty") << REG_MULTI_SZ << QByteArray("\0\0", 2) << def << QVariant();
        // Enumeration shows binary data as upper-case hex byte pairs separated by spaces.
        QTest::newRow("binary") << REG_BINARY << QByteArray("\x00\x0a\xff", 3)
                                << QVariant(QByteArray("\x00\x0a\xff", 3)) << QVariant("00 0A FF");
        QTest::newRow("binary zero-length")
            << REG_BINARY << QByteArray("") << QVariant(QByteArray("")) << QVariant(QString(""));
        QTest::newRow("dword") << REG_DWORD << QByteArray("\x05\0\0\0", 4) << QVariant(qint32(5))
                               << QVariant(qint32(5));
        // Fewer than 4 bytes is no DWORD: the read gives the default, and enumeration an invalid
        // QVariant.
        QTest::newRow("dword short") << REG_DWORD << QByteArray("\x05\0\0", 3) << def << QVariant();
        // A type the API does not know reads as missing.
        QTest::newRow("unknown type") << 11 << QByteArray("12345678") << def << QVariant();
    }
    void storedBytesConvert() {
        QFETCH(int, type);
        QFETCH(QByteArray, bytes);
        QFETCH(QVariant, expected);
        QFETCH(QVariant, listed);
        {
            RawStore raw;
            QVERIFY(raw.write(kRoot + "\\General", "Raw", type, bytes));
        }
        // Read as "raw" though written as "Raw": the lookup ignores case, while enumeration keeps
        // the stored spelling.
        const QVariant got = reg().GetRegistryValue("raw", "DEF");
        QCOMPARE(got.metaType(), expected.metaType());
        QCOMPARE(got, expected);
        const auto values = reg().EnumRegistryValues(HKEY_LOCAL_MACHINE, kRoot + "\\General");
        QCOMPARE(values.size(), 1);
        QCOMPARE(values[0].first, QString("Raw"));
        QCOMPARE(values[0].second.metaType(), listed.metaType());
        QCOMPARE(values[0].second, listed);
    }

    void missingValueAndKey() {
        const RegistryRoutines r = reg();
        // A missing value is an invalid QVariant, which converts to "" and 0 where callers expect
        // text or a number.
        QVERIFY(!r.GetRegistryValue("nothing").isValid());
        QCOMPARE(r.GetRegistryValue("nothing").toString(), QString());
        QCOMPARE(r.GetRegistryValue("nothing").toInt(), 0);
        QCOMPARE(r.GetRegistryValue("nothing", 7), QVariant(7));
        // DeleteValue gives 2 for a name that is not there.
        QCOMPARE(r.DeleteValue("nothing"), 2);

        // The same rules hold one and two levels below a key that does not exist.
        for (const QString& missing : {QString("Nope"), QString("Nope\\Deeper")}) {
            const RegistryRoutines m = reg(missing);
            QVERIFY(!m.KeyExists());
            QCOMPARE(m.GetRegistryValue("x", "DEF"), QVariant("DEF"));
            // A write below a missing key fails rather than making the key.
            QVERIFY(!m.SetRegistryValue("x", "1", REG_SZ));
            QVERIFY(!m.KeyExists());
            QCOMPARE(m.DeleteValue("x"), 2);
            QVERIFY(m.EnumRegistryValues(HKEY_LOCAL_MACHINE, kRoot + "\\" + missing).isEmpty());
            QVERIFY(m.EnumRegistryKeys(HKEY_LOCAL_MACHINE, kRoot + "\\" + missing).isEmpty());
        }
        // After all of the above, the root still holds General only.
        QCOMPARE(reg().EnumRegistryKeys(HKEY_LOCAL_MACHINE, kRoot), QStringList{"General"});
    }

    void deleteKeyReportsTheOutcome() {
        const RegistryRoutines r = reg("");
        QCOMPARE(r.CreateKey("Formats\\MP3"), QString("0"));
        QVERIFY(reg("Formats\\MP3").SetRegistryValue("cboMP3Bitrate", "128", REG_SZ));

        // DeleteKey returns 2 for a missing key. For a key with subkeys it returns a non-zero code
        // and leaves the key whole, values included.
        QCOMPARE(r.DeleteKey("Missing"), 2);
        QVERIFY(r.DeleteKey("Formats") != 0); // has a subkey
        QVERIFY(reg("Formats").KeyExists());
        QCOMPARE(reg("Formats\\MP3").GetRegistryValue("cboMP3Bitrate"), QVariant("128"));

        QCOMPARE(r.DeleteKey("Formats\\MP3"), 0);
        QVERIFY(!reg("Formats\\MP3").KeyExists());
        QCOMPARE(r.DeleteKey("Formats\\MP3"), 2);
        // Its values went with it: a new key of that name starts empty.
        QCOMPARE(r.CreateKey("Formats\\MP3"), QString("0"));
        QVERIFY(!reg("Formats\\MP3").GetRegistryValue("cboMP3Bitrate").isValid());

        // A handle set to the hive alone, with an empty key name: deleting the hive itself fails,
        // and the hive stays.
        RegistryRoutines hive;
        hive.setHkey(HKEY_LOCAL_MACHINE);
        QVERIFY(hive.DeleteKey("") != 0);
        QVERIFY(hive.KeyExists());
    }

    void namesCompareWithoutCaseAndKeepSpelling() {
        QCOMPARE(reg("").CreateKey("Formats\\MP3"), QString("0"));
        // Making an existing key in other letter case succeeds without a second key, and the first
        // spelling is kept.
        QCOMPARE(reg("").CreateKey("FORMATS\\mp3"), QString("0"));
        QCOMPARE(reg().EnumRegistryKeys(HKEY_LOCAL_MACHINE, kRoot + "\\formats"), QStringList{"MP3"});
        // Both the root path and the subkey are given in lower case.
        const RegistryRoutines lower = reg("formats\\mp3", HKEY_LOCAL_MACHINE, kRoot.toLower());
        QVERIFY(lower.KeyExists());

        QVERIFY(reg("Formats\\MP3").SetRegistryValue("cboMP3Bitrate", "128", REG_SZ));
        QCOMPARE(lower.GetRegistryValue("CBOMP3BITRATE"), QVariant("128"));
        // A write through a differently cased name replaces the value in place: one entry remains,
        // still spelled "cboMP3Bitrate".
        QVERIFY(lower.SetRegistryValue("cbomp3bitrate", "192", REG_SZ));
        const auto values = reg().EnumRegistryValues(HKEY_LOCAL_MACHINE, kRoot + "\\Formats\\MP3");
        QCOMPARE(values.size(), 1);
        QCOMPARE(values[0].first, QString("cboMP3Bitrate"));
        QCOMPARE(values[0].second, QVariant("192"));

        // Beyond ASCII too.
        QCOMPARE(reg("").CreateKey(QString::fromUtf8("Ärger")), QString("0"));
        QVERIFY(reg(QString::fromUtf8("äRGER")).KeyExists());

        QCOMPARE(lower.DeleteValue("CBOMP3BITRATE"), 0);
        QVERIFY(!lower.GetRegistryValue("cboMP3Bitrate").isValid());
    }

    void emptySubkeyMeansKeyRoot() {
        const RegistryRoutines root = reg("", HKEY_LOCAL_MACHINE, kRoot + "\\General");
        // An empty subkey makes the working key the root path with a trailing backslash.
        QCOMPARE(root.WorkingKey(), kRoot + "\\General\\");
        QVERIFY(root.KeyExists());
        QVERIFY(root.SetRegistryValue("x", "1", REG_SZ));
        QCOMPARE(reg().GetRegistryValue("x"), QVariant("1"));
        // CreateKey on the root itself succeeds and makes no child.
        QCOMPARE(root.CreateKey(), QString("0")); // KeyRoot itself: no new key
        QVERIFY(reg().EnumRegistryKeys(HKEY_LOCAL_MACHINE, kRoot + "\\General").isEmpty());
        // A doubled backslash inside a path names nothing.
        QVERIFY(!reg("", HKEY_LOCAL_MACHINE, "SOFTWARE\\\\Pellory").KeyExists());
        // An empty string, not "0", is CreateKey's failure result.
        QCOMPARE(reg("", HKEY_LOCAL_MACHINE, "SOFTWARE\\\\Pellory").CreateKey(), QString());
    }

    // An empty key, a zero-length value and a NUL-only value are three different things.
    void emptyThingsStayDistinct() {
        // Sets up a zero-length binary value and an empty string with its NUL, next to a key that
        // has no values.
        QVERIFY(reg().SetRegistryValue("zero", QByteArray(), REG_BINARY));
        QVERIFY(reg().SetRegistryValue("nul", "", REG_SZ));
        QCOMPARE(reg("").CreateKey("Empty"), QString("0"));

        // The empty key answers with the default. The zero-length binary value reads as an empty
        // QByteArray, and the empty string as "".
        QCOMPARE(reg("Empty").GetRegistryValue("zero", "DEF"), QVariant("DEF"));
        QVERIFY(reg("Empty").EnumRegistryValues(HKEY_LOCAL_MACHINE, kRoot + "\\Empty").isEmpty());
        QCOMPARE(reg().GetRegistryValue("zero", "DEF"), QVariant(QByteArray("")));
        QCOMPARE(reg().GetRegistryValue("nul", "DEF"), QVariant(QString("")));
        QCOMPARE(reg().EnumRegistryValues(HKEY_LOCAL_MACHINE, kRoot + "\\General").size(), 2);
    }

    void hivesAreSeparateAndOthersFail() {
        // HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE keep separate trees, so the same path holds a
        // different value in each.
        QCOMPARE(reg("General", HKEY_CURRENT_USER).CreateKey(), QString("0"));
        QVERIFY(reg("General", HKEY_CURRENT_USER).SetRegistryValue("where", "user", REG_SZ));
        QVERIFY(reg().SetRegistryValue("where", "machine", REG_SZ));
        QCOMPARE(reg("General", HKEY_CURRENT_USER).GetRegistryValue("where"), QVariant("user"));
        QCOMPARE(reg().GetRegistryValue("where"), QVariant("machine"));

        // Every operation fails on any other hive, an arbitrary number included. CreateKey gives
        // "", writes fail, reads give the default, deletes give non-zero and enumeration is empty.
        for (quint32 other : {HKEY_CLASSES_ROOT, HKEY_USERS, 0x1234u}) {
            const RegistryRoutines r = reg("General", other);
            QVERIFY(!r.KeyExists());
            QCOMPARE(r.CreateKey(), QString());
            QVERIFY(!r.SetRegistryValue("x", "1", REG_SZ));
            QCOMPARE(r.GetRegistryValue("x", "DEF"), QVariant("DEF"));
            QVERIFY(r.DeleteValue("x") != 0);
            QVERIFY(r.DeleteKey("General") != 0);
            QVERIFY(r.EnumRegistryKeys(other, "").isEmpty());
        }
    }

    void enumerationsListNamesInOrder() {
        const RegistryRoutines r = reg("");
        // Creating "Formats\WAV" also creates Formats. The keys are made in a mixed order, yet
        // they still list sorted by name.
        for (const char* name : {"Formats\\WAV", "Events", "ID3 Tags", "Formats\\ACM"})
            QCOMPARE(r.CreateKey(name), QString("0"));
        QCOMPARE(r.EnumRegistryKeys(HKEY_LOCAL_MACHINE, kRoot),
                 (QStringList{"Events", "Formats", "General", "ID3 Tags"}));
        // The top of HKEY_LOCAL_MACHINE holds only SOFTWARE, the first component of kRoot.
        QCOMPARE(r.EnumRegistryKeys(HKEY_LOCAL_MACHINE, ""), QStringList{"SOFTWARE"});
        // Values in the order they were first written; rewriting keeps the place.
        QVERIFY(reg().SetRegistryValue("b", "1", REG_SZ));
        QVERIFY(reg().SetRegistryValue("a", 2, REG_DWORD));
        // Rewriting "b" changes its data but keeps it in first place.
        QVERIFY(reg().SetRegistryValue("b", "3", REG_SZ));
        const auto values = r.EnumRegistryValues(HKEY_LOCAL_MACHINE, kRoot + "\\General");
        QCOMPARE(values.size(), 2);
        QCOMPARE(values[0], (std::pair<QString, QVariant>("b", QVariant("3"))));
        // The DWORD comes back as a qint32.
        QCOMPARE(values[1], (std::pair<QString, QVariant>("a", QVariant(qint32(2)))));
    }

    void remoteAccessFails() {
        const RegistryRoutines r = reg();
        // A remote read returns the text "Error!" whatever machine name is given, the empty one
        // included.
        QCOMPARE(r.ReadRemoteRegistryValue("", HKEY_LOCAL_MACHINE, "x"), QVariant("Error!"));
        QCOMPARE(r.ReadRemoteRegistryValue("other", HKEY_LOCAL_MACHINE, "x", kRoot + "\\General"),
                 QVariant("Error!"));
        // A remote write fails and writes nothing locally either.
        QVERIFY(!r.WriteRemoteRegistryValue("other", HKEY_LOCAL_MACHINE, "x", "1", REG_SZ));
        QVERIFY(!r.GetRegistryValue("x").isValid());
    }

    void trimNull_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nul inside") << QString::fromLatin1("abc\0def", 7) << QString("abc");
        QTest::newRow("no nul") << QString("abc") << QString("abc");
        QTest::newRow("nul first") << QString::fromLatin1("\0abc", 4) << QString("");
        QTest::newRow("empty") << QString() << QString();
    }
    void trimNull() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // TrimNull cuts its argument in place at the first NUL and returns the same text; a NUL in
        // first place leaves "".
        QCOMPARE(RegistryRoutines::TrimNull(text), expected);
        QCOMPARE(text, expected);
    }

    // Two running copies write at once, and every write of each lands. This
    // copy writes without a pause, so the store's write lock is taken again
    // the moment it is given up: the other copy must still get its turn, not
    // wait past its time-out. Each thread keeps a connection that is opened
    // again whenever the other copy folds the log into the file; what this
    // copy writes after the other has ended must still be in the store.
    void twoProcessesShareTheStore_data() {
        QTest::addColumn<int>("writers");
        QTest::newRow("one writer") << 1;
        QTest::newRow("three writers") << 3;
    }
    void twoProcessesShareTheStore() {
        QFETCH(int, writers);
        // The child writes 500 values, while the parent's threads write until the child has ended,
        // up to 200000 each.
        const int childCount = 500;
        QProcess child;
        // Channels are kept separate, so the count read from stdout is not mixed with anything the
        // child writes to stderr.
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--registry-child", QString::number(childCount)});
        QVERIFY(child.waitForStarted());
        std::atomic<bool> childDone{false};
        // Each thread touches only its own slot in written and failed, and the main thread reads
        // them only after join.
        std::vector<int> written(writers, 0);
        std::vector<char> failed(writers, 0);
        std::promise<void> writing;
        std::future<void> firstWrite = writing.get_future();
        std::vector<std::thread> threads;
        for (int t = 0; t < writers; ++t)
            threads.emplace_back([&, t] {
                const RegistryRoutines writer = reg();
                while (!childDone && written[t] < 200000) {
                    const bool ok = writer.SetRegistryValue(
                        QStringLiteral("parent%1_%2").arg(t).arg(written[t]), written[t], REG_SZ);
                    // The promise is kept after thread 0's first write whether that write worked
                    // or not, so the main thread cannot wait forever on a failing store.
                    if (t == 0 && written[0] == 0) writing.set_value();
                    if (!ok) {
                        failed[t] = 1;
                        return;
                    }
                    ++written[t];
                }
            });
        // The child is told to start only once the parent is writing, so their writes overlap
        // however long the child took to start.
        firstWrite.wait();
        child.write("go\n");
        const bool finished = child.waitForFinished(120000);
        // The threads stop only after the child has exited, so the last parent writes happen after
        // the child's connections have closed.
        childDone = true;
        for (std::thread& thread : threads)
            thread.join();
        QVERIFY(finished);
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        for (int t = 0; t < writers; ++t)
            QVERIFY2(!failed[t], qPrintable(QString("writer %1").arg(t)));
        const int seen = child.readAllStandardOutput().trimmed().toInt();
        QVERIFY(seen > 0); // they did overlap

        const RegistryRoutines reader = reg();
        for (int i = 0; i < childCount; ++i)
            QCOMPARE(reader.GetRegistryValue(QStringLiteral("child%1").arg(i)), QVariant(QString::number(i)));
        // General starts empty, so its value count must equal the child's 500 plus every value
        // each thread reports written: none lost and none extra.
        int total = childCount;
        for (int t = 0; t < writers; ++t) {
            total += written[t];
            for (int i = 0; i < written[t]; ++i)
                QCOMPARE(reader.GetRegistryValue(QStringLiteral("parent%1_%2").arg(t).arg(i)),
                         QVariant(QString::number(i)));
        }
        QCOMPARE(reader.EnumRegistryValues(HKEY_LOCAL_MACHINE, kRoot + "\\General").size(), total);
    }

    // A settings dialog writes about a hundred values per OK, for the life of
    // the program. The log must be folded into the store and started again,
    // not replayed by a reopened connection on every call after the first
    // fold (which grows the log without end and syncs on every write).
    // A read finds a key once and keeps its row while the store stays as it
    // was: a key another connection deleted and made again (its old row now
    // another key's), one this thread deleted, and one a rolled-back batch
    // made are all looked up afresh.
    void keysFoundByReadsFollowTheStore() {
        // K gets a value and is read once, so the reading side may now hold on to its row.
        QCOMPARE(reg("").CreateKey("General\\K"), QString("0"));
        QVERIFY(reg("General\\K").SetRegistryValue("v", "old", REG_SZ));
        QCOMPARE(reg("General\\K").GetRegistryValue("v"), QVariant("old"));
        {
            RawStore raw;
            const qint64 general = raw.keyId(kRoot + "\\General");
            const qint64 old = raw.keyId(kRoot + "\\General\\K");
            QVERIFY(old > 0);
            // Changes made behind the API: K's values and row are deleted, and its id is reused
            // for a new key Z under General. K is then made again with a fresh id; %1 is K's old
            // id and %2 General's.
            QVERIFY(raw.exec(QStringLiteral("DELETE FROM reg_values WHERE key = %1; DELETE FROM reg_keys "
                                            "WHERE id = %1; INSERT INTO reg_keys(id, parent, name, fold) "
                                            "VALUES(%1, %2, 'Z', 'z'); INSERT INTO reg_keys(parent, name, "
                                            "fold) VALUES(%2, 'K', 'k');")
                                 .arg(old)
                                 .arg(general)));
            QVERIFY(raw.write(kRoot + "\\General\\Z", "v", REG_SZ, QByteArray("z\0", 2)));
            QVERIFY(raw.write(kRoot + "\\General\\K", "v", REG_SZ, QByteArray("new\0", 4)));
        }
        // The reads must find K under its new id and Z under the reused one, not keep the old
        // mapping.
        QCOMPARE(reg("General\\K").GetRegistryValue("v"), QVariant("new"));
        QCOMPARE(reg("General\\Z").GetRegistryValue("v"), QVariant("z"));

        // A key deleted through the API is looked up afresh as well, and its read gives the
        // default.
        QCOMPARE(reg("").DeleteKey("General\\Z"), 0);
        QVERIFY(!reg("General\\Z").KeyExists());
        QCOMPARE(reg("General\\Z").GetRegistryValue("v", "gone"), QVariant("gone"));

        {
            // The batch is never committed, so leaving its scope rolls back the key and value made
            // inside it.
            RegistryBatch batch;
            QCOMPARE(reg("").CreateKey("General\\Y"), QString("0"));
            QVERIFY(reg("General\\Y").SetRegistryValue("v", "y", REG_SZ));
            QCOMPARE(reg("General\\Y").GetRegistryValue("v"), QVariant("y"));
        } // not committed
        // After the rollback Y must be missing, even though it was read inside the batch: a write
        // to it fails and a read gives the default.
        QVERIFY(!reg("General\\Y").KeyExists());
        QVERIFY(!reg("General\\Y").SetRegistryValue("v", "y", REG_SZ));
        QCOMPARE(reg("General\\Y").GetRegistryValue("v", "none"), QVariant("none"));
    }

    void manyWritesKeepTheLogBounded() {
        const RegistryRoutines r = reg();
        // 2500 writes cycle over 100 names, each rewritten 25 times; the last round wrote 2400 to
        // 2499.
        const int writes = 2500;
        for (int i = 0; i < writes; ++i)
            QVERIFY(r.SetRegistryValue(QStringLiteral("v%1").arg(i % 100), i, REG_SZ));
        for (int i = writes - 100; i < writes; ++i)
            QCOMPARE(r.GetRegistryValue(QStringLiteral("v%1").arg(i % 100)), QVariant(QString::number(i)));
        // One frame is a 4 KB page; the store folds its log at 1,000 frames.
        const qint64 logSize = QFileInfo(RegistryFile() + "-wal").size();
        // 4120 bytes allow one 4096-byte page plus its 24-byte frame header. 1500 frames leaves
        // room above the 1000-frame fold.
        QVERIFY2(logSize < 1500 * 4120, qPrintable(QString::number(logSize)));
    }

    void missingStoreIsUsableAndCreated() {
        // The current store files are removed, and CORVANE_REGISTRY then names a path two folders
        // deep that does not exist yet.
        QFile::remove(RegistryFile());
        QFile::remove(RegistryFile() + "-wal");
        QFile::remove(RegistryFile() + "-shm");
        qputenv("CORVANE_REGISTRY", m_env->path("deep/er/registry.db").toUtf8());
        QString message = "unchanged";
        // A missing store counts as usable: the check returns true and leaves the message
        // untouched.
        QVERIFY(RegistryStoreUsable(&message));
        QCOMPARE(message, QString("unchanged"));
        // The new store has no General key, yet the file now exists, with its folders.
        QVERIFY(!reg().KeyExists());
        QVERIFY(QFileInfo::exists(m_env->path("deep/er/registry.db")));
        QVERIFY(RegistryStoreUsable());
    }

    void damagedStoreIsNeverWritten_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text file") << "text";
        QTest::newRow("another program's database") << "foreign";
        QTest::newRow("store with damaged pages") << "damaged";
    }
    void damagedStoreIsNeverWritten() {
        QFETCH(QString, kind);
        const QString path = RegistryFile();
        // Three ways a store can be unreadable: a text file, a SQLite database without the store's
        // tables, and a real store whose pages past the first are overwritten.
        if (kind == "text") {
            QFile::remove(path);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("These are not the settings you are looking for.\n").repeated(200));
        } else if (kind == "foreign") {
            QFile::remove(path);
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(path.toUtf8(), &db), SQLITE_OK);
            QCOMPARE(
                sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr),
                SQLITE_OK);
            sqlite3_close(db);
        } else {
            // Fills the store to more than one page, so there is something past the first 4096
            // bytes to damage.
            for (int i = 0; i < 50; ++i)
                QVERIFY(reg().SetRegistryValue(QStringLiteral("v%1").arg(i), QString(100, 'x'), REG_SZ));
            {
                // Everything into the main file, so that the damage below is all there is.
                RawStore raw;
                QVERIFY(raw.checkpoint());
            }
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.size() > 4096);
            // The first 4096 bytes stay, so the file still begins like a database; every later
            // byte is overwritten with one repeated value.
            f.seek(4096);
            f.write(QByteArray(int(f.size() - 4096), '\xAB'));
        }
        // The bytes are taken before any API call and must be identical at the end.
        const QByteArray before = fileBytes(path);

        QString message;
        QVERIFY(!RegistryStoreUsable(&message));
        // The message names the file path and ends by saying the file was left as it is.
        QVERIFY2(message.startsWith("The settings store " + path + " cannot be read: "), qPrintable(message));
        QVERIFY2(
            message.endsWith(". It has been left as it is; move it away or restore it, then start Corvane "
                             "again."),
            qPrintable(message));

        const RegistryRoutines r = reg();
        // Every writing call fails, reads give the default, and the installer refuses to run.
        QVERIFY(!r.SetRegistryValue("x", "1", REG_SZ));
        QCOMPARE(r.CreateKey("Other"), QString());
        QVERIFY(r.DeleteValue("v1") != 0);
        QVERIFY(reg("").DeleteKey("General") != 0);
        QCOMPARE(r.GetRegistryValue("x", "DEF"), QVariant("DEF"));
        QVERIFY(!InstallFromSeed());
        // Read-only calls whose results are not checked; they are made so that the final byte
        // comparison covers them too.
        r.KeyExists();
        r.EnumRegistryKeys(HKEY_LOCAL_MACHINE, kRoot);
        r.EnumRegistryValues(HKEY_LOCAL_MACHINE, kRoot + "\\General");
        // The store stays unusable after all those calls.
        QVERIFY(!RegistryStoreUsable());
        QCOMPARE(fileBytes(path), before);
    }
};

int main(int argc, char** argv) {
    // Started with exactly "--registry-child" and a count, the executable runs childMain and never
    // the tests.
    if (argc == 3 && qstrcmp(argv[1], "--registry-child") == 0) {
        QCoreApplication app(argc, argv);
        return childMain(QByteArray(argv[2]).toInt());
    }
    QCoreApplication app(argc, argv);
    tst_registry test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registry.moc"
