/*
 * Calls the page-facing function handler directly through Execute, with no page behind it, and
 * checks what a script would get back: the handled flag, the return value and the exception text.
 * A name or argument list the handler does not take must yield one fixed exception, while a
 * request that is understood but fails is still handled. Scripts written into temporary folders
 * take the place of external programs and are found through environment settings, so those must be
 * set before the call. The later tests leave the fixture aside and check setList in both
 * directions and a callback message that nobody registered for.
 */
#include "QCefV8Handler.h"

#include "ScopedEnv.h"
#include "TestUserDataDir.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Compared as a whole string, so a change of wording in the handler fails each test that goes
// through expectNotImplemented.
const char kNotImplemented[] = "not implement function";

CefRefPtr<CefV8Value> str(const QString &text)
{
    return CefV8Value::CreateString(CefString(text));
}
CefRefPtr<CefV8Value> num(int value)
{
    return CefV8Value::CreateInt(value);
}

// Outcome of one Execute call. text() turns a missing result into a null QString, which Qt treats
// as equal to an empty one, so tests that expect an empty string also check that the result is a
// string.
struct Call
{
    bool handled = false;
    CefRefPtr<CefV8Value> result;
    QString exception;
    QString text() const { return result ? result->GetStringValue().toQString() : QString(); }
};

// The file is closed when the function returns, so a program started afterwards sees all the data.
// A failed ASSERT leaves only this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A missing file reads as empty, which lets a caller poll for a file that another process has yet
// to create.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeScript(const QString &path, const QByteArray &body)
{
    writeFile(path, "#!/bin/sh\n" + body);
    // A newly created file carries no execute permission, and without it the script could not be
    // started as a program.
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Decodes a data URL of the form the screen capture produces.
QImage imageOfDataUrl(const QString &url)
{
    // The space after the comma is part of the expected prefix. A URL without it gives a null
    // image, so the exact form is checked along with the picture.
    const QString prefix = QStringLiteral("data:image/png;base64, ");
    if (!url.startsWith(prefix))
        return QImage();
    return QImage::fromData(QByteArray::fromBase64(url.mid(prefix.size()).toLatin1()), "PNG");
}

// GoogleTest builds a new fixture for each test, so a user id set on the handler in one test is
// not carried over to the next by m_handler.
class V8HandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("TEV_SERVERS_VARLOHOSTONLINE", "");
        // Qt derives the per-user data folder from the organization and application names, so both
        // are set before a test asks for files there.
        QCoreApplication::setApplicationName("TEV");
        QCoreApplication::setOrganizationName("mendra");
        m_handler = new QCefV8Handler();
    }

    // Runs one function by name the way a script call would, but with a null `this` object.
    // Execute fills the result and the exception through references, and both are copied into the
    // returned Call.
    Call call(const char *name, const CefV8ValueList &arguments = {})
    {
        Call c;
        CefString exception;
        c.handled = m_handler->Execute(name, nullptr, arguments, c.result, exception);
        c.exception = exception.toQString();
        return c;
    }

    // Checks all three parts of a refusal: not handled, the exact exception text, and no result.
    // Callers loop over many cases and a failure is reported at these same lines, so `what` is
    // needed to tell which case it was.
    static void expectNotImplemented(const Call &c, const std::string &what)
    {
        EXPECT_FALSE(c.handled) << what;
        EXPECT_EQ(c.exception, QString(kNotImplemented)) << what;
        EXPECT_FALSE(c.result) << what;
    }

    CefRefPtr<QCefV8Handler> m_handler;
};

TEST_F(V8HandlerTest, NamesOutsideTheTableOrInOtherCaseAreNotImplemented)
{
    // Names must match exactly. "getWmsUserId " with its trailing space is refused although
    // "getWmsUserId" is served, and a single letter in another case is enough to miss, as in
    // "getContextinfo".
    const char *names[]
        = { "getdeviceinfo", "GetDeviceInfo", "getContextinfo", "getUserId", "GETWMSUSERID",
            "fixvideo",      "Explorer",      "screencapture",  "",          "unknown",
            "getWmsUserId " };
    for (const char *name : names)
        expectNotImplemented(call(name), name);
}

