/*
 * Checks the Base32, Base64, compression and AES helpers against known vectors, against round
 * trips and against Python and the openssl command, which run as child processes. Repeatable
 * sample data from a seeded generator feeds the larger cases. The refusal cases settle how failure
 * is reported: decoders, inflaters and decryption give an empty optional instead of partial
 * output. The AES cases build on the Base64 functions, since the text forms of encryption carry
 * their bytes as Base64.
 */
#include "foundation/AESCrypt.h"
#include "foundation/Base64.h"
#include "foundation/Compression.h"
#include "foundation/TornelBase64Extension.h"
#include "foundation/YVCrypt.h"
#include "foundation/ZOCrypt.h"

#include "support/TestContainer.h"

#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

QByteArray bytes(const char *s)
{
    return QByteArray(s);
}

// Pseudo-random but compressible data: words from a small vocabulary with random bytes mixed in.
QByteArray sampleData(qsizetype size, quint32 seed)
{
    // A fixed seed makes the data the same on each run, so a failure can be repeated.
    QRandomGenerator rng(seed);
    static const char *words[] = {"alarm ", "calendar ", "task ", "note ", "\n", "project ", "tag "};
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) {
        // About one piece in eight is a random byte and the rest are words, so the data compresses
        // but still holds byte values of any kind, zero included.
        if (rng.bounded(8) == 0)
            out.append(char(rng.bounded(256)));
        else
            out.append(words[rng.bounded(7)]);
    }
    // The last piece may run past the wanted size, so the result is cut to exactly that.
    out.truncate(size);
    return out;
}

} // namespace

TEST(Base32, Rfc4648Vectors)
{
    // A byte has 8 bits and a symbol carries 5, so "f" needs two symbols and six "=" to fill a
    // group of eight. "fooba" has 40 bits, which is exactly eight symbols and no padding.
    const std::pair<const char *, const char *> cases[] = {
        {"", ""},
        {"f", "MY======"},
        {"fo", "MZXQ===="},
        {"foo", "MZXW6==="},
        {"foob", "MZXW6YQ="},
        {"fooba", "MZXW6YTB"},
        {"foobar", "MZXW6YTBOI======"},
    };
    for (const auto &[in, want] : cases) {
        EXPECT_EQ(base32(bytes(in)), QString::fromLatin1(want)) << in;
        const int n = int(strlen(in));
        EXPECT_EQ(base32EncodedLength(n), int(strlen(want))) << in;
        EXPECT_EQ(base32EncodedLength(n) % 8, 0);
    }
    EXPECT_EQ(base32PaddingLength(0), 0);
    // One byte over a full group of five leaves two symbols, hence six "="; two, three and four
    // bytes leave four, five and seven symbols.
    EXPECT_EQ(base32PaddingLength(1), 6);
    EXPECT_EQ(base32PaddingLength(2), 4);
    EXPECT_EQ(base32PaddingLength(3), 3);
    EXPECT_EQ(base32PaddingLength(4), 1);
    EXPECT_EQ(base32UnpaddedLength(1), 2);
    EXPECT_EQ(base32UnpaddedLength(5), 8);
}

TEST(Base32, EncodeBytesPadsToBufferLengthAndNeverOverruns)
{
    char buf[12];
    // The "#" bytes act as guards: those past the stated length must still be there afterwards.
    memset(buf, '#', sizeof buf);
    const unsigned char in[] = {'f', 'o'};
    base32EncodeBytes(buf, 10, in, 2);
    // Two bytes give the four symbols "MZXQ", and "=" fills up to the stated 10, not to a multiple
    // of eight. The two bytes behind stay "#".
    EXPECT_EQ(QByteArray(buf, 12), QByteArray("MZXQ======##"));
    memset(buf, '#', sizeof buf);
    base32EncodeBytes(buf, 3, in, 2); // shorter than the symbols: cut, no overrun
    EXPECT_EQ(QByteArray(buf, 4), QByteArray("MZX#"));
}

