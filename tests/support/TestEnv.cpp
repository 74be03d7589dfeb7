/*
 * Gives each test a private temporary world and small file helpers. TestEnv makes home, config,
 * data and drives folders in one temporary folder, points the program's environment variables into
 * them and installs scripted services, which its destructor unsets. FakeOpener puts a shell script
 * named xdg-open first on PATH that logs each call and may wait to be released.
 */
#include "TestEnv.h"
#include <QCoreApplication>
#include <QEvent>
#include <QFile>

#include "core/Installer.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace testsupport {

TestEnv::TestEnv(bool seedRegistry) {
    // The whole tree, with every file a test wrote, goes when the TestEnv is destroyed.
    m_dir.setAutoRemove(true);
    QDir(root()).mkpath("home");
    QDir(root()).mkpath("config");
    QDir(root()).mkpath("data");
    QDir(root()).mkpath("drives");
    qputenv("CORVANE_HOME", home().toUtf8());
    qputenv("CORVANE_REGISTRY", registry().toUtf8());
    qputenv("XDG_CONFIG_HOME", (root() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (root() + "/data").toUtf8());
    // No virtual drives until addVirtualDrive adds one.
    qputenv("CORVANE_VIRTUAL_DRIVES", QByteArray());
    qputenv("CORVANE_NO_REAL_DRIVES", "1");
    qputenv("CORVANE_NO_POWEROFF", "1");
    m_services = &installScriptedServices();
    // The keys only: tests see the settings' own defaults for missing values.
    if (seedRegistry) core::InstallFromSeed(false);
}

TestEnv::~TestEnv() {
    core::setServices(nullptr);
}

QString TestEnv::home() const {
    return root() + "/home";
}
QString TestEnv::registry() const {
    return root() + "/config/registry.db";
}
QString TestEnv::drivesRoot() const {
    return root() + "/drives";
}

QString TestEnv::addVirtualDrive(const QString& name) {
    QString folder = drivesRoot() + "/" + name;
    QDir().mkpath(folder);
    m_drives.append(folder);
    // Holds every folder added so far, joined by colons: adding "a" then "b" gives
    // "<root>/drives/a:<root>/drives/b".
    qputenv("CORVANE_VIRTUAL_DRIVES", m_drives.join(':').toUtf8());
    return folder;
}

QString TestEnv::path(const QString& relative) const {
    QString p = root() + "/" + relative;
    // Only the parent is made: "x/y.txt" creates <root>/x, not the file.
    QDir().mkpath(QFileInfo(p).path());
    return p;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

void processDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList folderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList filesBelow(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

FakeOpener::FakeOpener(const TestEnv& env, int exitCode, bool holdUntilReleased)
    : m_dir(env.path("opener/bin/x").chopped(2)), m_oldPath(qgetenv("PATH")) {
    // %1 is the folder, %2 an optional loop that polls every 20 ms for a "go" file, %3 the exit
    // code.
    const QString script =
        QStringLiteral("#!/bin/sh\n"
                       "printf '%s\\n' \"$1\" >> '%1/calls'\n"
                       "%2"
                       "exit %3\n")
            .arg(m_dir)
            .arg(holdUntilReleased
                     ? QStringLiteral("while [ ! -e '%1/go' ]; do sleep 0.02; done\n").arg(m_dir)
                     : QString())
            .arg(exitCode);
    const QString opener = m_dir + "/xdg-open";
    writeFileBytes(opener, script.toUtf8());
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Put first, so this script is found before any xdg-open already on PATH.
    qputenv("PATH", QFile::encodeName(m_dir) + ":" + m_oldPath);
}

FakeOpener::~FakeOpener() {
    // Writing "go" ends the wait loop of a held script that is still running.
    Release(); // an opener still waiting ends
    qputenv("PATH", m_oldPath);
}

QStringList FakeOpener::Calls() const {
    // Empty list when the script has not yet run, since the calls file is then missing.
    return QString::fromUtf8(fileBytes(m_dir + "/calls")).split('\n', Qt::SkipEmptyParts);
}

void FakeOpener::Release() {
    writeFileBytes(m_dir + "/go", QByteArray());
}

} // namespace testsupport
