/*
 * One account's page. The constructor only records the timer id, kind and column widths and sets a
 * "Not checked." status. createWidgets builds the status row (kind picture, status label, three
 * tool buttons) and the tree view over model_ the first time setVisible, showEvent or a widget
 * accessor needs them. Until then setStatus and applyColumnWidths only store their values, and
 * createWidgets copies them into the new widgets. Buttons, menu actions and the Delete and Return
 * keys all end in commandRequested, and a double click ends in listDoubleClicked. The busy
 * callbacks from setBusyQueries grey menu items and can block header sorting.
 */
#include "murex/lib/AccountPage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "checker/ColumnWidths.h"
#include "murex/lib/IconSet.h"
#include "qtsupport/Accessibility.h"

namespace viv::murex {

namespace {

// NoNewMail leaves the switch and shares the final black with any value outside the enum.
QColor colourOf(PageStatus s) {
    switch (s) {
        case PageStatus::NewMail:
            return Qt::blue;
        case PageStatus::Error:
            return Qt::red;
        case PageStatus::NoNewMail:
            break;
    }
    return Qt::black;
}

// Webmail falls through to the final return, which also covers any value outside the enum.
QString kindName(AccountKind kind) {
    switch (kind) {
        case AccountKind::Pop3:
            return QStringLiteral("POP3");
        case AccountKind::Imap:
            return QStringLiteral("IMAP");
        case AccountKind::Webmail:
            break;
    }
    return QStringLiteral("WebMail");
}

}  // namespace

// The four widths in From, Subject, Date, Size order, built once on the first call and passed to
// columnWidthsFromText as the fallback.
const std::vector<int>& AccountPage::defaultColumnWidths() {
    static const std::vector<int> widths = {90, 200, 70, 45};
    return widths;
}

AccountPage::AccountPage(const MailAccount& account, bool webmailTypeKnown, QWidget* parent)
    : QWidget(parent), timerId_(account.timerId), kind_(account.kind), webmailTypeKnown_(webmailTypeKnown) {
    // The widths are parsed while list_ is still null, so columnWidths() can return them unchanged
    // for a page that is never shown.
    applyColumnWidths(account.columnWidths);
    // status_ is still null here, so this only stores the text and its colour.
    setStatus(QString::fromLatin1(kNotChecked), PageStatus::NoNewMail);
}

void AccountPage::createWidgets() {
    // Accessors, setVisible and showEvent all call this, so every call after the first returns
    // here.
    if (hasWidgets_)
        return;
    // Set before anything is built, so any call that reaches createWidgets again during
    // construction returns at once.
    hasWidgets_ = true;
    // The layout installs itself on the page. createStatusRow and createList find it through
    // layout(), so it must exist before they run.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    createStatusRow();
    createList();
    // Copies the stored widths onto the header. A shorter stored list leaves the remaining
    // sections at the header's default, and extra entries are ignored.
    for (int i = 0; i < MailListModel::kColumnCount && i < static_cast<int>(columnWidths_.size()); ++i)
        list_->header()->resizeSection(i, columnWidths_[static_cast<size_t>(i)]);
    // showStatus needs status_, which createStatusRow has just made.
    showStatus();
    // Made while the page is already on screen (shown along with a parent
    // that did not ask first): the new widgets show now, not when the page
    // is next shown.
    if (isVisible()) {
        // The status row's labels and buttons and the list are direct children. Widgets that are
        // windows, such as a menu parented to the page, are left alone.
        for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!w->isWindow())
                w->show();
        }
    }
}

// The const accessors in the header call this, so a read of list() or statusLabel() builds every
// widget.
void AccountPage::ensureWidgets() const {
    // Asking for a child widget is a use of it. The pages are never constant
    // objects, only seen through constant references.
    const_cast<AccountPage*>(this)->createWidgets();
}

void AccountPage::setVisible(bool visible) {
    // The tab sheet shows its current page even while the window is hidden;
    // only a page that really comes on screen needs its widgets.
    if (visible && (isWindow() || (parentWidget() && parentWidget()->isVisible())))
        createWidgets();
    QWidget::setVisible(visible);
}

void AccountPage::showEvent(QShowEvent* event) {
    // A page marked visible while its parent was hidden reaches the screen when the parent shows,
    // without another setVisible(true). This makes its widgets then.
    createWidgets();
    QWidget::showEvent(event);
}

