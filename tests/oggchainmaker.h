// Chained Ogg files made at test time, in a folder of the test's own: links of one serial number, as one muxer in
// bit-exact mode gives every file, joined with cat. Long ones cost little to make: FLAC of a tone in loud noise,
// which hardly compresses, in pieces of 15.36 s copied over and over into one stream.
#ifndef OGGCHAINMAKER_H
#define OGGCHAINMAKER_H

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

namespace OggChainMaker {

// Runs ffmpeg with the arguments; whether it made what they ask.
inline bool ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"),
                                                        QStringLiteral("error"), QStringLiteral("-y")} + arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A link of the tone in the folder: `seconds` of Vorbis, or with copies, that many pieces of 15.36 s of FLAC of it in
// loud noise at 24 kHz (about 27 MB a thousand seconds). Empty when ffmpeg could not make it.
inline QString link(const QDir &folder, int hz, double seconds, int copies)
{
    const QStringList bitexact{QStringLiteral("-fflags"), QStringLiteral("+bitexact"), QStringLiteral("-flags:a"),
                               QStringLiteral("+bitexact")};
    const auto lavfi = [](const QString &source) {
        return QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source};
    };
    const QString tone = QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3").arg(hz);
    const QString file = folder.filePath(QStringLiteral("link%1-%2-%3.ogg").arg(hz).arg(seconds).arg(copies));
    if (!copies)
        return ffmpeg(lavfi(tone.arg(44100).arg(seconds))
                      + QStringList{QStringLiteral("-c:a"), QStringLiteral("libvorbis")} + bitexact + QStringList{file})
                   ? file : QString();
    // Pieces of 15.36 s, whole FLAC blocks, which the concat demuxer places one after another; in pages of a tenth of
    // a second, as FFmpeg seeks by granule positions near the end of a long link only between pages that small (with
    // pages of a second, 48 kB here, it reads every packet up to the target).
    const QString piece = folder.filePath(QStringLiteral("piece%1.oga").arg(hz));
    const QString noise = QStringLiteral("anoisesrc=seed=%1:amplitude=0.45:sample_rate=24000:duration=15.36").arg(hz);
    QFile list(folder.filePath(QStringLiteral("pieces%1.txt").arg(hz)));
    if (!list.open(QIODevice::WriteOnly))
        return QString();
    for (int i = 0; i < copies; ++i)
        list.write(QStringLiteral("file '%1'\n").arg(piece).toUtf8());
    list.close();
    const bool made =
        (QFile::exists(piece)
         || ffmpeg(lavfi(noise) + lavfi(tone.arg(24000).arg(15.36) + QStringLiteral(",volume=4"))
                   + QStringList{QStringLiteral("-filter_complex"), QStringLiteral("amix=inputs=2:normalize=0"),
                                 QStringLiteral("-sample_fmt"), QStringLiteral("s16"), QStringLiteral("-c:a"),
                                 QStringLiteral("flac"), QStringLiteral("-compression_level"), QStringLiteral("0")}
                   + bitexact + QStringList{piece}))
        && ffmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"),
                              QStringLiteral("0"), QStringLiteral("-i"), list.fileName(), QStringLiteral("-c"),
                              QStringLiteral("copy"), QStringLiteral("-page_duration"), QStringLiteral("100000")}
                  + bitexact + QStringList{file});
    return made ? file : QString();
}

// A file of that name in the folder, made by ffmpeg from the arguments (inputs, codecs) that come before its name.
// Empty when ffmpeg could not make it.
inline QString file(const QDir &folder, const QString &name, const QStringList &arguments)
{
    const QString path = folder.filePath(name);
    return ffmpeg(arguments + QStringList{path}) ? path : QString();
}

// A link of `seconds` of Vorbis of the tone in loud noise at its best quality, some 50 kB a second, with a serial
// number of its own. Empty when ffmpeg could not make it.
inline QString noisyVorbis(const QDir &folder, int hz, double seconds)
{
    const auto lavfi = [](const QString &source) {
        return QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source};
    };
    return file(folder, QStringLiteral("vorbis%1-%2.ogg").arg(hz).arg(seconds),
                lavfi(QStringLiteral("anoisesrc=seed=%1:amplitude=0.3:sample_rate=48000:duration=%2").arg(hz).arg(seconds))
                    + lavfi(QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2,volume=4").arg(hz).arg(seconds))
                    + QStringList{QStringLiteral("-filter_complex"), QStringLiteral("amix=inputs=2:normalize=0"),
                                  QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                                  QStringLiteral("libvorbis"), QStringLiteral("-q:a"), QStringLiteral("10")});
}

// A link of `seconds` of moving pictures alone (Theora, 25 a second), some 70 kB a second, made once. Empty when ffmpeg
// could not make it.
inline QString pictures(const QDir &folder, double seconds)
{
    const QString name = QStringLiteral("pictures-%1.ogg").arg(seconds);
    if (folder.exists(name))
        return folder.filePath(name);
    return file(folder, name,
                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("testsrc2=size=160x120:rate=25:duration=%1").arg(seconds), QStringLiteral("-c:v"),
                 QStringLiteral("libtheora"), QStringLiteral("-q:v"), QStringLiteral("6")});
}

// The links joined one after another into path, and removed; false when one is missing.
inline bool join(const QStringList &links, const QString &path)
{
    QFile joined(path);
    if (!joined.open(QIODevice::WriteOnly))
        return false;
    for (const QString &file : links) {
        QFile part(file);
        if (file.isEmpty() || !part.open(QIODevice::ReadOnly))
            return false;
        while (!part.atEnd())
            joined.write(part.read(1 << 20));
    }
    // A link may be joined more than once.
    for (const QString &file : links)
        QFile::remove(file);
    return true;
}

}

#endif
