/*
 * Reads a style sheet file and applies it to the running QApplication; where the program has no
 * QApplication instance, nothing is set.
 */
#include "QssFileUtil.h"

#include <QApplication>
#include <QFile>

void setStyle(const QString &path)
{
    QFile file(path);
    QByteArray content;
    if (file.open(QIODevice::ReadOnly)) {
        content = file.readAll();
        file.close();
    }
    const int end = content.indexOf('\0');
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->setStyleSheet(QString::fromUtf8(end < 0 ? content : content.left(end)));
}

QssFileUtil::QssFileUtil(QObject *parent) : QObject(parent) { }