TEST(Base32, LongInputMatchesPythonBase64Module)
{
    // 100003 leaves a remainder of 3 when divided by 5, so the end of the text tests a padded
    // group too.
    const QByteArray data = sampleData(100003, 7);
    QProcess py;
    py.start(QString::fromLatin1(km::test::systemPython()),
             {QStringLiteral("-c"), QStringLiteral("import sys,base64;sys.stdout.write(base64.b32encode(sys.stdin.buffer.read()).decode())")});
    ASSERT_TRUE(py.waitForStarted());
    py.write(data);
    // Python reads its input to the end, so without closing the channel it would keep waiting and
    // write nothing.
    py.closeWriteChannel();
    ASSERT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(base32(data), QString::fromLatin1(py.readAllStandardOutput()));
}

TEST(Base64, EncodingVectors)
{
    const std::pair<const char *, const char *> rfc[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="},
    };
    for (const auto &[in, want] : rfc) {
        // Two encoders and three decoders run on the same vectors, as they have to agree on
        // well-formed text; they part ways only on malformed input.
        EXPECT_EQ(base64EncodeData(bytes(in)), QString::fromLatin1(want)) << in;
        EXPECT_EQ(km_base64EncodedString(bytes(in)), QString::fromLatin1(want)) << in;
        EXPECT_EQ(base64DecodeString(QString::fromLatin1(want)), bytes(in)) << want;
        EXPECT_EQ(initDataKMWithBase64String(QString::fromLatin1(want)), bytes(in)) << want;
        EXPECT_EQ(decodeBase64WithNewlines(QString::fromLatin1(want), false), bytes(in)) << want;
    }
    // These two bytes encode to values 62, 63 and 60. The first two are "+" and "/" in the
    // ordinary alphabet and "-" and "_" in the URL one, and the padding is kept.
    EXPECT_EQ(base64URLEncodeData(QByteArray("\xFB\xFF", 2)), QStringLiteral("-_8="));
    EXPECT_EQ(base64URLDecodeString(QStringLiteral("-_8=")), QByteArray("\xFB\xFF", 2));
    // No data gives no text, whereas empty data gives empty text; callers can tell the two apart.
    EXPECT_EQ(base64EncodeData(std::nullopt), std::nullopt);
    EXPECT_EQ(base64EncodeData(QByteArray()), QString(QLatin1String("")));
}

TEST(Base64, DecodingRefusals)
{
    // Lenient decoder: bad length and non-ASCII are refused; stray characters count as 0.
    EXPECT_EQ(base64DecodeString(QStringLiteral("YWJjZ")), std::nullopt);
    EXPECT_EQ(base64DecodeString(QStringLiteral("YQ")), std::nullopt);
    EXPECT_EQ(base64DecodeString(QStringLiteral("YQ==")), QByteArray("a"));
    EXPECT_EQ(base64DecodeString(QStringLiteral("Y\u00e9==")), std::nullopt);
    EXPECT_EQ(base64DecodeString(QStringLiteral("")), QByteArray(""));
    // Four characters of value 0 make 24 zero bits, so the result is three zero bytes and not a
    // refusal.
    EXPECT_EQ(base64DecodeString(QStringLiteral("!!!!")), QByteArray(3, '\0'));

    // Strict decoder: anything outside the alphabet, line breaks included, fails.
    for (const char *bad : {"YWJj\r\nYWJj", "YWJ!", "YQ", "Y===", "YQ=A", "YW Jj"})
        EXPECT_EQ(initDataKMWithBase64String(QString::fromLatin1(bad)), std::nullopt) << bad;
}

