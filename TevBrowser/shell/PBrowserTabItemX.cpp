#include "PBrowserTabItemX.h"

#include "PResizeNotifyWidget.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextDocument>

namespace {

const char *const kWhiteLook
    = "QWidget{border-image: url(:/newImage/resources/tabpage0_white.png);background: transparent;}";
const char *const kSelectedLook
    = "QWidget{border-image: url(:/newImage/resources/tabpage0_white.png);background: "
      "transparent;background-repeat:no-repeat;background-position:center;}QToolTip{color:black;}";
const char *const kUnselectedLook
    = "QWidget{border-image: url(:/newImage/resources/tabpage0_gray.png);background: "
      "transparent;background-repeat:no-repeat;background-position:center;}QToolTip{color:black;}";
const char *const kHoverLook
    = "QWidget{background-color:rgb(191, 222, 246);border-image: "
      "url(:/newImage/resources/tabpage0_white.png);background: "
      "transparent;background-repeat:no-repeat;background-position:center;}QToolTip{color:black;}";
const char *const kLeaveLook
    = "QWidget{background-color:rgb(219, 224, 231);border-image: "
      "url(:/newImage/resources/tabpage0_gray.png);background: "
      "transparent;background-repeat:no-repeat;background-position:center;}QToolTip{color:black;}";

// The image of a strip button (add, back, right).
QString buttonImage(PBrowserTabItemX::TabType type)
{
    switch (type) {
    case PBrowserTabItemX::AddButton:
        return QStringLiteral("add_01.png");
    case PBrowserTabItemX::BackButton:
        return QStringLiteral("back.png");
    default:
        return QStringLiteral("right.png");
    }
}

bool isTab(PBrowserTabItemX::TabType type)
{
    return type == PBrowserTabItemX::PageTab || type == PBrowserTabItemX::HomeTab;
}

bool isButton(PBrowserTabItemX::TabType type)
{
    return type >= PBrowserTabItemX::AddButton;
}

// A tool tip shows rich text when the text looks like markup; a page's title must not.
QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

} // namespace

PBrowserTabItemX::PBrowserTabItemX(QWidget *parent, TabType type, QString title)
    : QWidget(parent), type(type), title(title)
{
    setMaximumSize(MaxWidth, MaxHeight);
    setMinimumSize(30, MaxHeight);
    qDebug() << "tabItem size" << width() << height();
    setStyleSheet(QString::fromLatin1(kWhiteLook));

    layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->addStretch();

    label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral(
        "QWidget{border-image:url();}QLabel{text-align:left; color: black; font: 10pt \"微软雅黑\";}"));
    layout->addWidget(label);

    if (this->title.isEmpty() && (type == HomeTab || type == PageTab))
        this->title = defaultTitle(type);

    if (type == PageTab) {
        closeButton = new QPushButton(this);
        closeButton->hide();
        closeButton->setStyleSheet(QStringLiteral(
            "QWidget{border-image:url();}QPushButton{border:none;background-image:url(:/newImage/"
            "resources/close_02.png);background-repeat:no-repeat;background-position:center}"
            "QPushButton:hover{background-image:url(:/newImage/resources/close_03.png);}"));
        connect(closeButton, SIGNAL(clicked(bool)), this, SLOT(onCloseBtnClicked()));
        layout->addWidget(closeButton);
        qDebug() << "pCloseBtn size" << closeButton->size();
        qDebug() << "pCloseBtn pos" << closeButton->pos();
    }

    setToolTip(plainToolTip(this->title));
    adjustLabelWidth();
    label->setText(this->title);

    layout->addStretch();
    setFocusPolicy(Qt::NoFocus);
    // A style sheet set on a widget not yet polished can keep the rules of the one before it
    // (the layout has asked the style already); polished, every later look applies.
    ensurePolished();
}

QString PBrowserTabItemX::defaultTitle(TabType type, const QLocale &locale)
{
    const bool chinese = locale.language() == QLocale::Chinese;
    if (type == HomeTab)
        return chinese ? QStringLiteral("主页") : QStringLiteral("Home");
    if (type == PageTab)
        return chinese ? QStringLiteral("新的标签页") : QStringLiteral("New Tab");
    return QString();
}

void PBrowserTabItemX::changeSize(int w, int h)
{
    const QSize size(qMin(w, MaxWidth), qMin(h, MaxHeight));
    resize(size);
    setFixedSize(size);
}

void PBrowserTabItemX::setSelected(bool selected)
{
    this->selected = selected;
    if (!isTab(type))
        return;
    setStyleSheet(QString::fromLatin1(selected ? kSelectedLook : kUnselectedLook));
    if (closeButton)
        closeButton->setVisible(selected);
}

void PBrowserTabItemX::setText(const QString &text)
{
    if (type != PageTab)
        return;
    title = text;
    setToolTip(plainToolTip(text));
    label->setText(text);
}

void PBrowserTabItemX::setUrl(const QString &url)
{
    if (isTab(type))
        this->url = url;
}

void PBrowserTabItemX::adjustLabelWidth()
{
    applyLabelWidth(width());
}

void PBrowserTabItemX::applyLabelWidth(int width)
{
    const int labelWidth = qMax(0, width * 6 / 10 - 30);
    label->setMaximumSize(labelWidth, MaxHeight);
    label->setVisible(labelWidth > 0);
}

void PBrowserTabItemX::onCloseBtnClicked()
{
    emit closeClicked();
}

void PBrowserTabItemX::mousePressEvent(QMouseEvent *event)
{
    emit clicked();
    // Left unhandled, so the press travels on to the window (which starts a drag).
    QWidget::mousePressEvent(event);
}

void PBrowserTabItemX::mouseDoubleClickEvent(QMouseEvent *event)
{
    emit doubleClicked();
    event->accept();
}

void PBrowserTabItemX::enterEvent(QEvent *event)
{
    if (isTab(type)) {
        if (!selected)
            setStyleSheet(QString::fromLatin1(kHoverLook));
    } else if (isButton(type)) {
        setStyleSheet(QStringLiteral("QWidget{background-color:rgb(219, 224, 231);background-image:"
                                     "url(:/images/resources/%1);background-repeat:no-repeat;"
                                     "background-position:center;}")
                          .arg(buttonImage(type)));
    }
    QWidget::enterEvent(event);
}

void PBrowserTabItemX::leaveEvent(QEvent *event)
{
    if (isTab(type)) {
        if (!selected)
            setStyleSheet(QString::fromLatin1(kLeaveLook));
    } else if (isButton(type)) {
        setStyleSheet(QStringLiteral("QWidget{background-image:url(:/images/resources/%1);"
                                     "background-repeat:no-repeat;background-position:center;}")
                          .arg(buttonImage(type)));
    }
    QWidget::leaveEvent(event);
}

void PBrowserTabItemX::paintEvent(QPaintEvent *)
{
    paintStyleSheetBackground(this);
}

void PBrowserTabItemX::resizeEvent(QResizeEvent *event)
{
    applyLabelWidth(event->size().width());
    qDebug() << "PBrowserTabItemX size" << event->size();
    QWidget::resizeEvent(event);
}
