#pragma once

#include <QDialog>
#include <QString>

class Ui_PURLConfigDlg;

// Small frameless dialog showing one named link (name and URL) for editing. It stores nothing:
// each of its three buttons only closes it, which rejects a modal run.
class PURLConfigDlg : public QDialog
{
    Q_OBJECT
public:
    // A non-empty name is shown and cannot be changed.
    PURLConfigDlg(QString name, QWidget *parent);
    ~PURLConfigDlg() override;

public slots:
    void onOk();
    void onCancel();
    void onDelete();

private:
    Ui_PURLConfigDlg *ui;
};
