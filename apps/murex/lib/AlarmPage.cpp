#include "murex/lib/AlarmPage.h"

#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/Strings.h"
#include "qtsupport/QtText.h"

namespace viv::murex {

using gui::qs;

AlarmPage::AlarmPage(QWidget* parent) : QWidget(parent), ringText_(QStringLiteral("No alarm.")) {}

void AlarmPage::createWidgets() {
    if (hasWidgets())
        return;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    ring_ = new QLabel(ringText_, this);
    ring_->setTextFormat(Qt::PlainText);
    ring_->setWordWrap(true);
    layout->addWidget(ring_);
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({QStringLiteral("Subject"), QStringLiteral("Time"), QStringLiteral("Memo")});
    list_->setAccessibleName(QStringLiteral("Alarm list"));
    list_->setColumnWidth(0, 160);
    list_->setColumnWidth(1, 90);
    layout->addWidget(list_, 1);
    fillList();
    // Made while the page is already on screen: the new widgets show now.
    if (isVisible()) {
        ring_->show();
        list_->show();
    }
}

void AlarmPage::ensureWidgets() const {
    // Asking for a child widget is a use of it (see AccountPage).
    const_cast<AlarmPage*>(this)->createWidgets();
}

void AlarmPage::setVisible(bool visible) {
    // The tab sheet shows its current page even while the window is hidden;
    // only a page that really comes on screen needs its widgets.
    if (visible && (isWindow() || (parentWidget() && parentWidget()->isVisible())))
        createWidgets();
    QWidget::setVisible(visible);
}

void AlarmPage::showEvent(QShowEvent* event) {
    createWidgets();
    QWidget::showEvent(event);
}

void AlarmPage::showAlarms(const std::vector<alarms::AlarmRow>& rows) {
    rows_ = rows;
    if (list_)
        fillList();
}

void AlarmPage::fillList() {
    list_->clear();
    for (const alarms::AlarmRow& r : rows_) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, qs(blankControls(r.subject)));
        item->setText(1, qs(blankControls(r.timeText)));
        item->setText(2, qs(blankControls(r.memo)));
    }
}

void AlarmPage::showRing(const alarms::AlarmRing& ring) {
    ringText_ = qs(ring.timeText) + QStringLiteral("  ") + qs(blankControls(ring.subject)) +
                (ring.memo.empty() ? QString() : QStringLiteral("\n") + qs(ring.memo));
    if (ring_)
        ring_->setText(ringText_);
}

}  // namespace viv::murex
