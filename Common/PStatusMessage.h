#pragma once

#include <QJsonObject>
#include <QString>

// A peripheral status, as the status panel reads it from JSON:
//   "businessType" (integer; 0 when absent), "status" (integer; -999 when absent),
//   "errorDescription" (text for the user), "solution" (advice; may be empty).
struct PStatusMessage
{
    enum BusinessType {
        UnknownModule = 0,
        PrintModule = 1,
        ScaleModule = 2,
        SpeechModule = 3,
        VideoModule = 5,
        ScannerModule = 22,
    };
    static constexpr int NoStatus = -999;

    int businessType = UnknownModule;
    int status = NoStatus;
    QString errorDescription;
    QString solution;

    QJsonObject toJson() const;
    static PStatusMessage fromJson(const QJsonObject &object);
};
