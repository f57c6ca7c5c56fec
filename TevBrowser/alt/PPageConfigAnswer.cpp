/*
 * Answers a page's request for one setting. The short overload only picks the settings file; the
 * long one checks the request, looks up the key and builds the reply. Each check returns a null
 * QString at the first failure, so an empty result means refusal, while a setting that is not
 * found still gives a full reply with success true.
 */
#include "PPageConfigAnswer.h"

#include "PJsonUtil.h"
#include "PSettingsFile.h"
#include "QsLog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>

namespace PPageConfigAnswer {

QString answer(const QString &module, const QString &todo, const QString &param)
{
    // The path contains the organisation and application names, so these must be set before the
    // first call.
    return answer(module, todo, param,
                  QStandardPaths::writableLocation(QStandardPaths::DataLocation)
                      + QStringLiteral("/TevConfig.ini"));
}

QString answer(const QString &module, const QString &todo, const QString &param,
               const QString &settingsFile)
{
    if (module.isEmpty()) {
        QLOG_ERROR() << "module is Empty";
        return QString();
    }
    if (todo.isEmpty()) {
        QLOG_ERROR() << "todo is Empty";
        return QString();
    }
    if (param.isEmpty()) {
        QLOG_ERROR() << "param is Empty";
        return QString();
    }
    bool ok = false;
    const QJsonObject params = PJsonUtil::getJsonObj(param, &ok);
    if (!ok) {
        QLOG_ERROR() << "param json incorrect";
        return QString();
    }
    if (!params.contains(QStringLiteral("keyName"))) {
        QLOG_ERROR() << "'keyName' not exist";
        return QString();
    }
    const QJsonValue keyValue = params.value(QStringLiteral("keyName"));
    if (!keyValue.isString()) {
        QLOG_ERROR() << "'keyName' is not String";
        return QString();
    }
    const QString key = keyValue.toString();

    // QSettings keeps any name with a character besides "/" inside the group Main; a name of
    // slashes only would name the group itself, a top-level key, so it names nothing here.
    // Nothing is written.
    QString value;
    // "a/b" has one slash in three characters and reads /Main/a/b; "/" has one in one and is not
    // looked up. An empty name (0 < 0) is skipped too, and both end up with the fallback text
    // below.
    if (key.count(QLatin1Char('/')) < key.size())
        value = PSettingsFile::value(settingsFile, QStringLiteral("/Main/") + key).toString();
    if (value.isEmpty())
        value = QStringLiteral("fasle");

    QJsonObject data;
    data.insert(QStringLiteral("keyName"), key);
    // Inserted second on purpose to note: for a key that is itself "keyName" this replaces the
    // line above, leaving one member that holds the value.
    data.insert(key, value);
    const QJsonObject error{ { QStringLiteral("errorCode"), QString() },
                             { QStringLiteral("errorMsg"), QString() } };
    const QJsonObject reply{ { QStringLiteral("data"), data },
                             { QStringLiteral("error"), error },
                             { QStringLiteral("module"), module },
                             { QStringLiteral("success"), true },
                             { QStringLiteral("toDo"), todo } };
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

} // namespace PPageConfigAnswer
