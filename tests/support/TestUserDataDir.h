#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

namespace tevtest {

// Points HOME and the XDG base folders at a fresh temporary folder for the object's lifetime, so
// per-user data (QStandardPaths locations, settings files) never touches the real home folder.
// Create it before the first QStandardPaths use of the test. The previous values are restored.
class TestUserDataDir
{
public:
    TestUserDataDir();
    ~TestUserDataDir();
    TestUserDataDir(const TestUserDataDir &) = delete;
    TestUserDataDir &operator=(const TestUserDataDir &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // QStandardPaths::AppDataLocation as it resolves now (application and organisation names
    // of the running QCoreApplication).
    QString appDataPath() const;

private:
    QTemporaryDir m_dir;
    QMap<QByteArray, QByteArray> m_saved;
    QMap<QByteArray, bool> m_wasSet;
};

} // namespace tevtest
