/*
 * Encrypts and decrypts text with AES-128 in ECB mode through mbedTLS and computes MD5 digests.
 * Text becomes UTF-8, is padded to whole 16-byte blocks and passes through cryptBlock() one block
 * at a time; decoding walks the same path backwards and strips the padding. ECB does not chain
 * blocks, so the loops need no state besides the key. The functions are static and share no data.
 */
#include "PCryptoUtil.h"

#include <mbedtls/aes.h>
#include <mbedtls/md5.h>

namespace {

constexpr int kBlock = 16;

// Input, key and output must each span 16 bytes; nothing here checks that. AES uses different key
// schedules for the two directions, so the mode selects the set-up call as well as the operation.
// The context is built and freed for each block.
void cryptBlock(int mode, const unsigned char *input, const unsigned char *key,
                unsigned char *output)
{
    mbedtls_aes_context ctx;
    mbedtls_aes_init(&ctx);
    if (mode == MBEDTLS_AES_ENCRYPT)
        mbedtls_aes_setkey_enc(&ctx, key, 128);
    else
        mbedtls_aes_setkey_dec(&ctx, key, 128);
    mbedtls_aes_crypt_ecb(&ctx, mode, input, output);
    mbedtls_aes_free(&ctx);
}

// The first 16 bytes of the key's UTF-8 form.
QByteArray keyBytes(const QString &key)
{
    // Callers have checked for 16 characters, and each takes at least one byte in UTF-8, so the
    // result is a full 16 bytes. Non-ASCII characters take more, and the surplus is cut off.
    return key.toUtf8().left(kBlock);
}

QByteArray md5(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    unsigned char digest[16];
    mbedtls_md5_ret(reinterpret_cast<const unsigned char *>(bytes.constData()),
                    static_cast<size_t>(bytes.size()), digest);
    return QByteArray(reinterpret_cast<const char *>(digest), sizeof digest);
}

} // namespace

PCryptoUtil::PCryptoUtil(QObject *parent) : QObject(parent) { }

PCryptoUtil::~PCryptoUtil() = default;

void PCryptoUtil::AES128_ECB_encrypt(unsigned char *input, const unsigned char *key,
                                     unsigned char *output)
{
    cryptBlock(MBEDTLS_AES_ENCRYPT, input, key, output);
}

void PCryptoUtil::AES128_ECB_decrypt(unsigned char *input, const unsigned char *key,
                                     unsigned char *output)
{
    cryptBlock(MBEDTLS_AES_DECRYPT, input, key, output);
}

QByteArray PCryptoUtil::AES128_EBC_encodeText(QString text, QString key)
{
    if (key.length() != kBlock)
        return {};
    const QByteArray k = keyBytes(key);
    QByteArray plain = text.toUtf8();
    // The padding is 1 to 16 bytes, each holding the padding length: 5 bytes of text get 11 bytes
    // of value 11, and 16 bytes get a whole extra block of value 16.
    const int pad = kBlock - plain.size() % kBlock;
    plain.append(QByteArray(pad, static_cast<char>(pad)));

    QByteArray cipher(plain.size(), '\0');
    for (int i = 0; i < plain.size(); i += kBlock) {
        AES128_ECB_encrypt(reinterpret_cast<unsigned char *>(plain.data() + i),
                           reinterpret_cast<const unsigned char *>(k.constData()),
                           reinterpret_cast<unsigned char *>(cipher.data() + i));
    }
    return cipher;
}

QString PCryptoUtil::AES128_EBC_encodeText_toHexString(QString text, QString key)
{
    const QByteArray cipher = AES128_EBC_encodeText(text, key);
    // Even an empty text encrypts to one block of padding, so an empty result here means a key of
    // the wrong length.
    if (cipher.isEmpty())
        return QString();
    return QString::fromLatin1(cipher.toHex());
}

QString PCryptoUtil::AES128_EBC_decodeText(QByteArray data, QString key)
{
    if (key.length() != kBlock || data.isEmpty() || data.size() % kBlock != 0)
        return QString();
    const QByteArray k = keyBytes(key);
    QByteArray plain(data.size(), '\0');
    for (int i = 0; i < data.size(); i += kBlock) {
        AES128_ECB_decrypt(reinterpret_cast<unsigned char *>(data.data() + i),
                           reinterpret_cast<const unsigned char *>(k.constData()),
                           reinterpret_cast<unsigned char *>(plain.data() + i));
    }
    // Every trailing byte valued 1..16 is padding; the text ends at the first zero byte.
    for (int i = plain.size() - 1; i >= 0; --i) {
        const unsigned char c = static_cast<unsigned char>(plain[i]);
        if (c == 0 || c > kBlock)
            break;
        plain[i] = '\0';
    }
    // For "hello" the loop above has zeroed the 11 padding bytes, so the first zero is at index 5
    // and five bytes remain. Without any zero byte the whole buffer is the text.
    const int end = plain.indexOf('\0');
    return QString::fromUtf8(end < 0 ? plain : plain.left(end));
}

QString PCryptoUtil::md5_toHexString(QString text)
{
    if (text.isEmpty())
        return QString();
    return QString::fromLatin1(md5(text).toHex());
}

QString PCryptoUtil::md5_toBase64(QString text)
{
    if (text.isEmpty())
        return QString();
    return QString::fromLatin1(md5(text).toBase64());
}
