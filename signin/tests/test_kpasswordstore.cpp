// The remembered-password store: TEA against published vectors, the record
// layout, base64 over the private alphabet, and codes that must not decode.
#include "ksignin/kpasswordstore.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cstring>

using namespace KSIGNIN;

namespace {

// Four 32-bit words as the 16 key bytes (each word little-endian).
QByteArray keyBytes(quint32 k0, quint32 k1, quint32 k2, quint32 k3)
{
    QByteArray key(16, '\0');
    const quint32 words[4] = {k0, k1, k2, k3};
    // 0x01234567 becomes the bytes 67 45 23 01, whatever the byte order of the host.
    for (int i = 0; i < 4; ++i)
        qToLittleEndian(words[i], key.data() + 4 * i);
    return key;
}

// One 8-byte TEA block from its two halves, y first, with the same byte order as the key words.
QByteArray block(quint32 y, quint32 z)
{
    QByteArray b(8, '\0');
    qToLittleEndian(y, b.data());
    qToLittleEndian(z, b.data() + 4);
    return b;
}

// Builds the raw record under the store's key, without the base64 step, so that tests can inspect
// or damage single bytes. The result is empty when TeaEncrypt refuses the input, as it does for an
// empty password.
QByteArray record(const QString &password)
{
    const QByteArray plain = password.toUtf8();
    // A record is a 16-byte header plus the text padded to whole 8-byte blocks. Padding adds at
    // most 7 bytes, so 24 extra bytes are enough: 9 bytes of text need 32 of the 33 available.
    QByteArray out(plain.size() + 24, '\0');
    int cap = out.size();
    if (TeaEncrypt(plain.constData(), unsigned(plain.size()), PasswordStoreKey().constData(),
                   out.data(), &cap) != 1)
        return QByteArray();
    // The call takes the buffer size in cap and returns the record size in it, so the spare bytes
    // are cut off here.
    out.truncate(cap);
    return out;
}

// Adds only the outer base64 layer, so a record damaged on purpose can be passed to
// DecodePassword.
QString codeOf(const QByteArray &rec)
{
    return QString::fromLatin1(Base64EncodePrivate(rec));
}

} // namespace

// Works from the inside outwards: the block cipher, the alphabet and base64, the record, the whole
// code, and then refused or damaged input.
class TestKPasswordStore : public QObject
{
    Q_OBJECT

private slots:
    void teaMatchesPublishedVectors_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("cipher");

