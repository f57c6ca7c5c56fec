#pragma once

// Command-line switches and the environment the browser process gives the renderer processes it
// starts.

#include "common/CefValuesImpl.h"

#include <QString>
#include <QStringList>

namespace tevcef {

constexpr char RendererProcessType[] = "renderer";
constexpr char TypeSwitch[] = "--type=";
constexpr char ChannelSwitch[] = "--renderer-channel=";
// The browser process's frame limit (wire::Limits), which the renderer's frames keep to.
constexpr char FrameLimitSwitch[] = "--renderer-frame-limit=";
// How long a renderer waits to reach the browser process's channel.
constexpr int ConnectTimeoutMs = 10000;
// The renderer's start information when the browser process has it at the renderer's start (a
// value list); without this variable it comes later, as a frame on the channel. In the
// environment, which only the user's own processes can read, not on the command line.
constexpr char StartInfoVariable[] = "TEV_RENDERER_START_INFO";

struct ProcessSwitches
{
    QString type; // empty: no child-process type requested
    QString channel; // local socket path of the channel
    quint32 frameLimit = 0; // 0: not given

    static ProcessSwitches parse(int argc, char **argv);
    // The renderer's arguments, with the current frame limit.
    static QStringList rendererArguments(const QString &channel);
    // The environment entry ("NAME=value") that carries the start information, and the
    // information it carries (null when the text is damaged).
    static QString startInfoEntry(const ListValueImpl &info);
    static CefRefPtr<ListValueImpl> startInfoOf(const QByteArray &value);
};

} // namespace tevcef
