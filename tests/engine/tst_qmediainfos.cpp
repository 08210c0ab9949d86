/*
 * Tests QMediaInfos, the prober that fills a description of one medium from a PlayItemInfo:
 * format, length in microseconds, size, programs with their video, audio, subtitle and chapter
 * lists, and tags. Each test probes a fixture from the build's fixture folder, or a copy in a
 * temporary folder, through setMediaInfo, then checks the fields and what getSubltListOrAudioList,
 * getProgramInfoFromTime, setProgramIndex and clearData do with them. ZRHelper::getMediaInfo
 * leaves its probe with the QProbeHandOver singleton, and a later setMediaInfo of the same file
 * may take it. Tests that need the prober's own probe therefore discard any pending hand-over
 * first.
 */
#include "engine/qmediainfos.h"
#include "engine/qprobehandover.h"
#include "engine/zrhelper.h"
#include "waitforvalue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Fixture folder named by ZR_FIXTURES_DIR at build time.
const QString kFixtures = QStringLiteral(ZR_FIXTURES_DIR);

// The name is appended as given, so subfolders and a trailing slash such as "dvd/" reach the
// prober unchanged.
QString fixture(const QString &name)
{
    return kFixtures + QLatin1Char('/') + name;
}

// Only the path and the disc flag are set; every other field keeps PlayItemInfo's default.
PlayItemInfo itemFor(const QString &path, bool disc)
{
    PlayItemInfo item;
    item.path = path;
    item.File_isDVD = disc;
    return item;
}

// Probes the path as the player window does and hands back the item with its new duration.
PlayItemInfo probe(QMediaInfos &infos, const QString &path, bool disc = false)
{
    PlayItemInfo item = itemFor(path, disc);
    // setMediaInfo writes the probed length back into the item. The copy returned lets callers
    // read it, as discTitles does with Duration_.
    infos.setMediaInfo(&item);
    return item;
}

// Labels in list order, including the leading "Disable" entry and the closing "Video Internal CC"
// entry the prober adds.
QStringList subtitleLabels(const ProgramInfo *program)
{
    QStringList labels;
    for (const SubtitleStreamInfo &choice : program->m_subtitleList)
        labels << choice.m_label;
    return labels;
}

// The default bytes are one short SubRip cue. The tests only check file names, so the content is
// never read. Gives true only if the file opened and every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes = QByteArray("1\n00:00:00,000 --> 00:00:01,000\nHi\n"))
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Tolerance in microseconds on probed lengths: a 2 s fixture passes from 1950000 to 2050000.
const qint64 kFrame = 50000;

// What the prober tells of a file, in one text to compare whole descriptions.
QString describe(const QMediaInfos &infos)
{
    // First line: format name, length and program names joined by commas.
    QStringList lines{QStringLiteral("%1 %2 %3").arg(infos.m_formatName).arg(infos.m_mediaDuration).arg(infos.m_programNames.join(','))};
    // Three lines follow for each program: streams, subtitle labels and chapter texts. Two
    // descriptions are equal only when all of these match.
    for (const ProgramInfo *program : infos.m_programList) {
        QStringList streams;
        for (const StreamInfo &video : program->m_videoList)
            streams << QStringLiteral("%1 %2x%3").arg(video.m_label).arg(video.m_videoWidth).arg(video.m_videoHeight);
        for (const AudioStreamInfo &audio : program->m_audioList)
            streams << QStringLiteral("%1 %2").arg(audio.m_label).arg(audio.m_sampleRate);
        lines << streams.join(';') << subtitleLabels(program).join(';') << program->m_chapterTexts.join(';');
    }
    return lines.join('\n');
}

QString describeFresh(const QString &path)
{
    // Drops any probe left by ZRHelper::getMediaInfo, so the text comes from setMediaInfo's own
    // probe.
    QProbeHandOver::instance().discard();
    QMediaInfos infos;
    PlayItemInfo item = itemFor(path, false);
    infos.setMediaInfo(&item);
    return describe(infos);
}

}

