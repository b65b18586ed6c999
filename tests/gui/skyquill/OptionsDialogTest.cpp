// The Options dialog: every [SETTING] value through the dialog and
// skyquill.ini and back, the password scrambled on disk, the port switch with
// SSL, the login fields and the registration button.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include "base/Scramble.h"
#include "common/GuiTest.h"
#include "common/ModalAnswers.h"
#include "composer/ComposerSettings.h"
#include "composer/MailHandler.h"
#include "platform/Files.h"
#include "skyquill/lib/compose/OptionsDialog.h"

using viv::composer::ComposerSettings;
using viv::guitest::ModalAnswers;
using viv::guitest::ProgramFolder;
using viv::skyquill::OptionsDialog;

namespace {

// Reads skyquill.ini from the given folder into a settings value through the same loader the
// program uses, so each check sees what a fresh start would see.
ComposerSettings load(const ProgramFolder& folder) {
    viv::ProfileFile file(folder.file("skyquill.ini"));
    return viv::composer::loadComposerSettings(file);
}

// QVERIFY in a void helper fails the test and returns only from this helper, so the calling test
// goes on running after a failed write.
void write(const std::string& path, const std::string& text) {
    QVERIFY(viv::writeFileAtomically(path, text));
}

// Reads at most 1 MiB (1 << 20 bytes). A missing or unreadable file comes back as an empty string,
// so a caller cannot tell it from an empty file.
std::string read(const std::string& path) {
    auto text = viv::readWholeFile(path, 1 << 20);
    return text ? *text : std::string();
}

// Finds a child widget by its objectName. A missing name stops the whole test process with qFatal,
// because every caller dereferences the result straight away.
template <class T>
T* field(OptionsDialog& dialog, const char* name) {
    T* f = dialog.findChild<T*>(name);
    if (!f)
        qFatal("no field %s", name);
    return f;
}

// Assumes the dialog has one QDialogButtonBox with an Ok button. Clicking it runs the dialog's own
// accept path, which is where the settings get written.
void pressOk(QDialog& dialog) {
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

// Types into a field as a user does: select all, then the keys.
void type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

}  // namespace

// Each private slot is one test. A slot with a _data twin runs once per row of that table.
class OptionsDialogTest : public QObject {
    Q_OBJECT