TEST(Base64, OpenSslFilterWithAndWithoutLineBreaks)
{
    const QByteArray data = sampleData(300, 3);
    const QString flat = km_base64EncodedString(data);
    QString lines;
    // The 300 bytes make 400 characters, so there are six full lines of 64 and one of 16, each
    // ending in a line feed.
    for (qsizetype i = 0; i < flat.size(); i += 64)
        lines += flat.mid(i, 64) + QLatin1Char('\n');
    EXPECT_EQ(decodeBase64(lines), data);
    EXPECT_EQ(decodeBase64WithNewlines(flat, false), data);
    // A lone surrogate is not valid text and can't be turned into bytes, so the result is none.
    EXPECT_EQ(decodeBase64WithNewlines(QString(QChar(0xD800)), true), std::nullopt);

    EXPECT_EQ(base64Decode(km_base64EncodedString("h\xC3\xA9llo")), QString::fromUtf8("h\xC3\xA9llo"));
    // The bytes are read as C text and end at the first zero, so the "cd" behind it is lost. The
    // explicit length 5 is needed to get that zero into the input at all.
    EXPECT_EQ(base64Decode(km_base64EncodedString(QByteArray("ab\0cd", 5))), QStringLiteral("ab"));
    EXPECT_EQ(base64Decode(km_base64EncodedString("\xFF\xFE")), std::nullopt);
}

TEST(Compression, RoundTripsOfSeveralMegabytes)
{
    for (qsizetype size : {qsizetype(1), qsizetype(1000), qsizetype(3 << 20)}) {
        const QByteArray data = sampleData(size, quint32(size));
        const auto z = zlibDeflate(data);
        const auto g = gzipDeflate(data);
        ASSERT_TRUE(z && g);
        EXPECT_EQ(zlibInflate(*z), data) << size;
        EXPECT_EQ(gzipInflate(*g), data) << size;
        // gzipInflate accepts the zlib wrapper as well as its own, but zlibInflate refuses gzip
        // data, as the next check shows.
        EXPECT_EQ(gzipInflate(*z), data) << size;
        EXPECT_EQ(zlibInflate(*g), std::nullopt) << size;
        // 1F 8B are the two bytes that open a gzip file.
        EXPECT_EQ(quint8((*g)[0]), 0x1F);
        EXPECT_EQ(quint8((*g)[1]), 0x8B);
    }
    // Highly compressed input: the output buffer has to grow many times over.
    const QByteArray zeros(8 << 20, '\0');
    const auto z = zlibDeflate(zeros);
    ASSERT_TRUE(z);
    // 8 MiB shrink to under 100000 bytes, a factor of more than 80, so a guess at the output size
    // from the input size falls far short.
    EXPECT_LT(z->size(), 100000);
    EXPECT_EQ(zlibInflate(*z), zeros);
}

TEST(Compression, EmptyInputIsReturnedAndDamagedInputRefused)
{
    // Empty input is not an error: it comes back as an empty array, not as none.
    EXPECT_EQ(zlibInflate(QByteArray()), QByteArray());
    EXPECT_EQ(gzipDeflate(QByteArray()), QByteArray());

    const QByteArray data = sampleData(200000, 11);
    const QByteArray g = *gzipDeflate(data);
    // Truncated anywhere, the file is refused, never handed back in part.
    for (qsizetype cut : {qsizetype(5), g.size() / 2, g.size() - 9, g.size() - 1})
        EXPECT_EQ(gzipInflate(g.left(cut)), std::nullopt) << cut;
    // A gzip file ends with four bytes of CRC and four of length, so the byte 6 from the end
    // belongs to the CRC. The compressed data stays intact, and only the final check can notice
    // the change.
    QByteArray flipped = g;
    flipped[g.size() - 6] = char(flipped[g.size() - 6] ^ 0x55); // CRC trailer
    EXPECT_EQ(gzipInflate(flipped), std::nullopt);
    EXPECT_EQ(gzipInflate(QByteArray("not compressed at all")), std::nullopt);
}