void AccountPage::createStatusRow() {
    auto* row = new QHBoxLayout;
    kindIcon_ = new QLabel(this);
    kindIcon_->setPixmap(IconSet::kind(kind_).pixmap(24, 24));
    // The picture tells the kind; its accessible name says it.
    kindIcon_->setAccessibleName(kindName(kind_));
    row->addWidget(kindIcon_);

    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    // Ignored drops the label's width hint, so a long status text cannot widen the page. Stretch 1
    // gives the label the space the buttons leave.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(status_, 1);

    // Each button emits its own command. Its accessible name comes from commandText, so the View
    // and Run buttons of a webmail page get the web wording.
    auto makeButton = [this, row](const QIcon& icon, PageCommand command) {
        auto* b = new QToolButton(this);
        b->setIcon(icon);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setAutoRaise(false);
        b->setFocusPolicy(Qt::StrongFocus);
        gui::nameIconButton(b, commandText(command));
        connect(b, &QToolButton::clicked, this, [this, command] { emit commandRequested(command); });
        row->addWidget(b);
        return b;
    };
    // The call order sets the order after the status label: Delete, View, Run.
    deleteButton_ = makeButton(IconSet::deleteButton(), PageCommand::Delete);
    viewButton_ = makeButton(IconSet::viewButton(), PageCommand::View);
    runButton_ = makeButton(IconSet::runButton(), PageCommand::RunExternal);
    // This cast relies on createWidgets having installed a QVBoxLayout first.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void AccountPage::createList() {
    list_ = new QTreeView(this);
    // The view reads the page's own member model, which lives as long as the page.
    list_->setModel(&model_);
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setUniformRowHeights(true);  // constant-time layout, for very long lists
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected, and selectedRows returns all of them.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setTextElideMode(Qt::ElideRight);
    // Right clicks arrive as customContextMenuRequested and go to showContextMenu.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setAccessibleName(QStringLiteral("Mail list"));
    list_->header()->setSectionsClickable(true);
    // The arrow stays hidden until onHeaderClicked accepts a first click.
    list_->header()->setSortIndicatorShown(false);
    // No section stretches, so stored widths are shown exactly as given.
    list_->header()->setStretchLastSection(false);
    connect(list_->header(), &QHeaderView::sectionClicked, this, &AccountPage::onHeaderClicked);
    connect(list_, &QTreeView::customContextMenuRequested, this, &AccountPage::showContextMenu);
    // Key presses reach the view, while mouse double clicks reach its viewport, so both are
    // filtered.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    static_cast<QVBoxLayout*>(layout())->addWidget(list_, 1);
}

// Only View and RunExternal depend on the kind. A value outside the enum gives an empty string.
QString AccountPage::commandText(PageCommand c) const {
    switch (c) {
        case PageCommand::View:
            return isWebmail() ? QStringLiteral("Web View") : QStringLiteral("View");
        case PageCommand::Reply:
            return QStringLiteral("Reply");
        case PageCommand::CheckMailbox:
            return QStringLiteral("Check Mailbox");
        case PageCommand::RunExternal:
            return isWebmail() ? QStringLiteral("Run Web Browser") : QStringLiteral("Run External");
        case PageCommand::SaveToInbox:
            return QStringLiteral("Save to Inbox");
        case PageCommand::Delete:
            return QStringLiteral("Delete");
        case PageCommand::OpenWebPage:
            return QStringLiteral("Open Web Page");
        case PageCommand::LinkWebPage:
            return QStringLiteral("Link Web Page...");
    }
    return {};
}

// The values are kept even without widgets, so statusText() and status() answer and showStatus can
// apply them once the label exists.
void AccountPage::setStatus(const QString& text, PageStatus status) {
    statusKind_ = status;
    statusText_ = text;
    if (status_)
        showStatus();
}

void AccountPage::showStatus() {
    status_->setText(statusText_);
    QPalette p = status_->palette();
    p.setColor(QPalette::WindowText, colourOf(statusKind_));
    status_->setPalette(p);
}

QString AccountPage::statusText() const {
    return statusText_;
}

