// Signing certificate records: their derived values, and the text of the certificate index
// (exact format, round trip with microseconds, the indexes that read as broken, the order).
#include "services/certificate_index.h"

#include <QTest>

using namespace papyrion;

namespace {

// Two records as the index writes them: the first with microseconds and every field, the second
// without organisation and email.
const QByteArray twoRecords
    = "[\n"
      "  {\n"
      "    \"id\": \"0123456789abcdef\",\n"
      "    \"commonName\": \"Jane \\\"JD\\\" Doe\",\n"
      "    \"organisation\": \"ACME Ltd\",\n"
      "    \"email\": \"jane@example.org\",\n"
      "    \"validFrom\": \"2026-12-14T09:05:07.123456\",\n"
      "    \"validTo\": \"2027-12-14T09:05:07.123456\",\n"
      "    \"p12Path\": \"/home/jane/.local/share/Papyrion/certificates/0123456789abcdef.p12\",\n"
      "    \"inKeychain\": true\n"
      "  },\n"
      "  {\n"
      "    \"id\": \"fedcba9876543210\",\n"
      "    \"commonName\": \"Zoë Ångström\",\n"
      "    \"organisation\": \"\",\n"
      "    \"email\": \"\",\n"
      "    \"validFrom\": \"2025-01-02T03:04:05.006\",\n"
      "    \"validTo\": \"2027-01-02T03:04:05.006\",\n"
      "    \"p12Path\": \"/tmp/a\\\\b.p12\",\n"
      "    \"inKeychain\": false\n"
      "  }\n"
      "]";

// JSON written with single quotes, which read as double ones.
QByteArray json(const char *text)
{
    // Turns every single quote into a double quote, so fixture JSON can be written without
    // escapes; a value that needs a real apostrophe cannot be written through this helper.
    return QByteArray(text).replace('\'', '"');
}

// Only the two validity moments are set. Every other field keeps its default, which is why the
// formatted record below shows an empty id and inKeychain false.
SigningCertificate record(const QDateTime &from, const QDateTime &to)
{
    SigningCertificate certificate;
    certificate.validFrom = from;
    certificate.validTo = to;
    return certificate;
}

} // namespace

class TestCertificateRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void derivedValues()
    {
        const QDateTime from(QDate(2026, 12, 4), QTime(9, 5));
        // The 365 days in milliseconds come to 31,536,000,000, which is past the 32-bit range,
        // hence the LL. No 29 February falls between 4 December 2026 and 4 December 2027, so the
        // end lands on the same calendar date. The label is written month first, so "12.04" is 4
        // December.
        SigningCertificate certificate = record(from, from.addMSecs(365LL * 24 * 3600 * 1000));
        QCOMPARE(certificate.validityLabel(), QStringLiteral("12.04.2026 – 12.04.2027"));

        // With neither organisation nor email the subtitle is empty; with only one of them it is
        // that value; with both, the organisation comes first, joined by " · ".
        QCOMPARE(certificate.subtitle(), QString());
        certificate.email = QStringLiteral("jane@example.org");
        QCOMPARE(certificate.subtitle(), QStringLiteral("jane@example.org"));
        certificate.organisation = QStringLiteral("ACME");
        QCOMPARE(certificate.subtitle(), QStringLiteral("ACME · jane@example.org"));

        // Whole days, truncated toward zero on both sides of the end.
        QCOMPARE(certificate.daysRemaining(from), 365);
        // One hour before the end is 0.04 days, which truncates to 0. Thirty-six hours after the
        // end is −1.5 days, which truncates to −1, not −2.
        QCOMPARE(certificate.daysRemaining(certificate.validTo.addSecs(-3600)), 0);
        QCOMPARE(certificate.daysRemaining(certificate.validTo.addSecs(36 * 3600)), -1);
        // The end moment itself still counts as valid; the record expires only after validTo, as
        // one millisecond later shows.
        QVERIFY(!certificate.isExpired(certificate.validTo));
        QVERIFY(certificate.isExpired(certificate.validTo.addMSecs(1)));
    }

    void roundTripKeepsTheText()
    {
        // parse gives no value for an index it cannot read; an empty optional fails the QVERIFY.
        const std::optional<QList<SigningCertificate>> read = CertificateIndex::parse(twoRecords);
        QVERIFY(read);
        QCOMPARE(read->size(), 2);
        const SigningCertificate &first = read->at(0);
        QCOMPARE(first.commonName, QStringLiteral("Jane \"JD\" Doe"));
        // The moment holds milliseconds only, so ".123456" compares equal to 123 ms. The exact
        // comparison of format's output further down needs the six-digit text to be written back
        // unchanged, so the record must keep the text it read beside the moment.
        QCOMPARE(first.validFrom, QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7, 123)));
        QVERIFY(first.inKeychain);
        QCOMPARE(read->at(1).commonName, QStringLiteral("Zoë Ångström"));
        // The fixture's four backslashes in C++ are two in the JSON, which decode to one backslash
        // in the path, the same single backslash this literal holds.
        QCOMPARE(read->at(1).p12Path, QStringLiteral("/tmp/a\\b.p12"));

        // The whole text must match byte for byte: indentation, key order, escapes, UTF-8 names,
        // and no trailing newline. An empty list formats as "[]" with nothing inside.
        QCOMPARE(CertificateIndex::format(*read), twoRecords);
        QCOMPARE(CertificateIndex::format({}), QByteArray("[]"));
    }

    void writtenDates()
    {
        // A record made here has no date text yet: the moment is written with milliseconds.
        const QDateTime from(QDate(2026, 3, 1), QTime(0, 0, 5, 40));
        // The record is built in memory with no date text, so its dates can only come from the
        // QDateTime values.
        SigningCertificate certificate = record(from, from.addDays(730));
        const QString text = QString::fromUtf8(CertificateIndex::formatRecord(certificate));
        // 40 ms is written as ".040": always three fraction digits, zero-padded.
        QVERIFY2(text.contains(QStringLiteral("\"validFrom\": \"2026-03-01T00:00:05.040\"")),
            qPrintable(text));
        // A lone record is indented two spaces, not four as inside the list, and its keys start
        // with id and then commonName.
        QVERIFY(text.startsWith(QStringLiteral("{\n  \"id\": \"\",\n  \"commonName\"")));
        QVERIFY(text.endsWith(QStringLiteral("\"inKeychain\": false\n}")));

        // A text read in another form than the index's own is written in the index's form.
        certificate.validFromText = QStringLiteral("2026-03-01T00:00:05.040000Z");
        // The six-digit fraction with a trailing "Z" is not the index's form, so the record's
        // moment is written instead, again with three digits.
        QVERIFY(QString::fromUtf8(CertificateIndex::formatRecord(certificate))
                    .contains(QStringLiteral("\"validFrom\": \"2026-03-01T00:00:05.040\"")));
    }

    void optionalKeysMayBeMissingOrNull()
    {
        // The second record has validFrom without a fraction and validTo as a bare date. It also
        // has all three optional keys set to null, which must read the same as leaving them out.
        const std::optional<QList<SigningCertificate>> read = CertificateIndex::parse(
            json("[{'id': 'a', 'commonName': 'A', 'validFrom': '2026-01-01T10:00:00.000',"
                 "  'validTo': '2027-01-01T10:00:00.000', 'p12Path': '/a.p12'},"
                 " {'id': 'b', 'commonName': 'B', 'validFrom': '2026-01-01T10:00:00',"
                 "  'validTo': '2027-01-01', 'p12Path': '/b.p12',"
                 "  'organisation': null, 'email': null, 'inKeychain': null}]"));
        QVERIFY(read);
        QCOMPARE(read->size(), 2);
        for (const SigningCertificate &certificate : *read) {
            QVERIFY(certificate.organisation.isEmpty());
            QVERIFY(certificate.email.isEmpty());
            QVERIFY(!certificate.inKeychain);
        }
        // A bare date reads as midnight of that day.
        QCOMPARE(read->at(1).validTo, QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
    }

    void brokenIndexes_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Every broken row below carries the same valid dates, so each row fails only because of
        // its named fields.
        const QByteArray dates
            = json("'validFrom': '2026-01-01T10:00:00.000', 'validTo': '2027-01-01T10:00:00.000'");
        // Wraps the given fields in a one-element array, after the shared dates.
        const auto entry
            = [&](const QByteArray &fields) { return "[{" + fields + ", " + dates + "}]"; };
        // An empty file is an error, not an empty list, even though an empty list is written as
        // "[]".
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("[{\"id\": ");
        QTest::newRow("an object, not an array") << QByteArray("{}");
        QTest::newRow("an element that is no object") << QByteArray("[1]");
        QTest::newRow("no id") << entry(json("'commonName': 'A', 'p12Path': '/a.p12'"));
        QTest::newRow("id not a string")
            << entry(json("'id': 7, 'commonName': 'A', 'p12Path': '/a.p12'"));
        QTest::newRow("no p12Path") << entry(json("'id': 'a', 'commonName': 'A'"));
        // When an optional key is present it must have the right type. A number for organisation
        // or a string for inKeychain fails, whereas null is accepted.
        QTest::newRow("organisation a number")
            << entry(json("'id': 'a', 'commonName': 'A', 'p12Path': '/a.p12', 'organisation': 3"));
        QTest::newRow("inKeychain a string") << entry(
            json("'id': 'a', 'commonName': 'A', 'p12Path': '/a.p12', 'inKeychain': 'yes'"));
        // The trailing ", " lets the date fields follow directly. These rows carry their own dates
        // instead of the shared valid ones.
        const QByteArray named = json("'id': 'a', 'commonName': 'A', 'p12Path': '/a.p12', ");
        QTest::newRow("unparsable date")
            << "[{" + named + json("'validFrom': 'yesterday', 'validTo': '2027-01-01'}]");
        // "2026-02-30" has the shape of a date but names a day that does not exist, so it fails
        // just like free text.
        QTest::newRow("impossible date")
            << "[{" + named + json("'validFrom': '2026-02-30', 'validTo': '2027-01-01'}]");
    }

    void brokenIndexes()
    {
        QFETCH(QByteArray, text);
        // Each row must make parse yield no value at all, not a list with the bad record left out.
        QVERIFY(!CertificateIndex::parse(text));
    }

    void newestFirstCountsMicroseconds()
    {
        // The two 2026 records share the same millisecond and differ only at 100 and 900
        // microseconds. Sorting them correctly needs more precision than the QDateTime moment
        // holds, i.e. the kept date text.
        std::optional<QList<SigningCertificate>> read = CertificateIndex::parse(
            json("[{'id': 'old', 'commonName': 'A', 'validFrom': '2025-06-01T12:00:00.000',"
                 "  'validTo': '2026-06-01T12:00:00.000', 'p12Path': '/a.p12'},"
                 " {'id': 'early', 'commonName': 'B', 'validFrom': '2026-06-01T12:00:00.000100',"
                 "  'validTo': '2027-06-01T12:00:00.000', 'p12Path': '/b.p12'},"
                 " {'id': 'late', 'commonName': 'C', 'validFrom': '2026-06-01T12:00:00.000900',"
                 "  'validTo': '2027-06-01T12:00:00.000', 'p12Path': '/c.p12'}]"));
        QVERIFY(read);
        CertificateIndex::sortNewestFirst(*read);
        QStringList ids;
        for (const SigningCertificate &certificate : *read)
            ids.append(certificate.id);
        // Newest validFrom first: "late" (.000900) comes before "early" (.000100), and the 2025
        // record comes last.
        QCOMPARE(ids, (QStringList {"late", "early", "old"}));
    }
};

// No GUI is needed; the records and index are plain data.
QTEST_GUILESS_MAIN(TestCertificateRecords)
#include "tst_certificate_records.moc"
