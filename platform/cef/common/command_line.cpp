/*
 * Splits a command line into program, switches and plain arguments, and joins the parts back into
 * an argv or a single string. Strings, the application's argument list and raw argv arrays are all
 * parsed by InitFromArgv. Switches live in two members that must agree, a map for lookup and a
 * list for the order of first appearance, and addSwitch updates both. Parsing, resetting and
 * appending do nothing once m_readOnly is set.
 */
#include "include/cef_command_line.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <mutex>

namespace {

// "--name=value", "-name" and "--name" are switches; "--" ends them.
bool splitSwitch(const QString &arg, QString &name, QString &value)
{
    int dashes = 0;
    if (arg.startsWith(QLatin1String("--")))
        dashes = 2;
    else if (arg.startsWith(QLatin1Char('-')))
        dashes = 1;
    if (dashes == 0 || arg.size() == dashes)
        return false;
    const QString body = arg.mid(dashes);
    const int eq = body.indexOf(QLatin1Char('='));
    // The first "=" separates: "--Lang=a=B" gives the name "lang" and the value "a=B", whose case
    // is kept.
    name = (eq < 0 ? body : body.left(eq)).toLower();
    value = eq < 0 ? QString() : body.mid(eq + 1);
    // "--=x" has no name, so it is refused here and the caller keeps it whole as a plain argument.
    return !name.isEmpty();
}

QString quoteIfNeeded(const QString &arg)
{
    if (!arg.contains(QLatin1Char(' ')) && !arg.contains(QLatin1Char('"')))
        return arg;
    QString quoted = arg;
    quoted.replace(QLatin1String("\""), QLatin1String("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The list as the program's argv, first the program.
void initFromList(CefCommandLine &commandLine, const QStringList &args)
{
    // Owns the converted text that argv points into, so it has to live until InitFromArgv has made
    // its own QString copies.
    std::vector<QByteArray> bytes;
    for (const QString &a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<const char *> argv;
    for (const QByteArray &b : bytes)
        argv.push_back(b.constData());
    commandLine.InitFromArgv(static_cast<int>(argv.size()), argv.data());
}

std::mutex g_globalMutex;
CefRefPtr<CefCommandLine> g_global;

} // namespace

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine()
{
    return new CefCommandLine;
}

// Built once, on the first call, under the lock. The contents are fixed then, so the
// QCoreApplication must already exist for the program's arguments to be in it.
CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine()
{
    std::lock_guard<std::mutex> lock(g_globalMutex);
    if (!g_global) {
        g_global = new CefCommandLine;
        if (QCoreApplication::instance()) {
            initFromList(*g_global, QCoreApplication::arguments());
        }
        // Comes last because InitFromArgv returns early on a read-only object.
        g_global->SetReadOnly(true);
    }
    return g_global;
}

// m_readOnly is not carried over, so a copy of the read-only global command line can be modified.
CefRefPtr<CefCommandLine> CefCommandLine::Copy() const
{
    CefRefPtr<CefCommandLine> copy = new CefCommandLine;
    copy->m_program = m_program;
    copy->m_switchOrder = m_switchOrder;
    copy->m_switches = m_switches;
    copy->m_arguments = m_arguments;
    return copy;
}

void CefCommandLine::InitFromArgv(int argc, const char *const *argv)
{
    if (m_readOnly)
        return;
    // Clearing comes before the argc check, so an empty argv leaves an empty object, not the
    // previous contents.
    Reset();
    if (argc <= 0 || !argv)
        return;
    m_program = QString::fromLocal8Bit(argv[0]);
    bool switchesDone = false;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i])
            continue;
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // The first "--" is dropped and what follows is stored as arguments: "p --a -- --b" gives
        // the switch "a" and the argument "--b".
        if (!switchesDone && arg == QLatin1String("--")) {
            switchesDone = true;
            continue;
        }
        QString name;
        QString value;
        if (!switchesDone && splitSwitch(arg, name, value))
            addSwitch(name, value);
        else
            m_arguments.push_back(arg);
    }
}

void CefCommandLine::InitFromString(const CefString &command_line)
{
    if (m_readOnly)
        return;
    initFromList(*this, QProcess::splitCommand(command_line.toQString()));
}

void CefCommandLine::Reset()
{
    if (m_readOnly)
        return;
    m_program.clear();
    m_switchOrder.clear();
    m_switches.clear();
    m_arguments.clear();
}

// Switches are written before arguments whatever their original order: "p x -a" comes out as "p
// --a x".
void CefCommandLine::GetArgv(std::vector<CefString> &argv) const
{
    argv.clear();
    argv.push_back(m_program);
    for (const QString &name : m_switchOrder) {
        // at() throws for a missing key, so a name in m_switchOrder must have an entry in
        // m_switches.
        const QString &value = m_switches.at(name);
        argv.push_back(value.isEmpty() ? QStringLiteral("--") + name
                                       : QStringLiteral("--") + name + QLatin1Char('=') + value);
    }
    for (const CefString &a : m_arguments)
        argv.push_back(a);
}

CefString CefCommandLine::GetCommandLineString() const
{
    std::vector<CefString> argv;
    GetArgv(argv);
    QStringList parts;
    for (const CefString &a : argv)
        parts << quoteIfNeeded(a.toQString());
    return parts.join(QLatin1Char(' '));
}

void CefCommandLine::SetProgram(const CefString &program)
{
    if (!m_readOnly)
        m_program = program;
}

bool CefCommandLine::HasSwitch(const CefString &name) const
{
    return m_switches.count(name.toQString().toLower()) != 0;
}

// An absent switch and one without a value both give an empty string; HasSwitch tells them apart.
CefString CefCommandLine::GetSwitchValue(const CefString &name) const
{
    const auto it = m_switches.find(name.toQString().toLower());
    return it == m_switches.end() ? CefString() : CefString(it->second);
}

void CefCommandLine::GetSwitches(SwitchMap &switches) const
{
    switches.clear();
    for (const auto &entry : m_switches)
        switches[entry.first] = entry.second;
}

void CefCommandLine::AppendSwitch(const CefString &name)
{
    AppendSwitchWithValue(name, CefString());
}

void CefCommandLine::AppendSwitchWithValue(const CefString &name, const CefString &value)
{
    if (m_readOnly || name.empty())
        return;
    // The name is expected without dashes, since none are stripped. Lower-casing it matches the
    // lookups in HasSwitch and GetSwitchValue.
    addSwitch(name.toQString().toLower(), value.toQString());
}

void CefCommandLine::GetArguments(ArgumentList &arguments) const
{
    arguments = m_arguments;
}

void CefCommandLine::AppendArgument(const CefString &argument)
{
    if (!m_readOnly)
        m_arguments.push_back(argument);
}

std::vector<std::pair<CefString, CefString>> CefCommandLine::OrderedSwitches() const
{
    std::vector<std::pair<CefString, CefString>> out;
    for (const QString &name : m_switchOrder)
        out.emplace_back(name, m_switches.at(name));
    return out;
}

// A repeated switch keeps its first position but takes the last value: "--a=1 --b --a=2" yields
// a=2, then b. The name must already be in lower case, and m_readOnly must have been checked by
// the caller.
void CefCommandLine::addSwitch(const QString &name, const QString &value)
{
    if (m_switches.count(name) == 0)
        m_switchOrder.push_back(name);
    m_switches[name] = value;
}
