/*
 * Passes start-up settings from the browser process to a renderer as text and reads them back.
 * parse takes apart what rendererArguments builds, and startInfoOf decodes the value part of what
 * startInfoEntry builds. Each pair must keep the same prefixes, stream version and Base64 form on
 * both sides.
 */
#include "wire/ProcessSwitches.h"

#include "wire/BridgeWire.h"

#include <QDataStream>

namespace tevcef {

ProcessSwitches ProcessSwitches::parse(int argc, char **argv)
{
    ProcessSwitches switches;
    for (int i = 1; i < argc && argv; ++i) {
        if (!argv[i])
            continue;
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // sizeof counts the closing zero byte: for "--type=renderer" it gives 8, and mid(7) leaves
        // "renderer". A frame limit that is no number becomes 0, as if not given.
        if (arg.startsWith(QLatin1String(TypeSwitch)))
            switches.type = arg.mid(int(sizeof(TypeSwitch)) - 1);
        else if (arg.startsWith(QLatin1String(ChannelSwitch)))
            switches.channel = arg.mid(int(sizeof(ChannelSwitch)) - 1);
        else if (arg.startsWith(QLatin1String(FrameLimitSwitch)))
            switches.frameLimit = arg.mid(int(sizeof(FrameLimitSwitch)) - 1).toUInt();
    }
    return switches;
}

QStringList ProcessSwitches::rendererArguments(const QString &channel)
{
    return { QLatin1String(TypeSwitch) + QLatin1String(RendererProcessType),
             QLatin1String(ChannelSwitch) + channel,
             QLatin1String(FrameLimitSwitch) + QString::number(wire::Limits::frameLimit) };
}

QString ProcessSwitches::startInfoEntry(const ListValueImpl &info)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    wire::writeList(out, info);
    return QLatin1String(StartInfoVariable) + QLatin1Char('=') + QString::fromLatin1(bytes.toBase64());
}

CefRefPtr<ListValueImpl> ProcessSwitches::startInfoOf(const QByteArray &value)
{
    // fromBase64 skips invalid characters by default, so damage shows only when the list cannot be
    // read or bytes are left over.
    const QByteArray bytes = QByteArray::fromBase64(value);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_15);
    CefRefPtr<ListValueImpl> info = wire::readList(in, 1);
    return info && in.atEnd() ? info : nullptr;
}

} // namespace tevcef