namespace {

// A gzip file of `size` zero bytes, deflated from one small buffer so the test never holds them.
QByteArray gzipOfZeros(qsizetype size)
{
    z_stream strm{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // wrapper.
    EXPECT_EQ(deflateInit2(&strm, Z_DEFAULT_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    static const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char chunk[1 << 16];
    for (qsizetype left = size;;) {
        const qsizetype take = std::min<qsizetype>(left, zeros.size());
        // zlib declares next_in without const, but deflate only reads from it, so the shared zeros
        // stay unchanged.
        strm.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        strm.avail_in = uInt(take);
        left -= take;
        int status = Z_OK;
        // A completely filled chunk means deflate may hold more output, so it is called again with
        // the same input. Room left in the chunk shows that this block is used up.
        do {
            strm.next_out = reinterpret_cast<Bytef *>(chunk);
            strm.avail_out = sizeof chunk;
            // Z_FINISH is passed only with the last block, once left has reached 0; earlier it
            // would end the stream too soon.
            status = deflate(&strm, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(chunk, qsizetype(sizeof chunk - strm.avail_out));
        } while (strm.avail_out == 0);
        if (left == 0 && status == Z_STREAM_END)
            break;
    }
    deflateEnd(&strm);
    return out;
}

} // namespace

TEST(Compression, InflatingStopsAtTheBudget)
{
    // A bomb: a few hundred KB that would inflate to 256 MiB, far over the default budget.
    const QByteArray bomb = gzipOfZeros(qsizetype(256) << 20);
    // Confirms that the input itself is small, so a refusal can only be about the inflated size.
    ASSERT_LT(bomb.size(), 1 << 20);
    km::Error error;
    EXPECT_EQ(gzipInflate(bomb, km::compression::kDefaultMaximumInflatedBytes, &error), std::nullopt);
    EXPECT_EQ(error.domain(), km::compression::kErrorDomain);
    EXPECT_EQ(error.code(), km::compression::TooLargeError);
    // The short form uses a default budget too, so a caller that names no limit is still held to
    // one.
    EXPECT_EQ(gzipInflate(bomb), std::nullopt);

    // At the edge: a budget of exactly the inflated size fits, one byte less does not.
    const QByteArray data = sampleData(300000, 3);
    const QByteArray z = *zlibDeflate(data);
    const QByteArray g = *gzipDeflate(data);
    struct Case {
        qsizetype budget;
        bool fits;
    };
    // The three budgets are the exact size, one byte less, and nothing at all, so the limit is
    // inclusive and 0 does not mean unlimited.
    for (const Case c : {Case{data.size(), true}, Case{data.size() - 1, false}, Case{0, false}}) {
        km::Error e;
        EXPECT_EQ(zlibInflate(z, c.budget, &e).has_value(), c.fits) << c.budget;
        EXPECT_EQ(gzipInflate(g, c.budget).has_value(), c.fits) << c.budget;
        // The error keeps code 0 when the data fits, so a code from a successful call need not be
        // ignored.
        EXPECT_EQ(e.code(), c.fits ? 0 : km::compression::TooLargeError) << c.budget;
    }
    km::Error damaged;
    // The budget would have been enough, so half a file has to be reported as damaged and not as
    // too large.
    EXPECT_EQ(gzipInflate(g.left(g.size() / 2), data.size(), &damaged), std::nullopt);
    EXPECT_EQ(damaged.code(), km::compression::DamagedError);
}

TEST(Compression, ReadsGzipWrittenByPython)
{
    const QByteArray data = sampleData(50000, 5);
    QProcess py;
    py.start(QString::fromLatin1(km::test::systemPython()),
             {QStringLiteral("-c"), QStringLiteral("import sys,gzip;sys.stdout.buffer.write(gzip.compress(sys.stdin.buffer.read()))")});
    ASSERT_TRUE(py.waitForStarted());
    py.write(data);
    py.closeWriteChannel();
    ASSERT_TRUE(py.waitForFinished(60000));
    // Shows that a file from another gzip writer is read, not just the output of gzipDeflate.
    EXPECT_EQ(gzipInflate(py.readAllStandardOutput()), data);
}

namespace {

// Encrypts with the openssl command line: AES-256-CBC, the given raw key, zero IV, PKCS#7.
QByteArray opensslEnc(const QByteArray &key, const QByteArray &plain, bool decrypt = false)
{
    QProcess p;
    // The key goes in raw as hex and no salt is used, so openssl derives nothing and writes no
    // header. Its output can be compared byte by byte.
    QStringList args{QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-nosalt"),
                     QStringLiteral("-K"), QString::fromLatin1(key.toHex()), QStringLiteral("-iv"),
                     QString(32, QLatin1Char('0'))};
    if (decrypt)
        args << QStringLiteral("-d");
    p.start(QStringLiteral("openssl"), args);
    // If the program can't start, this text comes back in place of a result and the comparison
    // fails with a readable cause.
    if (!p.waitForStarted())
        return "openssl missing";
    p.write(plain);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

} // namespace

TEST(AESCrypt, KeyRules)
{
    const QString uuid = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    QByteArray current = km::aes::currentKey(uuid);
    EXPECT_EQ(current.size(), 32);
    EXPECT_EQ(current[0], '\0');
    // Byte 0 of the key is zero, and bytes 1 to 31 are characters 2 to 32 of the passphrase. Data
    // already encrypted depends on this layout.
    EXPECT_EQ(current.mid(1), uuid.left(32).toLatin1().mid(1));
    // Characters 2 to 32 decide the current key; the first and those after the 32nd do not.
    EXPECT_EQ(km::aes::currentKey(QStringLiteral("X") + uuid.mid(1) + QStringLiteral("tail")), current);
    // Changing the second character is enough for another key.
    EXPECT_NE(km::aes::currentKey(QStringLiteral("0E") + uuid.mid(2)), current);

    EXPECT_EQ(km::aes::compatibilityKey(QStringLiteral("short")), QByteArray("short") + QByteArray(27, '\0'));
    // 32 characters and the terminator fill the 33-byte buffer exactly, so this is the longest
    // passphrase that fits.
    EXPECT_EQ(km::aes::compatibilityKey(QString(32, QLatin1Char('k'))), QByteArray(32, 'k'));
    // A passphrase that does not fit the 33-byte buffer with its terminator copies nothing.
    EXPECT_EQ(km::aes::compatibilityKey(uuid), QByteArray(32, '\0'));
    EXPECT_EQ(km::aes::currentKey(QString(20, QChar(0x00E9))), QByteArray(32, '\0'));
}

TEST(AESCrypt, MatchesOpensslCommandLine)
{
    const QString pass = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    // The lengths cover the padding's edges. PKCS#7 adds 1 to 16 bytes, so 0 bytes become 16, 16
    // become 32 because a full block is added, and 1000 become 1008.
    const QByteArray cases[] = {QByteArray(""), QByteArray("a"), QByteArray(16, 'x'),
                                sampleData(1000, 9)};
    for (const QByteArray &plain : cases) {
        const auto sealed = AES256EncryptWithKey(plain, pass);
        ASSERT_TRUE(sealed);
        EXPECT_EQ(*sealed, opensslEnc(km::aes::currentKey(pass), plain)) << plain.size();
        EXPECT_EQ(sealed->size() % 16, 0);
        EXPECT_GE(sealed->size() - plain.size(), 1);
        EXPECT_LE(sealed->size() - plain.size(), 16);
        EXPECT_EQ(AES256DecryptWithKey(*sealed, pass), plain);

        // The older pair of functions uses compatibilityKey and otherwise the same cipher
        // settings, which the openssl comparison confirms.
        const auto old = Ex_Broken_AES256EncryptWithKey(plain, QStringLiteral("legacy"));
        ASSERT_TRUE(old);
        EXPECT_EQ(*old, opensslEnc(km::aes::compatibilityKey(QStringLiteral("legacy")), plain));
        EXPECT_EQ(Ex_Broken_AES256DecryptWithKey(*old, QStringLiteral("legacy")), plain);
    }
    // Text written by openssl reads back.
    const QByteArray foreign = opensslEnc(km::aes::currentKey(pass), "secret token");
    // The QString form takes Base64 and returns text, so openssl's raw output is encoded first.
    EXPECT_EQ(AES256DecryptWithKey(km_base64EncodedString(foreign), pass), QStringLiteral("secret token"));
}

TEST(AESCrypt, WrongKeyOrDamagedInputGivesNoneOrOtherBytes)
{
    const QByteArray plain = sampleData(100, 1);
    const QByteArray sealed = *AES256EncryptWithKey(plain, QStringLiteral("passphrase-one"));
    const auto wrong = AES256DecryptWithKey(sealed, QStringLiteral("passphrase-two"));
    // A wrong key usually shows up as bad padding, but by chance the padding can look valid. Both
    // outcomes are therefore accepted, as long as the original bytes don't come back.
    EXPECT_TRUE(!wrong || *wrong != plain);
    // 100 bytes encrypt to 112; without the last three, 109 is no multiple of the 16-byte block.
    EXPECT_EQ(AES256DecryptWithKey(sealed.left(sealed.size() - 3), QStringLiteral("passphrase-one")), std::nullopt);
    EXPECT_EQ(AES256DecryptWithKey(QString(QStringLiteral("not base64!")), QStringLiteral("p")), std::nullopt);
}

TEST(AESCrypt, TextFormsRoundTrip)
{
    const QString pass = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    const QString shortText = QStringLiteral("p\u00e4ssword");
    // The 300 bytes become 400 characters, 416 bytes once encrypted and 556 characters in Base64,
    // so the older form has to fold the text. The short text fits on one line and would not show
    // this.
    const QString longText = QString::fromLatin1(sampleData(300, 2).toBase64()); // an OAuth-sized token
    for (const QString &plain : {shortText, longText, QString(QLatin1String(""))}) {
        const auto sealed = AES256EncryptWithKey(plain, pass);
        ASSERT_TRUE(sealed);
        // The current form is one unbroken line, as its own decoder refuses line breaks.
        EXPECT_FALSE(sealed->contains(QLatin1Char('\n')));
        EXPECT_EQ(AES256DecryptWithKey(*sealed, pass), plain);

        const auto old = Ex_Broken_AES256EncryptWithKey(plain, pass);
        ASSERT_TRUE(old);
        // The older form folds at 76 characters with CRLF between lines and none after the last.
        for (const QString &line : old->split(QStringLiteral("\r\n")))
            EXPECT_LE(line.size(), 76);
        EXPECT_FALSE(old->endsWith(QLatin1Char('\n')));
        EXPECT_EQ(Ex_Broken_AES256DecryptWithKey(*old, pass), plain) << plain.size();
    }
    EXPECT_TRUE(Ex_Broken_AES256EncryptWithKey(longText, pass)->contains(QStringLiteral("\r\n")));
    // The current text form is strict: line breaks make it unreadable.
    QString broken = *AES256EncryptWithKey(longText, pass);
    broken.insert(76, QStringLiteral("\r\n"));
    EXPECT_EQ(AES256DecryptWithKey(broken, pass), std::nullopt);
    // Decrypted bytes that are not UTF-8 give none.
    const QByteArray notUtf8 = *AES256EncryptWithKey(QByteArray("\xFF\xFE\xFD"), pass);
    EXPECT_EQ(AES256DecryptWithKey(km_base64EncodedString(notUtf8), pass), std::nullopt);
}

TEST(AESCrypt, PrefixAndSuffixBytes)
{
    const QByteArray d("abcdef");
    EXPECT_TRUE(hasPrefixBytesLength(d, "abc", 3));
    EXPECT_FALSE(hasPrefixBytesLength(d, "abd", 3));
    EXPECT_TRUE(hasSuffixBytesLength(d, "def", 3));
    EXPECT_TRUE(hasSuffixBytesLength(d, "abcdef", 6));
    // Seven bytes are asked for and the data has six, so the answer is false and nothing is read
    // before its start.
    EXPECT_FALSE(hasSuffixBytesLength(d, "xabcdef", 7));
    // A length of 0 counts as no match, although an empty prefix would fit in the usual sense; a
    // null pointer is answered with false too.
    EXPECT_FALSE(hasPrefixBytesLength(d, "a", 0));
    EXPECT_FALSE(hasPrefixBytesLength(d, nullptr, 1));
}
