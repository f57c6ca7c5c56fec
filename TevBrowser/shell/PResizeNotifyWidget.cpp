#include "PResizeNotifyWidget.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyleOption>

PResizeNotifyWidget::PResizeNotifyWidget(QWidget *parent) : QWidget(parent) {}

void PResizeNotifyWidget::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void PResizeNotifyWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    emit resized(event->size().width(), event->size().height());
}
