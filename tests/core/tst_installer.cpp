/*
 * Tests the installer that fills the settings store from registry.seed in InstallFolder() and
 * copies the other files there into ProgramFolder(). Each test runs in a fresh TestEnv made in
 * init and dropped in cleanup, which also clears CORVANE_INSTALL_DIR so that an install folder
 * chosen by one test does not carry into the next. The cases cover a fresh install, a repeat run
 * that changes nothing, and repair of a deleted key and file. They also cover a plan from
 * PlanInstallFromSeed that writes nothing until ApplyInstallPlan, a folder without a seed, and a
 * seed written by the test itself. dump and filesBelow capture the whole store and folder, so
 * before and after states compare whole.
 */
#include "SettingsStore.h"
#include "TestEnv.h"

#include "core/AppPaths.h"
#include "core/Installer.h"
#include "core/RegistryRoutines.h"

#include <QDirIterator>
#include <QtTest>

#include <memory>

using namespace core;

namespace {

const QString kRoot = testsupport::kSettingsRoot;
// The nine keys the shipped seed must create, as paths under kRoot. The parent "Formats" is made
// along the way, so the root ends up with four children.
const QStringList kSeedKeys = {"General",      "Events",       "ID3 Tags",     "Formats\\WAV", "Formats\\ACM",
                               "Formats\\MP3", "Formats\\WMA", "Formats\\OGG", "Formats\\APE"};

using testsupport::fileBytes;
using testsupport::settingsKey;

// Makes the parent folders first, so a file can be written inside a folder that does not exist
// yet. A failing QVERIFY here returns only from this helper, not from the calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(testsupport::writeFileBytes(path, bytes));
}

// Every key and value below a key, as text, to see that nothing changed.
QStringList dump(quint32 hive, const QString& path) {
    // Each level lists its values first, then recurses into every subkey in the order
    // EnumRegistryKeys returns them. Two dumps of an unchanged tree therefore compare equal line
    // for line.
    RegistryRoutines r;
    QStringList lines;
    for (const auto& [name, value] : r.EnumRegistryValues(hive, path))
        lines << path + " : " + name + " = " + value.toString();
    for (const QString& key : r.EnumRegistryKeys(hive, path)) {
        lines << path + "\\" + key;
        lines << dump(hive, path + "\\" + key);
    }
    return lines;
}

using testsupport::filesBelow;

} // namespace

class tst_installer : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testsupport::TestEnv> m_env;

