#pragma once

// A program command line: program, switches ("--name" or "--name=value") and arguments.

#include "include/cef_base.h"
#include "include/cef_string.h"

#include <map>
#include <vector>

class CefCommandLine : public virtual CefBaseRefCounted
{
public:
    typedef std::vector<CefString> ArgumentList;
    typedef std::map<CefString, CefString> SwitchMap;

    static CefRefPtr<CefCommandLine> CreateCommandLine();
    // The command line of this process (from the CefMainArgs given to CefInitialize or
    // CefExecuteProcess, else the Qt application's arguments).
    static CefRefPtr<CefCommandLine> GetGlobalCommandLine();

    bool IsValid() const { return true; }
    bool IsReadOnly() const { return m_readOnly; }
    CefRefPtr<CefCommandLine> Copy() const;

    // "--" alone ends the switches: everything after it is an argument.
    void InitFromArgv(int argc, const char *const *argv);
    void InitFromString(const CefString &command_line);
    void Reset();

    void GetArgv(std::vector<CefString> &argv) const;
    CefString GetCommandLineString() const;
    CefString GetProgram() const { return m_program; }
    void SetProgram(const CefString &program);

    bool HasSwitches() const { return !m_switchOrder.empty(); }
    bool HasSwitch(const CefString &name) const;
    CefString GetSwitchValue(const CefString &name) const;
    void GetSwitches(SwitchMap &switches) const;
    void AppendSwitch(const CefString &name);
    void AppendSwitchWithValue(const CefString &name, const CefString &value);

    bool HasArguments() const { return !m_arguments.empty(); }
    void GetArguments(ArgumentList &arguments) const;
    void AppendArgument(const CefString &argument);

    // Switches in the order they were added, each name once (a later value replaces).
    std::vector<std::pair<CefString, CefString>> OrderedSwitches() const;

    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

private:
    void addSwitch(const QString &name, const QString &value);

    CefString m_program;
    std::vector<QString> m_switchOrder;
    std::map<QString, QString> m_switches;
    std::vector<CefString> m_arguments;
    bool m_readOnly = false;

    IMPLEMENT_REFCOUNTING(CefCommandLine);
};
