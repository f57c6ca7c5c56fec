#pragma once

// Command-line switches the browser process gives the renderer processes it starts.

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

struct ProcessSwitches
{
    QString type; // empty: no child-process type requested
    QString channel; // local socket path of the channel
    quint32 frameLimit = 0; // 0: not given

    static ProcessSwitches parse(int argc, char **argv);
    // The renderer's arguments, with the current frame limit.
    static QStringList rendererArguments(const QString &channel);
};

} // namespace tevcef
