#pragma once
// The Signature dialog: the signature file in an edit box, written back at OK.
#include <QDialog>
#include <string>

class QPlainTextEdit;

namespace viv::skyquill {

class SignatureDialog : public QDialog {
    Q_OBJECT
  public:
    // Shows "<folder>/signature.txt" when it is a readable signature (a
    // regular file of at most 1 MB), else an empty box.
    explicit SignatureDialog(std::string folder, QWidget* parent = nullptr);

    // Writes the box's text to the signature file; a failed write is shown
    // and keeps the dialog open.
    void accept() override;

  private:
    std::string folder_;
    QPlainTextEdit* text_ = nullptr;
};

}  // namespace viv::skyquill