// Each slot probes fixtures and checks one part of the description.
class tst_QMediaInfos : public QObject
{
    Q_OBJECT

private slots:
    void plainFile();
    void movieTracksSubtitlesAndChapters();
    void languageCodesInOddForms();
    void languageTable_data();
    void languageTable();
    void externalSubtitles_data();
    void externalSubtitles();
    void transportStreamPrograms();
    void joinedFilesLastAsLongAsTheirParts_data();
    void joinedFilesLastAsLongAsTheirParts();
    void programIndexOutOfRange_data();
    void programIndexOutOfRange();
    void discTitles_data();
    void discTitles();
    void tagsAndClearing();
    void refusedOpenKeepsThePreviousDescription();
    void probeOfTheLoadingRunIsTakenOnce();
};

void tst_QMediaInfos::plainFile()
{
    QMediaInfos infos;
    PlayItemInfo item = itemFor(fixture(QStringLiteral("clip.mp4")), false);
    // A made-up length, so the overwrite by the probed 2 s is visible below.
    item.Duration_ = 123;
    infos.setMediaInfo(&item);

    QCOMPARE(infos.m_mediaPath, item.path);
    QVERIFY(!infos.m_isDisc);
    QVERIFY(qAbs(qint64(infos.m_mediaDuration) - 2000000) <= kFrame);
    QCOMPARE(item.Duration_, infos.m_mediaDuration);
    QCOMPARE(infos.m_fileSize, QFileInfo(item.path).size());
    QVERIFY(infos.m_formatName.contains(QLatin1String("mp4")));
    QCOMPARE(infos.m_programCount, 1);
    QCOMPARE(infos.m_programNames, QStringList{QStringLiteral("Program 1")});
    // The first program is made current on open.
    QVERIFY(infos.m_currentProgram == infos.m_programList.value(0));

    const ProgramInfo *program = infos.m_currentProgram;
    QCOMPARE(program->m_type, int(MediaType_Video));
    // With one program, the programs' total equals its duration.
    QCOMPARE(program->m_end, program->m_start + program->m_duration);
    QCOMPARE(infos.m_programsDuration, program->m_duration);
    QCOMPARE(program->m_videoList.size(), 1);
    const StreamInfo &video = program->m_videoList.at(0);
    // MP4 streams carry "und".
    QCOMPARE(video.m_label, QStringLiteral("h264 (Undefined)"));
    QCOMPARE(video.m_language, QStringLiteral("Undefined"));
    QCOMPARE(video.m_videoWidth, 320);
    QCOMPARE(video.m_videoHeight, 240);
    QCOMPARE(double(video.m_frameRateNum) / video.m_frameRateDen, 25.0);
    QCOMPARE(program->m_audioList.size(), 1);
    QCOMPARE(program->m_audioList.at(0).m_sampleRate, 44100);
    // Even with no subtitle track, the list holds "Disable" and "Video Internal CC". The CC
    // entry's index is 0 here, the number of embedded tracks.
    QCOMPARE(subtitleLabels(program), (QStringList{QStringLiteral("Disable"), QStringLiteral("Video Internal CC")}));
    QCOMPARE(program->m_subtitleList.at(1).m_index, 0);
    QVERIFY(program->m_chapterList.isEmpty());

    QList<SubltItemInfo> subtitles;
    QList<QString> audioNames;
    SubtitleValue_Info selection;
    // Preset to 7 to show the call overwrites the count with the embedded total, 0 for this clip.
    selection.m_embeddedCount = 7;
    infos.getSubltListOrAudioList(subtitles, audioNames, selection);
    QCOMPARE(subtitles.size(), 2);
    QCOMPARE(subtitles.at(1).m_text, std::string("Video Internal CC"));
    // Entries not backed by a file carry no item data. External ones carry their path, as
    // externalSubtitles checks.
    QVERIFY(subtitles.at(1).m_itemData.empty());
    QCOMPARE(audioNames, QList<QString>{QStringLiteral("aac (Undefined)")});
    QCOMPARE(selection.m_embeddedCount, 0);
}

