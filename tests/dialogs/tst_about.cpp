/*
 * Checks the about dialog against the application's identity and its links. One test loads the
 * dialog, compares its labels and single tab with the expected texts, then presses OK. A
 * data-driven test gives each link label a real mouse click, then uses the test environment's
 * services to check that the label's target is opened and that a set open failure is reported with
 * its reason.
 */
#include "TestEnv.h"

#include "controls/LinkLabel.h"
#include "controls/cTabControl.h"
#include "core/mdlModes.h"
#include "dialogs/frmAbout.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class tst_about : public QObject {
    Q_OBJECT
private slots:
    void textsFromIdentity() {
        testsupport::TestEnv env;
        core::InitModes();
        frmAbout about;
        about.Form_Load();

        QCOMPARE(about.windowTitle(), QString("About"));
        QCOMPARE(about.lblTitle->text(), QString("Corvane 1.2"));
        QCOMPARE(about.lblAppName->text(), QString("Corvane 1.2"));
        QCOMPARE(about.lblHomePage->text(), QString("Corvane 1.2 - Home Page"));
        QCOMPARE(about.lblSite->text(), core::g_sSiteURL);
        QCOMPARE(about.lblVersionInside->text(), QString("Inside version: 1.2.1"));
        QCOMPARE(about.lblDesc->text(), core::g_sProductDescription);
        QCOMPARE(about.lblSupport->text(), QString("Support"));
        QCOMPARE(about.lblProducts->text(), QString("More Products..."));

        QCOMPARE(about.cTabControl1->TabCount(), 1);
        // Tabs are addressed from 1, and the caption carries trailing spaces that the key lacks.
        QCOMPARE(about.cTabControl1->TabCaption(1), QString("About   "));
        QCOMPARE(about.cTabControl1->TabKey(1), QString("About"));
        about.show();
        // The page can only report visible once show() has run, since isVisible needs the dialog
        // itself shown.
        QVERIFY(about.picAbout->isVisible());
        // Clicking the only tab again keeps the page.
        about.cTabControl1_TabClick(1);
        QVERIFY(about.picAbout->isVisible());

        about.cmdOk_Click();
        QVERIFY(!about.isVisible());
        QCOMPARE(about.result(), int(QDialog::Accepted));
    }

    void linksOpenTheirTargets_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("target");
        const QString site = "https://corvane.example.org";
        QTest::newRow("home page") << "lblHomePage" << site + "/";
        QTest::newRow("site") << "lblSite" << site;
        QTest::newRow("support") << "lblSupport" << site + "/support.html";
        QTest::newRow("products") << "lblProducts" << site + "/products.html";
        // These two targets come from the dialog's own static accessors rather than from the site
        // address.
        QTest::newRow("developer") << "lblDeveloper" << frmAbout::DeveloperURL();
        QTest::newRow("brand address") << "lblNostrelAddress" << frmAbout::NostrelURL();
    }
    void linksOpenTheirTargets() {
        QFETCH(QString, label);
        QFETCH(QString, target);
        testsupport::TestEnv env;
        core::InitModes();
        frmAbout about;
        about.Form_Load();
        about.show();
        // The row's label column is an object name, so findChild locates the label by name.
        auto* link = about.findChild<controls::LinkLabel*>(label);
        QVERIFY(link);
        // A real click on the label runs its handler; what the desktop
        // cannot open is told, with the reason.
        env.services().openUrlFailure = "No browser is set up.";
        QTest::mouseClick(link, Qt::LeftButton);
        // The URL is recorded once even though opening it fails.
        QCOMPARE(env.services().openedUrls, QList<QUrl>({QUrl(target)}));
        // QTRY_COMPARE runs the event loop until the message arrives, so it need not appear within
        // the click itself.
        QTRY_COMPARE(env.services().messages.size(), 1);
        QCOMPARE(env.services().messages[0].prompt,
                 "Cannot open " + target + "\r\n\r\nNo browser is set up.");
    }
};

QTEST_MAIN(tst_about)
#include "tst_about.moc"
