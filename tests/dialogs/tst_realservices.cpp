// The services the running program uses, shown for real: what Qt's own
// dialogs keep between runs stays in the program's folders, and a message
// opens over a window on the screen.
#include "TestEnv.h"
#include "core/Services.h"
#include "dialogs/RealServices.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

namespace {

// Every file under the folder, as paths relative to it.
QStringList filesUnder(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

class tst_realservices : public QObject {
    Q_OBJECT

private slots:
    // The file dialogs, shown modally and left with Cancel, write nothing
    // into the user's settings folder ($XDG_CONFIG_HOME, ~/.config) when the
    // program's folders are elsewhere: their state is kept beside the
    // settings store.
    void fileDialogsKeepTheirStateInTheProgramsFolders() {
        testsupport::TestEnv env(false);
        const QByteArray oldHome = qgetenv("HOME");
        const QString home = env.path("user");
        QVERIFY(QDir().mkpath(home + "/.config"));
        qputenv("HOME", home.toUtf8());
        qputenv("CORVANE_REGISTRY", env.path("settings/registry.db").toUtf8());
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        const QStringList configBefore = filesUnder(config);
        core::setServices(std::make_unique<dialogs::RealServices>());

        QStringList shown;
        QTimer cancel;
        connect(&cancel, &QTimer::timeout, this, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                shown << dialog->windowTitle();
                dialog->reject();
            }
        });
        cancel.start(10);
        core::FileDialogRequest request;
        request.initialDir = env.path("music");
        QVERIFY(QDir().mkpath(request.initialDir));
        request.title = "Save As";
        request.filter = "Audio Files (*.wav)";
        QCOMPARE(core::services().saveFile(request), QString());
        request.title = "Add Files";
        QCOMPARE(core::services().openFiles(request), QStringList{});
        cancel.stop();
        qputenv("HOME", oldHome);
        QCOMPARE(shown, (QStringList{"Save As", "Add Files"}));

        QCOMPARE(filesUnder(config), configBefore);
        QCOMPARE(filesUnder(home), QStringList{});
        QVERIFY2(QFileInfo::exists(env.path("settings/QtProject.conf")),
                 qPrintable(filesUnder(env.root()).join(", ")));
    }

    // A message whose owner is not on the screen (a window not shown yet, or
    // hidden again) opens over the nearest window above it that is, not at a
    // corner of the screen.
    void aMessageOpensOverAShownWindow() {
        testsupport::TestEnv env(false);
        core::setServices(std::make_unique<dialogs::RealServices>());
        QWidget main;
        main.setGeometry(500, 350, 640, 480);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QDialog hidden(&main);
        hidden.resize(360, 160);
        QLabel inside("x", &hidden);
        QRect shown;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            shown = box->frameGeometry();
            box->accept();
        });
        answer.start(10);
        for (QWidget* owner : {static_cast<QWidget*>(&hidden), static_cast<QWidget*>(&inside)}) {
            shown = QRect();
            QCOMPARE(core::services().msgBox(owner, "The lookup failed.", core::vbExclamation, "Corvane"),
                     int(core::vbOK));
            QVERIFY2(main.frameGeometry().contains(shown.center()),
                     qPrintable(QString("the message at %1,%2").arg(shown.x()).arg(shown.y())));
        }
    }

    // A message quoting a file's name shows it as text: markup stays as
    // typed, control characters as their pictures, direction overrides go.
    void aMessageShowsQuotedNamesAsText() {
        testsupport::TestEnv env(false);
        core::setServices(std::make_unique<dialogs::RealServices>());
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        QString title;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            text = box->text();
            format = box->textFormat();
            title = box->windowTitle();
            box->accept();
        });
        answer.start(10);
        const QString name = "<b>loud</b>\x1b[2J" + QString(QChar(0x202E)) + "vaw.exe";
        core::services().msgBox(nullptr, "Cannot add " + name + "\r\n\r\nIt is empty.", core::vbInformation,
                                "Corvane \x07" + name);
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(text, QString::fromUtf8("Cannot add <b>loud</b>␛[2Jvaw.exe\n\nIt is empty."));
        QCOMPARE(title, QString::fromUtf8("Corvane ␇<b>loud</b>␛[2Jvaw.exe"));
    }
};

QTEST_MAIN(tst_realservices)
#include "tst_realservices.moc"
