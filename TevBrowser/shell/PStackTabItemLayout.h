#pragma once

#include <QLayout>
#include <QList>

// Places item i at x + i * (0.7 * its width + spacing), so that neighbours overlap; which one is
// drawn on top is the widgets' stacking order.
class PStackTabItemLayout : public QLayout
{
public:
    explicit PStackTabItemLayout(QWidget *parent = nullptr);
    ~PStackTabItemLayout() override;

    void addItem(QLayoutItem *item) override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;

private:
    QList<QLayoutItem *> items;
};
