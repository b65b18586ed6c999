/*
 * A main window that shows one mailbox through MailboxModel in a QTreeView and runs the mailbox
 * commands from its menus, from file drops and from two socket listeners. Most commands follow one
 * pattern: ask through ui_ (dialogs, or a scripted MailboxUi), run the store operation with lock_
 * and ui_ as its prompter, then either edit the model in place (removeNumbers) or reload it
 * (fillList, openMailbox) and rebuild the mailbox combo box. The mailbox shown is whatever path
 * the model last loaded, so every command takes its path from the model. Long store calls run
 * under a WaitCursor, and column widths are read from the folder's settings file at start and
 * written back on close.
 */
#include "skyquill/lib/MailboxWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMetaMethod>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "composer/ComposerSettings.h"
#include "composer/MailboxInstance.h"
#include "platform/Files.h"
#include "platform/ProfileFile.h"
#include "qtsupport/Accessibility.h"
#include "qtsupport/MenuCommand.h"
#include "qtsupport/QtText.h"
#include "skyquill/lib/DialogMailboxUi.h"
#include "skyquill/lib/MailboxModel.h"
#include "skyquill/lib/SkyquillIcons.h"
#include "store/AppendEmlFile.h"
#include "store/CompactMailbox.h"
#include "store/DeleteMails.h"
#include "store/ImportDownloads.h"
#include "store/MailListLayout.h"
#include "store/MailViewCopy.h"
#include "store/MailboxFolder.h"
#include "store/MailboxInfo.h"
#include "store/MailboxPaths.h"
#include "store/MoveMails.h"
#include "store/RepairMailbox.h"
#include "store/SaveAsEml.h"

