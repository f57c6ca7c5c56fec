#pragma once

#include "TestHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class QWidget;

namespace olderwindowtest {

using Pairs = QList<QPair<QString, QString>>;

// A usage record as it reached the log producer: its kind of pairs after the common fields,
// starting at the first of "action" or "businessType".
struct UsageRecord
{
    QString action;
    Pairs own;
    QString value(const QString &key) const;
};

// Stands in for the log producer's post while it lives; records are decoded as they arrive.
class RecordCapture
{
public:
    RecordCapture();
    ~RecordCapture();
    QList<UsageRecord> take();
    RecordCapture(const RecordCapture &) = delete;
    RecordCapture &operator=(const RecordCapture &) = delete;
};

// The "userId" of every JSON body posted to the path, in order.
QList<QByteArray> userIdsPosted(const tevtest::TestHttpServer &server, const QByteArray &path);

// A widget found by its object name below the root, or null.
QWidget *child(QWidget *root, const char *name);

} // namespace olderwindowtest