void tst_QMediaInfos::movieTracksSubtitlesAndChapters()
{
    QMediaInfos infos;
    probe(infos, fixture(QStringLiteral("movie.mkv")));
    QVERIFY(infos.m_currentProgram);
    const ProgramInfo *program = infos.m_currentProgram;

    // No language code: the codec name and one blank.
    QCOMPARE(program->m_videoList.at(0).m_label, QStringLiteral("h264 "));
    // No language code leaves the language empty. The label is then the codec followed by a blank.
    QVERIFY(program->m_videoList.at(0).m_language.isEmpty());
    QCOMPARE(program->m_audioList.size(), 2);
    QCOMPARE(program->m_audioList.at(0).m_label, QStringLiteral("aac (English)"));
    QCOMPARE(program->m_audioList.at(1).m_label, QStringLiteral("aac (German)"));
    QCOMPARE(program->m_audioList.at(1).m_language, QStringLiteral("German"));
    QCOMPARE(program->m_audioList.at(1).m_index, 1);

    // Counts the embedded track only, not the Disable or CC entries.
    QCOMPARE(program->m_subtitleCount, 1);
    QCOMPARE(subtitleLabels(program), (QStringList{QStringLiteral("Disable"), QStringLiteral("English (English subs)[subrip]"),
                                                   QStringLiteral("Video Internal CC")}));
    const SubtitleStreamInfo &embedded = program->m_subtitleList.at(1);
    QCOMPARE(embedded.m_kind, QStringLiteral("内嵌"));
    QCOMPARE(embedded.m_index, 0);
    QCOMPARE(embedded.m_title, QStringLiteral("English subs"));
    QCOMPARE(embedded.m_codecName, QStringLiteral("subrip"));
    QCOMPARE(embedded.m_language, QStringLiteral("English"));
    // CC takes index 1, one past the single embedded track, and Disable keeps -1.
    QCOMPARE(program->m_subtitleList.at(2).m_index, 1);
    QCOMPARE(program->m_subtitleList.at(0).m_index, -1);

    // Each chapter text is its title, then its start and end as hh:mm:ss.
    QCOMPARE(program->m_chapterTexts, (QStringList{QStringLiteral("Opening 00:00:00 - 00:00:02"),
                                                   QStringLiteral("Ending 00:00:02 - 00:00:04")}));
    QCOMPARE(program->m_chapterList.size(), 2);
    const ChapterInfo &ending = program->m_chapterList.at(1);
    // Chapter indexes start at 1, so the second chapter is 2.
    QCOMPARE(ending.m_index, 2);
    QCOMPARE(ending.m_title, QStringLiteral("Ending"));
    // Chapter times in microseconds: 00:00:02 is 2000000.
    QCOMPARE(ending.m_start, 2000000ULL);
    QCOMPARE(ending.m_end, 4000000ULL);

    // The lists are appended to, not replaced.
    QList<SubltItemInfo> subtitles{SubltItemInfo{"kept", ""}};
    QList<QString> audioNames{QStringLiteral("kept")};
    SubtitleValue_Info selection;
    infos.getSubltListOrAudioList(subtitles, audioNames, selection);
    // One kept entry plus three new ones gives 4, with the kept one first, so the embedded track
    // moves to position 2.
    QCOMPARE(subtitles.size(), 4);
    QCOMPARE(subtitles.at(2).m_text, std::string("English (English subs)[subrip]"));
    QCOMPARE(audioNames, (QList<QString>{QStringLiteral("kept"), QStringLiteral("aac (English)"), QStringLiteral("aac (German)")}));
    // The selection count is set to the number of embedded tracks: 1.
    QCOMPARE(selection.m_embeddedCount, 1);
}

void tst_QMediaInfos::languageCodesInOddForms()
{
    // Video "ENG", audio "xx", subtitles "UND".
    QMediaInfos infos;
    probe(infos, fixture(QStringLiteral("languages.mkv")));
    QVERIFY(infos.m_currentProgram);
    const ProgramInfo *program = infos.m_currentProgram;
    // Upper-case "ENG" still maps to English. The unknown "xx" stays as the language text, and
    // "UND" below becomes "Undefined".
    QCOMPARE(program->m_videoList.at(0).m_label, QStringLiteral("h264 (English)"));
    QCOMPARE(program->m_videoList.at(0).m_language, QStringLiteral("English"));
    QCOMPARE(program->m_audioList.at(0).m_label, QStringLiteral("aac (xx)"));
    QCOMPARE(program->m_audioList.at(0).m_language, QStringLiteral("xx"));
    // An untitled subtitle track is labelled with its language, then its codec in brackets.
    QCOMPARE(program->m_subtitleList.at(1).m_label, QStringLiteral("Undefined [subrip]"));
}

