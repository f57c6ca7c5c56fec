/*
 * Pins the exact text that the message builders write and shows which texts the parser takes.
 * Expected strings are compared character by character, so key order, escaping and the absence of
 * blanks are part of the format. Some messages are also read back with getJsonObj to show that
 * their values survive the round trip.
 */
#include "PMsgUtility.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QJsonObject body(const QString &module, const QString &toDo, const QString &params)
{
    QJsonObject data;
    // Inserted out of key order on purpose: the text must still come out sorted.
    data.insert(QStringLiteral("toDo"), toDo);
    data.insert(QStringLiteral("params"), params);
    data.insert(QStringLiteral("module"), module);
    return data;
}

TEST(PMsgUtilityTest, CookieMessageHasTheDocumentedBytes)
{
    EXPECT_EQ(PMsgUtility::generateJsonMsg(1, body("login", "cookie", "isLogin=true")),
              QStringLiteral(
                  R"({"data":{"module":"login","params":"isLogin=true","toDo":"cookie"},"type":1})"));
}

TEST(PMsgUtilityTest, PageMessageCarriesJsonParamsAsAString)
{
    // The params value is JSON itself but travels as a string, so its quotes are escaped once
    // more: {"a":1} is written as {\"a\":1}. Reading the message back removes that layer, and
    // params must then equal the original text.
    const QString params = QStringLiteral(R"({"a":1,"b":"x"})");
    const QString text = PMsgUtility::generateJsonMsg(2, body("print", "doPrint", params));
    EXPECT_EQ(text, QStringLiteral(
                        R"({"data":{"module":"print","params":"{\"a\":1,\"b\":\"x\"}","toDo":"doPrint"},"type":2})"));
    bool ok = false;
    const QJsonObject back = PMsgUtility::getJsonObj(text, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(back.value("data").toObject().value("params").isString());
    EXPECT_EQ(back.value("data").toObject().value("params").toString(), params);
}

TEST(PMsgUtilityTest, NonObjectDataAndNonAsciiTextPassUnchanged)
{
    EXPECT_EQ(PMsgUtility::generateJsonMsg(1, QJsonValue(QStringLiteral("plain"))),
              QStringLiteral(R"({"data":"plain","type":1})"));
    // A default QJsonValue is null, and the data key is still written, with null as its value.
    EXPECT_EQ(PMsgUtility::generateJsonMsg(7, QJsonValue()), QStringLiteral(R"({"data":null,"type":7})"));
    const QString cookie = QStringLiteral("name=仓库; x=\"q\"; ");
    bool ok = false;
    const QJsonObject back =
        PMsgUtility::getJsonObj(PMsgUtility::generateJsonMsg(1, body("login", "cookie", cookie)), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(back.value("data").toObject().value("params").toString(), cookie);
    EXPECT_EQ(back.value("type").toInt(), 1);
}

TEST(PMsgUtilityTest, ResultFormIsWrittenInKeyOrder)
{
    EXPECT_EQ(PMsgUtility::generateJsonResult(3, true, QStringLiteral("done"), QJsonValue(5)),
              QStringLiteral(R"({"data":5,"message":"done","success":true,"type":3})"));
    // A null QString becomes an empty JSON string here, not null.
    EXPECT_EQ(PMsgUtility::generateJsonResult(0, false, QString(), QJsonObject()),
              QStringLiteral(R"({"data":{},"message":"","success":false,"type":0})"));
}

TEST(PMsgUtilityTest, ToJsonStringIsCompactAndSorted)
{
    QJsonObject obj;
    obj.insert("z", 1);
    obj.insert("a", QJsonArray{1, "two"});
    obj.insert("m", QJsonObject{{"k", true}});
    EXPECT_EQ(PMsgUtility::toJsonString(obj), QStringLiteral(R"({"a":[1,"two"],"m":{"k":true},"z":1})"));
    EXPECT_EQ(PMsgUtility::toJsonString(QJsonObject()), QStringLiteral("{}"));
}

TEST(PMsgUtilityTest, GetJsonObjTable)
{
    struct Case {
        const char *text;
        bool ok;
        int members;
    };
    // The flag reports whether the text parsed, not whether it held an object: [1,2,3] is valid
    // JSON, so it gives true with an empty object. Text after the closing brace is an error, while
    // blanks around the object are not.
    const Case cases[] = {
        {"", false, 0},
        {"not json", false, 0},
        {"{\"a\":", false, 0},
        {"{\"a\":1} trailing", false, 0},
        {"[1,2,3]", true, 0},
        {"{}", true, 0},
        {"  {\"a\":1,\"b\":{\"c\":2}}  ", true, 2},
        {"{\"名\":\"值\"}", true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as the opposite of the expected result, so a call that left the flag untouched
        // would fail in every row.
        bool ok = !c.ok;
        const QJsonObject obj = PMsgUtility::getJsonObj(QString::fromUtf8(c.text), &ok);
        EXPECT_EQ(ok, c.ok);
        // Counts top-level members: {"a":1,"b":{"c":2}} has two, as c belongs to the inner object.
        EXPECT_EQ(obj.size(), c.members);
    }
    bool ok = false;
    EXPECT_EQ(PMsgUtility::getJsonObj(QStringLiteral("{\"名\":\"值\"}"), &ok).value("名").toString(),
              QStringLiteral("值"));
}

} // namespace
