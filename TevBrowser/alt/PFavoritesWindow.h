#pragma once

#include <QMainWindow>

class Ui_PFavoritesWindow;

// Floating picture of a bookmarks panel: a question whether to add the page, an add button and
// three sample rows. It holds no data and reacts to nothing; its titles stay editable.
class PFavoritesWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit PFavoritesWindow(QWidget *parent);
    ~PFavoritesWindow() override;

private:
    Ui_PFavoritesWindow *ui;
};
