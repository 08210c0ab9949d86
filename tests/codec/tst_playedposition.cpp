// Where a server's stream is heard, from its timing reports: reports recorded from PipeWire's pulse service on a busy
// machine, each a time and a lead (the place reported less that time), in ms from the first.
#include "codec/playedposition.h"

#include <QtTest>

#include <algorithm>
#include <vector>

using rq::PlayedPosition;

namespace {

struct Report {
    double at;
    double lead;
};

// "at lead at lead ...", ms.
std::vector<Report> reportsOf(const QString &listed)
{
    const QStringList numbers = listed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::vector<Report> reports;
    for (int i = 0; i + 1 < numbers.size(); i += 2)
        reports.push_back({numbers[i].toDouble() / 1000, numbers[i + 1].toDouble() / 1000});
    return reports;
}

double freshest(const std::vector<Report> &reports, double from, double to)
{
    double most = -1e9;
    for (const Report &report : reports)
        if (report.at >= from && report.at < to)
            most = std::max(most, report.lead);
    return most;
}

// Reports answered at random within a graph cycle of 1024 samples, the freshest a ms or two off, while the sink
// plays on; 626 ms in, the sink, run late, let a whole cycle go (21.3 ms), and its place came that much later for
// good.
const char *const kCycleLetGo =
    "0.0 0.00 19.2 2.18 41.8 0.89 65.2 -1.20 84.1 1.26 105.0 1.67 130.0 -2.00 147.0 2.30 169.7 0.97 "
    "191.5 0.50 215.8 -2.42 218.6 -5.32 233.5 1.19 235.9 -1.20 241.2 -6.54 243.4 -8.78 245.8 -11.18 "
    "248.2 -13.53 250.5 -15.88 253.2 -18.50 253.9 2.13 255.3 0.72 275.4 1.96 297.2 1.44 321.4 -1.44 "
    "339.0 2.38 365.8 -3.11 382.1 1.87 406.4 -1.08 428.0 -1.35 445.8 2.23 459.5 -11.54 467.5 1.88 "
    "496.6 -5.90 509.8 2.17 533.8 -0.47 552.6 2.10 574.3 1.67 626.1 -28.75 642.7 -24.05 661.7 -21.72 "
    "680.9 -19.52 702.0 -19.36 729.0 -25.00 755.0 -29.71 758.0 -32.68 760.5 -35.19 763.3 -37.94 "
    "766.4 -19.69 773.5 -26.85 775.9 -29.24 778.3 -31.59 780.7 -34.01 783.0 -36.37 786.2 -39.51 "
    "787.6 -19.56 810.0 -20.71 831.2 -20.56 851.1 -19.08 872.9 -19.53 900.9 -26.26 915.7 -19.66 "
    "936.5 -19.18 958.9 -20.26 988.2 -28.21 1000.7 -19.34 1025.9 -23.21 1043.0 -19.04 1065.5 -20.20 "
    "1087.0 -20.32 1109.4 -21.38 1129.2 -19.82 1153.7 -23.00 1175.7 -23.69 1193.8 -20.44 1217.5 -22.83 "
    "1238.2 -22.24 1256.9 -19.55 1283.7 -25.03 1286.9 -28.25 1292.9 -34.22 1297.4 -38.69 1299.6 -19.56 "
    "1302.6 -22.63 1305.2 -25.22 1309.5 -29.47 1311.9 -31.92 1314.2 -34.19 1317.3 -37.30 1320.5 -19.17 "
    "1345.2 -22.56 1362.9 -18.90 1385.6 -20.23 1406.4 -19.78 1429.6 -21.65 1449.2 -19.85 1474.0 -23.32 "
    "1497.5 -25.46 1512.5 -19.12 1533.8 -19.17 1554.8 -18.83 1576.6 -19.30";

// Reports that stayed 5-20 ms behind for a while on a machine so busy that the server answered late, the sink
// losing nothing.
const char *const kBehindByChance =
    "0.0 0.00 24.7 -3.35 37.2 -15.82 49.3 -6.59 64.2 -0.16 92.8 -7.42 105.4 -20.09 107.9 -1.23 "
    "110.0 -3.37 112.4 -5.78 118.3 -11.64 120.6 -13.93 122.8 -16.18 125.1 -18.41 127.4 0.61 129.7 -1.73 "
    "157.0 -7.70 171.7 -1.04 197.2 -5.21 213.1 0.28 237.7 -3.01 260.5 -4.51 292.5 -15.18 308.5 -9.80 "
    "336.4 -16.40 376.4 -13.78 393.4 -9.43 416.5 -11.13 437.8 -11.09 464.5 -16.52 480.5 -11.18 490.2 0.49 "
    "528.5 -16.55 544.4 -11.04 554.2 0.44 580.6 -4.57 604.5 -7.12 628.5 -9.82 636.3 -17.63 640.4 -0.39 "
    "642.7 -2.67 652.3 -12.30 654.6 -14.65 668.3 -7.01 676.4 -15.03 688.3 -5.59 696.8 -14.14 712.3 -8.26 "
    "732.4 -7.03 776.5 -8.46 804.8 -15.47 820.5 -9.84 840.4 -8.37 868.5 -15.14 874.2 0.49 900.6 -4.57 "
    "917.0 0.33 950.3 -11.62 964.6 -4.63 988.4 -7.07 1016.5 -13.88 1032.7 -8.71 1045.6 -0.22 "
    "1084.6 -17.90 1087.6 0.43 1116.5 -7.22 1148.8 -18.12 1156.5 -4.52 1188.7 -15.36 1220.4 -4.40 "
    "1233.1 -17.13 1244.4 -7.07 1252.4 -15.10";

}