  private slots:
    // Starts from an older file that uses the plain PASSWORD key. It checks what the dialog shows,
    // changes every value, presses OK, and then checks the file line by line, the reloaded
    // settings and a second dialog.
    void everyValueRoundTripsThroughTheFile() {
        ProgramFolder folder;
        // An older file with the plain password, converted as it is loaded.
        write(folder.file("skyquill.ini"),
              "[SETTING]\nSMTP=old.example.org\nPASSWORD=old secret\nLASTPATH=/srv\n");
        ComposerSettings current = load(folder);
        OptionsDialog dialog(current, folder.path());
        dialog.show();
        QCOMPARE(field<QLineEdit>(dialog, "server")->text(), QString("old.example.org"));
        QCOMPARE(field<QLineEdit>(dialog, "password")->text(), QString("old secret"));
        QCOMPARE(field<QLineEdit>(dialog, "password")->echoMode(), QLineEdit::Password);
        // The file has no PORT key, so 25 is the value shown when nothing is stored.
        QCOMPARE(field<QSpinBox>(dialog, "port")->value(), 25);
        QVERIFY(field<QCheckBox>(dialog, "saveMail")->isChecked());

        type(field<QLineEdit>(dialog, "name"), "Jo Sender");
        // Text put in by assistive technology counts as typed: fields are read at OK.
        field<QLineEdit>(dialog, "email")->setText("jo@example.org");
        type(field<QLineEdit>(dialog, "server"), "smtp.example.org");
        // useLogin is switched on before the login name and password are typed, because those
        // fields are enabled only while it is checked.
        field<QCheckBox>(dialog, "useLogin")->click();
        type(field<QLineEdit>(dialog, "loginName"), "jo");
        type(field<QLineEdit>(dialog, "password"), "n3w pass");
        field<QCheckBox>(dialog, "signature")->click();
        field<QCheckBox>(dialog, "gdiFont")->click();
        field<QCheckBox>(dialog, "saveMail")->click();
        // Turning SSL on moves port 25 to 465, so PORT=465 is expected without the port field ever
        // being touched. acceptCert is clicked afterwards because it is enabled only while useSsl
        // is checked.
        field<QCheckBox>(dialog, "useSsl")->click();
        field<QCheckBox>(dialog, "acceptCert")->click();
        pressOk(dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        const std::string ini = read(folder.file("skyquill.ini"));
        // Each line is looked for with its trailing newline so that a value cannot match as the
        // prefix of a longer one, for example PORT=465 inside PORT=4650. LASTPATH comes from the
        // older file and must still be there, although the dialog never showed it.
        for (const std::string& line : std::vector<std::string>{
                 "NAME=Jo Sender", "EMAIL=jo@example.org", "SMTP=smtp.example.org", "USELOGIN=1",
                 "LOGINNAME=jo", "PASSWD=" + viv::scramblePassword("n3w pass"), "SIGNATURE=1", "GDIFONT=1",
                 "SaveMail=0", "PORT=465", "USESSL=1", "ACCEPTCERT=1", "LASTPATH=/srv"})
            QVERIFY2(ini.find(line + "\n") != std::string::npos, (line + " in\n" + ini).c_str());
        // Neither the new nor the old password may appear in plain text anywhere. The old PASSWORD
        // entry must be gone, not just joined by PASSWD.
        QVERIFY2(ini.find("n3w pass") == std::string::npos, ini.c_str());
        QVERIFY2(ini.find("old secret") == std::string::npos, ini.c_str());

        ComposerSettings back = load(folder);
        const ComposerSettings& shown = dialog.settings();
        // Reloading unscrambles PASSWD back to the typed text.
        QCOMPARE(back.password, std::string("n3w pass"));
        QCOMPARE(shown.password, back.password);
        QCOMPARE(back.name, shown.name);
        QCOMPARE(back.email, shown.email);
        QCOMPARE(back.smtp, shown.smtp);
        QCOMPARE(back.port, 465);
        QVERIFY(back.useLogin && back.useSsl && back.signature && back.gdiFont && back.acceptCert &&
                !back.saveMail);

        // The dialog opened again shows what the file holds.
        OptionsDialog again(back, folder.path());
        QCOMPARE(field<QLineEdit>(again, "loginName")->text(), QString("jo"));
        QCOMPARE(field<QLineEdit>(again, "password")->text(), QString("n3w pass"));
        QCOMPARE(field<QSpinBox>(again, "port")->value(), 465);
        QVERIFY(field<QCheckBox>(again, "useSsl")->isChecked());
        QVERIFY(!field<QCheckBox>(again, "saveMail")->isChecked());
    }

    // The whole file is compared exactly. A cleared password drops the PASSWD key altogether, and
    // this OK adds no other key.
    void emptyPasswordRemovesTheStoredOne() {
        ProgramFolder folder;
        write(folder.file("skyquill.ini"),
              "[SETTING]\nUSELOGIN=1\nPASSWD=" + viv::scramblePassword("pw") + "\n");
        OptionsDialog dialog(load(folder), folder.path());
        field<QLineEdit>(dialog, "password")->clear();
        pressOk(dialog);
        QCOMPARE(read(folder.file("skyquill.ini")), std::string("[SETTING]\nUSELOGIN=1\n"));
    }

    // Cancel creates no file, and settings() still holds the empty server it started with,
    // although the field was edited.
    void cancelWritesNothing() {
        ProgramFolder folder;
        OptionsDialog dialog(load(folder), folder.path());
        field<QLineEdit>(dialog, "server")->setText("smtp.example.org");
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!viv::fileExists(folder.file("skyquill.ini")));
        QCOMPARE(dialog.settings().smtp, std::string());
    }