private slots:
    void init() { m_env = std::make_unique<testsupport::TestEnv>(false); }
    void cleanup() {
        // Cleared before the environment goes, since withoutSeedNothingHappens and
        // seedOfOwnWriting point it at a folder of their own.
        qunsetenv("CORVANE_INSTALL_DIR");
        m_env.reset();
    }

    void freshInstallCreatesKeysAndCopiesAssets() {
        // The environment starts with no store file and an empty program folder, so everything
        // checked below was made by this one call.
        QVERIFY(!QFileInfo::exists(RegistryFile()));
        QVERIFY(filesBelow(ProgramFolder()).isEmpty());
        QVERIFY(InstallFromSeed());

        for (const QString& key : kSeedKeys)
            QVERIFY2(settingsKey(key).KeyExists(), qPrintable(key));
        RegistryRoutines r;
        // Key lists come back sorted by name, not in seed order.
        QCOMPARE(r.EnumRegistryKeys(HKEY_LOCAL_MACHINE, kRoot),
                 (QStringList{"Events", "Formats", "General", "ID3 Tags"}));
        QCOMPARE(r.EnumRegistryKeys(HKEY_LOCAL_MACHINE, kRoot + "\\Formats"),
                 (QStringList{"ACM", "APE", "MP3", "OGG", "WAV", "WMA"}));
        // A new key starts with the seed's values: readable title strips, a
        // target format and a name template, CD-quality stereo WAV.
        const auto general = r.EnumRegistryValues(HKEY_LOCAL_MACHINE, kRoot + "\\General");
        // General gets exactly four values from the seed; Events gets none.
        QCOMPARE(general.size(), 4);
        RegistryRoutines g = settingsKey("General");
        QCOMPARE(g.GetRegistryValue("picColor").toString(), QString("8405024"));
        QCOMPARE(g.GetRegistryValue("picTextColor").toString(), QString("16777215"));
        QCOMPARE(g.GetRegistryValue("cboTargetFormat").toString(),
                 QString("WAV - Waveform Audio Format (*.wav)"));
        QCOMPARE(g.GetRegistryValue("cboFileName").toString(), QString("[file_name].[dest_extension]"));
        RegistryRoutines wav = settingsKey("Formats\\WAV");
        QCOMPARE(wav.GetRegistryValue("cboSamplesWAV").toString(), QString("44100"));
        QCOMPARE(wav.GetRegistryValue("cboBitrateWAV").toString(), QString("16"));
        QCOMPARE(wav.GetRegistryValue("cboChannelsWAV").toString(), QString("1"));
        QVERIFY(r.EnumRegistryValues(HKEY_LOCAL_MACHINE, kRoot + "\\Events").isEmpty());

        QStringList assets = filesBelow(InstallFolder());
        // registry.seed sits in the install folder exactly once and is the only file there that is
        // not copied.
        QVERIFY(assets.removeAll("registry.seed") == 1);
        QVERIFY(assets.contains("sound/notify.wav"));
        QVERIFY(assets.contains("SysIcon/systrayicon.png"));
        // The program folder must hold the same relative paths as the install folder, less the
        // seed, with byte-identical contents.
        QCOMPARE(filesBelow(ProgramFolder()), assets);
        for (const QString& asset : assets)
            QVERIFY2(fileBytes(ProgramFolder() + "/" + asset) == fileBytes(InstallFolder() + "/" + asset),
                     qPrintable(asset));
    }

    void secondRunTouchesNothing() {
        QVERIFY(InstallFromSeed());
        // User changes after the first install: two setting values and new contents for the sound
        // file.
        QVERIFY(settingsKey("General").SetRegistryValue("chkClearOnExit", "1", REG_SZ));
        QVERIFY(settingsKey("Formats\\MP3").SetRegistryValue("cboMP3Bitrate", "192", REG_SZ));
        const QString sound = ProgramFolder() + "/sound/notify.wav";
        writeFile(sound, "the user's own sound");
        const QStringList keysBefore = dump(HKEY_LOCAL_MACHINE, "SOFTWARE");
        const QStringList filesBefore = filesBelow(ProgramFolder());

        QVERIFY(InstallFromSeed());
        // The whole SOFTWARE tree and the file list must match exactly, so a repeat run neither
        // resets changed values nor adds anything.
        QCOMPARE(dump(HKEY_LOCAL_MACHINE, "SOFTWARE"), keysBefore);
        QCOMPARE(filesBelow(ProgramFolder()), filesBefore);
        QCOMPARE(fileBytes(sound), QByteArray("the user's own sound"));
        QCOMPARE(settingsKey("General").GetRegistryValue("chkClearOnExit"), QVariant("1"));
    }

    void missingPartsAreRestored() {
        QVERIFY(InstallFromSeed());
        QVERIFY(settingsKey("Formats\\MP3").SetRegistryValue("cboMP3Bitrate", "192", REG_SZ));
        // DeleteKey through the empty-subkey handle removes one seeded key below the root and
        // returns 0.
        QCOMPARE(settingsKey("").DeleteKey("Formats\\APE"), 0);
        const QString icon = ProgramFolder() + "/SysIcon/systrayicon.png";
        QVERIFY(QFile::remove(icon));

        QVERIFY(InstallFromSeed());
        QVERIFY(settingsKey("Formats\\APE").KeyExists());
        // Only what was missing comes back; the changed bitrate under MP3 survives the repair.
        QCOMPARE(settingsKey("Formats\\MP3").GetRegistryValue("cboMP3Bitrate"), QVariant("192"));
        QCOMPARE(fileBytes(icon), fileBytes(InstallFolder() + "/SysIcon/systrayicon.png"));
    }

    // The start looks at the store and the program folder before it knows it
    // is the only copy on them: the plan writes nothing, whatever is missing,
    // and applying it later does what InstallFromSeed does, without
    // overwriting what appeared in between.
    void planWritesNothingUntilApplied() {
        InstallPlan plan = PlanInstallFromSeed(InstallFolder());
        // seedRead is set when the seed was found and read. On an empty store, one key is planned
        // per seed key and one asset per copied file.
        QVERIFY(plan.seedRead);
        QCOMPARE(plan.keys.size(), kSeedKeys.size());
        QVERIFY(!QFileInfo::exists(RegistryFile()));
        QVERIFY(filesBelow(ProgramFolder()).isEmpty());
        QStringList assets = filesBelow(InstallFolder());
        assets.removeAll("registry.seed");
        QCOMPARE(plan.assets.size(), assets.size());

        const QString sound = ProgramFolder() + "/sound/notify.wav";
        // Written between planning and applying: the plan holds this asset, yet the file now in
        // its place must be kept.
        writeFile(sound, "the user's own sound");
        QVERIFY(ApplyInstallPlan(plan));
        for (const QString& key : kSeedKeys)
            QVERIFY2(settingsKey(key).KeyExists(), qPrintable(key));
        QCOMPARE(fileBytes(sound), QByteArray("the user's own sound"));
        QCOMPARE(filesBelow(ProgramFolder()), assets);

        // An existing store and folder: only what is missing is planned.
        QCOMPARE(settingsKey("").DeleteKey("Formats\\APE"), 0);
        const QString icon = ProgramFolder() + "/SysIcon/systrayicon.png";
        QVERIFY(QFile::remove(icon));
        // A link the user put in an asset's place is theirs as well, even
        // one that leads nowhere.
        QString linked;
        // Picks an asset that is neither the icon nor the sound, so that its replacement by a link
        // is tested on its own. The loop keeps the last such asset.
        for (const QString& a : assets)
            if (!icon.endsWith("/" + a) && !sound.endsWith("/" + a)) linked = ProgramFolder() + "/" + a;
        QVERIFY(!linked.isEmpty());
        QVERIFY(QFile::remove(linked));
        // A symbolic link to a path that does not exist. A check that followed the link would see
        // the asset as missing and plan it.
        QVERIFY(QFile::link(m_env->path("nowhere"), linked));
        const QStringList keysBefore = dump(HKEY_LOCAL_MACHINE, "SOFTWARE");
        plan = PlanInstallFromSeed(InstallFolder());
        QCOMPARE(plan.keys.size(), 1);
        // A planned key path carries the hive name in front of the full key path.
        QCOMPARE(plan.keys.first().path, "HKEY_LOCAL_MACHINE\\" + kRoot + "\\Formats\\APE");
        QCOMPARE(plan.assets.size(), 1);
        // Each planned asset is a pair whose second member is the destination path in the program
        // folder.
        QCOMPARE(plan.assets.first().second, icon);
        // Planning again only reads: the store dump and the missing icon stay as they were until
        // the plan is applied.
        QCOMPARE(dump(HKEY_LOCAL_MACHINE, "SOFTWARE"), keysBefore);
        QVERIFY(!QFileInfo::exists(icon));
        QVERIFY(ApplyInstallPlan(plan));
        QVERIFY(settingsKey("Formats\\APE").KeyExists());
        QCOMPARE(fileBytes(icon), fileBytes(InstallFolder() + "/SysIcon/systrayicon.png"));
        QCOMPARE(QFileInfo(linked).symLinkTarget(), m_env->path("nowhere"));

        // Without a seed there is nothing to apply.
        QVERIFY(!ApplyInstallPlan(InstallPlan{}));
    }

    void withoutSeedNothingHappens() {
        // An install folder with assets but no registry.seed. InstallFromSeed fails, and neither
        // the store nor the program folder is touched.
        const QString install = m_env->path("install");
        writeFile(install + "/sound/notify.wav", "sound");
        qputenv("CORVANE_INSTALL_DIR", install.toUtf8());

        QVERIFY(!InstallFromSeed());
        QVERIFY(!settingsKey("General").KeyExists());
        QVERIFY(RegistryRoutines().EnumRegistryKeys(HKEY_LOCAL_MACHINE, "").isEmpty());
        QVERIFY(filesBelow(ProgramFolder()).isEmpty());
    }

    void seedOfOwnWriting() {
        const QString install = m_env->path("install");
        // The seed as this test writes it has a comment line, a blank line, surrounding spaces,
        // both CRLF and LF endings, and a key under each kept hive. It also repeats one line,
        // which must neither fail the run nor make a second key.
        writeFile(install + "/registry.seed", "# a comment\r\n\r\n"
                                              "  HKEY_CURRENT_USER\\Software\\Test\\A  \r\n"
                                              "HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\B\\C\n"
                                              "HKEY_CURRENT_USER\\Software\\Test\\A\n");
        qputenv("CORVANE_INSTALL_DIR", install.toUtf8());
        QVERIFY(InstallFromSeed());
        QVERIFY(settingsKey("A", HKEY_CURRENT_USER, "Software\\Test").KeyExists());
        QVERIFY(settingsKey("B\\C", HKEY_LOCAL_MACHINE, "SOFTWARE\\Test").KeyExists());
        // After the repeated line, HKEY_CURRENT_USER\Software\Test still holds the single key A.
        QCOMPARE(RegistryRoutines().EnumRegistryKeys(HKEY_CURRENT_USER, "Software\\Test"), QStringList{"A"});
        QVERIFY(filesBelow(ProgramFolder()).isEmpty()); // the seed is no asset

        // A line for a hive the store does not keep is reported, the rest still done.
        writeFile(install + "/registry.seed", "HKEY_USERS\\X\nHKEY_CURRENT_USER\\Software\\Test\\D\n");
        // The HKEY_USERS line is refused, so the run reports failure, yet the line after it is
        // still applied.
        QVERIFY(!InstallFromSeed());
        QVERIFY(settingsKey("D", HKEY_CURRENT_USER, "Software\\Test").KeyExists());
    }
};

QTEST_MAIN(tst_installer)
#include "tst_installer.moc"