        // Word values from the TEA reference implementation's test vectors.
        QTest::newRow("zero key, zero block")
            << keyBytes(0, 0, 0, 0) << block(0, 0) << block(0x41EA3A0A, 0x94BAA940);
        QTest::newRow("zero key, counting block")
            << keyBytes(0, 0, 0, 0) << block(0x01020304, 0x05060708) << block(0x6A2F9CF3, 0xFCCF3C55);
        QTest::newRow("counting key, zero block")
            << keyBytes(0x01234567, 0x12345678, 0x23456789, 0x3456789A) << block(0, 0)
            << block(0x34E943B0, 0x900F5DCB);
        QTest::newRow("counting key, counting block")
            << keyBytes(0x01234567, 0x12345678, 0x23456789, 0x3456789A)
            << block(0x01020304, 0x05060708) << block(0x773DC179, 0x878A81C0);
    }

    void teaMatchesPublishedVectors()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, cipher);

        QByteArray b = plain;
        // Both block functions work in place, so the second call has to turn the ciphertext just
        // made back into the plain block.
        TeaEncryptBlock(b.data(), key.constData());
        QCOMPARE(b.toHex(), cipher.toHex());
        TeaDecryptBlock(b.data(), key.constData());
        QCOMPARE(b.toHex(), plain.toHex());
    }

    void keyIsTheConfiguredDefault()
    {
        QCOMPARE(PasswordStoreKey().toHex(), QByteArray("9f71b95189c5e14d9820374c438c5f9d"));
    }

    void privateAlphabetIsAPermutation()
    {
        QByteArray mine(PrivateAlphabet());
        QCOMPARE(mine.size(), 64);
        QByteArray standard("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
        QVERIFY(mine != standard);
        // Sorting removes the order, so equal results prove that no character is missing or
        // doubled.
        std::sort(mine.begin(), mine.end());
        std::sort(standard.begin(), standard.end());
        QCOMPARE(mine, standard);
    }

    // The standard pair checked against Qt's own base64: the shared encoder
    // and decoder cannot hide a common fault.
    void standardBase64MatchesQt()
    {
        // The fixed seed makes a failure repeat with the same bytes.
        QRandomGenerator rng(7);
        // Lengths 0 to 39 include every remainder modulo 3, and so the endings with no, one and
        // two "=".
        for (int n = 0; n < 40; ++n) {
            QByteArray bytes(n, '\0');
            for (char &c : bytes)
                c = char(rng.bounded(256));
            QCOMPARE(Base64EncodeStandard(bytes), bytes.toBase64());
            QCOMPARE(Base64DecodeStandard(bytes.toBase64()), bytes);
        }
    }

    void recordLayout()
    {
        const QByteArray rec = record(QStringLiteral("abcdefgh"));
        QCOMPARE(rec.size(), 24);
        // This word is not compared with a fixed value; what counts is that the second word equals
        // it xor kCheckConstant.
        const quint32 random = qFromLittleEndian<quint32>(rec.constData());
        QCOMPARE(qFromLittleEndian<quint32>(rec.constData() + 4), random ^ kCheckConstant);
        QCOMPARE(qFromLittleEndian<qint32>(rec.constData() + 8), 8);
        QCOMPARE(qFromLittleEndian<quint32>(rec.constData() + 12), 0u);
        // The one block is the password enciphered on its own.
        QByteArray b = rec.mid(16);
        TeaDecryptBlock(b.data(), PasswordStoreKey().constData());
        QCOMPARE(b, QByteArray("abcdefgh"));

        // Nine bytes take two blocks, 16 + 16 = 32, and a single byte still takes a whole one, 16
        // + 8 = 24.
        QCOMPARE(record(QStringLiteral("abcdefghi")).size(), 32);
        QCOMPARE(record(QStringLiteral("a")).size(), 24);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("codeLength");  // -1: not checked

        // One block makes a 24-byte record, which is 8 base64 groups or 32 characters. Two blocks
        // make 32 bytes: 11 groups or 44 characters, the last group holding two bytes and one "=".
        QTest::newRow("one character") << QStringLiteral("x") << 32;
        QTest::newRow("eight ASCII, no padding") << QStringLiteral("12345678") << 32;
        QTest::newRow("nine ASCII, one '='") << QStringLiteral("123456789") << 44;
        // Five characters but 15 bytes in UTF-8, so a length counted in characters would cut the
        // text short.
        QTest::newRow("Chinese") << QStringLiteral("幼儿园密码") << -1;
        QTest::newRow("blanks and symbols inside") << QStringLiteral("a b+c/d=e&f%") << -1;
        QTest::newRow("long") << QString(1000, QLatin1Char('k')) << -1;
    }

    void roundTrip()
    {
        QFETCH(QString, password);
        QFETCH(int, codeLength);

        const QString code = EncodePassword(password);
        QVERIFY(!code.isEmpty());
        if (codeLength >= 0) {
            QCOMPARE(code.size(), codeLength);
            QCOMPARE(code.endsWith(QLatin1Char('=')), codeLength == 44);
        }
        // The code must be plain ASCII even when the password is not.
        for (const QChar ch : code)
            QVERIFY(ch.unicode() < 128);
        QCOMPARE(DecodePassword(code), password);
    }

    // Written once by an independent script; a change of the key, the check
    // constant or the alphabet makes every stored code unreadable, and this
    // code with it.
    void goldenCodeStillDecodes()
    {
        QCOMPARE(DecodePassword(QStringLiteral("VRyCiMLbwoJ5cvvdyjezy5IUK/pbIZ6G")),
                 QStringLiteral("demo123"));
    }

    void emptyPasswordAndEmptyCode()
    {
        // An empty password gives an empty code, not a record of length 0.
        QCOMPARE(EncodePassword(QString()), QString());
        QCOMPARE(DecodePassword(QString()), QString());
    }

    void teaEncryptBounds()
    {
        const QByteArray key = PasswordStoreKey();
        char dest[64];
        // One byte less than the 16 + 8 that this text needs.
        int cap = 23;
        QCOMPARE(TeaEncrypt("abcdefgh", 8, key.constData(), dest, &cap), 0);
        QCOMPARE(cap, 24);  // tells the size it needs
        // Set again because the refused call changed it. With 64 bytes available, size can't be
        // the reason for the refusals that follow.
        cap = 64;
        QCOMPARE(TeaEncrypt("abcdefgh", 0, key.constData(), dest, &cap), 0);
        QCOMPARE(TeaEncrypt(nullptr, 8, key.constData(), dest, &cap), 0);
        QCOMPARE(TeaEncrypt("abcdefgh", 8, key.constData(), dest, nullptr), 0);
        // Only 8 characters stand behind the pointer, so the size has to be refused before the
        // data is read.
        QCOMPARE(TeaEncrypt("abcdefgh", kMaxRecordData + 1, key.constData(), dest, &cap), 0);

        // A destination too small for the plaintext is refused, not overrun.
        const QByteArray rec = record(QStringLiteral("0123456789"));
        char small[4];
        cap = 4;
        QCOMPARE(TeaDecrypt(rec.constData(), unsigned(rec.size()), key.constData(), small, &cap), 0);
        // The size reported is that of the text, 10 bytes, not the 16 bytes of its two padded
        // blocks.
        QCOMPARE(cap, 10);
    }

    void damagedRecordsDecodeToNothing_data()
    {
        QTest::addColumn<QByteArray>("rec");

        const QByteArray good = record(QStringLiteral("secret-9"));
        QByteArray badCheck = good;
        // Byte 5 lies in the check word, bytes 4 to 7, so one flipped bit breaks its relation to
        // the first word.
        badCheck[5] = char(badCheck[5] ^ 0x40);
        QByteArray longLength = good;
        // The text fills its one block exactly, so a length of 9 already points past the data.
        qToLittleEndian<qint32>(9, longLength.data() + 8);
        QByteArray negativeLength = good;
        qToLittleEndian<qint32>(-1, negativeLength.data() + 8);

        QTest::newRow("check word changed") << badCheck;
        QTest::newRow("shorter than 24 bytes") << good.left(16);
        // 27 bytes pass the minimum size, but the 11 after the header are not whole blocks.
        QTest::newRow("size not 16 plus whole blocks") << good + QByteArray(3, 'x');
        QTest::newRow("length field beyond the blocks") << longLength;
        QTest::newRow("negative length field") << negativeLength;
        QTest::newRow("header only") << good.left(16);
        QTest::newRow("empty") << QByteArray();
    }

    void damagedRecordsDecodeToNothing()
    {
        QFETCH(QByteArray, rec);
        // Encoded properly first, so the base64 step succeeds and the record itself has to be
        // refused.
        QCOMPARE(DecodePassword(codeOf(rec)), QString());
    }

    void codeOfAnotherKeyOrAlphabetIsUnreadable()
    {
        const QByteArray plain("secret-9");
        const QByteArray otherKey = keyBytes(1, 2, 3, 4);
        QByteArray rec(32, '\0');
        int cap = rec.size();
        QCOMPARE(TeaEncrypt(plain.constData(), 8, otherKey.constData(), rec.data(), &cap), 1);
        rec.truncate(cap);
        // The header is in clear, so only the plaintext tells: it must not come back.
        QVERIFY(DecodePassword(codeOf(rec)) != QLatin1String("secret-9"));

        // The same record in the standard alphabet is a different text.
        const QByteArray mine = record(QStringLiteral("secret-9"));
        QVERIFY(DecodePassword(QString::fromLatin1(Base64EncodeStandard(mine))) != QLatin1String("secret-9"));
    }

    void decoderSkipsForeignCharactersAndStopsAtPadding()
    {
        // Nine characters are used because their code ends in "=", which the last check on this
        // code relies on.
        const QString code = EncodePassword(QStringLiteral("123456789"));
        QString spread;
        // Puts a line break after the characters at index 0, 5, 10 and so on, and a blank after
        // the others.
        for (int i = 0; i < code.size(); ++i)
            spread += code.at(i) + QString(i % 5 == 0 ? QStringLiteral("\r\n") : QStringLiteral(" "));
        QCOMPARE(DecodePassword(spread), QStringLiteral("123456789"));
        // Anything after the "=" of the last group is ignored.
        QCOMPARE(DecodePassword(code + QStringLiteral("AAAA")), QStringLiteral("123456789"));

        QCOMPARE(Base64DecodeStandard("QUJD"), QByteArray("ABC"));
        // "QU" carries the one byte "A"; the "=" then ends the reading, so "JD" is dropped.
        QCOMPARE(Base64DecodeStandard("QU=JD"), QByteArray("A"));
        // A single character carries 6 bits, too few for a byte.
        QCOMPARE(Base64DecodeStandard("Q"), QByteArray());
        // Bytes above 127 are negative where char is signed, and they must be skipped there as
        // well.
        QCOMPARE(Base64DecodeStandard(QByteArray("\xff\xfeQUJD", 6)), QByteArray("ABC"));
    }
};

// No widgets are used, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestKPasswordStore)
#include "test_kpasswordstore.moc"
