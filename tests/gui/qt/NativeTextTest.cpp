// The byte escape of the framework's texts on Qt (TextOfBytes, BytesOfText): names in UTF-8 become
// Qt's text as they read, every other byte a lone surrogate U+DC80..U+DCFF, and every name comes
// back byte for byte.

#include <QTest>

#include <string>

#include "gui/qt/NativeText.h"

class NativeTextTest : public QObject {
    Q_OBJECT

private slots:
    void bytesComeBackAsTheyWere_data();
    void bytesComeBackAsTheyWere();
    void everyByteValueComesBack();
};

namespace {

// A text of UTF-16 code units, so that lone surrogates can be written down.
QString Units(std::u16string units)
{
    return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
}

}  // namespace

void NativeTextTest::bytesComeBackAsTheyWere_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ASCII") << QByteArray("/tmp/plain.bin") << QStringLiteral("/tmp/plain.bin");
    QTest::newRow("UTF-8 of two and three bytes") << QByteArray("Pi\xc3\xa8""ces \xe2\x82\xac")
                                                  << Units(u"Pi\u00e8ces \u20ac");
    QTest::newRow("UTF-8 of four bytes, a surrogate pair in Qt") << QByteArray("\xf0\x9f\x98\x80.bin")
                                                                 << Units(u"\U0001F600.bin");
    QTest::newRow("a Latin-1 letter") << QByteArray("caf\xe9") << Units(u"caf\xdce9");
    QTest::newRow("a lone continuation byte") << QByteArray("a\x80z") << Units(u"a\xdc80z");
    QTest::newRow("a sequence cut short") << QByteArray("\xe2\x82") << Units(u"\xdce2\xdc82");
    QTest::newRow("a sequence cut short by ASCII") << QByteArray("\xe2\x82x") << Units(u"\xdce2\xdc82x");
    QTest::newRow("an overlong slash") << QByteArray("\xc0\xaf") << Units(u"\xdcc0\xdcaf");
    QTest::newRow("an encoded surrogate") << QByteArray("\xed\xa0\x80") << Units(u"\xdced\xdca0\xdc80");
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80")
                                   << Units(u"\xdcf4\xdc90\xdc80\xdc80");
    QTest::newRow("escapes between UTF-8") << QByteArray("\xc3\xa9\xff\xc3\xa9") << Units(u"\u00e9\xdcff\u00e9");
}

void NativeTextTest::bytesComeBackAsTheyWere()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const std::string name = bytes.toStdString();
    QCOMPARE(TextOfBytes(name), text);
    QCOMPARE(QByteArray::fromStdString(BytesOfText(TextOfBytes(name))), bytes);
}

void NativeTextTest::everyByteValueComesBack()
{
    std::string bytes;
    for (int value = 1; value < 256; ++value)
        bytes += static_cast<char>(value);
    QCOMPARE(BytesOfText(TextOfBytes(bytes)), bytes);
}

QTEST_APPLESS_MAIN(NativeTextTest)
#include "NativeTextTest.moc"
