#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

namespace Ui {
class PNetDiagnosisWindow;
}

// Frameless, always-on-top window that shows the results of the eight network checks as one
// text: for each check a header line and either the placeholder or the check's output. It runs
// nothing itself; results arrive one check at a time through updateContent.
class PNetDiagnosisWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit PNetDiagnosisWindow(QWidget *parent);
    ~PNetDiagnosisWindow() override;

    // The window constructed last; null before the first and after its destruction.
    static PNetDiagnosisWindow *instance;

    // Shows the placeholders again and resets every check.
    void clearContent();
    // True while some but not all checks are done; otherwise resets the checks and returns false.
    bool isProcessing();
    // Puts one check's output into its section and shows the text.
    void updateContent(QString tag, QString command, QStringList result);

    // The text last built from the sections.
    QString shownText() const { return m_shownText; }

private:
    static constexpr int kChecks = 8;
    void resetSections();
    QString buildText() const;

    Ui::PNetDiagnosisWindow *ui;
    QString m_initialText;
    QString m_shownText;
    QString m_headers[kChecks];
    QString m_bodies[kChecks];
};