class tst_PlayedPosition : public QObject
{
    Q_OBJECT

private slots:
    void followsThePlaceHeard_data();
    void followsThePlaceHeard();
};

void tst_PlayedPosition::followsThePlaceHeard_data()
{
    QTest::addColumn<QString>("reports");
    // When the sink lost some of its time, ms (negative: none); the leads from then on lie `deeper` ms further back.
    QTest::addColumn<double>("lostAtMs");
    QTest::addColumn<double>("deeperMs");
    QTest::newRow("a sink that let a graph cycle go") << QString::fromLatin1(kCycleLetGo) << 626.0 << 0.0;
    QTest::newRow("a sink that stopped a while") << QString::fromLatin1(kCycleLetGo) << 626.0 << 40.0;
    QTest::newRow("reports behind by chance") << QString::fromLatin1(kBehindByChance) << -1.0 << 0.0;
}

// The estimate keeps to the freshest reports, which tell the place heard: a report behind by chance does not move
// it, and a sink that lost some of its time is followed within a third of a second, however much it lost.
void tst_PlayedPosition::followsThePlaceHeard()
{
    QFETCH(QString, reports);
    QFETCH(double, lostAtMs);
    QFETCH(double, deeperMs);
    std::vector<Report> all = reportsOf(reports);
    QVERIFY(all.size() > 50);
    const double lostAt = lostAtMs / 1000;
    if (lostAt >= 0)
        for (Report &report : all)
            if (report.at >= lostAt)
                report.lead -= deeperMs / 1000;
    // On a clock of its own, far from 0.
    const double origin = 1000;
    const double end = all.back().at + 1;
    const double before = freshest(all, 0, lostAt >= 0 ? lostAt : end);
    const double after = lostAt >= 0 ? freshest(all, lostAt, end) : before;
    // The estimate keeps this close to the freshest reports, letting go of them a little while none as fresh comes.
    const double near = 0.006;
    const double followedWithin = 0.3;
    PlayedPosition played;
    played.reset(origin);
    QString off;
    for (const Report &report : all) {
        played.report(origin + report.at + report.lead, origin + report.at);
        QVERIFY(played.known());
        const double lead = played.at(origin + report.at) - (origin + report.at);
        double expected = before;
        if (lostAt >= 0 && report.at >= lostAt + followedWithin)
            expected = after;
        else if (lostAt >= 0 && report.at >= lostAt)
            continue;
        if (std::abs(lead - expected) > near)
            off += QStringLiteral("%1 ms: %2; ")
                       .arg(report.at * 1000, 0, 'f', 1)
                       .arg((lead - expected) * 1000, 0, 'f', 1);
    }
    QVERIFY2(off.isEmpty(), qPrintable(QStringLiteral("estimate off the place heard, ms: ") + off));
}

QTEST_APPLESS_MAIN(tst_PlayedPosition)
#include "tst_playedposition.moc"