namespace viv::skyquill {

namespace {

// The window must stay responsive: an import held up by another process's
// lock is left for the next refresh.
constexpr int kImportLockWaitMs = 2000;

// Scoped override cursor: it is restored on every way out of the enclosing block, early returns
// included.
class WaitCursor {
  public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Without a ui the window asks through a DialogMailboxUi parented to itself. The body's order
// matters: downloads are imported before the first load so they appear in the list, createMenus()
// must run before openMailbox() because that touches recoverNow_, and applyColumnWidths() needs
// the header made by createList().
MailboxWindow::MailboxWindow(std::string folder, const std::string& indexPath, std::unique_ptr<MailboxUi> ui,
                             QWidget* parent)
    : QMainWindow(parent),
      folder_(std::move(folder)),
      ui_(ui ? std::move(ui) : std::make_unique<DialogMailboxUi>(this)),
      lock_(ProfileFile(joinPath(folder_, composer::kSettingsName))) {
    setWindowTitle(gui::qs(kMailboxWindowTitle));
    setWindowIcon(mailboxWindowIcon());
    setAcceptDrops(true);
    (void)store::importDownloads(folder_, kImportLockWaitMs);
    createList();
    createMenus();
    openMailbox(store::indexPathOf(indexPath));
    applyColumnWidths();
    resize(760, 480);
}

MailboxWindow::~MailboxWindow() = default;

void MailboxWindow::createList() {
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel("&Mailbox:");
    mailboxes_ = new QComboBox;
    mailboxes_->setMinimumContentsLength(20);
    gui::linkLabel(label, mailboxes_);
    top->addWidget(label);
    top->addWidget(mailboxes_);
    top->addStretch();
    layout->addLayout(top);

    model_ = new MailboxModel(this);
    list_ = new QTreeView;
    list_->setModel(model_);
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    // Every row has one height, so the view never measures a million rows.
    list_->setUniformRowHeights(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setAllColumnsShowFocus(true);
    list_->setAccessibleName("Mails");
    list_->header()->setSectionsClickable(true);
    list_->header()->setSortIndicatorShown(false);
    list_->header()->setStretchLastSection(false);
    list_->header()->setMinimumSectionSize(store::kMinMailListWidth);
    // Drops on the list reach the window.
    list_->setAcceptDrops(false);
    list_->viewport()->setAcceptDrops(false);
    layout->addWidget(list_);
    setCentralWidget(central);

    // activated (double click or Enter on a row) does the same as Mail > View.
    connect(list_, &QTreeView::activated, this, [this] { viewSelectedMail(); });
    connect(list_->header(), &QHeaderView::sectionClicked, this, &MailboxWindow::sortByColumn);
    // QComboBox::activated fires only on a user's choice, not on setCurrentIndex() in
    // fillMailboxBox(), so rebuilding the box never reopens a mailbox.
    connect(mailboxes_, &QComboBox::activated, this, &MailboxWindow::mailboxChosen);
}

void MailboxWindow::createMenus() {
    // Each command becomes a menu action; the action is returned so recoverNow_ can be kept.
    auto add = [this](QMenu* menu, const QString& text, QKeySequence key, auto slot) {
        return gui::addMenuCommand(menu, this, text, key, slot);
    };
    const QKeySequence none;
    QMenu* file = menuBar()->addMenu("&File");
    add(file, "E&xit", QKeySequence::Quit, [this] { requestExit(); });

    QMenu* mailbox = menuBar()->addMenu("&Mailbox");
    add(mailbox, "&New Mailbox...", none, [this] { newMailbox(); });
    add(mailbox, "&Compact Mailbox", none, [this] { compact(); });
    add(mailbox, "Get &Information", none, [this] { showInformation(); });
    add(mailbox, "&Repair Mailbox...", none, [this] { repairMailbox(); });
    add(mailbox, "&Delete Mailbox", none, [this] { removeMailbox(); });
    add(mailbox, "&Lock", none, [this] { toggleLock(); });
    mailbox->addSeparator();
    add(mailbox, "Re&fresh", QKeySequence::Refresh, [this] { fillList(); });

    QMenu* mail = menuBar()->addMenu("M&ail");
    add(mail, "&View", QKeySequence(Qt::CTRL | Qt::Key_O), [this] { viewSelectedMail(); });
    add(mail, "&Find...", QKeySequence::Find, [this] { findNext(); });
    add(mail, "&Delete", QKeySequence::Delete, [this] { deleteSelected(); });
    add(mail, "&Move to..", none, [this] { moveSelected(); });
    add(mail, "&Add to...", none, [this] { addTo(); });
    add(mail, "&Save as Eml...", none, [this] { saveSelectedAsEml(); });
    add(mail, "&Recover...", none, [this] { showDeleted(); });
    // Recover Now is enabled only while the deleted view is shown; the functions that load the
    // list switch it.
    recoverNow_ = add(mail, "Recover &Now", none, [this] { recoverChecked(); });

    // The headers sort with the mouse; these are the keyboard's way.
    QMenu* sort = menuBar()->addMenu("&Sort");
    // The loop reads kSortItems[c] for every column, so this array needs one title per column, in
    // the order of store::MailListColumn.
    const char* const kSortItems[] = {"By &No", "By &From or To", "By &Subject", "By S&ent", "By Si&ze"};
    for (int c = 0; c < store::kMailListColumns; ++c)
        add(sort, kSortItems[c], none, [this, c] { sortByColumn(c); });
}

// Closing goes through closeEvent(), which saves the column widths.
void MailboxWindow::requestExit() {
    // The program shell asks the compose windows; a window on its own just closes.
    if (isSignalConnected(QMetaMethod::fromSignal(&MailboxWindow::exitRequested)))
        emit exitRequested();
    else
        close();
}

const std::string& MailboxWindow::currentMailbox() const {
    // The path belongs to the model, so it changes only when load() is called with another path.
    return model_->indexPath();
}

// Rebuilt from the folder listing each time; each item's data is the mailbox's full path, which
// mailboxChosen() and findData() rely on.
void MailboxWindow::fillMailboxBox() {
    mailboxes_->clear();
    bool found = false;
    for (const std::string& name : store::listMailboxes(folder_)) {
        std::string path = store::mailboxPathFor(folder_, name);
        mailboxes_->addItem(gui::qs(name), gui::qs(path));
        found = found || path == currentMailbox();
    }
    // A mailbox opened from another folder is listed too, by its path.
    if (!found)
        mailboxes_->addItem(gui::qs(currentMailbox()), gui::qs(currentMailbox()));
    // After the fallback item the current path is always among the items, so findData() finds it.
    mailboxes_->setCurrentIndex(mailboxes_->findData(gui::qs(currentMailbox())));
}

void MailboxWindow::mailboxChosen(int index) {
    std::string path = gui::toStd(mailboxes_->itemData(index).toString());
    // An empty path or the mailbox already shown does nothing, so picking the current entry again
    // does not reload it.
    if (!path.empty() && path != currentMailbox())
        openMailbox(path);
}

// Always opens the normal view, not the deleted one. The new list is not sorted, so the sort
// indicator is hidden; the combo box is refilled even when the load failed.
void MailboxWindow::openMailbox(const std::string& indexPath) {
    showLoadError(model_->load(indexPath, false));
    fillMailboxBox();
    recoverNow_->setEnabled(false);
    list_->header()->setSortIndicatorShown(false);
}

void MailboxWindow::bringToFront() {
    // A minimized window is restored first; raise() and activateWindow() alone leave it minimized.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void MailboxWindow::showLoadError(const Status& status) {
    if (!status)
        ui_->show(status.error().text, store::MessageIcon::Stop);
}

void MailboxWindow::fillList() {
    // Reloads in whichever view is shown; any sort is lost, hence the hidden indicator.
    showLoadError(model_->load(currentMailbox(), model_->deletedView()));
    recoverNow_->setEnabled(model_->deletedView());
    list_->header()->setSortIndicatorShown(false);
}

std::vector<int> MailboxWindow::selectedNumbers() const {
    QModelIndexList rows = list_->selectionModel()->selectedRows(0);
    // selectedRows() follows the order of selection, not of rows, so they are sorted to give
    // record numbers in list order.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<int> numbers;
    for (const QModelIndex& i : rows) numbers.push_back(model_->numberAt(i.row()));
    return numbers;
}

void MailboxWindow::viewSelectedMail() {
    std::vector<int> numbers = selectedNumbers();
    // Only the first selected mail is viewed. lock_.unlock() may ask for the password through ui_;
    // a false result stops here.
    if (numbers.empty() || !lock_.unlock(*ui_))
        return;
    Result<store::MailViewCopy> copy = store::copyMailForView(currentMailbox(), numbers.front());
    // The row's block is reread whether or not the copy succeeded.
    model_->recordChanged(numbers.front());
    if (!copy) {
        ui_->show(copy.error().text, store::MessageIcon::Stop);
        return;
    }
    // The window does not open the view itself; whoever is connected to viewRequested shows the
    // copy.
    emit viewRequested(gui::qs(copy->path));
}

void MailboxWindow::sortByColumn(int column) {
    // The cursor covers the sort, which reads from the index.
    WaitCursor wait;
    Result<Qt::SortOrder> order = model_->sortByColumn(column);
    if (!order) {
        ui_->show("Failed to read mail list.", store::MessageIcon::Stop);
        return;
    }
    // The indicator is shown only after a successful sort, with the direction the model chose.
    list_->header()->setSortIndicatorShown(true);
    list_->header()->setSortIndicator(column, *order);
}

void MailboxWindow::findNext() {
    std::optional<FindRequest> request = ui_->askFind(lastFind_);
    if (!request)
        return;
    // The request is remembered even if nothing is found, so the dialog opens with it next time.
    lastFind_ = *request;
    QModelIndexList selected = list_->selectionModel()->selectedRows(0);
    // The search starts at the topmost selected row, or at row 0 when nothing is selected.
    int start = 0;
    if (!selected.isEmpty())
        start = std::min_element(selected.begin(), selected.end(), [](auto& a, auto& b) {
                    return a.row() < b.row();
                })->row();
    Result<std::vector<size_t>> rows =
        model_->find(static_cast<size_t>(start), request->inFrom, request->inSubject, request->text);
    // The selection is cleared before the result is checked, so a failed or empty search leaves
    // nothing selected.
    list_->selectionModel()->clearSelection();
    if (!rows || rows->empty())
        return;
    // Neighbouring rows go into one range: a selection of a million single
    // rows would be slow to build and to draw.
    QItemSelection selection;
    // Each run of consecutive rows becomes one range: rows 3, 4, 5 and 9 give the ranges 3 to 5
    // and 9 to 9.
    for (size_t i = 0; i < rows->size();) {
        size_t j = i;
        while (j + 1 < rows->size() && (*rows)[j + 1] == (*rows)[j] + 1) ++j;
        selection.select(model_->index(static_cast<int>((*rows)[i]), 0),
                         model_->index(static_cast<int>((*rows)[j]), store::kMailListColumns - 1));
        i = j + 1;
    }
    list_->selectionModel()->select(selection, QItemSelectionModel::Select);
    QModelIndex first = model_->index(static_cast<int>(rows->front()), 0);
    // NoUpdate moves the current index to the first hit without changing the selection just made.
    list_->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    list_->scrollTo(first);
}

void MailboxWindow::addTo() {
    std::vector<std::string> files = ui_->chooseEmlFiles();
    if (!files.empty())
        addEmlFiles(files);
}

void MailboxWindow::addEmlFiles(const std::vector<std::string>& paths) {
    {
        WaitCursor wait;
        // The block ends the wait cursor before fillList(), which may show an error dialog. The
        // result of the add is not checked: the list is reloaded in any case.
        store::addEmlFiles(currentMailbox(), paths);
    }
    fillList();
}

void MailboxWindow::saveSelectedAsEml() {
    std::vector<int> numbers = selectedNumbers();
    if (numbers.empty())
        return;
    // The folder chooser starts at the program folder.
    std::optional<std::string> target = ui_->chooseFolder(folder_);
    if (!target)
        return;
    WaitCursor wait;
    store::saveSelectedAsEml(currentMailbox(), numbers, *target, lock_, *ui_);
}

void MailboxWindow::deleteSelected() {
    // Delete does nothing in the deleted view.
    if (model_->deletedView())
        return;
    std::vector<int> numbers = selectedNumbers();
    if (!store::deleteMails(currentMailbox(), numbers, lock_, *ui_))
        return;
    // The model is changed only when deleteMails() reports success. setHasDeleted() records that
    // there is now something to recover, without a reload.
    model_->removeNumbers(numbers);
    model_->setHasDeleted();
}

void MailboxWindow::showDeleted() {
    // enterDeletedView() is given hasDeleted() and may ask through ui_; on false the normal view
    // stays.
    if (!store::enterDeletedView(model_->hasDeleted(), lock_, *ui_))
        return;
    showLoadError(model_->load(currentMailbox(), true));
    // Recover Now is enabled even when the load failed.
    recoverNow_->setEnabled(true);
}

void MailboxWindow::recoverChecked() {
    if (!model_->deletedView())
        return;
    // With nothing checked recoverMails() is skipped, but the window still returns to the normal
    // view.
    std::vector<int> numbers = model_->checkedNumbers();
    if (!numbers.empty() && !store::recoverMails(currentMailbox(), numbers))
        ui_->show("Failed to read mail list.", store::MessageIcon::Stop);
    showLoadError(model_->load(currentMailbox(), false));
    recoverNow_->setEnabled(false);
}

void MailboxWindow::compact() {
    bool done = false;
    {
        WaitCursor wait;
        // The cursor ends before fillList(), which may show an error dialog.
        done = store::compactMailbox(currentMailbox(), lock_, *ui_);
    }
    if (done)
        fillList();
}

void MailboxWindow::moveSelected() {
    std::vector<int> numbers = selectedNumbers();
    if (numbers.empty())
        return;
    // The names come from the folder listing, and the chosen name becomes a path in the same
    // folder.
    std::optional<std::string> name = ui_->chooseMoveTarget(store::listMailboxes(folder_));
    if (!name)
        return;
    std::vector<int> moved;
    {
        WaitCursor wait;
        moved =
            store::moveMails(currentMailbox(), numbers, store::mailboxPathFor(folder_, *name), lock_, *ui_);
    }
    // Only the numbers that moveMails() reports as moved leave the list; with none moved nothing
    // changes.
    if (moved.empty())
        return;
    model_->removeNumbers(moved);
    model_->setHasDeleted();
    fillMailboxBox();
}

void MailboxWindow::newMailbox() {
    std::optional<std::string> name = ui_->askNewMailboxName();
    if (!name)
        return;
    std::string path = store::newMailbox(folder_, *name, *ui_);
    // An empty path means no mailbox was made.
    if (!path.empty())
        openMailbox(path);
}

void MailboxWindow::removeMailbox() {
    // Copied because currentMailbox() refers to the model's path, which openMailbox() replaces
    // below.
    std::string removed = currentMailbox();
    if (!store::removeMailbox(removed, lock_, *ui_))
        return;
    model_->clear();
    // Only after removing a user mailbox does the window switch to the Inbox; for other kinds the
    // list stays empty.
    if (store::mailboxKindOf(removed) == store::MailboxKind::User)
        openMailbox(store::mailboxPathFor(folder_, "Inbox"));
}

void MailboxWindow::repairMailbox() {
    // The repair source chooser starts at the program folder; afterwards only the combo box is
    // rebuilt, not the list.
    std::optional<std::string> source = ui_->chooseRepairSource(folder_);
    if (!source)
        return;
    {
        WaitCursor wait;
        store::repairMailbox(*source, folder_, *ui_);
    }
    fillMailboxBox();
}

void MailboxWindow::showInformation() {
    Result<store::MailboxInformation> info = store::mailboxInformation(currentMailbox());
    if (!info) {
        ui_->show("Failed to read mail list.", store::MessageIcon::Stop);
        return;
    }
    ui_->showInformation(*info);
}

void MailboxWindow::toggleLock() {
    lock_.toggle(*ui_);
}

void MailboxWindow::handleRefresh(RefreshCode code) {
    store::MailboxKind shown = store::mailboxKindOf(currentMailbox());
    bool showsInbox = shown == store::MailboxKind::Inbox;
    bool showsOutbox = shown == store::MailboxKind::Outbox;
    // Each code reloads the list only when it concerns the mailbox shown. ImportDownloads always
    // imports, but reloads only if something was imported while the Inbox is shown.
    switch (code) {
        case RefreshCode::ReloadInbox:
            if (showsInbox)
                fillList();
            break;
        case RefreshCode::ReloadOutbox:
            if (showsOutbox)
                fillList();
            break;
        case RefreshCode::ImportDownloads:
            if (store::importDownloads(folder_, kImportLockWaitMs).imported > 0 && showsInbox)
                fillList();
            break;
    }
}

bool MailboxWindow::listenForRefresh(const std::string& socketPath) {
    Result<RefreshListener> listener = RefreshListener::listenAt(socketPath);
    if (!listener)
        return false;
    // A later call replaces both the listener and its notifier.
    refresh_.emplace(std::move(*listener));
    delete refreshNotifier_;
    refreshNotifier_ = new QSocketNotifier(refresh_->fd(), QSocketNotifier::Read, this);
    connect(refreshNotifier_, &QSocketNotifier::activated, this, &MailboxWindow::drainRefreshes);
    return true;
}

void MailboxWindow::drainRefreshes() {
    std::vector<RefreshCode> codes;
    // The codes are gathered first and handled after drain() returns, so reloads and dialogs run
    // outside the drain callback.
    refresh_->drain([&](RefreshCode code) { codes.push_back(code); });
    for (RefreshCode code : codes) handleRefresh(code);
}

bool MailboxWindow::listenForOpenRequests(const std::string& socketPath) {
    Result<composer::MailboxOpenListener> listener = composer::MailboxOpenListener::listenAt(socketPath);
    if (!listener)
        return false;
    openRequests_ = std::make_unique<composer::MailboxOpenListener>(std::move(*listener));
    delete openNotifier_;
    openNotifier_ = new QSocketNotifier(openRequests_->fd(), QSocketNotifier::Read, this);
    connect(openNotifier_, &QSocketNotifier::activated, this, &MailboxWindow::drainOpenRequests);
    return true;
}

void MailboxWindow::drainOpenRequests() {
    std::vector<std::string> paths;
    openRequests_->drain([&](const std::string& path) { paths.push_back(path); });
    if (paths.empty())
        return;
    // Of several paths read at once, only the last one counts.
    std::string wanted = store::indexPathOf(paths.back());
    if (wanted != currentMailbox())
        openMailbox(wanted);
    // The window is raised even when it already shows that mailbox.
    bringToFront();
}

void MailboxWindow::applyColumnWidths() {
    ProfileFile settings(joinPath(folder_, composer::kSettingsName));
    // resizeSection() below reads one width per column from this vector, so it relies on
    // mailListWidthsFromText() returning that many.
    std::vector<int> widths =
        store::mailListWidthsFromText(settings.getString("SETTING", store::kMailListWidthsKey));
    for (int c = 0; c < store::kMailListColumns; ++c)
        list_->header()->resizeSection(c, widths[static_cast<size_t>(c)]);
}

void MailboxWindow::saveColumnWidths() {
    std::vector<int> widths;
    for (int c = 0; c < store::kMailListColumns; ++c) widths.push_back(list_->header()->sectionSize(c));
    ProfileFile settings(joinPath(folder_, composer::kSettingsName));
    (void)settings.writeString("SETTING", store::kMailListWidthsKey, store::mailListWidthsText(widths));
}

void MailboxWindow::closeEvent(QCloseEvent* event) {
    // Widths are saved on every close, and the close is always accepted.
    saveColumnWidths();
    event->accept();
}

void MailboxWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag with URLs is accepted here; non-local URLs are filtered out on drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MailboxWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MailboxWindow::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    // Only local files are kept; their names are not checked for ".eml" here.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.push_back(gui::toStd(url.toLocalFile()));
    // A drop with no local file is left unaccepted and adds nothing.
    if (paths.empty())
        return;
    event->acceptProposedAction();
    addEmlFiles(paths);
}

}  // namespace viv::skyquill
