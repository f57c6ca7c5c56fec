/*
 * Lays tabs out in an overlapping row, each starting 0.7 of a tab width plus the spacing after the
 * one before. The list of items is the only state; Qt's own layout code, such as removeWidget(),
 * reaches it through count(), itemAt() and takeAt().
 */
#include "PStackTabItemLayout.h"

#include <QtMath>

PStackTabItemLayout::PStackTabItemLayout(QWidget *parent) : QLayout(parent) {}

PStackTabItemLayout::~PStackTabItemLayout()
{
    // takeAt() returns null once the list is empty, which ends the loop. Deleting a widget's item
    // leaves the widget alone.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void PStackTabItemLayout::addItem(QLayoutItem *item)
{
    items.append(item);
}

int PStackTabItemLayout::count() const
{
    return items.size();
}

QLayoutItem *PStackTabItemLayout::itemAt(int index) const
{
    return index >= 0 && index < items.size() ? items.at(index) : nullptr;
}

QLayoutItem *PStackTabItemLayout::takeAt(int index)
{
    return index >= 0 && index < items.size() ? items.takeAt(index) : nullptr;
}

void PStackTabItemLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const int n = items.size();
    if (n == 0)
        return;
    const int s = spacing();
    for (int i = 0; i < n; ++i) {
        QLayoutItem *item = items.at(i);
        // The width is the item's current one, read before it is set. With width 200, spacing 4
        // and rect.x() 10, the tabs start at 10, 154 and 298.
        const int x = int((item->geometry().width() * 0.7 + s) * i + rect.x());
        // The item centres its fixed-size tab vertically: the rectangle keeps the full height,
        // or every further tab would lift the whole run by half the spacing.
        item->setGeometry(QRect(x, rect.y(), rect.width() - (n - 1) * s, rect.height()));
    }
}

QSize PStackTabItemLayout::sizeHint() const
{
    const int n = items.size();
    QSize size = n > 0 ? QSize(100, 70) : QSize(0, 0);
    for (const QLayoutItem *item : items)
        size = size.expandedTo(item->sizeHint());
    const int grow = qRound(double(n) * spacing());
    return size + QSize(grow, grow);
}

QSize PStackTabItemLayout::minimumSize() const
{
    QSize size(0, 0);
    for (const QLayoutItem *item : items)
        size = size.expandedTo(item->minimumSize());
    const int grow = qRound(double(items.size()) * spacing());
    return size + QSize(grow, grow);
}
