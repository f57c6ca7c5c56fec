#pragma once

#include <QMainWindow>
#include <QString>

class Ui_PMoreToolsWindow;

// Floating menu of further tools: six items reported by name, and a page-zoom row with the
// menu's own zoom factor (1.0 is 100 %, steps of 0.25 from 0.25 to 5.0). Its owner acts on both.
class PMoreToolsWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit PMoreToolsWindow(QWidget *parent);
    ~PMoreToolsWindow() override;

    // The page a menu item opens in a new page tab ("FAQhelp", "Manual", "DeviceTest",
    // "VideoRepair"): its address and tab title. False for the other items.
    static bool pageOfItem(const QString &eventName, QString *url, QString *title);

signals:
    // "DevTool", "ClearCookies", "FAQhelp", "Manual", "DeviceTest" or "VideoRepair".
    void menuItemClicked(QString);
    // The new zoom factor (not a percentage, despite the name).
    void menuItemZoom(double percent);

public slots:
    void onDevToolBtnClicked();
    void onClearCookiesBtnClicked();
    void onFAQhelpBtnClicked();
    void onZoomInBtnClicked();
    void onZoomOutBtnClicked();
    void onZoomResetBtnClicked();
    void onManualBtnClicked();
    void onDeviceTestBtnClicked();
    void onVideoRepairBtnClicked();

private:
    void zoomChanged();

    Ui_PMoreToolsWindow *ui;
    double m_zoomFactor = 1.0;
};
