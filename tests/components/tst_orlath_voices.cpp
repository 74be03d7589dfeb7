// Which voices the speech component offers: only those whose dictionary is
// installed, the engine's default voice first. The engine is pointed (before
// its first use) at a data folder that holds the English dictionary only.
#include "components/cOrlath.h"
#include "libraries/EspeakLibrary.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The engine's data folder, as its command line reports it.
QString SystemDataFolder() {
    // Runs the engine's command line with --version and takes the first run of non-space
    // characters after "Data at: " in its standard output. If the command fails or prints no such
    // line, the result is empty, and the isFile check at the caller then fails with that empty
    // text.
    QProcess p;
    p.start("espeak-ng", {"--version"});
    p.waitForFinished(30000);
    const QRegularExpressionMatch m =
        QRegularExpression("Data at: (\\S+)").match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1) : QString();
}

// Copies files and subfolders depth first and stops with false at the first copy that fails.
// QFile::copy refuses to overwrite an existing target, so the target tree must be new.
bool CopyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& fi : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString target = to + '/' + fi.fileName();
        if (fi.isDir() ? !CopyTree(fi.filePath(), target) : !QFile::copy(fi.filePath(), target)) return false;
    }
    return true;
}

} // namespace

class tst_orlath_voices : public QObject {
    Q_OBJECT
private slots:
    void dictionaryOfAVoice_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("dictionary");
        // DictionaryOf takes the voice file's text and its language. A "language" line without a
        // "dictionary" line maps to the part before the first hyphen (en-us gives en). A separate
        // "dictionary" line wins over the language. An empty file falls back to the language alone
        // (fr-be gives fr). Empty input on both sides gives an empty name.
        QTest::newRow("language") << "name English (America)\nlanguage en-us 2\n"
                                  << "en-us"
                                  << "en";
        QTest::newRow("plain") << "name German\nlanguage de\n"
                               << "de"
                               << "de";
        QTest::newRow("own line") << "name Chinese\nlanguage cmn-latn-pinyin\n\ndictionary cmn\n"
                                  << "cmn-latn-pinyin"
                                  << "cmn";
        QTest::newRow("unreadable file") << ""
                                         << "fr-be"
                                         << "fr";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "";
    }
    void dictionaryOfAVoice() {
        QFETCH(QString, file);
        QFETCH(QString, language);
        QFETCH(QString, dictionary);
        QCOMPARE(libraries::espeak::DictionaryOf(file, language), dictionary);
    }

    void onlyVoicesWithTheirDictionary() {
        const QString system = SystemDataFolder();
        QVERIFY2(QFileInfo(system + "/en_dict").isFile(), qPrintable(system));
        QTemporaryDir dir;
        const QString data = dir.filePath("espeak-ng-data");
        QVERIFY(QDir().mkpath(data));
        // Only the phoneme files, intonations and the lang tree are copied, plus en_dict alone.
        // This makes English the one installed dictionary, even though every voice file under lang
        // is present.
        for (const QString& name : QDir(system).entryList({"phon*", "intonations"}, QDir::Files))
            QVERIFY(QFile::copy(system + '/' + name, data + '/' + name));
        QVERIFY(CopyTree(system + "/lang", data + "/lang"));
        QVERIFY(QFile::copy(system + "/en_dict", data + "/en_dict"));
        // Set before cOrlath is constructed, so the engine reads it at its first use. It names the
        // folder that holds espeak-ng-data, not espeak-ng-data itself.
        qputenv("ESPEAK_DATA_PATH", dir.path().toLocal8Bit());

        components::cOrlath speech;
        QVERIFY2(speech.VoiceCount() >= 5, qPrintable(speech.ErrorText()));
        // Voice indexes start at 1, and the engine's default voice comes first.
        QCOMPARE(speech.VoiceName(1), QString("English (Great Britain)"));
        for (qint32 i = 1; i <= speech.VoiceCount(); ++i)
            QVERIFY2(speech.VoiceName(i).startsWith("English"), qPrintable(speech.VoiceName(i)));
        // Both sides of the range 1..VoiceCount() give an empty name rather than failing.
        QCOMPARE(speech.VoiceName(0), QString());
        QCOMPARE(speech.VoiceName(speech.VoiceCount() + 1), QString());
        // An offered voice speaks.
        speech.setVoice(speech.VoiceCount() - 1);
        // SpeakToWave returns 0 when the wave file was written.
        QCOMPARE(speech.SpeakToWave("Hello there.", dir.filePath("hello.wav")), 0);
    }
};

QTEST_GUILESS_MAIN(tst_orlath_voices)
#include "tst_orlath_voices.moc"
