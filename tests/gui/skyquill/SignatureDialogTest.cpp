// The Signature dialog: what it shows of the signature file and what OK
// writes, whatever stands at the file's place.
#include <sys/stat.h>
#include <unistd.h>

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "common/GuiTest.h"
#include "common/ModalAnswers.h"
#include "platform/Files.h"
#include "skyquill/lib/compose/SignatureDialog.h"

using viv::guitest::ModalAnswers;
using viv::guitest::ProgramFolder;
using viv::skyquill::SignatureDialog;

// Each row puts a different kind of thing at signature.txt, checks what the dialog shows, then
// types new text and presses OK.
class SignatureDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void showsAReadableFileAndWritesTheBox_data() {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("written");
        // The file is stored with CRLF and shown with a plain LF.
        QTest::newRow("text file") << "text"
                                   << "-- \nJo Sender" << true;
        QTest::newRow("no file") << "missing"
                                 << "" << true;
        // Reading a FIFO that has no writer would block. The row expects an empty box and an
        // ordinary write in its place.
        QTest::newRow("FIFO") << "fifo"
                              << "" << true;
        // One byte over 1 MiB (1048577 bytes) is already too large to show.
        QTest::newRow("over 1 MB") << "big"
                                   << "" << true;
        QTest::newRow("2 GB") << "huge"
                              << "" << true;
        // A folder at the path cannot be replaced, so OK must report a failure.
        QTest::newRow("folder") << "folder"
                                << "" << false;
    }
    void showsAReadableFileAndWritesTheBox() {
        QFETCH(QString, place);
        QFETCH(QString, shown);
        QFETCH(bool, written);
        ProgramFolder folder;
        const std::string path = folder.file("signature.txt");
        if (place == "text")
            QVERIFY(viv::writeFileAtomically(path, "-- \r\nJo Sender"));
        if (place == "fifo")
            QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
        if (place == "folder")
            QCOMPARE(::mkdir(path.c_str(), 0700), 0);
        if (place == "big" || place == "huge") {
            QVERIFY(viv::writeFileAtomically(path, ""));
            // truncate makes a sparse file of 1048577 or 2147483648 bytes without writing data.
            // The off_t shift keeps 2 GiB from overflowing int.
            QCOMPARE(::truncate(path.c_str(), place == "big" ? (1 << 20) + 1 : off_t{2} << 30), 0);
        }
        SignatureDialog dialog(folder.path());
        dialog.show();
        auto* text = dialog.findChild<QPlainTextEdit*>("signatureText");
        QCOMPARE(text->toPlainText(), shown);

        // Typed with LF line ends; the check below expects CRLF on disk.
        text->setPlainText("Jo\nwww.example.org");
        QStringList boxes;
        ModalAnswers answers({[&](QWidget* w) {
                                 auto* box = qobject_cast<QMessageBox*>(w);
                                 // Any other kind of modal window is recorded by its class name,
                                 // so an unexpected dialog still counts.
                                 boxes << (box ? box->text() : w->metaObject()->className());
                                 w->close();
                             }},
                             written ? 200 : 10000);
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        if (written) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(boxes.isEmpty());
            // Read back with the same 1 MiB cap the dialog uses.
            auto back = viv::readWholeFile(path, 1 << 20);
            QVERIFY(back);
            QCOMPARE(*back, std::string("Jo\r\nwww.example.org"));
        } else {
            QCOMPARE(boxes.size(), 1);  // the write's failure, and the dialog stays open
            QVERIFY(dialog.isVisible());
            // The folder is still there and was not overwritten.
            QVERIFY(viv::isDirectory(path));
        }
    }
};

VIV_GUI_TEST_MAIN(SignatureDialogTest)

#include "SignatureDialogTest.moc"
