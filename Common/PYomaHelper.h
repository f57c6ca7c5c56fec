#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

// The device identifier: 24 characters derived from the machine's hardware UUID, the same in
// both programs and across runs. Standard form: base64 of 18 bytes (the MD5 digest of the UUID
// text with a 7-bit-masked CRC-16 inserted at byte 8), upper-cased; URL form: the same with
// base64url ("-" and "_" for "+" and "/").
//
// Computed once per helper, on first use, from any thread.
class PYomaHelper : public QObject
{
    Q_OBJECT
public:
    using UuidReader = std::function<QString()>;

    static PYomaHelper *instance();

    // A helper of its own that reads the UUID through `reader` (the platform's when empty).
    explicit PYomaHelper(UuidReader reader = UuidReader(), QObject *parent = nullptr);

    QString getYoma();
    QString getYomaUrlEncoding();
    // Makes sure both forms are computed, emits yomaReady and returns the standard form.
    QString calYoma();
    // The standard form as computed so far (empty before); emits yomaReady when not empty.
    QString sendYoma();
    int init();

    // The standard form of the identifier of `uuidText`; *urlForm receives the URL form.
    static QString yomaOf(const QString &uuidText, QString *urlForm = nullptr);

signals:
    // Carries the standard form.
    void yomaReady(QString yoma);

private:
    // Computes both forms unless done already; true when this call computed them.
    bool ensureComputed();

    UuidReader m_reader;
    QMutex m_mutex;
    std::atomic<bool> m_ready{ false };
    QString m_yoma;
    QString m_yomaUrl;
};

// Marker file "yomatag1" in the program's data folder (QStandardPaths::AppDataLocation).
class PYomaTag : public QObject
{
    Q_OBJECT
public:
    explicit PYomaTag(QObject *parent = nullptr);

    bool haveTag();
    // Writes "1" at the start of the marker (created when missing, folder included).
    bool setTag();

    static QString tagPath();
};
