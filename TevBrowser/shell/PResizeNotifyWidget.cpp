/*
 * Draws a widget's style sheet through its style and turns each resize event into a signal
 * carrying the new size.
 */
#include "PResizeNotifyWidget.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyleOption>

void paintStyleSheetBackground(QWidget *widget)
{
    QStyleOption option;
    // Copies the widget's rectangle, state and palette, which the style needs to choose and place
    // the drawing.
    option.initFrom(widget);
    QPainter painter(widget);
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

PResizeNotifyWidget::PResizeNotifyWidget(QWidget *parent) : QWidget(parent) {}

void PResizeNotifyWidget::paintEvent(QPaintEvent *)
{
    paintStyleSheetBackground(this);
}

void PResizeNotifyWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    emit resized(event->size().width(), event->size().height());
}
