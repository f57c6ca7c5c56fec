#pragma once

#include <QWidget>

// Window services that the macOS build gets from AppKit: a window without the system's title bar
// whose own header takes its place, and the observers that restore that look after full screen.
namespace PlatformWindow {

// Removes the system title bar and buttons (Qt::FramelessWindowHint) without hiding a shown
// window; the window stays resizable from its edges (a press within edgeMargin() pixels of an
// edge starts the window system's resize) and its header moves it. A translucent window gets
// clipTranslucent(). Calling it again re-applies the look.
void setFrameless(QWidget *window);
// The same for the top-level widget of a native window id (QWidget::winId()); unknown ids are
// ignored.
void setFrameless(WId view);

// Clips a window with Qt::WA_TranslucentBackground, whenever it is shown, resized or changes
// state where no compositing manager runs, to its mostly opaque pixels, so that its transparent
// corners never show black; with a compositor it is left unclipped. For translucent pop-ups and
// tool windows that keep their own flags; calling it again re-clips a shown window. Any widget
// stands for its top-level window.
void clipTranslucent(QWidget *window);

// Width of the band along each edge that starts a resize.
int edgeMargin();

// Whenever any top-level window of the program leaves full screen, writes "Notification
// received!" to the debug output and re-applies setFrameless() to the given window. The observers
// live as long as the application object.
void addFullScreenObservers(QWidget *window);

// Whether a compositing manager runs on the display (X11: the owner of _NET_WM_CM_S<screen>).
// False off X11. GUI thread only.
bool isCompositing();

} // namespace PlatformWindow
