#pragma once

#include "QCefView.h"

#include <QList>
#include <QString>

#include <functional>

// The warehouse system's sign-in as the page cookies tell it. Only the cookies the warehouse
// system set count (QCefView::isWarehouseCookieDomain): a page of any other site cannot sign a
// user in or choose the user id. The test and the decoding work on a cookie text of
// "name=value; " pairs.
class PSignInUtil
{
public:
    struct State
    {
        bool signedIn = false;
        QString userId; // empty when there is no decodable account cookie
    };

    // The "name=value; " text of the warehouse system's cookies, in the visit's order; empty
    // when the cookie domain setting is empty.
    static QString warehouseCookieText(const QList<QCefCookie> &cookies);
    static QString warehouseCookieText(const QList<QCefCookie> &cookies, const QString &cookieDomain);

    // "isLogin=true" anywhere in the text, in any letter case.
    static bool isLogin(const QString &cookieText);
    // The id of the first "accountId=" pair: its value up to the pair's last character (the
    // ";" that ends it), base64-decoded, cut at a zero byte, read as UTF-8. Empty when there is
    // no such pair or nothing decodes.
    static QString decodeUserId(const QString &cookieText);

    // Sign-in and user id from the warehouse system's cookies of a visit.
    static State fromCookies(const QList<QCefCookie> &cookies);
    static State fromCookieText(const QString &cookieText);

    // What the log may say of a cookie string: the cookie names and the string's length, never
    // a value (session and account cookies are credentials).
    static QString cookieLogText(const QString &cookieString);

    // The login pipe message (type 1) that carries a cookie read's whole cookie string:
    // {"module":"login","toDo":"cookie","params":cookieString}. Empty for an empty string.
    static QString loginPipeMessage(const QString &cookieString);

    // One cookie read, as the tab contents managers follow it, from the warehouse system's
    // cookies among the visited ones: without the sign-in, signedIn(false) and the stored id
    // unregistered; with it, "wms login", signedIn(true), and a decodable id stored and
    // registered (PVarloCloudRegister keeps each direction to once per 600 s). Returns the login
    // pipe message of the whole cookie string.
    static QString followCookieRead(const QString &cookieString, const QList<QCefCookie> &visited,
                                    QString &storedUserId,
                                    const std::function<void(bool)> &signedIn);
};
