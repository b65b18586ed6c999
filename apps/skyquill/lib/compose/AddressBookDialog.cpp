/*
 * Shows the address book kept in the program folder as a checkable table, lets the user add,
 * modify, delete and sort entries, and collects the checked entries at OK. Every change goes
 * through the model's change(), which resets the view around an edit of the shared list, so table
 * and list stay in step. The settings file is opened before the list, because the list is built
 * from it. done() reads the chosen recipients and writes back any change, for OK and Cancel alike.
 */
#include "skyquill/lib/compose/AddressBookDialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <set>

#include "composer/ComposerSettings.h"
#include "platform/Files.h"
#include "qtsupport/Accessibility.h"
#include "skyquill/lib/compose/AddressBookModel.h"
#include "skyquill/lib/compose/AddressEntryDialog.h"
#include "skyquill/lib/compose/ComposePrompts.h"

namespace viv::skyquill {

namespace {

// Gives the button an object name and an accessible name taken from its caption, so it can be
// found by name.
QPushButton* button(QWidget* parent, const char* objectName, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    gui::nameAfterText(b, text);
    return b;
}

}  // namespace

// The list is initialized from settings_, which works because settings_ is declared first in the
// class; member order, not the order of this list, decides which is built first.
AddressBookDialog::AddressBookDialog(std::string folder, QWidget* parent)
    : QDialog(parent),
      settings_(joinPath(folder, composer::kSettingsName)),
      list_(std::move(folder), settings_) {
    setWindowTitle(tr("Address Book"));
    model_ = new AddressBookModel(list_, this);
    view_ = new QTableView(this);
    view_->setObjectName("addressList");
    view_->setModel(model_);
    view_->setShowGrid(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Extended selection lets Delete remove several rows at once. Cell editing is off because
    // entries change only through the Address dialog.
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setSectionsClickable(true);
    view_->horizontalHeader()->setHighlightSections(false);
    view_->setAccessibleName(tr("Address Book"));

    auto* hint = new QLabel(tr("Check receiver and click OK button."), this);
    auto* editHint = new QLabel(tr("Double click an item to modify it."), this);
    auto* add = button(this, "addButton", tr("&Add..."));
    auto* edit = button(this, "editButton", tr("&Modify..."));
    auto* remove = button(this, "deleteButton", tr("&Delete"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    // Header clicks sort; these give the same commands a keyboard path
    // (the list's context menu).
    const QString sortTexts[] = {tr("Sort by &Name"), tr("Sort by &E-mail"), tr("Sort by &Group")};
    // Each action captures its column, so sortBy0 sorts by Name, sortBy1 by E-mail and sortBy2 by
    // Group, the same as clicking that header section.
    for (int column = 0; column < 3; ++column) {
        auto* sort = new QAction(sortTexts[column], view_);
        sort->setObjectName(QStringLiteral("sortBy%1").arg(column));
        connect(sort, &QAction::triggered, this, [this, column] { sortBy(column); });
        view_->addAction(sort);
    }
    auto* deleteKey = new QAction(tr("&Delete"), view_);
    deleteKey->setShortcut(QKeySequence::Delete);
    // WidgetShortcut keeps the Delete key active only while the list has focus.
    deleteKey->setShortcutContext(Qt::WidgetShortcut);
    connect(deleteKey, &QAction::triggered, this, &AddressBookDialog::deleteSelected);
    view_->addAction(deleteKey);
    view_->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto* side = new QVBoxLayout;
    side->addWidget(add);
    side->addWidget(edit);
    side->addWidget(remove);
    side->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(view_, 1);
    middle->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addLayout(middle, 1);
    layout->addWidget(editHint);
    layout->addWidget(buttons);
    resize(560, 360);

    connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this, &AddressBookDialog::sortBy);
    connect(view_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { editEntry(index.row()); });
    connect(add, &QPushButton::clicked, this, &AddressBookDialog::addEntry);
    connect(edit, &QPushButton::clicked, this, &AddressBookDialog::editCurrent);
    connect(remove, &QPushButton::clicked, this, &AddressBookDialog::deleteSelected);
    connect(buttons, &QDialogButtonBox::accepted, this, &AddressBookDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AddressBookDialog::reject);

    // The column widths are shares of the list's width once it is laid out.
    QTimer::singleShot(0, this, [this] {
        // Deferred to the event loop so the viewport already has its laid-out width. For 500
        // pixels the columns get 100, 275 and 100.
        int width = view_->viewport()->width();
        view_->setColumnWidth(0, width * 20 / 100);
        view_->setColumnWidth(1, width * 55 / 100);
        view_->setColumnWidth(2, width * 20 / 100);
    });
}

AddressBookDialog::~AddressBookDialog() = default;

void AddressBookDialog::addEntry() {
    AddressEntryDialog dialog(list_.groups(), composer::AddressRow{}, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    model_->change([&](composer::AddressBookList& list) { list.add(dialog.row()); });
}

void AddressBookDialog::editEntry(int row) {
    // Rows outside the list are ignored, including the -1 of an empty current index.
    if (row < 0 || static_cast<size_t>(row) >= list_.rows().size())
        return;
    // The dialog starts with the row's stored values; Cancel leaves the list untouched.
    AddressEntryDialog dialog(list_.groups(), list_.rows()[static_cast<size_t>(row)].values, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    model_->change(
        [&](composer::AddressBookList& list) { list.edit(static_cast<size_t>(row), dialog.row()); });
    view_->selectRow(model_->rowCount() - 1);
}

void AddressBookDialog::editCurrent() {
    editEntry(view_->currentIndex().row());
}

void AddressBookDialog::deleteSelected() {
    // A std::set drops repeated indexes and orders them ascending before they are passed to
    // remove().
    std::set<size_t> rows;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows())
        rows.insert(static_cast<size_t>(index.row()));
    if (rows.empty())
        return;
    // Yes is the default button; answering No leaves the rows in place.
    if (!askComposeQuestion(this, tr("Are you sure you want to delete these items?")))
        return;
    model_->change([&](composer::AddressBookList& list) { list.remove({rows.begin(), rows.end()}); });
}

void AddressBookDialog::sortBy(int column) {
    // sortBy reports the direction it applied, and the header indicator then shows that direction.
    bool ascending = true;
    model_->change([&](composer::AddressBookList& list) {
        ascending = list.sortBy(static_cast<composer::AddressBookList::Column>(column));
    });
    view_->horizontalHeader()->setSortIndicatorShown(true);
    view_->horizontalHeader()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Recipients are taken only on OK, but the save runs on every close, so entries added or changed
// before Cancel are kept.
void AddressBookDialog::done(int result) {
    if (result == QDialog::Accepted)
        chosen_ = list_.chosenRecipients();
    // Read and write errors stop the save quietly, as they stop a load.
    (void)list_.saveIfChanged();
    QDialog::done(result);
}

}  // namespace viv::skyquill
