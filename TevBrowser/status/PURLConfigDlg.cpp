/*
 * Fills a small form with a link's name and closes it on each of the buttons, without reading a
 * field back.
 */
#include "PURLConfigDlg.h"

#include "PToolWindow.h"

#include "ui_PURLConfigDlg.h"

PURLConfigDlg::PURLConfigDlg(QString name, QWidget *parent)
    : QDialog(parent), ui(new Ui_PURLConfigDlg)
{
    ui->setupUi(this);
    PToolWindow::setUp(this, true);
    // An empty name leaves the name field enabled, so a name can be typed in.
    if (!name.isEmpty()) {
        ui->nameEdit->setText(name);
        ui->nameEdit->setEnabled(false);
    }
    connect(ui->btnOk, SIGNAL(clicked(bool)), this, SLOT(onOk()));
    connect(ui->btnCancel, SIGNAL(clicked(bool)), this, SLOT(onCancel()));
    connect(ui->btnDelete, SIGNAL(clicked(bool)), this, SLOT(onDelete()));
}

PURLConfigDlg::~PURLConfigDlg()
{
    delete ui;
}

void PURLConfigDlg::onOk()
{
    close();
}

void PURLConfigDlg::onCancel()
{
    close();
}

void PURLConfigDlg::onDelete()
{
    close();
}
