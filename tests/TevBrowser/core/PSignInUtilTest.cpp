/*
 * Checks how the sign-in state is derived from browser cookies. Cookies of the configured domain
 * are joined into one text of "name=value; " pieces, that text is searched for the login flag and
 * the first account, and the account value is decoded from Base64 into the user id. The tests take
 * the text step and the domain filter separately, then both together, and last the form of the
 * cookies that goes to the log.
 */
#include "PSignInUtil.h"

#include "ScopedEnv.h"

#include <gtest/gtest.h>

namespace {

QString b64(const QByteArray &raw)
{
    return QString::fromLatin1(raw.toBase64());
}

TEST(PSignInUtilTest, SignInAndUserIdFromACookieText)
{
    // The login flag is matched in either letter case and even inside a longer name. The id is
    // given just for a signed-in text: the signed-out row has a valid account and still expects
    // none. In the row without a closing semicolon, "abc" is encoded as YWJj, the last character
    // is dropped, and YWJ decodes to "ab".
    const struct
    {
        const char *what;
        QString text;
        bool signedIn;
        QString userId;
    } cases[] = {
        { "signed in with an id", "isLogin=true; accountId=" + b64("u1001") + "; ", true, "u1001" },
        { "other letter case", "ISLOGIN=TRUE; accountId=" + b64("u1") + "; ", true, "u1" },
        { "mixed case inside a longer name", "xisLogin=True; ", true, QString() },
        { "signed out", "isLogin=false; accountId=" + b64("u1") + "; ", false, QString() },
        { "no account", "isLogin=true; ", true, QString() },
        { "empty account value", "isLogin=true; accountId=; ", true, QString() },
        { "account at the very end without a blank", "isLogin=true; accountId=" + b64("abc") + ";", true, "abc" },
        { "undecodable account", "isLogin=true; accountId=!!!!; ", true, QString() },
        { "two accounts: the first one", "isLogin=true; accountId=" + b64("first") + "; accountId=" + b64("second") + "; ", true, "first" },
        { "longer name ending in accountId", "isLogin=true; xaccountId=" + b64("x") + "; accountId=" + b64("y") + "; ", true, "x" },
        { "zero byte cuts the id", "isLogin=true; accountId=" + b64(QByteArray("ab\0cd", 5)) + "; ", true, "ab" },
        { "zero byte first", "isLogin=true; accountId=" + b64(QByteArray("\0cd", 3)) + "; ", true, "" },
        { "non-ASCII id", "isLogin=true; accountId=" + b64(QString("仓管01").toUtf8()) + "; ", true, QString("仓管01") },
        // Without the closing ";" the last character of the value is dropped all the same.
        { "no closing semicolon", "isLogin=true; accountId=" + b64("abc"), true, QString::fromLatin1(QByteArray::fromBase64("YWJ")) },
        { "empty text", QString(), false, QString() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const PSignInUtil::State state = PSignInUtil::fromCookieText(c.text);
        EXPECT_EQ(state.signedIn, c.signedIn);
        // QString compares a null and an empty string as equal, so rows with QString() and the row
        // with "" ask for the same result.
        EXPECT_EQ(state.userId, c.userId);
        EXPECT_EQ(state.userId.isEmpty(), c.userId.isEmpty());
    }
}

TEST(PSignInUtilTest, DecodingWithoutSignInStillReadsTheFirstAccount)
{
    // This call does not look at the login flag; holding back the id of a signed-out user is the
    // work of fromCookieText. The name accountId is case-sensitive, unlike the flag, and a missing
    // account gives a null string.
    EXPECT_EQ(PSignInUtil::decodeUserId("a=1; accountId=" + b64("u7") + "; "), QStringLiteral("u7"));
    EXPECT_TRUE(PSignInUtil::decodeUserId("a=1; ").isNull());
    EXPECT_TRUE(PSignInUtil::decodeUserId("accountid=" + b64("u7") + "; ").isNull());
}

TEST(PSignInUtilTest, OnlyTheWarehouseDomainsCookiesCount)
{
    // The cookie from sub.wms.test ends with this domain and must still be left out, so comparing
    // endings would not be enough.
    const QString domain = QStringLiteral(".wms.test");
    const QList<QCefCookie> cookies = {
        { "isLogin", "true", "evil.test" },
        { "accountId", b64("intruder"), "evil.test" },
        { "accountId", b64("planted"), "sub.wms.test" },
        { "lang", "zh", domain },
    };
    EXPECT_EQ(PSignInUtil::warehouseCookieText(cookies, domain), QStringLiteral("lang=zh; "));
    // With an empty domain nothing passes the filter, rather than everything.
    EXPECT_TRUE(PSignInUtil::warehouseCookieText(cookies, QString()).isEmpty());

    QList<QCefCookie> withWarehouse = cookies;
    withWarehouse.append({ "isLogin", "true", domain });
    withWarehouse.append({ "accountId", b64("owner"), domain });
    EXPECT_EQ(PSignInUtil::warehouseCookieText(withWarehouse, domain),
              "lang=zh; isLogin=true; accountId=" + b64("owner") + "; ");

    {
        // fromCookies takes no domain argument and gets it from this setting, so the variable has
        // to be set before the call.
        tevtest::ScopedEnv setting("TEV_WEB_COOKIEDOMAIN", domain.toUtf8());
        EXPECT_FALSE(PSignInUtil::fromCookies(cookies).signedIn);
        const PSignInUtil::State state = PSignInUtil::fromCookies(withWarehouse);
        EXPECT_TRUE(state.signedIn);
        EXPECT_EQ(state.userId, QStringLiteral("owner"));
    }
    {
        // No cookie domain configured: nobody is signed in.
        tevtest::ScopedEnv setting("TEV_WEB_COOKIEDOMAIN", "");
        EXPECT_FALSE(PSignInUtil::fromCookies(withWarehouse).signedIn);
        EXPECT_TRUE(PSignInUtil::fromCookies(withWarehouse).userId.isEmpty());
    }
}

TEST(PSignInUtilTest, TheLogNamesCookiesButShowsNoValue)
{
    const QString cookies = QStringLiteral("JSESSIONID=8f2c41d9a0; isLogin=true; accountId=MTIz; ");
    const QString logged = PSignInUtil::cookieLogText(cookies);
    // The number is the length of the whole cookie text, values and separators included: 23 + 14 +
    // 16 = 53 here.
    EXPECT_EQ(logged, QStringLiteral("JSESSIONID, isLogin, accountId (%1 characters)")
                          .arg(cookies.size()));
    for (const char *value : { "8f2c41d9a0", "true", "MTIz" })
        EXPECT_FALSE(logged.contains(QLatin1String(value))) << value;
    EXPECT_EQ(PSignInUtil::cookieLogText(QString()), QStringLiteral(" (0 characters)"));
}

} // namespace
