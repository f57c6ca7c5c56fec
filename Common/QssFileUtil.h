#pragma once

#include <QObject>
#include <QString>

// Sets the style sheet file at `path` (UTF-8, up to a NUL) as the application's style sheet; a
// missing or unreadable file clears it.
void setStyle(const QString &path);

// Placeholder for style-sheet helpers.
class QssFileUtil : public QObject
{
    Q_OBJECT
public:
    explicit QssFileUtil(QObject *parent = nullptr);
};
