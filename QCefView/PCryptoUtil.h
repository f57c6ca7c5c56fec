#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Text cipher for stored credentials: AES-128 in ECB mode over UTF-8 text with 16-byte padding,
// its hexadecimal form, and MD5 digests of text. Keys are 16-character texts.
class PCryptoUtil : public QObject
{
    Q_OBJECT
public:
    explicit PCryptoUtil(QObject *parent = nullptr);
    ~PCryptoUtil() override;

    // One 16-byte block.
    static void AES128_ECB_encrypt(unsigned char *input, const unsigned char *key,
                                   unsigned char *output);
    static void AES128_ECB_decrypt(unsigned char *input, const unsigned char *key,
                                   unsigned char *output);

    // Cipher bytes of the padded UTF-8 text; empty when the key is not 16 characters.
    static QByteArray AES128_EBC_encodeText(QString text, QString key);
    // The cipher bytes in lower-case hexadecimal, or "".
    static QString AES128_EBC_encodeText_toHexString(QString text, QString key);
    // Plain text of raw cipher bytes; "" for a wrong key length or a partial block.
    static QString AES128_EBC_decodeText(QByteArray data, QString key);

    // MD5 of the UTF-8 text as 32 lower-case hexadecimal digits / standard Base64; "" for "".
    static QString md5_toHexString(QString text);
    static QString md5_toBase64(QString text);
};
