/*
 * Turns button clicks into two signals and leaves the action to the window's owner. Item buttons
 * send a fixed name through menuItemClicked(), and pageOfItem() translates some of those names
 * into a page address and tab title. The zoom buttons change m_zoomFactor, which zoomChanged()
 * then shows and reports, so label and signal agree.
 */
#include "PMoreToolsWindow.h"

#include "PInstallSites.h"
#include "PToolWindow.h"

#include "ui_PMoreToolsWindow.h"

namespace {
// 0.25 and its multiples are exact in binary, so repeated steps land exactly on the limits and on
// 1.0, and the comparisons with them need no tolerance.
constexpr double kZoomStep = 0.25;
constexpr double kZoomMin = 0.25;
constexpr double kZoomMax = 5.0;
} // namespace

PMoreToolsWindow::PMoreToolsWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui_PMoreToolsWindow)
{
    ui->setupUi(this);
    PToolWindow::setUp(this, true);
    // These connections are matched by text at run time: a renamed slot or button signal still
    // compiles, and the click then does nothing but log a warning.
    connect(ui->pushButton_devTool, SIGNAL(clicked()), this, SLOT(onDevToolBtnClicked()));
    connect(ui->pushButton_clearCookies, SIGNAL(clicked()), this, SLOT(onClearCookiesBtnClicked()));
    connect(ui->pushButton_FAQhelp, SIGNAL(clicked()), this, SLOT(onFAQhelpBtnClicked()));
    connect(ui->pushButton_zoomin, SIGNAL(clicked()), this, SLOT(onZoomInBtnClicked()));
    connect(ui->pushButton_zoomout, SIGNAL(clicked()), this, SLOT(onZoomOutBtnClicked()));
    connect(ui->pushButton_zoomReset, SIGNAL(clicked()), this, SLOT(onZoomResetBtnClicked()));
    connect(ui->pushButton_manual, SIGNAL(clicked()), this, SLOT(onManualBtnClicked()));
    connect(ui->pushButton_deviceTest, SIGNAL(clicked()), this, SLOT(onDeviceTestBtnClicked()));
    connect(ui->pushButton_videoRepair, SIGNAL(clicked()), this, SLOT(onVideoRepairBtnClicked()));
    m_zoomFactor = 1.0;
    // The label is set directly instead of through zoomChanged(), so that opening the menu emits
    // no zoom signal.
    ui->label_zoomPercent->setText(QStringLiteral("100%"));
}

PMoreToolsWindow::~PMoreToolsWindow()
{
    delete ui;
}

void PMoreToolsWindow::onDevToolBtnClicked()
{
    emit menuItemClicked(QStringLiteral("DevTool"));
}

void PMoreToolsWindow::onClearCookiesBtnClicked()
{
    emit menuItemClicked(QStringLiteral("ClearCookies"));
}

void PMoreToolsWindow::onFAQhelpBtnClicked()
{
    emit menuItemClicked(QStringLiteral("FAQhelp"));
}

void PMoreToolsWindow::onManualBtnClicked()
{
    emit menuItemClicked(QStringLiteral("Manual"));
}

void PMoreToolsWindow::onDeviceTestBtnClicked()
{
    emit menuItemClicked(QStringLiteral("DeviceTest"));
}

void PMoreToolsWindow::onVideoRepairBtnClicked()
{
    emit menuItemClicked(QStringLiteral("VideoRepair"));
}

void PMoreToolsWindow::onZoomInBtnClicked()
{
    if (m_zoomFactor <= kZoomMin)
        return;
    m_zoomFactor -= kZoomStep;
    zoomChanged();
}

void PMoreToolsWindow::onZoomOutBtnClicked()
{
    if (m_zoomFactor >= kZoomMax)
        return;
    m_zoomFactor += kZoomStep;
    zoomChanged();
}

void PMoreToolsWindow::onZoomResetBtnClicked()
{
    m_zoomFactor = 1.0;
    zoomChanged();
}

void PMoreToolsWindow::zoomChanged()
{
    // The label shows whole percent while the signal carries the factor: 1.25 gives "125%" and
    // emits 1.25.
    ui->label_zoomPercent->setText(QString::number(m_zoomFactor * 100, 'f', 0) + QLatin1Char('%'));
    emit menuItemZoom(m_zoomFactor);
}

bool PMoreToolsWindow::pageOfItem(const QString &eventName, QString *url, QString *title)
{
    // The names must equal the texts the slots emit. Addresses are held as functions, so they are
    // asked for at the time of the call and not when the table is built.
    static const struct
    {
        const char *item;
        QString (*url)();
        const char *title;
    } pages[] = {
        { "FAQhelp", &PInstallSites::faqUrl, "FAQ-Help" },
        { "Manual", &PInstallSites::manualUrl, "Manual" },
        { "DeviceTest", &PInstallSites::deviceTestUrl, "DeviceTest" },
        { "VideoRepair", &PInstallSites::videoRepairUrl, "VideoRepair" },
    };
    for (const auto &page : pages) {
        if (eventName == QLatin1String(page.item)) {
            *url = page.url();
            *title = QString::fromLatin1(page.title);
            return true;
        }
    }
    // "DevTool" and "ClearCookies" end here because they have no row; *url and *title are left
    // unchanged. Both pointers must be valid when a row matches.
    return false;
}