// Two-letter codes look in the 639-1 column, three-letter codes in either 639-2 column, and case
// is ignored. Texts of other lengths, and codes with no row, give an empty name.
void tst_QMediaInfos::languageTable_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("639-1") << "de" << "German";
    QTest::newRow("639-1 capitals") << "EN" << "English";
    QTest::newRow("639-2/T") << "deu" << "German";
    QTest::newRow("639-2/B") << "ger" << "German";
    QTest::newRow("Greek T column") << "gre" << "Greek, Modern ()";
    QTest::newRow("Greek B column") << "ell" << "Greek, Modern ()";
    QTest::newRow("one name with a semicolon") << "nya" << "Chichewa; Nyanja";
    QTest::newRow("on screen display") << "od" << "On Screen Display";
    QTest::newRow("original audio") << "qaa" << "Original audio";
    QTest::newRow("undefined") << "Und" << "Undefined";
    QTest::newRow("last row") << "zul" << "Zulu";
    QTest::newRow("unknown pair") << "xx" << "";
    // "qa" matches no 639-1 code, though "qaa" with the same two first letters is a row, so no
    // prefix match takes place.
    QTest::newRow("row without a 639-1 code") << "qa" << "";
    QTest::newRow("longer text") << "english" << "";
    QTest::newRow("one letter") << "e" << "";
    QTest::newRow("empty") << "" << "";
}

void tst_QMediaInfos::languageTable()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QCOMPARE(QMediaInfos::languageName(code), name);
}

// Columns: media path relative to a temporary folder; files to create, where a trailing slash
// makes a folder; expected labels in list order; expected relative paths.
void tst_QMediaInfos::externalSubtitles_data()
{
    QTest::addColumn<QString>("media");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("paths");

    // Found in a fixed extension order whatever the creation order. "movie.mkv.srt" and
    // "other.srt" have another stem and are skipped. An .idx file is labelled VOBSUB.
    QTest::newRow("extension order, not creation order")
        << "movie.mkv" << QStringList{"movie.idx", "movie.srt", "movie.mkv.srt", "other.srt"}
        << QStringList{"(movie)[SRT]", "(movie)[VOBSUB]"} << QStringList{"movie.srt", "movie.idx"};
    QTest::newRow("every extension")
        << "movie.mkv"
        << QStringList{"movie.lrc", "movie.vtt", "movie.sup", "movie.sami", "movie.smi", "movie.sub", "movie.idx",
                       "movie.srt", "movie.ssa", "movie.ass"}
        << QStringList{"(movie)[ASS]", "(movie)[SSA]", "(movie)[SRT]", "(movie)[VOBSUB]", "(movie)[SUB]",
                       "(movie)[SMI]", "(movie)[SAMI]", "(movie)[SUP]", "(movie)[WEBVTT]", "(movie)[LRC]"}
        << QStringList{"movie.ass", "movie.ssa", "movie.srt", "movie.idx", "movie.sub", "movie.smi", "movie.sami",
                       "movie.sup", "movie.vtt", "movie.lrc"};
    // "my.srt" is skipped because its stem "my" differs from the media stem "my.movie". Yet the
    // label keeps only the text before the first dot: "(my)".
    QTest::newRow("label cut at the first dot")
        << "my.movie.mkv" << QStringList{"my.movie.srt", "my.srt"} << QStringList{"(my)[SRT]"}
        << QStringList{"my.movie.srt"};
    // The stem never reaches into a folder name.
    QTest::newRow("name without extension in a dotted folder")
        << "season.2/movie" << QStringList{"season.2/movie.srt", "season.srt"} << QStringList{"(movie)[SRT]"}
        << QStringList{"season.2/movie.srt"};
    // A folder named like a subtitle file is not listed.
    QTest::newRow("a folder is no subtitle file")
        << "movie.mkv" << QStringList{"movie.ass/"} << QStringList{} << QStringList{};
    // Extensions match by exact case, so ".SRT" is not found.
    QTest::newRow("case matters") << "movie.mkv" << QStringList{"movie.SRT"} << QStringList{} << QStringList{};
}

