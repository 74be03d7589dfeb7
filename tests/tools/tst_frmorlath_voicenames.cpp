// The Text To Speech window when the speech worker names its voices as no
// engine would (tests/support/fake_worker.cpp, "voicenames"): each name
// is shown safely in the Voices box, and the voice chosen, kept and chosen
// again is the one the worker named.
#include "HostileTexts.h"
#include "TestEnv.h"
#include "core/mdlModes.h"
#include "core/mdlSettingStore.h"
#include "tools/frmOrlath.h"
#include "workerhost/WorkerProcess.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

class tst_frmorlath_voicenames : public QObject {
    Q_OBJECT

    // The worker's names in its order, and what the box shows of each.
    const QStringList m_named{"Fake", "../../../etc/passwd", QString(4000, '\n'), "\x1b]0;owned\x07Voice",
                              "Left" + QString(QChar(0x202E)) + "right"};
    const QStringList m_shown{"Fake", "../../../etc/passwd",
                              testsupport::Pictures('\n', 1024) + QChar(0x2026),
                              QString::fromUtf8("␛]0;owned␇Voice"), "Leftright"};

    QString storedVoice() const { return core::GetSetting(core::g_sProductName, "TTS", "Voice", "<none>"); }

private slots:
    void initTestCase() {
        // Before the speech workers' first use: the voices are listed once a run.
        workerhost::WorkerProcess::SetProgramForTesting(
            QCoreApplication::applicationDirPath() + "/fake_worker", {"voicenames"});
    }
    void cleanupTestCase() { workerhost::WorkerProcess::SetProgramForTesting(QString()); }

    void voiceNamesAreShownSafelyAndKeptAsNamed() {
        testsupport::TestEnv env;
        core::InitModes();
        toolframe::ToolLaunch launch;
        {
            frmOrlath w(launch);
            w.Form_Load();
            QTRY_COMPARE(w.cboVoices->count(), int(m_named.size()));
            QVERIFY(w.cmdSay->isEnabled());
            QStringList shown, kept, engine;
            for (int i = 0; i < w.cboVoices->count(); ++i) {
                shown << w.cboVoices->itemText(i);
                kept << w.cboVoices->itemData(i).toString();
                engine << w.cOrlath1->VoiceName(i +
                                                1); // the entry's voice is the engine's voice of that place
            }
            QCOMPARE(shown, m_shown);
            QCOMPARE(kept, m_named);
            QCOMPARE(engine, m_named);
            w.cboVoices->setCurrentIndex(3);
            w.reject();
        }
        // The setting holds the worker's name, and the next opening chooses it again.
        QCOMPARE(storedVoice(), m_named[3]);
        {
            frmOrlath w(launch);
            w.Form_Load();
            QTRY_COMPARE(w.cboVoices->count(), int(m_named.size()));
            QCOMPARE(w.cboVoices->currentIndex(), 3);
            w.cboVoices->setCurrentIndex(2);
            w.reject();
        }
        QCOMPARE(storedVoice(), m_named[2]);
    }
};

QTEST_MAIN(tst_frmorlath_voicenames)
#include "tst_frmorlath_voicenames.moc"
