#pragma once

#include <QWidget>

// Lets the widget's style draw its style sheet's background and border image (PE_Widget), which
// a plain QWidget subclass does not do by itself.
void paintStyleSheetBackground(QWidget *widget);

// A plain widget that paints its style sheet and announces its own resizes.
class PResizeNotifyWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PResizeNotifyWidget(QWidget *parent = nullptr);

signals:
    void resized(int width, int height);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};
