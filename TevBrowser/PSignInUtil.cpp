#include "PSignInUtil.h"

#include "PInstallSettings.h"

#include <QByteArray>
#include <QDebug>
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
        if (QCefView::isWarehouseCookieDomain(cookie.domain, cookieDomain))
            text += cookie.name + QLatin1Char('=') + cookie.value + QLatin1String("; ");
    }
    return text;
}

bool PSignInUtil::isLogin(const QString &cookieText)
{
    return cookieText.contains(QLatin1String("isLogin=true"), Qt::CaseInsensitive);
}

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
    if (state.signedIn)
        state.userId = decodeUserId(cookieText);
    return state;
}
