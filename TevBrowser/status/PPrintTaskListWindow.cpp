/*
 * Hosts one web page view in the form's stacked widget and passes messages on to it. The view is
 * created once, kept in m_cefView and reused by later calls.
 */
#include "PPrintTaskListWindow.h"

#include "PTevCefView.h"
#include "PToolWindow.h"

#include "ui_PPrintTaskListWindow.h"

#include <QsLog.h>

#include <QCoreApplication>

PPrintTaskListWindow *PPrintTaskListWindow::instance = nullptr;

PPrintTaskListWindow::PPrintTaskListWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui_PPrintTaskListWindow)
{
    ui->setupUi(this);
    instance = this;
    PToolWindow::setUp(this, false);
}

PPrintTaskListWindow::~PPrintTaskListWindow()
{
    delete ui;
}

void PPrintTaskListWindow::showPrintListStatus()
{
    // Built from the program's folder, so the page does not depend on the working directory.
    const QString url = QCoreApplication::applicationDirPath() + QStringLiteral("/login/logTest.html");
    QStackedWidget *stack = ui->stackedWidget_cefHybridViewRegion;
    if (!m_cefView) {
        m_cefView = new PTevCefView(url, stack);
        m_cefView->setObjectName(QStringLiteral("PTevCefView"));
    }
    // addWidget makes the stack the owner of the view, so the destructor deletes only the form
    // object.
    stack->addWidget(m_cefView);
    stack->setCurrentWidget(m_cefView);
    QLOG_TRACE() << "updatePrintListStatus:" << stack->count();
}

void PPrintTaskListWindow::updatePrintListStatus(QString message)
{
    if (m_cefView)
        m_cefView->sendToWeb(message);
}