// Argument count and argument types are both part of the match. fixVideo, for example, is refused
// with one string, with three strings, and with two arguments of which the second is a number. A
// null title for selectFile does not count as a string either.
TEST_F(V8HandlerTest, WrongArgumentsAreNotImplemented)
{
    struct Case
    {
        const char *name;
        CefV8ValueList arguments;
    };
    const Case cases[] = {
        { "questionBeforeHook", {} },
        { "questionBeforeHook", { num(1) } },
        { "questionBeforeHook", { str("a"), str("b") } },
        { "screenCaptureByTitle", {} },
        { "screenCaptureByTitle", { num(3) } },
        { "screenCaptureByTitle", { str("a"), str("b") } },
        { "fixVideo", { str("/a.mp4") } },
        { "fixVideo", { str("/a.mp4"), num(1) } },
        { "fixVideo", { str("/a.mp4"), str("/b.mp4"), str("/c.mp4") } },
        { "explorer", {} },
        { "explorer", { num(1) } },
        { "explorer", { str("/"), str("/") } },
        { "selectFile", { str("title") } },
        { "selectFile", { str("title"), num(1) } },
        { "selectFile", { CefV8Value::CreateNull(), str("*") } },
        { "setMessageCallback", { str("name") } },
        { "setMessageCallback", { str("name"), str("not a function") } },
        // Outside a page call there is no context, so nothing can be registered or sent.
        { "sendMessage", {} },
        { "sendMessage", { num(1), CefV8Value::CreateArray(3) } },
        { "sendMessage", { str("m"), CefV8Value::CreateArray(3) } },
    };
    // The label joins name and count, such as "explorer with 1". Two selectFile cases and two
    // sendMessage cases have 2 arguments each, so their labels are the same and do not tell them
    // apart.
    for (const Case &c : cases)
        expectNotImplemented(call(c.name, c.arguments),
                             std::string(c.name) + " with " + std::to_string(c.arguments.size()));
}

TEST_F(V8HandlerTest, DeviceInfoAndContextCarryTheUserId)
{
    const Call info = call("getDeviceInfo");
    ASSERT_TRUE(info.handled);
    const QJsonObject infoJson = QJsonDocument::fromJson(info.text().toUtf8()).object();
    // QJsonObject returns its keys sorted, so this list has to stay in alphabetical order. The
    // comparison is exact: a field added to the device info must be added here in its sorted
    // place.
    const QStringList keys{ "arch",       "browserVersion", "country",
                            "hostName",   "localIp",        "osVersion",
                            "tevVersion", "warehouseId",    "warehouseName",
                            "yoma" };
    EXPECT_EQ(infoJson.keys(), QStringList{ "deviceInfo" });
    EXPECT_EQ(infoJson.value("deviceInfo").toObject().keys(), keys);

    // The null id means that setUserId has not been called yet, and it must stay first because
    // nothing in the loop takes an id away again. The id with quotation marks shows that the value
    // is escaped when it is put into JSON.
    for (const QString &id : { QString(), QString("u-1"), QString("\"quoted\"") }) {
        if (!id.isNull())
            m_handler->setUserId(id);
        for (const char *name : { "getContextInfo", "questionBeforeHook" }) {
            // questionBeforeHook is served only with one string, while getContextInfo is called
            // with none. The first letter picks the list: 'q' gives one empty string, 'g' gives no
            // arguments.
            const Call context
                = call(name, name[0] == 'q' ? CefV8ValueList{ str("") } : CefV8ValueList{});
            ASSERT_TRUE(context.handled) << name;
            const QString text = context.text();
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
            // Parsing the text and writing it again in compact form must give the same characters.
            // Extra white space or a different key order would change the text even though the
            // parsed object stayed equal.
            EXPECT_EQ(text, QString::fromUtf8(doc.toJson(QJsonDocument::Compact))) << "compact";
            EXPECT_EQ(doc.object().keys(), (QStringList{ "authInfo", "deviceInfo" }));
            // Comparing the whole object also rules out further fields beside userId. Before any
            // id is set, the field is present and holds an empty string.
            EXPECT_EQ(doc.object().value("authInfo").toObject(),
                      (QJsonObject{ { "userId", id.isNull() ? QString("") : id } }));
            EXPECT_EQ(doc.object().value("deviceInfo").toObject().keys(), keys);
            EXPECT_TRUE(text.startsWith("{\"authInfo\":{\"userId\":")) << text.toStdString();
        }
        const Call user = call("getWmsUserId");
        ASSERT_TRUE(user.handled);
        // Needed for the first round, where the id is empty: a missing result would pass the text
        // comparison below as well.
        EXPECT_TRUE(user.result->IsString());
        EXPECT_EQ(user.text(), id.isNull() ? QString("") : id);
    }
}