    // Only 25 and 465 are switched into each other. Any other port is left as the user set it, and
    // two clicks bring 25 back.
    void sslSwitchesThePort_data() {
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("ssl");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("after");
        QTest::newRow("25 with SSL on") << 25 << false << 1 << 465;
        QTest::newRow("465 with SSL off") << 465 << true << 1 << 25;
        QTest::newRow("on and off again") << 25 << false << 2 << 25;
        QTest::newRow("own port stays") << 587 << false << 1 << 587;
        QTest::newRow("own port stays with SSL off") << 2465 << true << 1 << 2465;
    }
    // The dialog is built from settings in memory; no file is involved. After the clicks,
    // acceptCert must be enabled exactly when useSsl is checked.
    void sslSwitchesThePort() {
        QFETCH(int, port);
        QFETCH(bool, ssl);
        QFETCH(int, clicks);
        QFETCH(int, after);
        ProgramFolder folder;
        ComposerSettings s;
        s.port = port;
        s.useSsl = ssl;
        OptionsDialog dialog(s, folder.path());
        dialog.show();
        for (int i = 0; i < clicks; ++i) field<QCheckBox>(dialog, "useSsl")->click();
        QCOMPARE(field<QSpinBox>(dialog, "port")->value(), after);
        QCOMPARE(field<QCheckBox>(dialog, "acceptCert")->isEnabled(),
                 field<QCheckBox>(dialog, "useSsl")->isChecked());
    }

    // Each pass checks the state before its click: off, then on, then off again.
    void loginFieldsOnlyWithAuthentication() {
        ProgramFolder folder;
        OptionsDialog dialog(ComposerSettings{}, folder.path());
        dialog.show();
        auto* useLogin = field<QCheckBox>(dialog, "useLogin");
        for (bool on : {false, true, false}) {
            QCOMPARE(useLogin->isChecked(), on);
            QCOMPARE(field<QLineEdit>(dialog, "loginName")->isEnabled(), on);
            QCOMPARE(field<QLineEdit>(dialog, "password")->isEnabled(), on);
            useLogin->click();
        }
    }

    void signatureButtonOpensTheSignatureDialog() {
        ProgramFolder folder;
        OptionsDialog dialog(ComposerSettings{}, folder.path());
        QString opened;
        // The answer records the class of the modal window that opens and rejects it, so that the
        // button's click returns.
        ModalAnswers answers({[&](QWidget* w) {
            opened = w->metaObject()->className();
            qobject_cast<QDialog*>(w)->reject();
        }});
        field<QPushButton>(dialog, "signatureButton")->click();
        QCOMPARE(opened, QString("viv::skyquill::SignatureDialog"));
    }

    // Confirmed only when the whole registration was written; any failure is silent.
    void registrationButton_data() {
        QTest::addColumn<bool>("writable");
        QTest::newRow("registered") << true;
        QTest::newRow("data folder cannot be made") << false;
    }
    void registrationButton() {
        QFETCH(bool, writable);
        // The second folder stands in for the XDG data and config homes, so the registration never
        // touches the real ones.
        ProgramFolder folder, xdg;
        // Where the desktop entry and the default-handler setting go.
        const std::string data = xdg.file("data");
        // A regular file at the data path makes creating the data folder fail.
        if (!writable)
            write(data, "a file where the folder should be");
        // Both variables are set before the dialog is built, and the desktop entry is looked for
        // under data/applications below.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(xdg.file("config")));
        OptionsDialog dialog(ComposerSettings{}, folder.path());
        QStringList boxes;
        ModalAnswers answers({[&](QWidget* w) {
                                 auto* box = qobject_cast<QMessageBox*>(w);
                                 boxes << box->text();
                                 box->button(QMessageBox::Ok)->click();
                             }},
                             writable ? 10000 : 200);
        field<QPushButton>(dialog, "registerButton")->click();
        QCOMPARE(boxes, writable ? QStringList{"Registered as default mail handler."} : QStringList());
        const std::string entry = data + "/applications/" + viv::composer::kDesktopFileName;
        QCOMPARE(viv::fileExists(entry), writable);
        // The config home must hold a mimeapps.list line naming the desktop file as the mailto
        // handler.
        if (writable)
            QVERIFY(read(xdg.file("config/mimeapps.list"))
                        .find(std::string("x-scheme-handler/mailto=") + viv::composer::kDesktopFileName) !=
                    std::string::npos);
        // Cleared so that later tests in this process do not see the test folders.
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }
};

VIV_GUI_TEST_MAIN(OptionsDialogTest)

#include "OptionsDialogTest.moc"
