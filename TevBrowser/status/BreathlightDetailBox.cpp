/*
 * Builds the bubble for one device and lets a state flag decide whether it can appear at all. The
 * role picks the icon and the default title from a table; state, texts and arrow side are set
 * separately by the setters. A click on the icon or the title passes the detail text on through
 * meetQuestion, and losing activation hides the bubble.
 */
#include "BreathlightDetailBox.h"

#include "PlatformWindow.h"
#include "ui_BreathlightDetailBox.h"

#include <QDebug>
#include <QEvent>
#include <QIcon>

namespace {

struct RoleLook
{
    BreathlightRole role;
    const char *icon;
    const char *title;
};

// A role without a row here makes setLightRole() do nothing.
const RoleLook kRoleLooks[] = {
    {BreathlightVideo, ":/browser/resources/sketch/header/video_error.png", "视频连接异常"},
    {BreathlightPrinter, ":/browser/resources/sketch/header/printer_error.png", "打印异常"},
    {BreathlightSpeech, ":/browser/resources/sketch/header/voice_error.png", "语音异常"},
    {BreathlightScale, ":/browser/resources/sketch/header/weighing_error.png", "电子秤异常"},
    {BreathlightScanner, ":/browser/resources/sketch/header/scanner_error.png", "扫描仪异常"},
};

const char kArrowLeftStyle[] =
    "border-image: url(:/browser/resources/sketch/header/breathlight_error_detail.png);";
const char kArrowRightStyle[] =
    "border-image: url(:/browser/resources/sketch/header/breathlight_error_detail_rotate.png);";

} // namespace

BreathlightDetailBox::BreathlightDetailBox(BreathlightRole role, QWidget *parent)
    : QMainWindow(parent), ui(new Ui::BreathlightDetailBox), m_role(role)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setWindowOpacity(1.0);
    // On Windows a translucent top-level window has to be frameless, so this relies on the flags
    // set above.
    setAttribute(Qt::WA_TranslucentBackground);
    PlatformWindow::clipTranslucent(this);
    setLightRole(role);
    ui->widget_error->setToolTip(QStringLiteral("有问题就上Halvi"));
    installEventFilter(this);
    connect(ui->pushButton_errIcon, SIGNAL(clicked(bool)), this, SLOT(onAskQuestion()));
    connect(ui->pushButton_errTitle, SIGNAL(clicked(bool)), this, SLOT(onAskQuestion()));
    // Polished now: a bubble set before the first show was otherwise painted with the form's one.
    ensurePolished();
}

BreathlightDetailBox::~BreathlightDetailBox()
{
    // Frees only the form's record of pointers; the widgets themselves are children of this window
    // and go with it.
    delete ui;
}

// A known role also overwrites a title set earlier through setTitle(); an unknown one keeps role,
// icon and title.
void BreathlightDetailBox::setLightRole(BreathlightRole role)
{
    for (const RoleLook &look : kRoleLooks) {
        if (look.role == role) {
            m_role = role;
            ui->pushButton_errIcon->setIcon(QIcon(QString::fromUtf8(look.icon)));
            ui->pushButton_errTitle->setText(QString::fromUtf8(look.title));
            return;
        }
    }
}

void BreathlightDetailBox::setArrowDirection(bool arrowOnLeft)
{
    ui->widget_main->setStyleSheet(
        QString::fromLatin1(arrowOnLeft ? kArrowLeftStyle : kArrowRightStyle));
}

// Only records the state: a bubble already on screen stays until something hides it.
void BreathlightDetailBox::setAbnormal(bool abnormal)
{
    m_abnormal = abnormal;
}

bool BreathlightDetailBox::isAbnormal() const
{
    return m_abnormal;
}

void BreathlightDetailBox::setTitle(const QString &title)
{
    ui->pushButton_errTitle->setText(title);
}

void BreathlightDetailBox::setErrorDetail(const QString &detail)
{
    ui->textBrowser_errInfo->setPlainText(detail);
}

void BreathlightDetailBox::setErrorInfo(const QString &title, const QString &detail)
{
    setTitle(title);
    setErrorDetail(detail);
}

// show() and hide() both arrive here. For a normal device show() passes true, true && false gives
// false, and the call ends as a hide; so setAbnormal(true) has to come before show().
void BreathlightDetailBox::setVisible(bool visible)
{
    QMainWindow::setVisible(visible && m_abnormal);
}

void BreathlightDetailBox::onAskQuestion()
{
    const QString question = ui->textBrowser_errInfo->toPlainText();
    hide();
    if (QWidget *panel = parentWidget())
        panel->hide();
    qDebug() << "onAsk question" << question;
    // When the receivers run, the bubble and its panel are already hidden.
    emit meetQuestion(question);
}

bool BreathlightDetailBox::eventFilter(QObject *watched, QEvent *event)
{
    // The constructor installed the box as its own filter; returning true keeps the deactivation
    // from reaching the window's normal handling.
    if (watched == this && event->type() == QEvent::WindowDeactivate) {
        hide();
        return true;
    }
    return false;
}
