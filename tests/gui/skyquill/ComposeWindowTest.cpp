// The compose window on the offscreen platform: Send's checks and messages,
// sends through loopback SMTP servers (a real one, and scripted ones that
// stall), Stop, the closing question and drafts, dropped files, and the
// names every control offers to assistive technology.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <atomic>
#include <functional>
#include <memory>
#include <regex>
#include <thread>

#include "composer/AddressBookFile.h"
#include "mail/mime/MimeMessage.h"
#include "platform/Files.h"
#include "platform/RuntimeFolder.h"
#include "qtsupport/Accessibility.h"
#include "qtsupport/QtText.h"
#include "skyquill/lib/compose/AddressBookDialog.h"
#include "skyquill/lib/compose/AddressEntryDialog.h"
#include "skyquill/lib/compose/ComposeWindow.h"
#include "skyquill/lib/compose/OptionsDialog.h"
#include "skyquill/lib/compose/SignatureDialog.h"
#include "store/MailboxFile.h"
#include "testing/SmtpServer.h"
#include "testing/TempDir.h"

using viv::TempDir;
using viv::composer::ComposeForm;
using viv::skyquill::ComposeWindow;

namespace {

// Answers the modal boxes and dialogs that commands open, as a user would:
// each box's text is recorded and the next queued answer pressed (OK, or No
// when there is no OK, once the queue is empty); each other dialog is handed
// to onDialog, or rejected.
class Modals : public QObject {
  public:
    // Polls every 5 ms for the active modal widget. The call that opened the modal is blocked in
    // the modal's own event loop, so only a timer running inside that loop can answer it.
    Modals() {
        clock_.start();
        connect(&timer_, &QTimer::timeout, this, &Modals::poll);
        timer_.start(5);
    }
    // The texts of every message box answered, in order.
    QStringList boxes;
    // Buttons to press on the coming boxes, taken from the front; once the list is empty, the
    // default rule applies.
    QList<QMessageBox::StandardButton> answers;
    // The class names of every other dialog answered, in order.
    QStringList dialogs;
    // Handles any dialog that is not a message box, for example by filling and accepting it; when
    // unset, the dialog is rejected.
    std::function<void(QDialog*)> onDialog;
    // Modals still open 10 s after their answer, closed so that the test goes on (and fails).
    QStringList stuck;

  private:
    void poll() {
        // Only the topmost modal is seen at a time, so a modal opened by an answer is found on a
        // later tick.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // A modal that has already been answered is left alone, so a slow close does not get a
        // second answer. Ten seconds after its answer it is recorded as stuck and closed.
        if (modal->property("answered").toBool()) {
            if (modal->property("answeredAt").toLongLong() + 10000 < clock_.elapsed()) {
                stuck << modal->metaObject()->className();
                modal->close();
            }
            return;
        }
        // The modal is marked before the answer runs, so ticks that come before the queued call
        // treat it as handled.
        modal->setProperty("answered", true);
        modal->setProperty("answeredAt", clock_.elapsed());
        // The QPointer turns null if the modal is deleted before the queued answer runs, and the
        // answer then does nothing.
        QPointer<QWidget> target(modal);
        // Answered from the event loop, not from this timer: an answer may
        // open a modal of its own, which this timer must be free to answer.
        QMetaObject::invokeMethod(
            this,
            [this, target] {
                if (!target)
                    return;
                if (auto* box = qobject_cast<QMessageBox*>(target.data())) {
                    boxes << box->text();
                    // A queued answer wins. Otherwise OK is pressed when the box has it, else No,
                    // so a question with no queued answer is declined.
                    QMessageBox::StandardButton answer =
                        !answers.isEmpty()
                            ? answers.takeFirst()
                            : (box->button(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::No);
                    box->button(answer)->click();
                } else if (auto* dialog = qobject_cast<QDialog*>(target.data())) {
                    // Class names are recorded with their namespaces, such as
                    // viv::skyquill::OptionsDialog.
                    dialogs << dialog->metaObject()->className();
                    if (onDialog)
                        onDialog(dialog);
                    else
                        dialog->reject();
                }
            },
            Qt::QueuedConnection);
    }
    QTimer timer_;
    // Measures time from construction and serves as the clock for the 10 s stuck limit.
    QElapsedTimer clock_;
};

// A loopback SMTP server that answers up to DATA and then stops reading, so
// the client's upload fills the socket buffers and waits.
class StallingServer {
  public:
    // Binds to loopback with port 0, so the system picks a free port, which getsockname reads
    // back. On any failure port_ stays 0 and no thread starts.
    StallingServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        // The server thread handles one connection.
        thread_ = std::thread([this] { serve(); });
    }
    // Setting released_ ends every wait in serve, so the join cannot hang on a client that never
    // connects or never closes.
    ~StallingServer() {
        released_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }

