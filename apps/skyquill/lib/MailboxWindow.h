#pragma once
// The mailbox window ("Quillbox - [편지함]"): one local mailbox as a list,
// the combo box of the program folder's mailboxes, and the mailbox
// operations in its menus. Other processes reach it over two local sockets:
// refreshes after an import or a send, and the open requests of a second
// mailbox start.
#include <QMainWindow>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MailboxRefresh.h"
#include "skyquill/lib/MailboxUi.h"
#include "store/MailboxLock.h"

class QComboBox;
class QSocketNotifier;
class QTreeView;

namespace viv::composer {
class MailboxOpenListener;
}

namespace viv::skyquill {

class MailboxModel;

class MailboxWindow : public QMainWindow {
    Q_OBJECT
  public:
    // folder: the program folder (settings, the Inbox, the other mailboxes);
    // indexPath: the mailbox to show. Without `ui` the window asks with
    // dialogs. The downloads waiting in the folder are imported first.
    MailboxWindow(std::string folder, const std::string& indexPath, std::unique_ptr<MailboxUi> ui = nullptr,
                  QWidget* parent = nullptr);
    ~MailboxWindow() override;

    // Listens for refreshes (import, send) at socketPath; false when the
    // socket cannot be made (the window works on without it).
    bool listenForRefresh(const std::string& socketPath);
    // Listens for the mailbox a second start hands over.
    bool listenForOpenRequests(const std::string& socketPath);

    // Shows another mailbox (the combo box follows).
    void openMailbox(const std::string& indexPath);
    // Restores a minimized window and puts it on top.
    void bringToFront();

    // The commands (menus and keys).
    void fillList();
    void viewSelectedMail();
    void sortByColumn(int column);
    void findNext();
    void addTo();
    void addEmlFiles(const std::vector<std::string>& paths);
    void saveSelectedAsEml();
    void deleteSelected();
    void showDeleted();
    void recoverChecked();
    void compact();
    void moveSelected();
    void newMailbox();
    void removeMailbox();
    void repairMailbox();
    void showInformation();
    void toggleLock();
    void requestExit();
    // A refresh from another process.
    void handleRefresh(RefreshCode code);

    const std::string& currentMailbox() const;
    MailboxModel* model() const { return model_; }
    QTreeView* list() const { return list_; }
    QComboBox* mailboxBox() const { return mailboxes_; }
    // Record numbers of the selected rows, in list order.
    std::vector<int> selectedNumbers() const;

  signals:
    // A private copy of a mail to show in a message view, which removes it.
    void viewRequested(const QString& path);
    void exitRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void createList();
    void createMenus();
    void fillMailboxBox();
    void mailboxChosen(int index);
    void applyColumnWidths();
    void saveColumnWidths();
    void showLoadError(const Status& status);
    void drainRefreshes();
    void drainOpenRequests();

    std::string folder_;
    std::unique_ptr<MailboxUi> ui_;
    store::MailboxLock lock_;
    FindRequest lastFind_;

    MailboxModel* model_ = nullptr;
    QTreeView* list_ = nullptr;
    QComboBox* mailboxes_ = nullptr;
    QAction* recoverNow_ = nullptr;

    std::optional<RefreshListener> refresh_;
    QSocketNotifier* refreshNotifier_ = nullptr;
    std::unique_ptr<composer::MailboxOpenListener> openRequests_;
    QSocketNotifier* openNotifier_ = nullptr;
};

}  // namespace viv::skyquill
