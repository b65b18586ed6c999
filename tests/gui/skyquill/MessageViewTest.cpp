// The message view: what it refuses to load or run, its links, its saving
// commands and its header pane.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QTextBrowser>
#include <QTreeView>
#include <QtTest>
#include <filesystem>

#include "SkyquillTestSupport.h"
#include "platform/MailboxRefresh.h"
#include "platform/ProfileFile.h"
#include "qtsupport/QtText.h"
#include "skyquill/lib/MessageBrowser.h"
#include "skyquill/lib/MessageView.h"
#include "skyquill/lib/SaveAttachmentsDialog.h"
#include "store/MailboxFile.h"
#include "testing/TempDir.h"

using namespace viv;
using namespace viv::skyquill;
using viv::skyquill::test::countPixels;
using viv::skyquill::test::readAll;

namespace {

// A TCP listener on 127.0.0.1 that only counts who connects: any request the
// view made for a remote resource would arrive here.
class LoopbackRecorder {
  public:
    // The address is zeroed, so the port is 0 and the kernel picks a free one, which getsockname
    // then reads back. If socket, bind, listen or getsockname fails, port_ stays 0, and the test
    // checks for that with port() > 0. The socket is non-blocking so that connections() can drain
    // the queue without waiting.
    LoopbackRecorder() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 16) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port_ = ntohs(addr.sin_port);
    }
    ~LoopbackRecorder() { ::close(fd_); }
    int port() const { return port_; }
    // Connections made so far (the waiting ones are accepted and closed).
    int connections() {
        // accept4 returns -1 as soon as no connection is waiting, because the socket is
        // non-blocking. Each accepted socket is closed at once. seen_ keeps growing across calls,
        // so the result is a running total and not a count since the last call.
        for (int c; (c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ++seen_) ::close(c);
        return seen_;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
    // The running total of connections accepted by every call to connections().
    int seen_ = 0;
};

// Renders a solid 40x40 image, 1600 pixels, as PNG bytes in memory. The green check of more than
// 400 pixels therefore needs at least a quarter of the image on screen.
QByteArray pngOf(QColor color) {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Copies exactly b.size() bytes, so zero bytes inside PNG or raw mail data are kept. Building the
// string from a plain C string would stop at the first zero byte.
std::string str(const QByteArray& b) {
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

}  // namespace

// Each private slot is a QtTest case, run in order of declaration. A slot ending in _data supplies
// the rows for the slot of the same name without the suffix.
class MessageViewTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs before every other case and fails the whole run if the fixture's private runtime has no
    // path.
    void initTestCase() { QVERIFY(!runtime_.path().isEmpty()); }

    // The HTML points at the recorder through every way it offers to load something remote: meta
    // refresh, stylesheet, external script, body and table backgrounds, img, iframe, object, embed
    // and a CSS url(). It also names a local red image by file URL, absolute path, relative name
    // and qrc path, and has an inline script. Only the green cid: image inside the mail may show.
    void loadsNothingFromOutsideTheMail() {
        LoopbackRecorder server;
        QVERIFY(server.port() > 0);
        TempDir dir;
        QByteArray red = pngOf(Qt::red);
        std::string redPath = dir.write("red.png", str(red));
        std::string remote = "http://127.0.0.1:" + std::to_string(server.port());
        std::string html = "<html><head><meta http-equiv=\"refresh\" content=\"0;url=" + remote +
                           "/refresh\">"
                           "<link rel=\"stylesheet\" href=\"" +
                           remote +
                           "/style.css\">"
                           "<script src=\"" +
                           remote +
                           "/script.js\"></script><script>document.write('ran')</script></head>"
                           "<body background=\"" +
                           remote +
                           "/bg.png\" onload=\"x()\">"
                           "<p>Text</p><img src=\"" +
                           remote +
                           "/img.png\" onerror=\"y()\">"
                           "<img src=\"file://" +
                           redPath + "\"><img src=\"" + redPath +
                           "\"><img src=\"red.png\">"
                           "<img src=\"qrc:/skyquill/mailbox.svg\">"
                           "<iframe src=\"" +
                           remote + "/frame\"></iframe><object data=\"" + remote +
                           "/obj\"></object>"
                           "<embed src=\"" +
                           remote + "/embed\"><table background=\"" + remote +
                           "/table.png\"><tr><td>"
                           "cell</td></tr></table><div style=\"background-image:url(" +
                           remote +
                           "/css.png)\">div</div>"
                           "<img src=\"cid:green@here\"></body></html>";
        // A multipart/related mail whose second part is the green PNG in base64. Its Content-ID,
        // without the angle brackets, matches the cid:green@here reference in the HTML.
        std::string mail =
            "From: a@b\r\nSubject: hostile\r\nContent-Type: multipart/related; boundary=\"R\"\r\n\r\n"
            "--R\r\nContent-Type: text/html\r\n\r\n" +
            html +
            "\r\n"
            "--R\r\nContent-Type: image/png\r\nContent-ID: <green@here>\r\nContent-Transfer-Encoding: "
            "base64\r\n\r\n" +
            str(pngOf(Qt::green).toBase64()) + "\r\n--R--\r\n";
        std::string path = dir.write("hostile.eml", mail);
        // A relative image name would be looked up in the working folder.
        QString before = QDir::currentPath();
        // Makes the relative name red.png point at the real red file, so a lookup in the working
        // folder would show red. The old folder is restored after the wait.
        QDir::setCurrent(QString::fromStdString(dir.path()));

        MessageView view(dir.path(), path, false);
        QVERIFY(view.load());
        view.resize(700, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The screenshot is taken right after exposure. The 300 ms wait that follows gives a
        // refresh or any deferred loading time to reach the recorder before connections are
        // counted.
        QImage shot = view.browser()->viewport()->grab().toImage();
        QTest::qWait(300);
        QDir::setCurrent(before);

        QVERIFY2(countPixels(shot, Qt::green) > 400, "the mail's own cid: image is shown");
        QCOMPARE(countPixels(shot, Qt::red), 0);
        // Counted after the wait, so a request that was late still shows up.
        QCOMPARE(server.connections(), 0);
        QString text = view.browser()->toPlainText();
        QVERIFY(text.contains("cell"));
        // The text "ran" could only appear if the inline document.write had run.
        QVERIFY(!text.contains("ran"));

        // The recorder does see a connection when one is made.
        int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(server.port()));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A blocking connect to a listening loopback socket returns 0 once the kernel queues the
        // connection, before any accept. QTRY_COMPARE then polls connections() until the accepted
        // count reaches 1. This shows that the zero above was real and not a broken recorder.
        QCOMPARE(::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        QTRY_COMPARE(server.connections(), 1);
        ::close(probe);
    }

    void linksByScheme_data() {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("browser");    // the URL given to the browser, or empty
        QTest::addColumn<QString>("composeTo");  // the compose window's To, or empty
        QTest::newRow("https") << "https://example.org/a?b=c"
                               << "https://example.org/a?b=c"
                               << "";
        QTest::newRow("http capitals") << "HTTP://example.org/"
                                       << "http://example.org/"
                                       << "";
        QTest::newRow("mailto") << "mailto:ann@example.org?subject=Hi"
                                << ""
                                << "ann@example.org";
        QTest::newRow("mailto capitals") << "MAILTO:bob@example.org"
                                         << ""
                                         << "bob@example.org";
        QTest::newRow("file") << "file:///etc/passwd"
                              << ""
                              << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << ""
                                    << "";
        QTest::newRow("data") << "data:text/html,hi"
                              << ""
                              << "";
        QTest::newRow("ftp") << "ftp://example.org/x"
                             << ""
                             << "";
        QTest::newRow("smb") << "smb://host/share"
                             << ""
                             << "";
        QTest::newRow("relative") << "page.html"
                                  << ""
                                  << "";
        QTest::newRow("anchor") << "#top"
                                << ""
                                << "";
    }

    // followLink is called directly, without a click. openInBrowser is replaced, so no real
    // browser starts. An empty expected column becomes an empty list, so any unexpected call fails
    // the row.
    void linksByScheme() {
        QFETCH(QString, href);
        QFETCH(QString, browser);
        QFETCH(QString, composeTo);
        TempDir dir;
        MessageView view(dir.path(), dir.write("m.eml", "Subject: x\r\n\r\nbody\r\n"), false);
        QVERIFY(view.load());
        QStringList opened, composed;
        view.openInBrowser = [&](const std::string& url) { opened << gui::qs(url); };
        connect(&view, &MessageView::composeRequested, this,
                [&](const composer::ComposeForm& f) { composed << gui::qs(f.to); });
        view.followLink(QUrl(href));
        QCOMPARE(opened, browser.isEmpty() ? QStringList() : QStringList{browser});
        QCOMPARE(composed, composeTo.isEmpty() ? QStringList() : QStringList{composeTo});
    }

    // A real mouse click on a mailto link that carries a subject and an attachment parameter. The
    // compose form must get the percent-decoded subject, "Hi%20there" becoming "Hi there", and an
    // empty attach. The browser hook fails the test if it is called.
    void clickedMailtoComposesWithoutAttachment() {
        TempDir dir;
        std::string mail =
            "Subject: x\r\nContent-Type: text/html\r\n\r\n<p><a "
            "href=\"mailto:ann@example.org?subject=Hi%20there"
            "&attachment=/home/u/.ssh/id_rsa\">write back</a></p>\r\n";
        MessageView view(dir.path(), dir.write("m.eml", mail), false);
        QVERIFY(view.load());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        std::vector<composer::ComposeForm> forms;
        view.openInBrowser = [](const std::string&) { QFAIL("no browser for mailto"); };
        connect(&view, &MessageView::composeRequested, this,
                [&](const composer::ComposeForm& f) { forms.push_back(f); });
        QTextCursor link = view.browser()->document()->find("write back");
        QVERIFY(!link.isNull());
        QTextCursor inside(view.browser()->document());
        // Puts the point three characters into the link text, well inside the anchor rather than
        // on its edge. cursorRect gives viewport coordinates, which is where the click is sent.
        inside.setPosition(link.selectionStart() + 3);
        QPoint at = view.browser()->cursorRect(inside).center();
        QTest::mouseClick(view.browser()->viewport(), Qt::LeftButton, {}, at);
        // Polls until exactly one form has arrived, since the click is handled through the event
        // loop.
        QTRY_COMPARE(forms.size(), size_t{1});
        QCOMPARE(forms[0].to, std::string("ann@example.org"));
        QCOMPARE(forms[0].subject, std::string("Hi there"));
        QCOMPARE(forms[0].attach, std::string());
    }

    // Each row gives the attachment's own name and the name it must be saved under. In
    // "../../.bashrc" each slash becomes a space, and "/etc/passwd" loses its leading slash to
    // give "etc passwd". CR and LF each become a space. A name that is empty, ".", ".." or only
    // question marks becomes "attachment". 1000 x's plus ".txt" is cut to 251 x's plus ".txt", 255
    // characters. "CON" is kept as it is.
    void savesAttachmentsUnderSafeNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("saved");
        QTest::newRow("parent folders") << "../../.bashrc"
                                        << ".. .. .bashrc";
        QTest::newRow("dot dot") << ".."
                                 << "attachment";
        QTest::newRow("dot") << "."
                             << "attachment";
        QTest::newRow("empty") << ""
                               << "attachment";
        QTest::newRow("line break") << "a\r\nb.txt"
                                    << "a  b.txt";
        QTest::newRow("long") << QString(1000, 'x') + ".txt" << QString(251, 'x') + ".txt";
        QTest::newRow("device name") << "CON"
                                     << "CON";
        QTest::newRow("only questions") << "???"
                                        << "attachment";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "etc passwd";
    }

    // Saves one part into an existing folder "out" and expects one path: out/ followed by the
    // expected name, holding "payload", with no message shown. The recursive walk must then find
    // exactly two entries, the folder and that file, so nothing was written elsewhere under the
    // temp folder.
    void savesAttachmentsUnderSafeNames() {
        QFETCH(QString, name);
        QFETCH(QString, saved);
        TempDir dir;
        std::string out = dir.file("out");
        std::filesystem::create_directory(out);
        mime::MimeBody part;
        part.setContent("payload");
        SaveAttachmentsDialog dialog({{gui::toStd(name), &part, false}}, dir.path());
        QStringList messages;
        dialog.showMessage = [&](const QString& t, QMessageBox::Icon) { messages << t; };
        dialog.folderField()->setText(gui::qs(out));
        std::vector<std::string> written = dialog.saveSelected();
        QCOMPARE(written, std::vector<std::string>{out + "/" + gui::toStd(saved)});
        QCOMPARE(readAll(written[0]), std::string("payload"));
        QCOMPARE(messages, QStringList());
        std::vector<std::string> everything;
        for (auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
            everything.push_back(e.path().string());
        QCOMPARE(everything.size(), size_t{2});  // the folder and the one file in it
    }

    // out/a.txt already holds "old". The two parts named a.txt must become a(1).txt and a(2).txt,
    // and the original must stay untouched. The empty part is not written and gives no message.
    // fwd.eml, the entry flagged true, is written with the inner mail's text. All four rows start
    // out selected.
    void savingNeverOverwritesAndReportsFailures() {
        TempDir dir;
        std::string out = dir.file("out");
        std::filesystem::create_directory(out);
        dir.write("out/a.txt", "old");
        mime::MimeBody one, two, empty, mail;
        one.setContent("1");
        two.setContent("2");
        mail.setContent("Subject: inner\r\n\r\nx\r\n");
        SaveAttachmentsDialog dialog({{"a.txt", &one, false},
                                      {"a.txt", &two, false},
                                      {"empty.txt", &empty, false},
                                      {"fwd.eml", &mail, true}},
                                     dir.path());
        QStringList messages;
        dialog.showMessage = [&](const QString& t, QMessageBox::Icon) { messages << t; };
        dialog.folderField()->setText(gui::qs(out));
        QCOMPARE(dialog.list()->model()->headerData(0, Qt::Horizontal).toString(), QString("file"));
        QCOMPARE(dialog.list()->selectionModel()->selectedRows().size(), 4);
        std::vector<std::string> written = dialog.saveSelected();
        QCOMPARE(written, (std::vector<std::string>{out + "/a(1).txt", out + "/a(2).txt", out + "/fwd.eml"}));
        QCOMPARE(readAll(out + "/a.txt"), std::string("old"));
        QCOMPARE(readAll(out + "/a(2).txt"), std::string("2"));
        QCOMPARE(readAll(out + "/fwd.eml"), std::string("Subject: inner\r\n\r\nx\r\n"));
        QVERIFY(!fileExists(out + "/empty.txt"));
        QCOMPARE(messages, QStringList());

        // The second half points the folder at a path that does not exist and selects only row 0.
        // saveSelected must then return nothing and report exactly one message naming the full
        // path it tried.
        dialog.folderField()->setText(gui::qs(dir.file("missing")));
        dialog.list()->clearSelection();
        dialog.list()->selectionModel()->select(dialog.list()->model()->index(0, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QVERIFY(dialog.saveSelected().empty());
        QCOMPARE(messages,
                 QStringList{gui::qs("Could not save the file " + dir.file("missing") + "/a.txt.")});
    }

    // Rows for names that must trigger the virus warning, including "letter.pdf.scr" whose last
    // extension is .scr, and two ordinary names that must not.
    void virusWarning_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("warns");
        for (const char* n : {"letter.pdf.scr", "script.cmdline", "a.pif", "x.bat", "setup.exe", "x.com",
                              "run.js", "x.vbs", "install.sh", "app.desktop"})
            QTest::newRow(n) << n << true;
        for (const char* n : {"photo.jpg", "notes.txt"}) QTest::newRow(n) << n << false;
    }

    // The warning is expected when the dialog is shown, with no save command given, and it is
    // caught through the showMessage hook. The short wait lets events queued after exposure run
    // before the messages are compared.
    void virusWarning() {
        QFETCH(QString, name);
        QFETCH(bool, warns);
        TempDir dir;
        mime::MimeBody part;
        part.setContent("x");
        SaveAttachmentsDialog dialog({{gui::toStd(name), &part, false}}, dir.path());
        QStringList messages;
        dialog.showMessage = [&](const QString& t, QMessageBox::Icon) { messages << t; };
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(20);
        QCOMPARE(messages, warns
                               ? QStringList{"There may be a virus.\nIt is recommended to delete this mail."}
                               : QStringList());
    }

    // SAVEPATH from skyquill.ini in the profile folder fills the folder field. browse must pass
    // the field's current text as the starting folder: the stub returns a folder only for
    // "/saved/here", so a wrong start leaves the field unchanged and fails. The chosen folder must
    // then be shown in the field and written back to SAVEPATH.
    void attachmentsDialogDefaultsAndBrowse() {
        TempDir dir;
        mime::MimeBody part;
        part.setContent("x");
        ProfileFile(dir.file("skyquill.ini")).writeString("SETTING", "SAVEPATH", "/saved/here").ok();
        SaveAttachmentsDialog dialog({{"a.txt", &part, false}}, dir.path());
        QCOMPARE(dialog.folderField()->text(), QString("/saved/here"));
        QCOMPARE(dialog.folderField()->accessibleName(), QString("Folder:"));
        dialog.chooseFolder = [&](const std::string& start) -> std::optional<std::string> {
            return start == "/saved/here" ? std::optional<std::string>(dir.path()) : std::nullopt;
        };
        dialog.browse();
        QCOMPARE(dialog.folderField()->text(), gui::qs(dir.path()));
        QCOMPARE(ProfileFile(dir.file("skyquill.ini")).getString("SETTING", "SAVEPATH"), dir.path());
    }

    // The raw mail has a preamble, a trailer, a lone CR, a 0xFF byte and an embedded zero byte.
    // sizeof minus 1 keeps that zero byte but drops the string's terminator. saveAs must write
    // these exact bytes. The second target is a symlink to outside.txt: it must end up as a
    // regular file with the mail in it, while outside.txt still holds "keep". LASTSAVEPATH must
    // hold the target's folder.
    void saveAsWritesTheFilesOwnBytes() {
        TempDir dir;
        static const char kRaw[] =
            "From: a@b\r\nSubject: raw\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n"
            "preamble\r\n--B\r\n\r\nlone\rCR\n\xff\x00 end\r\n--B--\r\ntrailer";
        std::string bytes(kRaw, sizeof kRaw - 1);
        std::string path = dir.write("mail.eml", bytes);
        std::filesystem::create_directory(dir.file("out"));
        std::string outside = dir.write("outside.txt", "keep");
        std::filesystem::create_symlink(outside, dir.file("out/link.eml"));
        MessageView view(dir.path(), path, false);
        QVERIFY(view.load());
        for (const char* name : {"copy.eml", "link.eml"}) {
            std::string target = dir.file("out/") + name;
            std::string suggested;
            view.chooseSavePath = [&](const std::string& s) -> std::optional<std::string> {
                suggested = s;
                return target;
            };
            view.saveAs();
            QCOMPARE(readAll(target), bytes);
            QVERIFY(!std::filesystem::is_symlink(target));
        }
        QCOMPARE(readAll(outside), std::string("keep"));
        QCOMPARE(ProfileFile(dir.file("skyquill.ini")).getString("SETTING", "LASTSAVEPATH"), dir.file("out"));
    }

    // The refresh listener is opened on the mailbox window's socket before saving, so the message
    // sent afterwards can be drained. Saving must hide the view and leave hinbox.hdx with one
    // record whose mail matches the file byte for byte. Exactly one ReloadInbox code must have
    // been sent.
    void saveIntoInbox() {
        TempDir dir;
        Result<RefreshListener> listener = RefreshListener::listenAt(mailboxWindowSocketPath());
        QVERIFY(listener);
        std::string mail = "From: a@b\r\nSubject: keep me\r\n\r\nbody\r\n";
        MessageView view(dir.path(), dir.write("m.eml", mail), false);
        QVERIFY(view.load());
        view.show();
        view.saveIntoInbox();
        QVERIFY(!view.isVisible());
        store::MailboxFile inbox;
        QVERIFY(inbox.openPairChecked(dir.file("hinbox.hdx")));
        QCOMPARE(inbox.count(), 1);
        Result<std::string> stored = inbox.readMail(*inbox.readRecord(1), 1000);
        QVERIFY(stored);
        QCOMPARE(*stored, mail);
        std::vector<RefreshCode> codes;
        listener->drain([&](RefreshCode c) { codes.push_back(c); });
        QCOMPARE(codes, std::vector<RefreshCode>{RefreshCode::ReloadInbox});
    }

    // A .htm file is shown as a page: the From header field is hidden and the page text is
    // displayed. Saving it into the inbox is refused with the message "Sorry!!!" and no inbox file
    // is created.
    void htmlPagesHaveNoHeaderNorInbox() {
        TempDir dir;
        MessageView view(dir.path(), dir.write("p.htm", "<p>page <script>x</script></p>"), false);
        QVERIFY(view.load());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(!view.headerField("From")->isVisible());
        QVERIFY(view.browser()->toPlainText().contains("page"));
        QStringList messages;
        view.showMessage = [&](const QString& t, QMessageBox::Icon) { messages << t; };
        view.saveIntoInbox();
        QCOMPARE(messages, QStringList{"Sorry!!!"});
        QVERIFY(!fileExists(dir.file("hinbox.hdx")));
    }

    // The header pane takes its fields from the mail, with the Cc header shown in the field named
    // "CC". The date must show the year but not the seconds, since ":30" is absent. The attachment
    // list must have one row named from the part's name parameter.
    void headerPaneAttachmentsAndReply() {
        TempDir dir;
        std::string mail =
            "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nCc: cid@example.org\r\nSubject: Plans\r\n"
            "Date: Tue, 3 Mar 2020 10:20:30 +0000\r\nContent-Type: multipart/mixed; boundary=\"M\"\r\n\r\n"
            "--M\r\nContent-Type: text/plain\r\n\r\nfirst line\r\nsecond line\r\n"
            "--M\r\nContent-Type: application/pdf; name=\"plan.pdf\"\r\n\r\npdf\r\n--M--\r\n";
        MessageView view(dir.path(), dir.write("m.eml", mail), false);
        QVERIFY(view.load());
        QCOMPARE(view.windowTitle(), QString("Mail View"));
        QCOMPARE(view.headerField("From")->text(), QString("Ann <ann@example.org>"));
        QCOMPARE(view.headerField("To")->text(), QString("bob@example.org"));
        QCOMPARE(view.headerField("CC")->text(), QString("cid@example.org"));
        QCOMPARE(view.headerField("Subject")->text(), QString("Plans"));
        QVERIFY(view.headerField("Date")->text().contains("2020"));
        QVERIFY(!view.headerField("Date")->text().contains(":30"));
        QCOMPARE(view.headerField("Subject")->accessibleName(), QString("Subject:"));
        QCOMPARE(view.attachmentList()->model()->rowCount(), 1);
        QCOMPARE(view.attachmentList()->model()->index(0, 0).data().toString(), QString("plan.pdf"));

        std::vector<composer::ComposeForm> forms;
        connect(&view, &MessageView::composeRequested, this,
                [&](const composer::ComposeForm& f) { forms.push_back(f); });
        // reply must emit one compose form: To is taken from From, the subject gets the prefix
        // "RE: ", and the body quotes the text part.
        view.reply();
        QCOMPARE(forms.size(), size_t{1});
        QCOMPARE(forms[0].to, std::string("Ann <ann@example.org>"));
        QCOMPARE(forms[0].subject, std::string("RE: Plans"));
        // rfind at position 0 only matches at the start, so this is a starts-with check. The body
        // must begin with CRLF, then the quoted "Original Message" marker, then the first quoted
        // line.
        QVERIFY(forms[0].body.rfind("\r\n> ----- Original Message -----\r\n> first line", 0) == 0);
        QVERIFY(forms[0].body.find("> second line") != std::string::npos);
    }

    // The third constructor argument decides whether the view owns its file. The inner block
    // destroys both views before the checks. The owned copy must be gone afterwards and the
    // borrowed file must remain.
    void privateCopyGoesWithItsView() {
        TempDir dir;
        std::string copy = dir.write("AFXcopy.eml", "Subject: x\r\n\r\nbody\r\n");
        std::string kept = dir.write("kept.eml", "Subject: y\r\n\r\nbody\r\n");
        {
            MessageView owned(dir.path(), copy, true);
            MessageView borrowed(dir.path(), kept, false);
            QVERIFY(owned.load() && borrowed.load());
        }
        QVERIFY(!fileExists(copy));
        QVERIFY(fileExists(kept));
    }

    // One row per kind of path that is not a readable regular file.
    void unreadableFilesAreRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("missing") << "missing";
    }

    // load must return false for a folder, a FIFO and a path that does not exist. A blocking open
    // of a FIFO for reading waits for a writer, and none exists here, so this row also checks that
    // load returns instead of hanging.
    void unreadableFilesAreRefused() {
        QFETCH(QString, kind);
        TempDir dir;
        std::string path = dir.file("x.eml");
        if (kind == "folder")
            std::filesystem::create_directory(path);
        if (kind == "fifo")
            QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
        MessageView view(dir.path(), path, false);
        QVERIFY(!view.load());
    }

  private:
    // Built together with the test object, so it already exists when initTestCase checks its path.
    test::PrivateRuntime runtime_;
};

// QTEST_MAIN supplies main, which creates the application object and runs every slot. The moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(MessageViewTest)
#include "MessageViewTest.moc"