TEST_F(V8HandlerTest, ScreenCaptureGivesThePrimaryScreenWithOrWithoutArguments)
{
    // Unlike the functions with fixed argument lists, this one is served with none, with a string
    // and with two numbers. Each answer must decode to a real picture.
    for (const CefV8ValueList &arguments :
         { CefV8ValueList{}, CefV8ValueList{ str("ignored") }, CefV8ValueList{ num(1), num(2) } }) {
        const Call c = call("screenCapture", arguments);
        ASSERT_TRUE(c.handled);
        const QImage image = imageOfDataUrl(c.text());
        EXPECT_FALSE(image.isNull()) << c.text().left(40).toStdString();
    }
    const Call byTitle = call("screenCaptureByTitle", { str("Some window") });
    ASSERT_TRUE(byTitle.handled);
    // Tells an empty string apart from no value at all, which text() alone cannot do.
    EXPECT_TRUE(byTitle.result->IsString());
    EXPECT_EQ(byTitle.text(), QString(""));
}

TEST_F(V8HandlerTest, TicketImageNeedsAReadablePngSnapshot)
{
    tevtest::TestUserDataDir home;
    ASSERT_TRUE(home.isValid());
    const QString snapshot = home.appDataPath() + "/snapshot.png";

    // Has to run before the first writeFile, while the snapshot does not exist yet. The later
    // steps overwrite the same path, so their order decides which content the handler finds.
    expectNotImplemented(call("getTicketImage"), "missing");

    // The uneven size of 31 by 17 and the single colour make the picture easy to recognise when it
    // comes back. PNG is lossless, so one pixel can be compared exactly.
    QImage picture(31, 17, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));

    // The first half still begins with a valid PNG signature, so looking at the opening bytes
    // would not be enough to refuse it; the damage shows only when the picture is decoded.
    writeFile(snapshot, png.left(png.size() / 2));
    expectNotImplemented(call("getTicketImage"), "half written");
    writeFile(snapshot, QByteArray("not a picture at all"));
    expectNotImplemented(call("getTicketImage"), "corrupt");
    writeFile(snapshot, QByteArray());
    expectNotImplemented(call("getTicketImage"), "empty");

    writeFile(snapshot, png);
    const Call c = call("getTicketImage");
    ASSERT_TRUE(c.handled);
    const QImage back = imageOfDataUrl(c.text());
    EXPECT_EQ(back.size(), picture.size());
    EXPECT_EQ(back.pixelColor(3, 3), QColor(Qt::darkCyan));
}

TEST_F(V8HandlerTest, FixVideoAnswersWithABoolean)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString recover = dir.filePath("kit/recover_mp4.exe");
    const QString ffmpeg = dir.filePath("kit/ffmpeg");
    // The recovery script writes to its second argument. The ffmpeg script loops over its
    // arguments without doing anything, which leaves the last one in `out`, and writes there. echo
    // adds the newline that the expected "repaired\n" contains.
    writeScript(recover, "echo stream > \"$2\"\n");
    writeScript(ffmpeg, "for out; do :; done\necho repaired > \"$out\"\n");
    // The headers are looked up in a videohdr folder beside the recovery tool, so this file has to
    // sit under kit like the script.
    writeFile(dir.filePath("kit/videohdr/video.hdr"), "hdr");
    const tevtest::ScopedEnv recoverSetting("TEV_TOOLS_RECOVERMP4", QFile::encodeName(recover));
    const tevtest::ScopedEnv ffmpegSetting("TEV_TOOLS_FFMPEG", QFile::encodeName(ffmpeg));
    writeFile(dir.filePath("clip.mp4"), "damaged");

    const Call ok
        = call("fixVideo", { str(dir.filePath("clip.mp4")), str(dir.filePath("ok.mp4")) });
    ASSERT_TRUE(ok.handled);
    ASSERT_TRUE(ok.result->IsBool());
    EXPECT_TRUE(ok.result->GetBoolValue());
    EXPECT_EQ(readFile(dir.filePath("ok.mp4")), QByteArray("repaired\n"));

    // A recording that does not exist is a failed repair, not a wrong call: the function is
    // handled and answers false, and the page gets no exception.
    const Call missing
        = call("fixVideo", { str(dir.filePath("none.mp4")), str(dir.filePath("no.mp4")) });
    ASSERT_TRUE(missing.handled);
    ASSERT_TRUE(missing.result->IsBool());
    EXPECT_FALSE(missing.result->GetBoolValue());
}