  private:
    // Polls in 20 ms slices so that a release is noticed within one slice, and returns false only
    // once released.
    bool waitReadable(int fd) {
        pollfd p{fd, POLLIN, 0};
        while (!released_) {
            if (::poll(&p, 1, 20) > 0)
                return true;
        }
        return false;
    }
    void serve() {
        if (!waitReadable(listener_))
            return;
        // Only one client is ever accepted.
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // The (void)! discards write's result without a warning, and short writes are not retried.
        auto say = [fd](const char* text) { (void)!::write(fd, text, std::strlen(text)); };
        say("220 stalling\r\n");
        std::string in;
        bool data = false;
        // Reads until DATA is seen, and each complete line gets a reply: 250 for commands and 354
        // for DATA.
        while (!data && waitReadable(fd)) {
            char buf[512];
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            in.append(buf, static_cast<size_t>(n));
            // Each pass takes one CRLF-terminated line from the front of the buffer, and the erase
            // in the loop step drops it after the reply. A partial line waits for more input.
            for (size_t end; !data && (end = in.find("\r\n")) != std::string::npos; in.erase(0, end + 2)) {
                data = in.compare(0, 4, "DATA") == 0;
                say(data ? "354 go on\r\n" : "250 ok\r\n");
            }
        }
        while (!released_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::close(fd);
    }
    // Holds -1 until socket() succeeds, and is closed in the destructor.
    int listener_ = -1;
    int port_ = 0;
    // Written by the test thread in the destructor and read by the server thread, which is why it
    // is atomic.
    std::atomic<bool> released_{false};
    std::thread thread_;
};

// A linear congruential generator fills the buffer with bytes that look random but repeat for a
// given seed, so payloads are reproducible. The top byte of each state is used because the low
// bits of such a generator repeat in short cycles.
std::string pseudoRandomBytes(size_t size, uint32_t seed) {
    std::string data(size, '\0');
    for (char& c : data) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    return data;
}

// The builder's output with the two things that differ between two builds
// (the Date field and the boundary) made equal.
std::string withoutDateAndBoundary(const std::string& message) {
    // Date lines become "Date: -" and each boundary string becomes "BOUNDARY", so two renderings
    // of the same mail compare equal byte for byte.
    static const std::regex date("Date: [^\r]*\r\n");
    static const std::regex boundary("___NextPart_[0-9]+_[0-9]+\\.[0-9]+___");
    return std::regex_replace(std::regex_replace(message, date, "Date: -\r\n"), boundary, "BOUNDARY");
}

// One Outbox entry: its index record together with the stored message bytes.
struct OutboxMail {
    viv::store::MailRecord record;
    std::string data;
};

// Reads every mail from the Outbox index pair in the folder. A missing file or failed open gives
// an empty list, the first unreadable record ends the list, and a mail that cannot be read is kept
// with empty data.
std::vector<OutboxMail> outbox(const std::string& folder) {
    std::vector<OutboxMail> mails;
    viv::store::MailboxFile box;
    if (!box.openPairChecked(viv::joinPath(folder, "houtbox.hdx")))
        return mails;
    for (int32_t n = 1; n <= box.count(); ++n) {
        auto record = box.readRecord(n);
        if (!record)
            break;
        // Each mail is read up to 64 MiB (64 << 20 = 67,108,864 bytes).
        auto data = box.readMail(*record, 64u << 20);
        mails.push_back({*record, data ? *data : std::string()});
    }
    return mails;
}

// The names of the files the send flow builds its messages in.
QStringList sendTempFiles() {
    // Collects the names in the runtime tmp subfolder that start with SM, or an empty list when
    // that subfolder cannot be had.
    QStringList names;
    auto folder = viv::runtimeSubfolder("tmp");
    if (!folder)
        return names;
    for (const QString& name : QDir(viv::gui::qs(*folder)).entryList(QDir::Files))
        if (name.startsWith("SM"))
            names << name;
    return names;
}

}  // namespace

// The private slots are tests run under the offscreen platform, and main gives them a runtime
// folder of their own.
class ComposeWindowTest : public QObject {
    Q_OBJECT

  private:
    // One server serves all the tests and is created once in initTestCase; each test counts stored
    // messages from the number present before it sends.
    std::unique_ptr<viv::testing::SmtpServer> server_;

