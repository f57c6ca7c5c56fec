// Two GETs of one URL through PCurl in a process of its own, for PCurlTest:
//
//     common_curl_probe <url>
//
// Standard output: "mapped: yes|no", whether libcurl is in the process, before the first
// transfer (a PCurl made already) and after the last; "result: <code> <reply>" for each
// transfer; "log: <line>" for every line the log receives (Error level, as in the programs).
#include "PCurl.h"
#include "ProbeOutput.h"
#include "QsLog.h"
#include "QsLogDest.h"

#include <QFile>


namespace {

void printMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    const bool mapped = maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libcurl.so");
    printLine(QStringLiteral("mapped: ") + (mapped ? "yes" : "no"));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::Error);
    QsLogging::Logger::instance().addDestination(
        QsLogging::DestinationFactory::MakeFunctorDestination(toLog));
    const QString url = QString::fromLocal8Bit(argv[1]);
    PCurl first;
    printMapped();
    for (int transfer = 0; transfer < 2; ++transfer) {
        PCurl second;
        PCurl &curl = transfer == 0 ? first : second;
        QString reply;
        const CURLcode code = curl.get(url, reply, 10);
        printLine(QStringLiteral("result: %1 %2").arg(static_cast<int>(code)).arg(reply));
    }
    printMapped();
    return 0;
}