TEST_F(V8HandlerTest, ExplorerStartsTheProgramOnlyForExistingAbsolutePaths)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString record = dir.filePath("explorer.log");
    const QString stub = dir.filePath("bin/explorer");
    // Each start appends its argument count and then one line per argument. Appending matters
    // because both accepted calls share the log, and the count would reveal a path that had been
    // split at a space or quote.
    writeScript(stub,
                "{ echo \"argc=$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> '"
                    + record.toUtf8() + "'\n");
    const tevtest::ScopedEnv explorer("TEV_TOOLS_EXPLORER", QFile::encodeName(stub));

    const QString file = dir.filePath("my \"files\"/report 'one'.pdf");
    writeFile(file, "pdf");
    writeFile(dir.filePath("-rf"), "x");

    // Refused: served without a value, nothing started.
    const QString refused[] = { "", "relative/path.pdf", "-rf", dir.filePath("missing.pdf"),
                                "http://example.com/", "file://" + file, file + "\n--evil",
                                // Built-in resources of the program: present, but no local file.
                                ":/qt-project.org", ":/" };
    // A refused path looks the same to the page as an accepted one: handled, with no value.
    // Whether a program was started can be seen only in the log checked below.
    for (const QString &path : refused) {
        const Call c = call("explorer", { str(path) });
        EXPECT_TRUE(c.handled) << path.toStdString();
        EXPECT_FALSE(c.result) << path.toStdString();
    }

    // Accepted: a file and a folder, each as the one argument.
    for (const QString &path : { file, dir.filePath("my \"files\"") }) {
        const Call c = call("explorer", { str(path) });
        EXPECT_TRUE(c.handled);
        EXPECT_FALSE(c.result);
    }
    const QByteArray expected
        = "argc=1\n" + file.toUtf8() + "\nargc=1\n" + dir.filePath("my \"files\"").toUtf8() + "\n";
    QElapsedTimer timer;
    timer.start();
    // The program runs detached, so there is no exit to wait for. The loop polls until the log has
    // the expected size, for at most 10 seconds, and a missing log counts as size 0.
    while (readFile(record).size() < expected.size() && timer.elapsed() < 10000)
        QThread::msleep(20);
    QThread::msleep(100); // a refused call that started anything would show by now
    // Read again after the pause, so that extra lines from an unwanted start would make the
    // comparison fail.
    const QByteArray got = readFile(record);
    // Detached starts may finish in either order.
    EXPECT_TRUE(got == expected
                || got
                    == "argc=1\n" + dir.filePath("my \"files\"").toUtf8() + "\nargc=1\n"
                        + file.toUtf8() + "\n")
        << got.constData();

    // No such program: still served.
    const tevtest::ScopedEnv noExplorer("TEV_TOOLS_EXPLORER", "no-such-explorer-program");
    EXPECT_TRUE(call("explorer", { str(file) }).handled);
}

// Answers every file dialog shown while it lives with `act`, again and again until the dialog
// closes (a dialog may still be loading its folder when first answered).
class FileDialogAnswerer
{
public:
    // Must exist before selectFile is called, because that call does not return until the dialog
    // is closed. The timer still fires meanwhile, since the open dialog keeps the event loop
    // running.
    explicit FileDialogAnswerer(std::function<void(QFileDialog *)> act)
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [act]() {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(widget);
                // A closed dialog may still be among the top-level widgets for a while, so hidden
                // ones are passed over.
                if (dialog && dialog->isVisible())
                    act(dialog);
            }
        });
        m_timer.start();
    }