    // Writes the whole ini anew with a SETTING section, which drops whatever an earlier call
    // wrote.
    static void settings(const TempDir& home, const std::string& lines) {
        home.write("skyquill.ini", "[SETTING]\n" + lines);
    }
    // Commands are found by object name, so the window's actions must keep names such as
    // sendAction.
    static QAction* action(QWidget* window, const char* name) { return window->findChild<QAction*>(name); }
    static QString statusText(ComposeWindow& w) { return w.findChild<QLabel*>("status")->text(); }
    // Delivers a drag enter and then a drop of file URLs straight to a widget. The drop is sent
    // only after the enter was accepted; a refused enter fails the test and returns from here.
    static void drop(QWidget* target, const QStringList& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
    }

    // A send whose upload waits on a server that stopped reading.
    struct StalledSend {
        // Members are destroyed in reverse order: the window first, then the files, and the server
        // last, so the server still holds the connection while the window stops its send.
        StallingServer server;
        TempDir home;
        std::string attachment;
        std::unique_ptr<ComposeWindow> window;
    };
    // Writes the stalling server's port to the ini, attaches a large file and starts Send, then
    // returns once the status reads Sending and the progress bar has moved, within 20 s. A failed
    // check returns only from this helper, so callers test currentTestFailed.
    static void startStalledSend(StalledSend& s) {
        settings(s.home,
                 "SMTP=127.0.0.1\nPORT=" + std::to_string(s.server.port()) + "\nEMAIL=jo@example.org\n");
        // Larger than what the socket buffers of both ends hold.
        s.attachment = s.home.write("big.bin", pseudoRandomBytes(size_t{24} << 20, 5));
        s.window = std::make_unique<ComposeWindow>(
            s.home.path(), ComposeForm{"bob@example.org", "Big", s.attachment, "see attached"});
        s.window->show();
        action(s.window.get(), "sendAction")->trigger();
        // Send is greyed while a send runs.
        QVERIFY(!action(s.window.get(), "sendAction")->isEnabled());
        auto* progress = s.window->findChild<QProgressBar*>("progress");
        QTRY_VERIFY_WITH_TIMEOUT(statusText(*s.window) == "Sending" && progress->value() > 0, 20000);
        QVERIFY(progress->isVisible());
    }

  private slots:
    void initTestCase() { server_ = std::make_unique<viv::testing::SmtpServer>(); }

    // Rows with no server or no sender open the Options dialog and show no box, even with an empty
    // form. Otherwise the receiver is checked before the subject, so a form missing both shows
    // only the receiver message.
    void sendChecksTheFormFirst_data() {
        QTest::addColumn<QString>("smtp");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("opensOptions");
        const QString receiver = "The receiver is not specified.";
        const QString subject = "Please enter subject.";
        QTest::newRow("no server") << ""
                                   << "me@example.org"
                                   << "bob@example.org"
                                   << "Hi" << QStringList() << true;
        QTest::newRow("no sender address") << "127.0.0.1"
                                           << ""
                                           << "bob@example.org"
                                           << "Hi" << QStringList() << true;
        QTest::newRow("no server, empty form") << ""
                                               << ""
                                               << ""
                                               << "" << QStringList() << true;
        QTest::newRow("no receiver") << "127.0.0.1"
                                     << "me@example.org"
                                     << ""
                                     << "Hi" << QStringList{receiver} << false;
        QTest::newRow("no subject") << "127.0.0.1"
                                    << "me@example.org"
                                    << "bob@example.org"
                                    << "" << QStringList{subject} << false;
        QTest::newRow("neither") << "127.0.0.1"
                                 << "me@example.org"
                                 << ""
                                 << "" << QStringList{receiver} << false;
    }
    void sendChecksTheFormFirst() {
        QFETCH(QString, smtp);
        QFETCH(QString, email);
        QFETCH(QString, to);
        QFETCH(QString, subject);
        QFETCH(QStringList, boxes);
        QFETCH(bool, opensOptions);
        TempDir home;
        settings(home, "SMTP=" + smtp.toStdString() + "\nEMAIL=" + email.toStdString() + "\n");
        // To and Subject come from the row, while the attachment is always empty and the body is
        // always filled.
        ComposeWindow window(home.path(), ComposeForm{to.toStdString(), subject.toStdString(), "", "body"});
        window.show();
        Modals modals;
        action(&window, "sendAction")->trigger();
        QCOMPARE(modals.boxes, boxes);
        QCOMPARE(modals.dialogs, opensOptions ? QStringList{"viv::skyquill::OptionsDialog"} : QStringList());
        // A refused Send leaves the window ready and Send enabled again.
        QCOMPARE(statusText(window), QString("Ready"));
        QVERIFY(action(&window, "sendAction")->isEnabled());
    }