void tst_QMediaInfos::externalSubtitles()
{
    QFETCH(QString, media);
    QFETCH(QStringList, files);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, paths);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The media may sit in a subfolder, which is made first.
    const QString mediaPath = dir.filePath(media);
    QVERIFY(QDir().mkpath(QFileInfo(mediaPath).absolutePath()));
    // Each media is a copy of movie.mkv, so the list holds Disable, its one embedded track and CC.
    // That makes the externals start at position 3.
    QVERIFY(QFile::copy(fixture(QStringLiteral("movie.mkv")), mediaPath));
    for (const QString &file : files) {
        if (file.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(dir.filePath(file)));
        else
            QVERIFY(writeFile(dir.filePath(file)));
    }

    QMediaInfos infos;
    probe(infos, mediaPath);
    QVERIFY(infos.m_currentProgram);
    const QList<SubtitleStreamInfo> &list = infos.m_currentProgram->m_subtitleList;
    QCOMPARE(list.size(), 3 + labels.size());
    QCOMPARE(list.at(2).m_label, QStringLiteral("Video Internal CC"));

    QList<SubltItemInfo> subtitles;
    QList<QString> audioNames;
    SubtitleValue_Info selection;
    infos.getSubltListOrAudioList(subtitles, audioNames, selection);
    for (int i = 0; i < labels.size(); ++i) {
        const SubtitleStreamInfo &external = list.at(3 + i);
        QCOMPARE(external.m_label, labels.at(i));
        QCOMPARE(external.m_kind, QStringLiteral("外接"));
        // External files take index -2, apart from -1 for Disable and the stream numbers of
        // embedded tracks.
        QCOMPARE(external.m_index, -2);
        QCOMPARE(external.m_filePath, dir.filePath(paths.at(i)));
        // In the flat list, an external entry's item data holds its file path as a std::string.
        QCOMPARE(QString::fromStdString(subtitles.at(3 + i).m_itemData), dir.filePath(paths.at(i)));
    }
}

void tst_QMediaInfos::joinedFilesLastAsLongAsTheirParts_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("TS, second part stamped an hour later") << QStringLiteral("joinedlater.ts");
    QTest::newRow("TS, second part stamped from the start again") << QStringLiteral("joinedagain.ts");
    QTest::newRow("chained Ogg") << QStringLiteral("chained.ogg");
}

void tst_QMediaInfos::joinedFilesLastAsLongAsTheirParts()
{
    // Two parts of 10 s: the length the window shows is the timeline's, as the player plays it. The links of a
    // chained Ogg file are found off the calling thread: its length grows to the whole, the program's with it.
    QFETCH(QString, file);
    QMediaInfos infos;
    // Records each later growth of the length.
    QSignalSpy grown(&infos, &QMediaInfos::emitMediaDurationChanged);
    PlayItemInfo item = itemFor(fixture(file), false);
    infos.setMediaInfo(&item);
    // The length right after open, before any growth off the calling thread.
    const unsigned long long opened = infos.m_mediaDuration;
    // Two 10 s parts: 20000000 µs, within two tolerances either way.
    const auto whole = [](unsigned long long length) { return qAbs(qint64(length) - 20000000) <= 2 * kFrame; };
    // Polls m_mediaDuration for up to 120000 ms until it is whole.
    const unsigned long long length = waitForValue([&] { return infos.m_mediaDuration; }, whole, 120000);
    QVERIFY2(whole(length), qPrintable(QString::number(length)));
    QCOMPARE(infos.m_currentProgram->m_duration, length);
    // The item keeps the length found at open. Later growth is not written back into it.
    QCOMPARE(item.Duration_, opened);
    // The signal is seen exactly when the length changed after open. Example: a file already whole
    // at open emits nothing.
    QCOMPARE(grown.isEmpty(), opened == length);
}