private:
    // Destroying the timer ends the answers, so the object's scope decides which dialogs it
    // handles.
    QTimer m_timer;
};

TEST_F(V8HandlerTest, SelectFileShowsTheDialogAndGivesThePathOrEmpty)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString chosen = dir.filePath("pick me.txt");
    writeFile(chosen, "x");

    QString title;
    QStringList filters;
    {
        // Lives in its own block so that it is gone before the second answerer starts; otherwise
        // both would act on the second dialog and this one could reject it. Title and filters are
        // read before the dialog closes.
        FileDialogAnswerer answerer([&](QFileDialog *dialog) {
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            dialog->reject();
        });
        const Call cancelled = call("selectFile", { str("Choose a ticket"), str("Text (*.txt)") });
        ASSERT_TRUE(cancelled.handled);
        EXPECT_TRUE(cancelled.result->IsString());
        EXPECT_EQ(cancelled.text(), QString(""));
    }
    EXPECT_EQ(title, QString("Choose a ticket"));
    EXPECT_EQ(filters, QStringList{ "Text (*.txt)" });

    FileDialogAnswerer answerer([&](QFileDialog *dialog) {
        // The name field as a user would fill it (selectFile leaves a focused field alone).
        if (auto *name = dialog->findChild<QLineEdit *>("fileNameEdit"))
            name->setText(chosen);
        // accept is a protected slot of QFileDialog, so it is invoked by name through the
        // meta-object system.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // An empty filter is still a string, so the call is served and the dialog opens.
    const Call picked = call("selectFile", { str("Choose"), str("") });
    ASSERT_TRUE(picked.handled);
    EXPECT_EQ(picked.text(), chosen);
}

// --- value conversion ---

CefRefPtr<CefV8Value> array(std::initializer_list<CefRefPtr<CefV8Value>> values)
{
    // Built with its final length, then filled by index. With no values it is an empty array.
    CefRefPtr<CefV8Value> a = CefV8Value::CreateArray(static_cast<int>(values.size()));
    int i = 0;
    for (const auto &v : values)
        a->SetValue(i++, v);
    return a;
}

TEST(ValueConversion, JavaScriptArrayToList)
{
    CefRefPtr<CefListValue> list = CefListValue::Create();
    setList(
        array({ str("s"), CefV8Value::CreateBool(true), num(7), num(-3),
                CefV8Value::CreateDouble(2.5), CefV8Value::CreateDouble(2147483648.0),
                CefV8Value::CreateDouble(4.0), CefV8Value::CreateNull(),
                CefV8Value::CreateUndefined(), array({ num(1), array({ str("x") }) }), array({}) }),
        list);
    ASSERT_EQ(list->GetSize(), 11u);
    // Numbers are sorted by value, not by how they were created: 4.0 is whole and arrives as an
    // int, 2.5 stays a double, and 2147483648.0 stays a double because it is one above the largest
    // 32-bit int, 2147483647. Undefined becomes null, and both arrays become lists, the empty one
    // included.
    const CefValueType types[]
        = { VTYPE_STRING, VTYPE_BOOL, VTYPE_INT,  VTYPE_INT,  VTYPE_DOUBLE, VTYPE_DOUBLE,
            VTYPE_INT,    VTYPE_NULL, VTYPE_NULL, VTYPE_LIST, VTYPE_LIST };
    // Types come first because a getter used on an entry of another type gives a default such as
    // 0, which would hide the real cause.
    for (size_t i = 0; i < 11; ++i)
        EXPECT_EQ(list->GetType(i), types[i]) << "entry " << i;
    EXPECT_EQ(list->GetString(0).toQString(), QString("s"));
    EXPECT_TRUE(list->GetBool(1));
    EXPECT_EQ(list->GetInt(2), 7);
    EXPECT_EQ(list->GetInt(3), -3);
    EXPECT_EQ(list->GetDouble(4), 2.5);
    EXPECT_EQ(list->GetDouble(5), 2147483648.0);
    EXPECT_EQ(list->GetInt(6), 4);
    const CefRefPtr<CefListValue> nested = list->GetList(9);
    ASSERT_EQ(nested->GetSize(), 2u);
    EXPECT_EQ(nested->GetInt(0), 1);
    ASSERT_EQ(nested->GetType(1), VTYPE_LIST);
    EXPECT_EQ(nested->GetList(1)->GetString(0).toQString(), QString("x"));
    EXPECT_EQ(list->GetList(10)->GetSize(), 0u);

    // An empty array leaves the list as it was.
    CefRefPtr<CefListValue> untouched = CefListValue::Create();
    // With an entry already in place, a conversion that cleared or resized its target would show.
    untouched->SetString(0, "keep");
    setList(array({}), untouched);
    EXPECT_EQ(untouched->GetSize(), 1u);
}

TEST(ValueConversion, ListToJavaScriptArray)
{
    CefRefPtr<CefListValue> list = CefListValue::Create();
    list->SetBool(0, true);
    list->SetInt(1, 42);
    list->SetDouble(2, 0.5);
    list->SetString(3, "text");
    CefRefPtr<CefListValue> inner = CefListValue::Create();
    inner->SetInt(0, 1);
    CefRefPtr<CefListValue> innermost = CefListValue::Create();
    innermost->SetString(0, "deep");
    inner->SetList(1, innermost);
    list->SetList(4, inner);
    list->SetNull(5);
    const char bytes[] = "ab";
    // The array also holds a terminating zero, so the length 2 is given explicitly.
    list->SetBinary(6, CefBinaryValue::Create(bytes, 2));
    CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
    dictionary->SetInt("k", 1);
    list->SetDictionary(7, dictionary);

    // The target is created with the list's length, and each entry is then expected at its own
    // index.
    CefRefPtr<CefV8Value> out = CefV8Value::CreateArray(static_cast<int>(list->GetSize()));
    setList(list, out);
    ASSERT_EQ(out->GetArrayLength(), 8);
    EXPECT_TRUE(out->GetValue(0)->IsBool() && out->GetValue(0)->GetBoolValue());
    EXPECT_TRUE(out->GetValue(1)->IsInt());
    EXPECT_EQ(out->GetValue(1)->GetIntValue(), 42);
    // The second half shows that the fraction was not lost by going through an int.
    EXPECT_TRUE(out->GetValue(2)->IsDouble() && !out->GetValue(2)->IsInt());
    EXPECT_EQ(out->GetValue(2)->GetDoubleValue(), 0.5);
    EXPECT_EQ(out->GetValue(3)->GetStringValue().toQString(), QString("text"));
    const CefRefPtr<CefV8Value> nested = out->GetValue(4);
    ASSERT_TRUE(nested->IsArray());
    ASSERT_EQ(nested->GetArrayLength(), 2);
    EXPECT_EQ(nested->GetValue(0)->GetIntValue(), 1);
    ASSERT_TRUE(nested->GetValue(1)->IsArray());
    EXPECT_EQ(nested->GetValue(1)->GetValue(0)->GetStringValue().toQString(), QString("deep"));
    // Entries 5, 6 and 7 are the null, the binary value and the dictionary. The last two are not
    // converted, but they keep their places as null, so the length stays 8 and later indexes would
    // not shift.
    for (int i : { 5, 6, 7 })
        EXPECT_TRUE(out->GetValue(i)->IsNull()) << "entry " << i;

    // An empty list leaves the array as it was.
    CefRefPtr<CefV8Value> untouched = array({ str("keep") });
    setList(CefListValue::Create(), untouched);
    EXPECT_EQ(untouched->GetValue(0)->GetStringValue().toQString(), QString("keep"));
}

// A message from the browser process with no callback registered under its name is reported as not
// taken, and the null browser does not matter on this path.
TEST(PageCallbacks, CallbackWithoutRegistrationsIsFalse)
{
    CefRefPtr<QCefV8Handler> handler = new QCefV8Handler();
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("CallbackFunc");
    message->GetArgumentList()->SetString(0, "CallbackFunc");
    message->GetArgumentList()->SetString(1, "reply");
    EXPECT_FALSE(handler->pocessCallback(nullptr, PID_BROWSER, message));
}

} // namespace