    // The Options dialog that Send opened for a missing sender address: what
    // is entered there is what the window works with afterwards.
    void optionsOpenedBySendAreTakenOver() {
        TempDir home;
        settings(home, "SMTP=127.0.0.1\n");
        // With no sender address in the ini the first Send opens Options, and the form has a
        // subject but no receiver.
        ComposeWindow window(home.path(), ComposeForm{"", "Hi", "", ""});
        Modals modals;
        modals.onDialog = [](QDialog* dialog) {
            dialog->findChild<QLineEdit*>("email")->setText("me@example.org");
            dialog->accept();
        };
        // The first Send opens only the Options dialog and shows no box.
        action(&window, "sendAction")->trigger();
        QCOMPARE(modals.dialogs, QStringList{"viv::skyquill::OptionsDialog"});
        QVERIFY(modals.boxes.isEmpty());
        // The second Send passes the sender check with the address entered and stops at the
        // receiver check, so Options is not opened again.
        action(&window, "sendAction")->trigger();
        QCOMPARE(modals.boxes, QStringList{"The receiver is not specified."});
        QCOMPARE(modals.dialogs.size(), 1);
        // The entered address is also written to the ini.
        QVERIFY(home.read("skyquill.ini").find("EMAIL=me@example.org") != std::string::npos);
    }

