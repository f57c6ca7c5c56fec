#pragma once

#include <QWidget>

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
