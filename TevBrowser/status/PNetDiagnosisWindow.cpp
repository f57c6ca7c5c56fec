/*
 * Keeps a header and a body per check and rebuilds the whole text from them when a result arrives.
 * A check counts as done once its body differs from the placeholder, so there are no separate
 * flags. resetSections puts all sections back and thereby starts a new round.
 */
#include "PNetDiagnosisWindow.h"

#include "PlatformWindow.h"
#include "ui_PNetDiagnosisWindow.h"

namespace {

// Display order.
const char *const kTags[] = {"PING GATEWAY", "PING DNS1", "PING DNS2", "PING DN",
                             "ARP",          "NSLOOKUP1", "NSLOOKUP2", "TRACERT"};
const QLatin1String kPlaceholder("Processing .......");
const QLatin1String kLineEnd("\r\n");

QString initialHeader(int check)
{
    return QStringLiteral("------ %1 ------\r\n").arg(QLatin1String(kTags[check]));
}

QString initialBody()
{
    return kPlaceholder + kLineEnd;
}

} // namespace

PNetDiagnosisWindow *PNetDiagnosisWindow::instance = nullptr;

PNetDiagnosisWindow::PNetDiagnosisWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::PNetDiagnosisWindow)
{
    static_assert(sizeof(kTags) / sizeof(kTags[0]) == kChecks, "one tag per check");
    resetSections();
    ui->setupUi(this);
    instance = this;
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowStaysOnTopHint);
    setWindowOpacity(1.0);
    setAttribute(Qt::WA_TranslucentBackground);
    PlatformWindow::clipTranslucent(this);
    ui->textEdit->setReadOnly(true);
    m_initialText = buildText();
    m_shownText = m_initialText;
    ui->textEdit->setPlainText(m_shownText);
}

PNetDiagnosisWindow::~PNetDiagnosisWindow()
{
    // A newer window may have taken over the pointer; destroying an older one must leave it alone.
    if (instance == this)
        instance = nullptr;
    delete ui;
}

void PNetDiagnosisWindow::resetSections()
{
    for (int i = 0; i < kChecks; ++i) {
        m_headers[i] = initialHeader(i);
        m_bodies[i] = initialBody();
    }
}

QString PNetDiagnosisWindow::buildText() const
{
    QString text;
    for (int i = 0; i < kChecks; ++i)
        text += m_headers[i] + m_bodies[i];
    return text;
}

void PNetDiagnosisWindow::clearContent()
{
    ui->textEdit->setPlainText(m_initialText);
    resetSections();
}

// With 3 of 8 bodies filled it returns true and changes nothing; with 0 or 8 it resets the
// sections, while the text field keeps what it shows. So it is not a plain query: calling it ends
// a finished round.
bool PNetDiagnosisWindow::isProcessing()
{
    int done = 0;
    for (const QString &body : m_bodies) {
        if (body != initialBody())
            ++done;
    }
    if (done > 0 && done < kChecks)
        return true;
    resetSections();
    m_shownText = buildText();
    return false;
}

void PNetDiagnosisWindow::updateContent(QString tag, QString command, QStringList result)
{
    QString output = result.join(QString());
    // Each replace is a single pass from the left: five line breaks in a row become three here,
    // and the next replace makes them one.
    output.replace(QLatin1String("\r\n\r\n"), kLineEnd);
    output.replace(QLatin1String("\r\n\r\n\r\n"), kLineEnd);
    if (output.startsWith(kLineEnd))
        output.remove(0, kLineEnd.size());

    for (int i = 0; i < kChecks; ++i) {
        const QString checkTag = QLatin1String(kTags[i]);
        if (tag == checkTag) {
            // Tag "ARP" with command "arp -a" turns the header into "------ ARP(arp -a) ------".
            m_headers[i].replace(checkTag, checkTag + QLatin1Char('(') + command + QLatin1Char(')'));
            // Takes effect only while the placeholder is there, so a second result for the same
            // check leaves the body unchanged until a reset.
            m_bodies[i].replace(kPlaceholder, output);
            break;
        }
    }
    m_shownText = buildText();
    ui->textEdit->setPlainText(m_shownText);
}