    // A mail with a dropped attachment arrives as the builder makes it and
    // the Outbox keeps the very bytes sent; the signature joins the body
    // only when it is a regular file of at most 1 MB.
    void sendsThroughALoopbackServer_data() {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<bool>("withSignature");
        QTest::newRow("signature off") << "off" << false;
        QTest::newRow("signature file") << "text" << true;
        QTest::newRow("signature FIFO") << "fifo" << false;
        QTest::newRow("signature of 2 GB") << "huge" << false;
    }
    // Sends a two-line body, with an attachment dropped on the window, to the shared server, then
    // compares what arrived with a message built directly by the MIME builder.
    void sendsThroughALoopbackServer() {
        QFETCH(QString, signature);
        QFETCH(bool, withSignature);
        QVERIFY2(server_->ok(), server_->error().c_str());
        TempDir home;
        // SIGNATURE is 0 only in the off row; in the other rows the signature file decides whether
        // the signature is added.
        settings(home, "SMTP=127.0.0.1\nPORT=" + std::to_string(server_->plainPort()) +
                           "\nNAME=Jo Sender\nEMAIL=jo@example.org\nSIGNATURE=" +
                           (signature == "off" ? "0" : "1") + "\n");
        const std::string sig = "-- \r\nJo";
        if (signature == "text")
            home.write("signature.txt", sig);
        if (signature == "fifo")
            QCOMPARE(::mkfifo(home.file("signature.txt").c_str(), 0600), 0);
        if (signature == "huge") {
            home.write("signature.txt", "");
            // truncate extends the empty file to 2 GiB (2 << 30 = 2,147,483,648 bytes) without
            // writing data, which puts it past the 1 MB limit.
            QCOMPARE(::truncate(home.file("signature.txt").c_str(), off_t{2} << 30), 0);
        }
        const std::string attachment = home.write("report.bin", pseudoRandomBytes(5000, 3));
        // Two recipients, the first with a quoted display name.
        const std::string to = "\"Bob B\" <bob@example.org>, carol@example.org";
        const int before = server_->storedCount();

        Modals modals;
        // The window is made on the heap with WA_DeleteOnClose, so closing itself after success
        // deletes it, which the QPointer then shows as null.
        auto* window = new ComposeWindow(home.path(), ComposeForm{to, "Quarterly", "", ""});
        QPointer<ComposeWindow> alive(window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        window->findChild<QPlainTextEdit*>("body")->setPlainText("Line one\nLine two");
        drop(window, {viv::gui::qs(attachment)});
        action(window, "sendAction")->trigger();
        // Waits up to 20 s for the success box, which Modals answers with OK.
        QTRY_VERIFY_WITH_TIMEOUT(modals.boxes.contains("Mail transfer success."), 20000);
        QCOMPARE(modals.boxes, QStringList{"Mail transfer success."});
        QTRY_VERIFY(alive.isNull());  // closed after the success, without a question

        auto stored = server_->waitForMessage(before + 1);
        QVERIFY(stored);
        QCOMPARE(stored->mailFrom, std::string("jo@example.org"));
        // The envelope carries the bare addresses, without display names.
        QCOMPARE(stored->rcptTos, (std::vector<std::string>{"bob@example.org", "carol@example.org"}));
        viv::mime::MimeMessage expected;
        expected.setHeaders("Jo Sender <jo@example.org>", to, "Quarterly");
        // The body's line breaks become CRLF, and the signature follows a blank line only when it
        // is used.
        expected.setHtmlBody("Line one\r\nLine two" + (withSignature ? "\r\n\r\n" + sig : std::string()));
        QVERIFY(expected.attachFiles(attachment));
        auto built = expected.render();
        QVERIFY(built);
        // Compared after the Date and boundary are normalised, since those differ between two
        // renderings.
        QCOMPARE(QByteArray::fromStdString(withoutDateAndBoundary(stored->data)),
                 QByteArray::fromStdString(withoutDateAndBoundary(*built)));

        auto mails = outbox(home.path());
        QCOMPARE(mails.size(), size_t{1});
        // The Outbox keeps exactly the bytes that the server received.
        QVERIFY(mails[0].data == stored->data);
        // The party string keeps the display name but drops its quotes.
        QCOMPARE(mails[0].record.partyString(), std::string("Bob B <bob@example.org>, carol@example.org"));
        QCOMPARE(mails[0].record.subjectString(), std::string("Quarterly"));
        QCOMPARE(int(mails[0].record.hasAttachments), 1);
        // No SM temporary file is left after a finished send.
        QVERIFY(sendTempFiles().isEmpty());
    }

    void stopDuringTheUploadRemovesTheMessageFile() {
        StalledSend send;
        Modals modals;
        // Modals exists before the send starts, so any box the send opens is answered.
        startStalledSend(send);
        // A failure inside startStalledSend returns only from that helper, so this stops the test
        // instead of working on a window that never started sending.
        if (QTest::currentTestFailed())
            return;
        ComposeWindow& window = *send.window;
        // Exactly one message file exists while the upload waits.
        QCOMPARE(sendTempFiles().size(), 1);

        // Yes answers the stop question, and the failure box that follows gets OK.
        modals.answers = {QMessageBox::Yes};
        action(&window, "stopAction")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(modals.boxes.size() == 2, 20000);
        QCOMPARE(modals.boxes[0], QString("Do you want to stop mail sending?"));
        // The failure box begins with a fixed text and ends with a server message that varies, so
        // only its start is checked.
        QVERIFY2(modals.boxes[1].startsWith("Failed to send!\nServer responce: "),
                 qPrintable(modals.boxes[1]));
        // Stopping removes the message file.
        QVERIFY(sendTempFiles().isEmpty());
        // The form stays as it was and can be sent again.
        QCOMPARE(window.findChild<QLineEdit*>("attach")->text(), viv::gui::qs(send.attachment));
        QVERIFY(window.isVisible());
        QVERIFY(action(&window, "sendAction")->isEnabled());
        QVERIFY(!action(&window, "stopAction")->isEnabled());
        QVERIFY(!window.findChild<QProgressBar*>("progress")->isVisible());
        QCOMPARE(statusText(window), QString("Ready"));
        // A stopped send leaves nothing in the Outbox.
        QVERIFY(outbox(send.home.path()).empty());
    }

    void runningSendAsksBeforeClosing() {
        StalledSend send;
        Modals modals;
        startStalledSend(send);
        if (QTest::currentTestFailed())
            return;
        ComposeWindow& window = *send.window;
        const QString question = "The process is still working.\nDo you want to exit anyway?";
        // Answering No keeps the window open, and close() returns false.
        modals.answers = {QMessageBox::No};
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        modals.answers = {QMessageBox::Yes};
        // confirmClose asks the same question and returns true for Yes.
        QVERIFY(window.confirmClose());
        QCOMPARE(modals.boxes, (QStringList{question, question}));
        QVERIFY(!viv::fileExists(send.home.file("smdata0.txt")));  // no draft is offered for a running send
        // The window's end stops the send and waits for its thread.
    }

    // The draft goes to smdataN.txt, where N is the first free slot. TO and BODY lines appear only
    // when those fields hold text, every line ends in CRLF, and line breaks in the body become
    // CRLF.
    void closingQuestionKeepsADraft_data() {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("slotsTaken");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("draft");
        const QString question = "Do you want to this massage temporarily?";
        QTest::newRow("typed, Yes") << "bob@example.org"
                                    << "Dear Bob,\nsee you." << int(QMessageBox::Yes) << 0 << true
                                    << QStringList{question}
                                    << "TO: bob@example.org\r\nTITLE: Hi\r\nBODY: Dear Bob,\r\nsee you.";
        // Answering No closes the window without writing a draft.
        QTest::newRow("typed, No") << "bob@example.org"
                                   << "" << int(QMessageBox::No) << 0 << true << QStringList{question} << "";
        // Slots 0 and 1 are taken, so the draft goes to smdata2.txt, and the empty To gives no TO
        // line.
        QTest::newRow("next free slot") << ""
                                        << "only a body" << int(QMessageBox::Yes) << 2 << true
                                        << QStringList{question} << "TITLE: Hi\r\nBODY: only a body";
        // With slots 0 to 29 taken, the save is refused with a second box and the window stays
        // open; smdata30.txt is then checked to be absent.
        QTest::newRow("every slot taken")
            << "bob@example.org"
            << "" << int(QMessageBox::Yes) << 30 << false
            << QStringList{question, "Exceeded maximum number of temporary mail."} << "";
    }
    void closingQuestionKeepsADraft() {
        QFETCH(QString, to);
        QFETCH(QString, body);
        QFETCH(int, answer);
        QFETCH(int, slotsTaken);
        QFETCH(bool, closes);
        QFETCH(QStringList, boxes);
        QFETCH(QString, draft);
        TempDir home;
        // Fills the first slotsTaken slots with placeholder drafts.
        for (int slot = 0; slot < slotsTaken; ++slot)
            home.write("smdata" + std::to_string(slot) + ".txt", "TO: x");
        ComposeWindow window(home.path(), ComposeForm{to.toStdString(), "Hi", "", ""});
        window.show();
        window.findChild<QPlainTextEdit*>("body")->setPlainText(body);
        Modals modals;
        modals.answers = {QMessageBox::StandardButton(answer)};
        // close() returns whether the window closed, which matches its visibility afterwards.
        QCOMPARE(window.close(), closes);
        QCOMPARE(window.isVisible(), !closes);
        QCOMPARE(modals.boxes, boxes);
        const std::string slotFile = "smdata" + std::to_string(slotsTaken) + ".txt";
        // The file at the next slot exists only when a draft is expected, and then it holds
        // exactly that text.
        QCOMPARE(viv::fileExists(home.file(slotFile)), !draft.isEmpty());
        QCOMPARE(QString::fromStdString(home.read(slotFile)), draft);
    }

    // With nothing entered, closing asks no question and writes no draft.
    void emptyFormClosesWithoutAQuestion() {
        TempDir home;
        ComposeWindow window(home.path(), ComposeForm{});
        window.show();
        Modals modals;
        QVERIFY(window.close());
        QVERIFY(modals.boxes.isEmpty());
        QVERIFY(!viv::fileExists(home.file("smdata0.txt")));
    }

    // Save Temporally with a subject saves the draft to slot 0 and closes the window; with nothing
    // typed it shows a box and the window stays open.
    void saveTemporally_data() {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("closes");
        QTest::newRow("typed") << "Later" << QStringList() << true;
        QTest::newRow("nothing typed") << "" << QStringList{"There is no data to save."} << false;
    }
    void saveTemporally() {
        QFETCH(QString, subject);
        QFETCH(QStringList, boxes);
        QFETCH(bool, closes);
        TempDir home;
        ComposeWindow window(home.path(), ComposeForm{"", subject.toStdString(), "", ""});
        window.show();
        Modals modals;
        action(&window, "saveTemporallyAction")->trigger();
        QCOMPARE(modals.boxes, boxes);
        QCOMPARE(window.isVisible(), !closes);
        QCOMPARE(viv::fileExists(home.file("smdata0.txt")), closes);
        // A draft holding only a subject is a single TITLE line ending in CRLF.
        if (closes)
            QCOMPARE(home.read("smdata0.txt"), "TITLE: " + subject.toStdString() + "\r\n");
    }

    // Only regular files, and links to them, are attached. Folders, FIFOs, links to those and
    // dangling links are dropped without a message, and a mixed drop keeps the usable entries in
    // drop order.
    void droppedFilesBecomeAttachments_data() {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("attached");
        QTest::newRow("file on the window") << QStringList{"file"} << "window" << QStringList{"file"};
        QTest::newRow("file on the body") << QStringList{"file"} << "body" << QStringList{"file"};
        QTest::newRow("file on the To box") << QStringList{"file"} << "to" << QStringList{"file"};
        QTest::newRow("folder") << QStringList{"folder"} << "window" << QStringList();
        QTest::newRow("FIFO") << QStringList{"fifo"} << "body" << QStringList();
        QTest::newRow("link to a file") << QStringList{"link-file"} << "window" << QStringList{"link-file"};
        QTest::newRow("link to a folder") << QStringList{"link-folder"} << "window" << QStringList();
        QTest::newRow("link to a FIFO") << QStringList{"link-fifo"} << "window" << QStringList();
        QTest::newRow("dangling link") << QStringList{"dangling"} << "window" << QStringList();
        QTest::newRow("a mixed drop") << QStringList{"folder", "file", "fifo", "link-file"} << "body"
                                      << QStringList{"file", "link-file"};
    }
    void droppedFilesBecomeAttachments() {
        QFETCH(QStringList, dropped);
        QFETCH(QString, target);
        QFETCH(QStringList, attached);
        TempDir dir;
        dir.write("file", "data");
        ::mkdir(dir.file("folder").c_str(), 0700);
        ::mkfifo(dir.file("fifo").c_str(), 0600);
        (void)::symlink(dir.file("file").c_str(), dir.file("link-file").c_str());
        (void)::symlink(dir.file("folder").c_str(), dir.file("link-folder").c_str());
        (void)::symlink(dir.file("fifo").c_str(), dir.file("link-fifo").c_str());
        (void)::symlink(dir.file("gone").c_str(), dir.file("dangling").c_str());
        // By this point the folder holds each kind of path the rows drop, including a link to a
        // name that does not exist.
        ComposeWindow window(dir.path(), ComposeForm{"bob@example.org", "", "", ""});
        window.show();
        // For the body, the drop goes to the text edit's viewport, the widget that receives its
        // mouse and drag events.
        QWidget* on = target == "window" ? static_cast<QWidget*>(&window)
                      : target == "body" ? window.findChild<QPlainTextEdit*>("body")->viewport()
                                         : static_cast<QWidget*>(window.findChild<QLineEdit*>(target));
        QStringList paths, want;
        for (const QString& name : dropped) paths << viv::gui::qs(dir.file(name.toStdString()));
        for (const QString& name : attached) want << viv::gui::qs(dir.file(name.toStdString()));
        drop(on, paths);
        // Attachments are joined with ", ", and a link keeps its own path rather than the path of
        // the file it points to.
        QCOMPARE(window.findChild<QLineEdit*>("attach")->text(), want.join(", "));
        // Dropping on To or on the body adds no text there; the files only become attachments.
        QCOMPARE(window.findChild<QLineEdit*>("to")->text(), QString("bob@example.org"));
        QVERIFY(window.findChild<QPlainTextEdit*>("body")->toPlainText().isEmpty());
    }

    // The import reports its failure in a single message box, and that box is all the test checks.
    void windowsAddressBookImportReportsItsFailure() {
        TempDir home;
        ComposeWindow window(home.path(), ComposeForm{});
        Modals modals;
        action(&window, "importWabAction")->trigger();
        QCOMPARE(modals.boxes, QStringList{"Could not read Outlook Addressbook."});
    }

    // The file dialogs' choice reaches the core's import and export.
    void addressImportAndExport() {
        TempDir home;
        // The book starts with Bob, so the export lists the imported entries after him.
        QVERIFY(viv::composer::saveAddressBook(home.path(), {{"Bob", "bob@example.org", 0}}));
        // A comma line gives the address and then the name, and a tab line gives the name and then
        // the address. The line without an address is skipped, so two items are added.
        const std::string lines = "carol@example.org,Carol\r\nDave\tdave@example.org\r\nno address here\r\n";
        const QString importFile = viv::gui::qs(home.write("in.txt", lines));
        ComposeWindow window(home.path(), ComposeForm{});
        Modals modals;
        QString chosen;
        // Both file dialogs are answered by typing the path that chosen holds at that moment,
        // which is set before each command.
        modals.onDialog = [&chosen](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            QVERIFY(files);
            // Typed into the name box, as a user does (the folder's listing loads later).
            files->findChild<QLineEdit*>("fileNameEdit")->setText(chosen);
            dialog->accept();  // QFileDialog::accept checks the choice as its OK button does
        };
        chosen = importFile;
        action(&window, "importTextAction")->trigger();
        QCOMPARE(modals.boxes, QStringList{"2 item(s) added."});
        chosen = viv::gui::qs(home.file("book.CSV"));
        action(&window, "exportTextAction")->trigger();
        QCOMPARE(modals.dialogs.size(), 2);
        // The export writes the name and then the address on each line with CRLF, in book order,
        // to the exact name chosen, upper-case extension included.
        QCOMPARE(home.read("book.CSV"), std::string("Bob,bob@example.org\r\nCarol,carol@example.org\r\n"
                                                    "Dave,dave@example.org\r\n"));
    }

    // LASTPATH sets where Browse's file dialog starts. The chosen file is appended to the existing
    // attachment, and LASTPATH then moves to the chosen file's folder.
    void browseAddsTheChosenFile() {
        TempDir home;
        const std::string first = home.write("docs/first.txt", "1");
        const std::string second = home.write("other/second.pdf", "2");
        settings(home, "LASTPATH=" + home.file("docs") + "\n");
        ComposeWindow window(home.path(), ComposeForm{"", "", first, ""});
        Modals modals;
        QString startedIn;
        modals.onDialog = [&](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            QVERIFY(files);
            startedIn = files->directory().absolutePath();
            files->findChild<QLineEdit*>("fileNameEdit")->setText(viv::gui::qs(second));
            dialog->accept();
        };
        window.findChild<QPushButton*>("browseButton")->click();
        QCOMPARE(startedIn, viv::gui::qs(home.file("docs")));
        QCOMPARE(window.findChild<QLineEdit*>("attach")->text(), viv::gui::qs(first + ", " + second));
        QVERIFY(home.read("skyquill.ini").find("LASTPATH=" + home.file("other") + "\n") != std::string::npos);
    }

    // Every field is reached through its label, every button and list has a
    // name, every command a mnemonic.
    void controlsAreNamedAndLabelled() {
        TempDir home;
        ComposeWindow window(home.path(), ComposeForm{});
        viv::skyquill::OptionsDialog options(viv::composer::ComposerSettings{}, home.path());
        viv::skyquill::AddressBookDialog book(home.path());
        viv::skyquill::AddressEntryDialog entry({"friend"}, viv::composer::AddressRow{});
        viv::skyquill::SignatureDialog signature(home.path());
        // The compose window and four dialogs are all checked the same way.
        for (QWidget* top : std::initializer_list<QWidget*>{&window, &options, &book, &entry, &signature}) {
            const QList<QLabel*> labels = top->findChildren<QLabel*>();
            auto labelled = [&labels](QWidget* field) {
                for (QLabel* l : labels)
                    if (l->buddy() == field)
                        return true;
                return false;
            };
            for (QWidget* field : top->findChildren<QWidget*>()) {
                const char* kind = field->metaObject()->className();
                // A combo box's own line edit is skipped, and the combo box itself is checked
                // instead.
                if (field->parent() && qobject_cast<QComboBox*>(field->parent()))
                    continue;  // the line edit inside an editable combo box
                if (qobject_cast<QLineEdit*>(field) || qobject_cast<QPlainTextEdit*>(field) ||
                    qobject_cast<QComboBox*>(field) || qobject_cast<QSpinBox*>(field)) {
                    // The spin box is checked, not the line edit inside it.
                    if (qobject_cast<QLineEdit*>(field) && qobject_cast<QSpinBox*>(field->parent()))
                        continue;  // the spin box's own line edit
                    QVERIFY2(labelled(field), qPrintable(field->objectName() + " " + kind));
                    QVERIFY2(!field->accessibleName().isEmpty(), qPrintable(field->objectName()));
                }
                if (auto* button = qobject_cast<QAbstractButton*>(field)) {
                    // Buttons in a button box and buttons without text are skipped; every other
                    // button must have its text, without the mnemonic, as its accessible name.
                    if (qobject_cast<QDialogButtonBox*>(button->parent()) || button->text().isEmpty())
                        continue;  // OK and Cancel are named by Qt; Qt's own icon buttons
                    QCOMPARE(button->accessibleName(), viv::gui::withoutMnemonic(button->text()));
                }
                // A table needs a name and a header text for every column.
                if (auto* view = qobject_cast<QTableView*>(field)) {
                    QVERIFY(!view->accessibleName().isEmpty());
                    for (int c = 0; c < view->model()->columnCount(); ++c)
                        QVERIFY(!view->model()->headerData(c, Qt::Horizontal).toString().isEmpty());
                }
            }
        }
        // Each menu, and each of its items except separators, must contain an & mnemonic marker.
        for (QAction* menu : window.menuBar()->actions()) {
            QVERIFY2(menu->text().contains('&'), qPrintable(menu->text()));
            for (QAction* item : menu->menu()->actions())
                QVERIFY2(item->isSeparator() || item->text().contains('&'), qPrintable(item->text()));
        }
    }
};

// Points XDG_RUNTIME_DIR at a fresh folder before QApplication starts. The folder gets mode 0700,
// which the XDG base directory rules require of a runtime folder.
int main(int argc, char** argv) {
    // A runtime folder of this run's own, so the send flow's temporary files
    // seen here are this test's.
    TempDir runtime;
    ::chmod(runtime.path().c_str(), 0700);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
    QApplication app(argc, argv);
    ComposeWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ComposeWindowTest.moc"
