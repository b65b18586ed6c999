#pragma once
// The body of the message view. A mail is written by strangers: the browser
// runs no script (it has none), follows no link by itself, and loads nothing
// but the mail's own parts named by "cid:" URLs. Every other resource, remote
// or local, comes back empty, so that the document never falls back to
// reading a file or a data URL on its own.
#include <QTextBrowser>

namespace viv::mime {
class MimeBody;
}

namespace viv::skyquill {

class MessageBrowser : public QTextBrowser {
    Q_OBJECT
  public:
    explicit MessageBrowser(QWidget* parent = nullptr);
    // The parsed mail whose parts the page may show; owned by the caller and
    // kept alive while the page is shown. Null: no part is shown.
    void setMail(const mime::MimeBody* mail) { mail_ = mail; }

    QVariant loadResource(int type, const QUrl& name) override;

  private:
    const mime::MimeBody* mail_ = nullptr;
};

}  // namespace viv::skyquill
