#pragma once

#include <QMainWindow>
#include <QString>

class PTevCefView;
class Ui_PPrintTaskListWindow;

// Tool window meant to show the workstation's print tasks as a local page ("login/logTest.html"
// beside the program). The page view is made on the first showPrintListStatus(); messages for the
// page are dropped until then.
class PPrintTaskListWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit PPrintTaskListWindow(QWidget *parent);
    ~PPrintTaskListWindow() override;

    static PPrintTaskListWindow *instance;

    void showPrintListStatus();
    void updatePrintListStatus(QString message);

private:
    Ui_PPrintTaskListWindow *ui;
    PTevCefView *m_cefView = nullptr;
};
