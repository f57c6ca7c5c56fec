#pragma once

// Command-line switches the browser process gives the renderer processes it starts.

#include <QString>
#include <QStringList>

namespace tevcef {

constexpr char RendererProcessType[] = "renderer";
constexpr char TypeSwitch[] = "--type=";
constexpr char ChannelSwitch[] = "--renderer-channel=";
// How long a renderer waits to reach the browser process's channel.
constexpr int ConnectTimeoutMs = 10000;

struct ProcessSwitches
{
    QString type; // empty: no child-process type requested
    QString channel; // local socket path of the channel

    static ProcessSwitches parse(int argc, char **argv);
    static QStringList rendererArguments(const QString &channel);
};

} // namespace tevcef
