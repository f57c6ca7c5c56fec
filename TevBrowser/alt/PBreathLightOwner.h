#pragma once

#include "PBrowserTabItemX.h"

#include <QPoint>
#include <QString>

class PDoubleClickedButton;
class QPushButton;
class QWidget;

// What the toolbar status-light controller (PBreathLightWrapper) needs of the window that owns
// it, its object parent: the toolbar's buttons, the window's position, hiding the window's
// pop-ups and opening a tab.
class PBreathLightOwner
{
public:
    // The toolbar widgets; all null once the owner's form is gone.
    struct Toolbar
    {
        QWidget *opContainer = nullptr; // "BrowserOpContainer"
        QWidget *toolList = nullptr;    // "toolList", the buttons' parent
        QPushButton *weighing = nullptr;
        QPushButton *scanner = nullptr;
        QPushButton *speech = nullptr;
        QPushButton *setting = nullptr;
        QPushButton *netDiag = nullptr;
        PDoubleClickedButton *printer = nullptr;
        PDoubleClickedButton *video = nullptr;

        bool isComplete() const
        {
            return opContainer && toolList && weighing && scanner && speech && setting && netDiag
                && printer && video;
        }
    };

    virtual Toolbar breathLightToolbar() const = 0;
    // The owner window's position on the screen.
    virtual QPoint breathLightOwnerPos() const = 0;
    // Hides the owner's own pop-ups, then the controller's windows.
    virtual void hideAllFloatWindow() = 0;
    // Hides the controller's windows.
    virtual void hideBreathLightWindow() = 0;
    virtual void addBrowser(QString strUrl, PBrowserTabItemX::TabType type, QString title,
                            bool active) = 0;

protected:
    ~PBreathLightOwner() = default;
};