void tst_QMediaInfos::transportStreamPrograms()
{
    QMediaInfos infos;
    probe(infos, fixture(QStringLiteral("twoprog.ts")));
    // The transport stream's two programs are laid end to end on one time line, in stream order.
    QCOMPARE(infos.m_programCount, 2);
    QCOMPARE(infos.m_programNames, (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
    const ProgramInfo *first = infos.m_programList.at(0);
    const ProgramInfo *second = infos.m_programList.at(1);
    QCOMPARE(first->m_start, 0ULL);
    QVERIFY(first->m_duration > 1500000);
    QCOMPARE(first->m_end, first->m_duration);
    QCOMPARE(second->m_start, first->m_end);
    QCOMPARE(second->m_end, second->m_start + second->m_duration);
    QCOMPARE(infos.m_programsDuration, second->m_end);
    QCOMPARE(first->m_videoList.at(0).m_videoWidth, 320);
    QCOMPARE(second->m_videoList.at(0).m_videoWidth, 160);
    QCOMPARE(second->m_audioList.at(0).m_codecName, QStringLiteral("mp2"));
    QCOMPARE(second->m_index, 1);
    QVERIFY(infos.m_currentProgram == first);

    // A time equal to a program's end still belongs to it, and one microsecond later moves to the
    // next. Times past the last end, up to ~0ULL, fall to the last program.
    QVERIFY(infos.getProgramInfoFromTime(0) == first);
    QVERIFY(infos.getProgramInfoFromTime(first->m_end) == first);
    QVERIFY(infos.getProgramInfoFromTime(first->m_end + 1) == second);
    QVERIFY(infos.getProgramInfoFromTime(second->m_end) == second);
    QVERIFY(infos.getProgramInfoFromTime(second->m_end + 1) == second);
    QVERIFY(infos.getProgramInfoFromTime(~0ULL) == second);

    // Switching the program makes it current and sets m_mediaDuration to its length. The program
    // list is kept.
    infos.setProgramIndex(1);
    QCOMPARE(infos.m_currentIndex, 1);
    QVERIFY(infos.m_currentProgram == second);
    QVERIFY(infos.m_mediaDuration > 1500000);
    QCOMPARE(infos.m_programList.size(), 2);
    QList<SubltItemInfo> subtitles;
    QList<QString> audioNames;
    SubtitleValue_Info selection;
    infos.getSubltListOrAudioList(subtitles, audioNames, selection);
    // The audio names now come from the second program: mp2 with no language.
    QCOMPARE(audioNames, QList<QString>{QStringLiteral("mp2 ")});
}

void tst_QMediaInfos::programIndexOutOfRange_data()
{
    QTest::addColumn<int>("index");
    // All three rows lie outside the valid indexes 0 and 1 of the two-program stream.
    QTest::newRow("-1") << -1;
    QTest::newRow("count") << 2;
    QTest::newRow("far") << 1000;
}

void tst_QMediaInfos::programIndexOutOfRange()
{
    QFETCH(int, index);
    QMediaInfos infos;
    probe(infos, fixture(QStringLiteral("twoprog.ts")));
    infos.setProgramIndex(1);
    const unsigned long long duration = infos.m_mediaDuration;
    ProgramInfo *current = infos.m_currentProgram;

    // An out-of-range index is ignored: the index, program, length and format stay as they were.
    infos.setProgramIndex(index);
    QCOMPARE(infos.m_currentIndex, 1);
    QVERIFY(infos.m_currentProgram == current);
    QCOMPARE(infos.m_mediaDuration, duration);
    QCOMPARE(infos.m_formatName, QStringLiteral("mpegts"));
}

void tst_QMediaInfos::discTitles_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("folder") << fixture(QStringLiteral("dvd"));
    // A trailing slash on the disc folder is accepted.
    QTest::newRow("folder with slash") << fixture(QStringLiteral("dvd/"));
    QTest::newRow("image") << fixture(QStringLiteral("dvd.iso"));
}

void tst_QMediaInfos::discTitles()
{
    QFETCH(QString, path);
    QMediaInfos infos;
    // The disc flag asks for a disc open instead of a file open.
    const PlayItemInfo item = probe(infos, path, true);

    QVERIFY(infos.m_isDisc);
    QCOMPARE(infos.m_formatName, QStringLiteral("dvd"));
    QCOMPARE(infos.m_programCount, 2);
    QCOMPARE(infos.m_programNames, (QStringList{QStringLiteral("Title 1"), QStringLiteral("Title 2")}));
    const ProgramInfo *first = infos.m_programList.at(0);
    const ProgramInfo *second = infos.m_programList.at(1);
    // The titles last 4 s and 2 s, within the tolerance.
    QVERIFY(qAbs(qint64(first->m_duration) - 4000000) <= kFrame);
    QVERIFY(qAbs(qint64(second->m_duration) - 2000000) <= kFrame);
    // Titles follow each other on one time line, like transport stream programs.
    QCOMPARE(second->m_start, first->m_end);
    QCOMPARE(infos.m_programsDuration, first->m_duration + second->m_duration);
    // Unopened, the disc reports its whole length.
    QCOMPARE(item.Duration_, infos.m_programsDuration);

    QCOMPARE(first->m_videoList.at(0).m_label, QStringLiteral("mpeg2video "));
    QCOMPARE(second->m_videoList.at(0).m_duration, second->m_duration);
    QCOMPARE(first->m_audioList.at(0).m_codecName, QStringLiteral("ac3"));
    QCOMPARE(subtitleLabels(first), (QStringList{QStringLiteral("Disable"), QStringLiteral("Video Internal CC")}));

    // Chapters sit on the whole disc's time line; untitled ones take their number.
    QCOMPARE(first->m_chapterList.size(), 2);
    // An untitled chapter is named by its number: "2".
    QCOMPARE(first->m_chapterList.at(1).m_title, QStringLiteral("2"));
    QCOMPARE(second->m_chapterList.size(), 1);
    const ChapterInfo &chapter = second->m_chapterList.at(0);
    // Title 2's first chapter starts at the title's start, 4 s on the whole disc, as its text
    // shows.
    QCOMPARE(chapter.m_start, second->m_start);
    QCOMPARE(chapter.m_end, chapter.m_start + chapter.m_duration);
    QCOMPARE(chapter.m_text, QStringLiteral("1 00:00:04 - 00:00:06"));

    // A time past the disc's end falls to the last title.
    QVERIFY(infos.getProgramInfoFromTime(infos.m_programsDuration + 1000000) == second);
    infos.setProgramIndex(1);
    // Once a title is chosen, the length is that title's, no longer the whole disc's.
    QCOMPARE(infos.m_mediaDuration, second->m_duration);
}

void tst_QMediaInfos::tagsAndClearing()
{
    QMediaInfos infos;
    probe(infos, fixture(QStringLiteral("audio.mp3")));
    QCOMPARE(infos.m_tagInfo.title, std::string("Test Tone"));
    QCOMPARE(infos.m_tagInfo.artist, std::string("ZR Tests"));
    QCOMPARE(infos.m_tagInfo.album, std::string("Fixtures"));
    QCOMPARE(infos.m_tagInfo.date, std::string("2024"));
    QVERIFY(infos.m_tagInfo.composer.empty());
    // An audio-only file gives an audio program with no video list.
    QCOMPARE(infos.m_currentProgram->m_type, int(MediaType_Audio));
    QVERIFY(infos.m_currentProgram->m_videoList.isEmpty());
    QCOMPARE(infos.m_currentProgram->m_audioList.at(0).m_label, QStringLiteral("mp3 "));

    // Tags stay with the medium across a program change.
    infos.setProgramIndex(0);
    QCOMPARE(infos.m_tagInfo.title, std::string("Test Tone"));

    // clearData empties path, format, programs, lengths, size and tags, and lookup by time then
    // gives null.
    infos.clearData();
    QVERIFY(infos.m_mediaPath.isEmpty() && infos.m_formatName.isEmpty());
    QVERIFY(infos.m_programList.isEmpty() && infos.m_programNames.isEmpty());
    QVERIFY(!infos.m_currentProgram);
    QCOMPARE(infos.m_programCount, 0);
    QCOMPARE(infos.m_mediaDuration + infos.m_programsDuration, 0ULL);
    QCOMPARE(infos.m_fileSize, int64_t(0));
    QVERIFY(infos.m_tagInfo.title.empty() && infos.m_tagInfo.date.empty());
    QVERIFY(!infos.getProgramInfoFromTime(0));
    QList<SubltItemInfo> subtitles;
    QList<QString> audioNames;
    SubtitleValue_Info selection;
    // Preset to 5: with no program, the count is left unwritten.
    selection.m_embeddedCount = 5;
    infos.getSubltListOrAudioList(subtitles, audioNames, selection);
    QVERIFY(subtitles.isEmpty() && audioNames.isEmpty());
    QCOMPARE(selection.m_embeddedCount, 5);

    // The handle survives the clearing and serves the next medium.
    infos.setMediaInfo(fixture(QStringLiteral("clip.mp4")));
    // This overload takes the path directly. After clearing, the old tags do not come back.
    QCOMPARE(infos.m_programCount, 1);
    QVERIFY(infos.m_tagInfo.title.empty());
}

void tst_QMediaInfos::refusedOpenKeepsThePreviousDescription()
{
    QMediaInfos infos;
    const PlayItemInfo movie = probe(infos, fixture(QStringLiteral("movie.mkv")));
    ProgramInfo *program = infos.m_currentProgram;
    QVERIFY(program);

    // An empty path is refused and the movie's description stays, path included.
    probe(infos, QString());
    QCOMPARE(infos.m_mediaPath, movie.path);

    // A file that is not media, an empty file and a missing file: each open is refused.
    for (const QString &name : {QStringLiteral("notvideo.mp4"), QStringLiteral("empty.mp4"), QStringLiteral("missing.mkv")}) {
        PlayItemInfo bad = itemFor(fixture(name), false);
        bad.Duration_ = 77;
        infos.setMediaInfo(&bad);
        // A refused open leaves the item's length untouched. It still sets m_mediaPath to the new
        // path, while program and format stay the movie's.
        QCOMPARE(bad.Duration_, 77ULL);
        QCOMPARE(infos.m_mediaPath, bad.path);
        QVERIFY(infos.m_currentProgram == program);
        QCOMPARE(infos.m_programCount, 1);
        QCOMPARE(infos.m_formatName, QStringLiteral("matroska,webm"));
    }
    // A disc flag on a plain file asks for a disc open, which the file refuses.
    probe(infos, fixture(QStringLiteral("clip.mp4")), true);
    // The disc flag is recorded even though the disc open fails, and the movie's program stays.
    QVERIFY(infos.m_isDisc);
    QVERIFY(infos.m_currentProgram == program);
}

// The prober takes the probe the loading run made of the file it plays, once, and tells the same as its own
// probe would; a probe of another file, or of the file as it was before it changed, is not taken.
void tst_QMediaInfos::probeOfTheLoadingRunIsTakenOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString movie = dir.filePath(QStringLiteral("movie.mkv"));
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("movie.mkv")), movie));
    QVERIFY(QFile::copy(fixture(QStringLiteral("clip.mp4")), clip));
    // Both descriptions come from the prober's own probes. They differ, so a wrongly taken
    // hand-over would show below.
    const QString movieAlone = describeFresh(movie);
    const QString clipAlone = describeFresh(clip);
    QVERIFY(movieAlone != clipAlone);

    PlayItemInfo found;
    // Probing as the loading run does leaves this probe for hand-over.
    QVERIFY(ZRHelper::getMediaInfo(movie, &found));
    QMediaInfos infos;
    infos.setMediaInfo(&found);
    QCOMPARE(describe(infos), movieAlone);
    // The probe was taken by the open above, so none is left for the path.
    QCOMPARE(QProbeHandOver::instance().take(movie), uint64_t(0));

    // A probe of the movie is left, but another file is opened.
    QVERIFY(ZRHelper::getMediaInfo(movie, &found));
    QMediaInfos other;
    PlayItemInfo clipItem = itemFor(clip, false);
    other.setMediaInfo(&clipItem);
    QCOMPARE(describe(other), clipAlone);
    // The clip's open did not take the movie's probe, yet none stays pending for the movie.
    QCOMPARE(QProbeHandOver::instance().take(movie), uint64_t(0));

    // The file found is replaced by another before it is played.
    QVERIFY(ZRHelper::getMediaInfo(movie, &found));
    QVERIFY(QFile::remove(movie));
    QVERIFY(QFile::copy(clip, movie));
    QMediaInfos changed;
    changed.setMediaInfo(&found);
    // The file now holds the clip's content. The description matches a fresh probe of it, not the
    // probe left from before.
    QCOMPARE(describe(changed), describeFresh(movie));
    QVERIFY(describe(changed) != movieAlone);

    QVERIFY(ZRHelper::getMediaInfo(clip, &found));
    // Discarding drops the pending probe, so nothing can be taken for the clip.
    QProbeHandOver::instance().discard();
    QCOMPARE(QProbeHandOver::instance().take(clip), uint64_t(0));
}

// Runs the tests with a core application and no GUI.
QTEST_GUILESS_MAIN(tst_QMediaInfos)
#include "tst_qmediainfos.moc"
