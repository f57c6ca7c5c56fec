/*
 * Builds the generated form, applies PToolWindow's set-up to the window and frees the form on
 * destruction.
 */
#include "PFavoritesWindow.h"

#include "PToolWindow.h"

#include "ui_PFavoritesWindow.h"

PFavoritesWindow::PFavoritesWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui_PFavoritesWindow)
{
    ui->setupUi(this);
    PToolWindow::setUp(this, true);
}

PFavoritesWindow::~PFavoritesWindow()
{
    delete ui;
}
