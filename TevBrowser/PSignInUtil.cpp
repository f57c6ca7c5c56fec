/*
 * Works out from a cookie visit whether the user is signed in and under which id, and passes the
 * outcome on. Visited cookies are first filtered by domain into one text, which isLogin() and
 * decodeUserId() then examine. followCookieRead() uses that result to notify its caller and to
 * register or unregister the device, while the pipe message it returns carries the unfiltered
 * cookie string.
 */
#include "PSignInUtil.h"

#include "PInstallSettings.h"
#include "PMsgUtility.h"
#include "PVarloCloudRegister.h"
#include "QsLog.h"

#include <QByteArray>
#include <QDebug>
#include <QJsonObject>
#include <QRegularExpression>

QString PSignInUtil::warehouseCookieText(const QList<QCefCookie> &cookies)
{
    return warehouseCookieText(cookies, PInstallSettings::value(PInstallKeys::CookieDomain));
}

QString PSignInUtil::warehouseCookieText(const QList<QCefCookie> &cookies,
                                         const QString &cookieDomain)
{
    QString text;
    for (const QCefCookie &cookie : cookies) {
        // Every pair ends in "; ", the last one included. decodeUserId() relies on this, as it
        // drops the final character of its match.
        if (QCefView::isWarehouseCookieDomain(cookie.domain, cookieDomain))
            text += cookie.name + QLatin1Char('=') + cookie.value + QLatin1String("; ");
    }
    return text;
}

bool PSignInUtil::isLogin(const QString &cookieText)
{
    return cookieText.contains(QLatin1String("isLogin=true"), Qt::CaseInsensitive);
}

// Traced for "accountId=MTIz; ": the match stops at the space and is "accountId=MTIz;", 15
// characters with "=" at index 9, so 4 characters from index 10 give "MTIz", which decodes to
// "123". The search takes the first "=", so Base64 padding stays in the value. An empty value,
// "accountId=;", gives length 0 and an empty id.
QString PSignInUtil::decodeUserId(const QString &cookieText)
{
    static const QRegularExpression pattern(QStringLiteral("accountId=\\S+"));
    const QRegularExpressionMatch match = pattern.match(cookieText);
    if (!match.hasMatch()) {
        qDebug() << "no account";
        return QString();
    }
    const QString pair = match.captured(0);
    qDebug() << "accountId: " << pair;

    // The match runs up to the ";" that ends the pair; that last character is dropped.
    const int eq = pair.indexOf(QLatin1Char('='));
    const QString encoded = pair.mid(eq + 1, pair.size() - eq - 2);
    qDebug() << "base64" << encoded;
    if (encoded.isEmpty())
        return QString();

    QByteArray decoded = QByteArray::fromBase64(encoded.toLatin1());
    if (decoded.isEmpty())
        return QString();
    const int zero = decoded.indexOf('\0');
    if (zero >= 0)
        decoded.truncate(zero);
    const QString userId = QString::fromUtf8(decoded);
    qDebug() << "userId" << userId;
    return userId;
}

PSignInUtil::State PSignInUtil::fromCookies(const QList<QCefCookie> &cookies)
{
    return fromCookieText(warehouseCookieText(cookies));
}

PSignInUtil::State PSignInUtil::fromCookieText(const QString &cookieText)
{
    State state;
    state.signedIn = isLogin(cookieText);
    // The id is decoded only for a signed-in text, so a leftover account cookie alone yields no
    // user id.
    if (state.signedIn)
        state.userId = decodeUserId(cookieText);
    return state;
}

QString PSignInUtil::loginPipeMessage(const QString &cookieString)
{
    if (cookieString.isEmpty())
        return QString();
    QJsonObject data;
    data.insert(QStringLiteral("module"), QStringLiteral("login"));
    data.insert(QStringLiteral("toDo"), QStringLiteral("cookie"));
    data.insert(QStringLiteral("params"), cookieString);
    return PMsgUtility::generateJsonMsg(1, data);
}

// signedIn must hold a callable, since both branches call it, and it runs before the registration
// step. An undecodable id leaves storedUserId as it was and registers nothing. With an empty
// cookie domain setting no cookie passes the filter, so the read counts as signed out.
QString PSignInUtil::followCookieRead(const QString &cookieString, const QList<QCefCookie> &visited,
                                      QString &storedUserId,
                                      const std::function<void(bool)> &signedIn)
{
    // Only the warehouse system's own cookies decide: any other site could set these names.
    const QString warehouseCookies = warehouseCookieText(visited);
    if (!isLogin(warehouseCookies)) {
        signedIn(false);
        PVarloCloudRegister::instance()->deviceUnregister(storedUserId);
    } else {
        QLOG_ERROR() << "wms login";
        signedIn(true);
        const QString userId = decodeUserId(warehouseCookies);
        if (!userId.isEmpty()) {
            QLOG_ERROR() << "userId:" << userId;
            storedUserId = userId;
            PVarloCloudRegister::instance()->deviceRegister(storedUserId);
        }
    }
    return loginPipeMessage(cookieString);
}

// "a=1; b=2" becomes "a, b (8 characters)". Trimming removes the space after each semicolon, and
// the blank piece behind a final "; " has no name and is skipped.
QString PSignInUtil::cookieLogText(const QString &cookieString)
{
    QStringList names;
    const QStringList pairs = cookieString.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &pair : pairs) {
        const QString name = pair.section(QLatin1Char('='), 0, 0).trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return QStringLiteral("%1 (%2 characters)")
        .arg(names.join(QStringLiteral(", ")))
        .arg(cookieString.size());
}
