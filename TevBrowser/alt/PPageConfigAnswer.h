#pragma once

#include <QString>

// The page reply to a page message of module "config": the value of "/Main/" + params' "keyName"
// in the per-user settings file "TevConfig.ini", read only. The reply is compact JSON
// {"data":{"keyName":k,k:value},"error":{"errorCode":"","errorMsg":""},"module":..,
// "success":true,"toDo":..}; a missing or empty value is answered as "fasle" (the pages expect
// that text). A message that fails a check is logged and answered with the empty text.
namespace PPageConfigAnswer {

QString answer(const QString &module, const QString &todo, const QString &param);
// The same from the given settings file.
QString answer(const QString &module, const QString &todo, const QString &param,
               const QString &settingsFile);

} // namespace PPageConfigAnswer