// Reads list_ directly instead of list(), so asking never builds widgets. A selection made at row
// 5 and then at row 2 is returned as {2, 5}.
std::vector<size_t> AccountPage::selectedRows() const {
    std::vector<size_t> rows;
    // Without a list nothing can have been selected.
    if (!list_ || !list_->selectionModel())
        return rows;
    for (const QModelIndex& i : list_->selectionModel()->selectedRows())
        rows.push_back(static_cast<size_t>(i.row()));
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool AccountPage::hasSelection() const {
    // Like selectedRows, this does not build widgets and answers false when there are none.
    return list_ && list_->selectionModel() && list_->selectionModel()->hasSelection();
}

// Uses list(), so this builds the widgets if needed. Each row is selected across all columns,
// replacing the previous selection.
void AccountPage::selectRows(const std::vector<int>& rows) {
    QItemSelection selection;
    for (int r : rows) selection.select(model_.index(r, 0), model_.index(r, MailListModel::kColumnCount - 1));
    list()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void AccountPage::setBusyQueries(std::function<bool()> workerBusy, std::function<bool()> accountBusy) {
    workerBusy_ = std::move(workerBusy);
    accountBusy_ = std::move(accountBusy);
}

QMenu* AccountPage::buildContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    // An unset callback counts as not busy.
    const bool busy = workerBusy_ && workerBusy_();
    const bool selected = hasSelection();
    auto add = [&](PageCommand c, bool enabled) {
        QAction* a = menu->addAction(commandText(c));
        a->setData(QVariant::fromValue(c));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, [this, c] { emit commandRequested(c); });
    };
    // On webmail, View and Run stay enabled and Check needs an idle worker. There are no web page
    // items and no separator.
    if (isWebmail()) {
        add(PageCommand::View, true);
        add(PageCommand::Reply, selected);
        add(PageCommand::CheckMailbox, !busy);
        add(PageCommand::RunExternal, true);
        add(PageCommand::SaveToInbox, selected);
        add(PageCommand::Delete, selected);
        return menu;
    }
    // Elsewhere, View and Delete need both a selection and an idle worker.
    add(PageCommand::View, !busy && selected);
    add(PageCommand::Reply, selected);
    add(PageCommand::CheckMailbox, !busy);
    add(PageCommand::RunExternal, true);
    add(PageCommand::SaveToInbox, selected);
    add(PageCommand::Delete, !busy && selected);
    menu->addSeparator();
    add(PageCommand::OpenWebPage, true);
    add(PageCommand::LinkWebPage, true);
    return menu;
}

void AccountPage::showContextMenu(const QPoint& pos) {
    // A webmail page whose type is unknown has no commands that could work.
    if (isWebmail() && !webmailTypeKnown_)
        return;
    QMenu* menu = buildContextMenu(this);
    // The menu frees itself when closed, so repeated right clicks do not pile menus up on the
    // page.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The signal's position is relative to the viewport, so it is mapped from there.
    menu->popup(list_->viewport()->mapToGlobal(pos));
}

void AccountPage::onHeaderClicked(int section) {
    // sortByHeader refuses while the account is busy or the model holds a selection in use. The
    // indicator is then left as it was.
    if (!model_.sortByHeader(MailListModel::columnOf(section), accountBusy_ && accountBusy_()))
        return;
    // Reads back the order the model just stored, so the arrow matches the direction it chose.
    const ListSortOrder& order = model_.page().sortOrder;
    list_->header()->setSortIndicatorShown(true);
    list_->header()->setSortIndicator(section, order.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Once the list exists, the live header sizes are returned, one per column.
std::vector<int> AccountPage::columnWidths() const {
    // A list never made keeps the widths it was given.
    if (!list_)
        return columnWidths_;
    std::vector<int> widths;
    for (int i = 0; i < MailListModel::kColumnCount; ++i) widths.push_back(list_->header()->sectionSize(i));
    return widths;
}

void AccountPage::applyColumnWidths(const std::string& storedText) {
    columnWidths_ = columnWidthsFromText(storedText, defaultColumnWidths());
    if (!list_)
        return;
    // The same copy as in createWidgets, done only when the header already exists.
    for (int i = 0; i < MailListModel::kColumnCount && i < static_cast<int>(columnWidths_.size()); ++i)
        list_->header()->resizeSection(i, columnWidths_[static_cast<size_t>(i)]);
}

bool AccountPage::eventFilter(QObject* watched, QEvent* event) {
    // list_ and its viewport are used below, so nothing is checked before the list exists.
    if (!list_)
        return QWidget::eventFilter(watched, event);
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only an unmodified Delete is taken. Other combinations go on to the view.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            emit commandRequested(PageCommand::Delete);
            return true;
        }
        // Return and Enter open a mail only on POP3 and IMAP pages. On webmail the key passes
        // through to the view.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !isWebmail()) {
            emit commandRequested(PageCommand::View);
            return true;
        }
    }
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // Queued: the view first selects the row under the pointer.
        QMetaObject::invokeMethod(this, &AccountPage::listDoubleClicked, Qt::QueuedConnection);
    }
    // A double click is also passed on, so the view can select the row before the queued signal
    // runs.
    return QWidget::eventFilter(watched, event);
}

}  // namespace viv::murex
