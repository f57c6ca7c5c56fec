#include "PCryptoUtil.h"

#include <gtest/gtest.h>

namespace {
const QString kKey = QStringLiteral("0123456789abcdef");
}

TEST(PCryptoUtil, BlockCipherMatchesTheFips197Vector)
{
    const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    unsigned char out[16];
    PCryptoUtil::AES128_ECB_encrypt(reinterpret_cast<unsigned char *>(plain.data()),
                                    reinterpret_cast<const unsigned char *>(key.constData()), out);
    QByteArray cipher(reinterpret_cast<const char *>(out), 16);
    EXPECT_EQ(cipher.toHex(), QByteArray("69c4e0d86a7b0430d8cdb78070b4c55a"));

    unsigned char back[16];
    PCryptoUtil::AES128_ECB_decrypt(out, reinterpret_cast<const unsigned char *>(key.constData()),
                                    back);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(back), 16), plain);
}

TEST(PCryptoUtil, EncodedLengthsFollowThePadding)
{
    struct Case
    {
        QString text;
        int bytes;
    };
    const Case cases[]
        = { { "abc", 16 }, { "", 16 }, { "0123456789abcdef", 32 }, { "\u4E2D\u6587", 16 } };
    for (const Case &c : cases) {
        EXPECT_EQ(PCryptoUtil::AES128_EBC_encodeText(c.text, kKey).size(), c.bytes)
            << c.text.toStdString();
        EXPECT_EQ(PCryptoUtil::AES128_EBC_encodeText_toHexString(c.text, kKey).size(), 2 * c.bytes);
    }
    // An empty text is one block of sixteen 16s.
    const QByteArray emptyCipher = PCryptoUtil::AES128_EBC_encodeText(QString(), kKey);
    unsigned char plain[16];
    PCryptoUtil::AES128_ECB_decrypt(
        reinterpret_cast<unsigned char *>(const_cast<char *>(emptyCipher.constData())),
        reinterpret_cast<const unsigned char *>(kKey.toLatin1().constData()), plain);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(plain), 16), QByteArray(16, '\x10'));
}

TEST(PCryptoUtil, TextRoundTrips)
{
    for (const QString &text : { QStringLiteral("secret"), QStringLiteral("0123456789abcdef"),
                                 QStringLiteral("p\u00e4ss w\u00f6rd \u4E2D"), QString() }) {
        EXPECT_EQ(PCryptoUtil::AES128_EBC_decodeText(PCryptoUtil::AES128_EBC_encodeText(text, kKey),
                                                     kKey),
                  text)
            << text.toStdString();
    }
}

TEST(PCryptoUtil, TrailingControlCharactersAndEmbeddedZeroAreCut)
{
    auto roundTrip = [](const QString &t) {
        return PCryptoUtil::AES128_EBC_decodeText(PCryptoUtil::AES128_EBC_encodeText(t, kKey),
                                                  kKey);
    };
    EXPECT_EQ(roundTrip(QStringLiteral("tab\t")), QStringLiteral("tab"));
    EXPECT_EQ(roundTrip(QStringLiteral("line\n\n")), QStringLiteral("line"));
    EXPECT_EQ(roundTrip(QString::fromUtf8("cut\0here", 8)), QStringLiteral("cut"));
}

TEST(PCryptoUtil, WrongKeyOrCipherLengthGivesEmpty)
{
    const QByteArray good = PCryptoUtil::AES128_EBC_encodeText(QStringLiteral("abc"), kKey);
    for (const QString &key :
         { QStringLiteral("0123456789abcde"), QStringLiteral("0123456789abcdefg"), QString() }) {
        EXPECT_TRUE(PCryptoUtil::AES128_EBC_encodeText(QStringLiteral("abc"), key).isEmpty());
        EXPECT_TRUE(
            PCryptoUtil::AES128_EBC_encodeText_toHexString(QStringLiteral("abc"), key).isEmpty());
        EXPECT_TRUE(PCryptoUtil::AES128_EBC_decodeText(good, key).isEmpty());
    }
    for (int size : { 0, 15, 17 })
        EXPECT_TRUE(PCryptoUtil::AES128_EBC_decodeText(QByteArray(size, 'x'), kKey).isEmpty())
            << size;
    // A wrong key still decodes to some text rather than failing.
    EXPECT_NE(PCryptoUtil::AES128_EBC_decodeText(good, QStringLiteral("fedcba9876543210")),
              QStringLiteral("abc"));
}

TEST(PCryptoUtil, Md5Digests)
{
    EXPECT_EQ(PCryptoUtil::md5_toHexString(QStringLiteral("abc")),
              QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(PCryptoUtil::md5_toBase64(QStringLiteral("abc")),
              QStringLiteral("kAFQmDzST7DWlj99KOF/cg=="));
    EXPECT_TRUE(PCryptoUtil::md5_toHexString(QString()).isEmpty());
    EXPECT_TRUE(PCryptoUtil::md5_toBase64(QString()).isEmpty());
}
