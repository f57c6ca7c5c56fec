#pragma once

#include "QsLogLevel.h"

#include <QString>

#include <future>

class QTranslator;

// The main program's start-up steps, each usable on its own (tests call them one by one);
// PBrowserProgram runs them in order.
namespace PStartup {

inline constexpr const char *kApplicationVersion = "2.0.0.8";

// Application name "TEV", organisation "mendra", the organisation domain (installation
// setting App/OrganizationDomain) and the version; the child-process program sets the same
// names, so both find the same shared data folder.
void setApplicationNames();
// The forms name the Windows UI font "微软雅黑"; where it is not installed, its Linux
// counterpart "WenQuanYi Micro Hei" stands in for it in every locale (otherwise Latin text falls
// back to a wider font and no longer fits the forms' fixed widths).
void substituteFonts();
// Connects to the session bus on a thread of its own and returns at once. The toolkit asks for
// the bus on this thread while the first windows are built (its accessibility check, the tray
// icon) and waits for the connection there; made ahead, its milliseconds (without a bus address
// libdbus first tries to start a bus) run beside the rest of the start-up. The result says
// whether the bus was reached; nobody has to wait for it.
std::shared_future<bool> connectSessionBusAhead();
// Loads the image format plugins on a thread of its own and returns at once. The first image
// the window's form reads has the toolkit load every installed plugin (the SVG one with its
// library) to ask whether it reads that format; loaded ahead, that runs beside the rest of the
// start-up and the form finds them loaded.
std::shared_future<void> loadImageFormatsAhead();
// The shared data folder and the settings file "TevConfig.ini" in it.
QString dataFolder();
QString settingsFilePath();
// One value of "TevConfig.ini" as text, opened for this read and closed at once; empty when
// the file or the key is missing or the file cannot be read (PSettingsFile).
QString settingsValue(const QString &key);

// The shared data folder and the cache folder with their organisation's folders, created or
// tightened to 0700: only the user may read what the program keeps there.
void makePrivateFolders();

// Removes the files "BrowserRender_*.log" directly in the folder (no links, no subfolders);
// failures are ignored.
void removeOldRendererLogs(const QString &folder);

// Trace for exactly "TRACE" in "/Main/LogLevel", Error otherwise.
QsLogging::Level logLevelSetting();
// The logger's level, then its rotating file "Browser.log" and the standard error output; the
// settings files' reports kept until the log existed go into the file.
void setUpLogging();

// Loads ":/language/i18n/TevBrowser_<localeName>.qm"; true when it exists.
bool loadTranslation(QTranslator &translator, const QString &localeName);

// TEV_VERSION, YOMA and YOMA_URL when unset or empty, BROWSER_VERSION always.
void setChildEnvironment();
// "VARLO_ENV", or "/Main/env" when that is unset or empty, handed to PEnvUtil::setEnv; the
// text handed over.
QString chooseServerEnvironment();

// File names become bytes through the locale codec: it stays the system's (UTF-8 here) rather
// than GB18030, which would store every non-ASCII name under other bytes. True when it is
// UTF-8.
bool keepLocaleCodec();

// Starts the companion program detached; a missing program goes unnoticed.
void startCompanion();

} // namespace PStartup
