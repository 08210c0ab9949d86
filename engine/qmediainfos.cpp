/*
 * Builds a description of one medium from a codec probe handle: format name, file size, length,
 * tags, and for each program its video and audio streams, subtitle choices and chapters. openProbe
 * gets an open handle, either taken from QProbeHandOver for a plain file just probed or opened
 * here. readMediaValues, getTagInfo and getProgramInfo then read from it in that order.
 * getProgramInfo selects each program on the probe in turn, and the add helpers read the streams
 * of whatever is selected. Program objects are heap objects owned by m_programList and freed by
 * deletePrograms. While the probe's length is not final, a 100 ms timer rereads it and widens the
 * current program.
 */
#include "engine/qmediainfos.h"

#include "codec/rqcodec.h"
#include "engine/qprobehandover.h"
#include "engine/zrhelper.h"

#include <QFileInfo>
#include <QTimerEvent>

namespace {

// How often a length that grows is read again, milliseconds.
constexpr int kDurationFollow = 100;

// One row of the language table: an English name with its ISO 639-1, 639-2/T and 639-2/B codes,
// all lower case, so languageName compares them against a lowercased code.
struct Language
{
    const char *name;
    const char *iso6391;
    const char *iso6392T;
    const char *iso6392B;
};

// Searched linearly by languageName. Two-letter codes scan the second column only. Three-letter
// codes scan the whole third column before the fourth, so a code that is one row's T code and
// another row's B code resolves to the T row.
const Language kLanguages[] = {
    {"Afar", "aa", "aar", "aar"},
    {"Abkhazian", "ab", "abk", "abk"},
    {"Afrikaans", "af", "afr", "afr"},
    {"Albanian", "sq", "sqi", "alb"},
    {"Amharic", "am", "amh", "amh"},
    {"Arabic", "ar", "ara", "ara"},
    {"Armenian", "hy", "hye", "arm"},
    {"Assamese", "as", "asm", "asm"},
    {"Avestan", "ae", "ave", "ave"},
    {"Aymara", "ay", "aym", "aym"},
    {"Azerbaijani", "az", "aze", "aze"},
    {"Bashkir", "ba", "bak", "bak"},
    {"Basque", "eu", "eus", "baq"},
    {"Belarusian", "be", "bel", "bel"},
    {"Bengali", "bn", "ben", "ben"},
    {"Bihari", "bh", "bih", "bih"},
    {"Bislama", "bi", "bis", "bis"},
    {"Bosnian", "bs", "bos", "bos"},
    {"Breton", "br", "bre", "bre"},
    {"Bulgarian", "bg", "bul", "bul"},
    {"Burmese", "my", "mya", "bur"},
    {"Catalan", "ca", "cat", "cat"},
    {"Chamorro", "ch", "cha", "cha"},
    {"Chechen", "ce", "che", "che"},
    {"Chinese", "zh", "zho", "chi"},
    {"Church Slavic", "cu", "chu", "chu"},
    {"Chuvash", "cv", "chv", "chv"},
    {"Cornish", "kw", "cor", "cor"},
    {"Corsican", "co", "cos", "cos"},
    {"Czech", "cs", "ces", "cze"},
    {"Danish", "da", "dan", "dan"},
    {"Dutch", "nl", "nld", "dut"},
    {"Dzongkha", "dz", "dzo", "dzo"},
    {"English", "en", "eng", "eng"},
    {"Esperanto", "eo", "epo", "epo"},
    {"Estonian", "et", "est", "est"},
    {"Faroese", "fo", "fao", "fao"},
    {"Fijian", "fj", "fij", "fij"},
    {"Finnish", "fi", "fin", "fin"},
    {"French", "fr", "fra", "fre"},
    {"Frisian", "fy", "fry", "fry"},
    {"Georgian", "ka", "kat", "geo"},
    {"German", "de", "deu", "ger"},
    {"Gaelic (Scots)", "gd", "gla", "gla"},
    {"Irish", "ga", "gle", "gle"},
    {"Gallegan", "gl", "glg", "glg"},
    {"Manx", "gv", "glv", "glv"},
    {"Greek, Modern ()", "el", "gre", "ell"},
    {"Guarani", "gn", "grn", "grn"},
    {"Gujarati", "gu", "guj", "guj"},
    {"Hebrew", "he", "heb", "heb"},
    {"Herero", "hz", "her", "her"},
    {"Hindi", "hi", "hin", "hin"},
    {"Hiri Motu", "ho", "hmo", "hmo"},
    {"Hungarian", "hu", "hun", "hun"},
    {"Icelandic", "is", "isl", "ice"},
    {"Inuktitut", "iu", "iku", "iku"},
    {"Interlingue", "ie", "ile", "ile"},
    {"Interlingua", "ia", "ina", "ina"},
    {"Indonesian", "id", "ind", "ind"},
    {"Inupiaq", "ik", "ipk", "ipk"},
    {"Italian", "it", "ita", "ita"},
    {"Javanese", "jv", "jaw", "jav"},
    {"Japanese", "ja", "jpn", "jpn"},
    {"Kalaallisut (Greenlandic)", "kl", "kal", "kal"},
    {"Kannada", "kn", "kan", "kan"},
    {"Kashmiri", "ks", "kas", "kas"},
    {"Kazakh", "kk", "kaz", "kaz"},
    {"Khmer", "km", "khm", "khm"},
    {"Kikuyu", "ki", "kik", "kik"},
    {"Kinyarwanda", "rw", "kin", "kin"},
    {"Kirghiz", "ky", "kir", "kir"},
    {"Komi", "kv", "kom", "kom"},
    {"Korean", "ko", "kor", "kor"},
    {"Kuanyama", "kj", "kua", "kua"},
    {"Kurdish", "ku", "kur", "kur"},
    {"Lao", "lo", "lao", "lao"},
    {"Latin", "la", "lat", "lat"},
    {"Latvian", "lv", "lav", "lav"},
    {"Lingala", "ln", "lin", "lin"},
    {"Lithuanian", "lt", "lit", "lit"},
    {"Letzeburgesch", "lb", "ltz", "ltz"},
    {"Macedonian", "mk", "mkd", "mac"},
    {"Marshall", "mh", "mah", "mah"},
    {"Malayalam", "ml", "mal", "mal"},
    {"Maori", "mi", "mri", "mao"},
    {"Marathi", "mr", "mar", "mar"},
    {"Malay", "ms", "msa", "may"},
    {"Malagasy", "mg", "mlg", "mlg"},
    {"Maltese", "mt", "mlt", "mlt"},
    {"Moldavian", "mo", "mol", "mol"},
    {"Mongolian", "mn", "mon", "mon"},
    {"Nauru", "na", "nau", "nau"},
    {"Navajo", "nv", "nav", "nav"},
    {"Ndebele, South", "nr", "nbl", "nbl"},
    {"Ndebele, North", "nd", "nde", "nde"},
    {"Ndonga", "ng", "ndo", "ndo"},
    {"Nepali", "ne", "nep", "nep"},
    {"Norwegian", "no", "nor", "nor"},
    {"Norwegian Nynorsk", "nn", "nno", "nno"},
    {"Norwegian Bokmaal", "nb", "nob", "nob"},
    {"Chichewa; Nyanja", "ny", "nya", "nya"},
    {"Occitan (post 1500); Provencal", "oc", "oci", "oci"},
    {"Oriya", "or", "ori", "ori"},
    {"Oromo", "om", "orm", "orm"},
    {"On Screen Display", "od", "osd", "osd"},
    {"Ossetian; Ossetic", "os", "oss", "oss"},
    {"Panjabi", "pa", "pan", "pan"},
    {"Persian", "fa", "fas", "per"},
    {"Pali", "pi", "pli", "pli"},
    {"Polish", "pl", "pol", "pol"},
    {"Portuguese", "pt", "por", "por"},
    {"Pushto", "ps", "pus", "pus"},
    {"Quechua", "qu", "que", "que"},
    {"Original audio", "", "qaa", "qaa"},
    {"Raeto-Romance", "rm", "roh", "roh"},
    {"Romanian", "ro", "ron", "rum"},
    {"Rundi", "rn", "run", "run"},
    {"Russian", "ru", "rus", "rus"},
    {"Sango", "sg", "sag", "sag"},
    {"Sanskrit", "sa", "san", "san"},
    {"Serbian", "sr", "srp", "scc"},
    {"Croatian", "hr", "hrv", "scr"},
    {"Sinhalese", "si", "sin", "sin"},
    {"Slovak", "sk", "slk", "slo"},
    {"Slovenian", "sl", "slv", "slv"},
    {"Northern Sami", "se", "sme", "sme"},
    {"Samoan", "sm", "smo", "smo"},
    {"Shona", "sn", "sna", "sna"},
    {"Sindhi", "sd", "snd", "snd"},
    {"Somali", "so", "som", "som"},
    {"Sotho, Southern", "st", "sot", "sot"},
    {"Spanish", "es", "spa", "spa"},
    {"Sardinian", "sc", "srd", "srd"},
    {"Swati", "ss", "ssw", "ssw"},
    {"Sundanese", "su", "sun", "sun"},
    {"Swahili", "sw", "swa", "swa"},
    {"Swedish", "sv", "swe", "swe"},
    {"Tahitian", "ty", "tah", "tah"},
    {"Tamil", "ta", "tam", "tam"},
    {"Tatar", "tt", "tat", "tat"},
    {"Telugu", "te", "tel", "tel"},
    {"Tajik", "tg", "tgk", "tgk"},
    {"Tagalog", "tl", "tgl", "tgl"},
    {"Thai", "th", "tha", "tha"},
    {"Tibetan", "bo", "bod", "tib"},
    {"Tigrinya", "ti", "tir", "tir"},
    {"Tonga (Tonga Islands)", "to", "ton", "ton"},
    {"Tswana", "tn", "tsn", "tsn"},
    {"Tsonga", "ts", "tso", "tso"},
    {"Turkish", "tr", "tur", "tur"},
    {"Turkmen", "tk", "tuk", "tuk"},
    {"Twi", "tw", "twi", "twi"},
    {"Uighur", "ug", "uig", "uig"},
    {"Ukrainian", "uk", "ukr", "ukr"},
    {"Urdu", "ur", "urd", "urd"},
    {"Uzbek", "uz", "uzb", "uzb"},
    {"Vietnamese", "vi", "vie", "vie"},
    {"Volapuk", "vo", "vol", "vol"},
    {"Welsh", "cy", "cym", "wel"},
    {"Wolof", "wo", "wol", "wol"},
    {"Xhosa", "xh", "xho", "xho"},
    {"Yiddish", "yi", "yid", "yid"},
    {"Yoruba", "yo", "yor", "yor"},
    {"Zhuang", "za", "zha", "zha"},
    {"Zulu", "zu", "zul", "zul"},
};

// Pairs a key passed to codecProbeGetTag with the MediaTagInfo string member it fills, so
// getTagInfo reads every tag in one loop.
struct TagKey
{
    const char *key;
    // Pointer to member, applied with .* to m_tagInfo.
    std::string MediaTagInfo::*field;
};

// In the order the library is asked.
const TagKey kTagKeys[] = {
    {"title", &MediaTagInfo::title},
    {"artist", &MediaTagInfo::artist},
    {"album_artist", &MediaTagInfo::album_artist},
    {"composer", &MediaTagInfo::composer},
    {"album", &MediaTagInfo::album},
    {"genre", &MediaTagInfo::genre},
    {"disc", &MediaTagInfo::disc},
    {"track", &MediaTagInfo::track},
    {"year", &MediaTagInfo::year},
    {"date", &MediaTagInfo::date},
    {"grouping", &MediaTagInfo::grouping},
    {"comment", &MediaTagInfo::comment},
    {"copyright", &MediaTagInfo::copyright},
    {"dvd_clip", &MediaTagInfo::dvd_clip},
    {"dvd_size", &MediaTagInfo::dvd_size},
    {"lyrics", &MediaTagInfo::lyrics},
};

// Maps an extension tried beside the medium to the format name shown in the external subtitle
// label.
struct SubtitleExtension
{
    const char *extension;
    const char *format;
};

// External subtitle files are looked for in this order.
const SubtitleExtension kSubtitleExtensions[] = {
    {"ass", "ASS"}, {"ssa", "SSA"}, {"srt", "SRT"}, {"idx", "VOBSUB"}, {"sub", "SUB"},
    {"smi", "SMI"}, {"sami", "SAMI"}, {"sup", "SUP"}, {"vtt", "WEBVTT"}, {"lrc", "LRC"},
};

// Turns a possibly null C string from the probe into a QString; a null pointer gives a null
// QString, so callers can test isEmpty either way.
QString utf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// The table's name for a code, or the code itself; empty without a code.
QString languageText(const char *code)
{
    const QString text = utf8(code);
    if (text.isEmpty())
        return text;
    // A known code becomes its English name, e.g. "ger" gives "German"; an unknown code such as
    // "xx" stays as given.
    const QString name = QMediaInfos::languageName(text);
    return name.isEmpty() ? text : name;
}

// Title or codec name, one blank, then the language in parentheses when there is one.
QString streamLabel(const QString &title, const QString &codec, const char *code, QString *language)
{
    // The language is wrapped in parentheses once. The copy written to *language strips every
    // parenthesis, so a name that holds its own, such as "Gaelic (Scots)", loses those too and
    // becomes "Gaelic Scots".
    const QString text = languageText(code);
    const QString inParentheses = text.isEmpty() ? QString() : QStringLiteral("(%1)").arg(text);
    *language = QString(inParentheses).remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    // Example: empty title, codec "h264" and code "eng" give "h264 (English)". Without a code the
    // label still ends with the blank: "h264 ".
    return (title.isEmpty() ? codec : title) + QLatin1Char(' ') + inParentheses;
}

// What video and audio records share; on a disc a stream without a length takes the program's.
template <typename Stream>
Stream describedStream(int index, const char *title, const char *codec, const char *code,
                       unsigned long long duration, const ProgramInfo *program, bool disc)
{
    Stream stream;
    stream.m_index = index;
    stream.m_title = utf8(title);
    stream.m_codecName = utf8(codec);
    stream.m_label = streamLabel(stream.m_title, stream.m_codecName, code, &stream.m_language);
    // The program's length is taken only on a disc, and only when the stream reports 0. program
    // must then be non-null; getProgramInfo passes the program it is building.
    stream.m_duration = duration == 0 && disc ? program->m_duration : duration;
    return stream;
}

// The medium's path up to and with the "." of its file name's extension; the "." is added when
// the name has none. Dots in folder names are never taken.
QString subtitleStem(const QString &mediaPath)
{
    // lastIndexOf gives -1 without a slash, so nameStart is 0 and the whole path counts as the
    // name.
    const int nameStart = mediaPath.lastIndexOf(QLatin1Char('/')) + 1;
    const int dot = mediaPath.lastIndexOf(QLatin1Char('.'));
    // Also true with no dot at all (-1) or when the last dot sits in a folder name. Example:
    // "/a.b/movie" has dot 2 and nameStart 5, giving "/a.b/movie."; "/v/movie.mkv" gives
    // "/v/movie.".
    if (dot < nameStart)
        return mediaPath + QLatin1Char('.');
    return mediaPath.left(dot + 1);
}

}

QMediaInfos::QMediaInfos(QObject *parent) : QObject(parent)
{
}

// Probes the path as a plain file at once. If that fails the object keeps the path but builds no
// programs.
QMediaInfos::QMediaInfos(QString path, QObject *parent) : QObject(parent)
{
    setMediaInfo(path);
}

// Frees the program objects, then closes and destroys the probe handle this object holds, whether
// it was created here or taken from QProbeHandOver.
QMediaInfos::~QMediaInfos()
{
    deletePrograms();
    if (m_probe) {
        codecCloseProbe(m_probe);
        codecDestroyProbe(m_probe);
    }
}

// Only codes of two or three letters are looked up; any other length, empty included, returns a
// null QString.
QString QMediaInfos::languageName(const QString &code)
{
    // toLatin1 turns characters outside Latin-1 into '?', so such codes match no row.
    const QByteArray lower = code.toLower().toLatin1();
    if (lower.size() == 2) {
        for (const Language &language : kLanguages) {
            if (lower == language.iso6391)
                return QString::fromUtf8(language.name);
        }
    } else if (lower.size() == 3) {
        // Handled before the table, which has no row for "und".
        if (lower == "und")
            return QStringLiteral("Undefined");
        for (const Language &language : kLanguages) {
            if (lower == language.iso6392T)
                return QString::fromUtf8(language.name);
        }
        for (const Language &language : kLanguages) {
            if (lower == language.iso6392B)
                return QString::fromUtf8(language.name);
        }
    }
    return QString();
}

// Leaves m_probe pointing at an opened probe for path and reports success. A handed-over handle is
// already open, so it replaces the current one and returns true without opening again. Otherwise
// the existing handle is reused or a new one is created, and the path is opened as a disc or as a
// file.
bool QMediaInfos::openProbe(const QString &path, bool disc)
{
    // Stored before any failure, so readMediaValues and subtitleStem use the new path.
    m_mediaPath = path;
    if (!disc) {
        // The loading run that found the file has just probed it.
        if (const uint64_t probe = QProbeHandOver::instance().take(path)) {
            if (m_probe) {
                codecCloseProbe(m_probe);
                codecDestroyProbe(m_probe);
            }
            m_probe = probe;
            // Length waiting is switched off on both paths, so opening does not wait on a long
            // file; the timer follows the length instead.
            codecProbeSetWaitForLength(m_probe, 0);
            return true;
        }
    }
    if (!m_probe) {
        m_probe = codecCreateProbe(-1);
        codecProbeSetWaitForLength(m_probe, 0);
    }
    const QByteArray utf8Path = path.toUtf8();
    // The UTF-8 byte array lives until the call returns, so constData stays valid.
    return (disc ? codecProbeOpenDisc(m_probe, utf8Path.constData())
                 : codecProbeOpenFile(m_probe, utf8Path.constData())) != 0;
}

// Rereads length, size and format from the probe's current state; setProgramIndex also calls it
// after selecting another program.
void QMediaInfos::readMediaValues()
{
    // Asked before the length: once final, the length read after it is the whole one.
    if (codecProbeIsDurationFinal(m_probe))
        m_durationTimer.stop();
    else
        m_durationTimer.start(kDurationFollow, this);
    m_mediaDuration = codecProbeGetDuration(m_probe);
    // Size comes from the file system, not the probe; QFileInfo gives 0 for a missing path.
    m_fileSize = QFileInfo(m_mediaPath).size();
    const char *format = codecProbeGetFormatName(m_probe);
    m_formatName = format ? QString::fromLatin1(format) : QString();
}

// Returns early without touching item when the path is empty or the probe fails. Otherwise
// Duration_ gets the length read now, which may still grow later.
void QMediaInfos::setMediaInfo(PlayItemInfo *item)
{
    if (!item || item->path.isEmpty())
        return;
    // Set before getProgramInfo, which uses it for the title count and names.
    m_isDisc = item->File_isDVD;
    if (!openProbe(item->path, m_isDisc))
        return;
    readMediaValues();
    item->Duration_ = m_mediaDuration;
    getTagInfo();
    getProgramInfo();
}

// m_isDisc is not set here; clearData resets it.
void QMediaInfos::setMediaInfo(QString path)
{
    if (path.isEmpty() || !openProbe(path, false))
        return;
    readMediaValues();
    getTagInfo();
    getProgramInfo();
}

void QMediaInfos::getTagInfo()
{
    // Cleared first, so a key the new medium lacks does not keep an earlier value. A null value
    // from the probe leaves that member reset.
    m_tagInfo.reset();
    if (!m_probe)
        return;
    for (const TagKey &tag : kTagKeys) {
        if (const char *value = codecProbeGetTag(m_probe, tag.key))
            m_tagInfo.*tag.field = value;
    }
}

void QMediaInfos::deletePrograms()
{
    qDeleteAll(m_programList);
    // m_currentProgram points into this list, so it is nulled with it.
    m_programList.clear();
    m_currentProgram = nullptr;
}

// Rebuilds every ProgramInfo from scratch. Each program is selected on the probe, and every stream
// and chapter read that follows depends on that selection, so the helper calls must stay after
// codecProbeSelectProgram. Spans are laid end to end: lengths of 60 s and 30 s give spans 0–60 s
// and 60–90 s, and m_programsDuration becomes 90 s.
void QMediaInfos::getProgramInfo()
{
    deletePrograms();
    m_programNames.clear();
    if (!m_probe)
        return;

    int count = codecProbeGetProgramCount(m_probe);
    m_currentIndex = 0;
    // A disc lists its titles, then six entries that are not titles.
    if (m_isDisc)
        count -= 6;
    m_programCount = count;
    m_programsDuration = 0;

    for (int i = 0; i < count; ++i) {
        ProgramInfo *program = new ProgramInfo;
        program->m_index = i;
        codecProbeSelectProgram(m_probe, i);
        if (codecProbeHasVideo(m_probe))
            program->m_type = MediaType_Video;
        else if (codecProbeHasAudio(m_probe))
            program->m_type = MediaType_Audio;
        else
            program->m_type = MediaType_None;

        program->m_start = m_programsDuration;
        program->m_duration = codecProbeGetDuration(m_probe);
        m_programsDuration += program->m_duration;
        program->m_end = m_programsDuration;

        if (m_isDisc)
            program->m_name = QStringLiteral("Title %1").arg(i + 1);
        else
            program->m_name = utf8(codecProbeGetProgramName(m_probe));
        // Disc names are "Title N" and never empty, so only a file program without a probe name
        // gets "Program N".
        if (program->m_name.isEmpty())
            program->m_name = QStringLiteral("Program %1").arg(i + 1);
        m_programNames.append(program->m_name);

        addVideoStreams(program);
        addAudioStreams(program);
        addSubtitleChoices(program);
        getChapterInfo(program);
        m_programList.append(program);
    }
    // m_currentIndex was set to 0 above, so this is the first program, or null when none was
    // built.
    m_currentProgram = m_programList.value(m_currentIndex, nullptr);
}

// Selects each video stream of the selected program in turn; every codecProbeGetVideo read refers
// to that selection.
void QMediaInfos::addVideoStreams(ProgramInfo *program)
{
    const int count = codecProbeGetVideoStreamCount(m_probe);
    for (int j = 0; j < count; ++j) {
        codecProbeSelectVideoStream(m_probe, j);
        StreamInfo stream = describedStream<StreamInfo>(
            j, codecProbeGetVideoTitle(m_probe), codecProbeGetVideoCodec(m_probe), codecProbeGetVideoLanguage(m_probe),
            codecProbeGetVideoDuration(m_probe), program, m_isDisc);
        stream.m_videoHeight = codecProbeGetVideoHeight(m_probe);
        stream.m_videoWidth = codecProbeGetVideoWidth(m_probe);
        stream.m_videoBitRate = codecProbeGetVideoBitRate(m_probe);
        stream.m_aspectNum = codecProbeGetVideoAspectNum(m_probe);
        stream.m_aspectDen = codecProbeGetVideoAspectDen(m_probe);
        stream.m_frameRateNum = codecProbeGetVideoFrameRateNum(m_probe);
        stream.m_frameRateDen = codecProbeGetVideoFrameRateDen(m_probe);
        program->m_videoList.append(stream);
    }
}

// Same pattern for audio: each codecProbeGetAudio read refers to the stream just selected.
void QMediaInfos::addAudioStreams(ProgramInfo *program)
{
    const int count = codecProbeGetAudioStreamCount(m_probe);
    for (int j = 0; j < count; ++j) {
        codecProbeSelectAudioStream(m_probe, j);
        AudioStreamInfo stream = describedStream<AudioStreamInfo>(
            j, codecProbeGetAudioTitle(m_probe), codecProbeGetAudioCodec(m_probe), codecProbeGetAudioLanguage(m_probe),
            codecProbeGetAudioDuration(m_probe), program, m_isDisc);
        stream.m_bitDepth = codecProbeGetAudioBitDepth(m_probe);
        stream.m_audioBitRate = codecProbeGetAudioBitRate(m_probe);
        stream.m_channels = codecProbeGetAudioChannels(m_probe);
        // The layout is narrowed to int for the record.
        stream.m_channelLayout = int(codecProbeGetAudioChannelLayout(m_probe));
        stream.m_sampleRate = codecProbeGetAudioSampleRate(m_probe);
        program->m_audioList.append(stream);
    }
}

// Lists choices in a fixed order that the index values follow. First comes "Disable" with index
// -1, then each embedded stream with index 0 to count-1, then a captions entry with index count.
// Last come external files found beside the medium, each with index -2 and its path. Two embedded
// streams and one .srt file give five entries: -1, 0, 1, 2, -2.
void QMediaInfos::addSubtitleChoices(ProgramInfo *program)
{
    const int count = codecProbeGetSubtitleStreamCount(m_probe);
    program->m_subtitleCount = count;

    SubtitleStreamInfo disable;
    disable.m_index = -1;
    disable.m_label = QStringLiteral("Disable");
    program->m_subtitleList.append(disable);

    for (int j = 0; j < count; ++j) {
        codecProbeSelectSubtitleStream(m_probe, j);
        SubtitleStreamInfo stream;
        const QString language = languageText(codecProbeGetSubtitleLanguage(m_probe));
        QString label;
        // Parts are added only when present; language "English", title "SDH" and codec "subrip"
        // give "English (SDH)[subrip]".
        if (!language.isEmpty())
            label += language + QLatin1Char(' ');
        stream.m_title = utf8(codecProbeGetSubtitleTitle(m_probe));
        if (!stream.m_title.isEmpty())
            label += QLatin1Char('(') + stream.m_title + QLatin1Char(')');
        stream.m_codecName = utf8(codecProbeGetSubtitleCodec(m_probe));
        if (!stream.m_codecName.isEmpty())
            label += QLatin1Char('[') + stream.m_codecName + QLatin1Char(']');
        stream.m_index = j;
        // This kind text marks entries read from the stream; external files get a different one.
        stream.m_kind = QStringLiteral("内嵌");
        stream.m_label = label;
        // Blanks are removed, so "Church Slavic" becomes "ChurchSlavic".
        stream.m_language = QString(language).remove(QLatin1Char(' '));
        stream.m_duration = codecProbeGetSubtitleDuration(m_probe);
        program->m_subtitleList.append(stream);
    }

    SubtitleStreamInfo captions;
    captions.m_index = count;
    captions.m_label = QStringLiteral("Video Internal CC");
    program->m_subtitleList.append(captions);

    const QString stem = subtitleStem(m_mediaPath);
    for (const SubtitleExtension &candidate : kSubtitleExtensions) {
        const QString path = stem + QLatin1String(candidate.extension);
        const QFileInfo file(path);
        // Only existing regular files are listed. Each extension is tried once, so there are at
        // most ten external entries, in table order.
        if (!file.isFile())
            continue;
        SubtitleStreamInfo external;
        external.m_kind = QStringLiteral("外接");
        external.m_index = -2;
        // baseName drops everything from the first dot, so "/v/movie.srt" is labelled
        // "(movie)[SRT]".
        external.m_label = QStringLiteral("(%1)[%2]").arg(file.baseName(), QLatin1String(candidate.format));
        external.m_filePath = path;
        program->m_subtitleList.append(external);
    }
}

// Reads the chapters of the program selected on the probe. Starts are made absolute by adding the
// program's start, so in a program starting at 60 s a chapter at 10 s starts at 70 s.
void QMediaInfos::getChapterInfo(ProgramInfo *program)
{
    if (!m_probe || !program)
        return;
    program->m_chapterList.clear();
    program->m_chapterTexts.clear();
    const int count = codecProbeGetChapterCount(m_probe);
    for (int i = 0; i < count; ++i) {
        ChapterInfo chapter;
        // Numbered from 1; the number doubles as the title when the probe gives none.
        chapter.m_index = i + 1;
        chapter.m_start = codecProbeGetChapterStart(m_probe, i) + program->m_start;
        chapter.m_duration = codecProbeGetChapterDuration(m_probe, i);
        chapter.m_end = chapter.m_start + chapter.m_duration;
        chapter.m_title = utf8(codecProbeGetChapterTitle(m_probe, i));
        if (chapter.m_title.isEmpty())
            chapter.m_title = QString::number(chapter.m_index);
        chapter.m_text = QStringLiteral("%1 %2 - %3")
                             .arg(chapter.m_title, ZRHelper::getTime(chapter.m_start), ZRHelper::getTime(chapter.m_end));
        program->m_chapterList.append(chapter);
        program->m_chapterTexts.append(chapter.m_text);
    }
}

// Selects the program on the probe, then rereads length, format and tags for it. Streams and
// chapters stay as getProgramInfo built them.
void QMediaInfos::setProgramIndex(int index)
{
    if (index < 0 || index >= m_programList.size())
        return;
    codecProbeSelectProgram(m_probe, index);
    m_currentIndex = index;
    m_currentProgram = m_programList.at(index);
    readMediaValues();
    getTagInfo();
}

// Appends without clearing the caller's lists, and does nothing without a current program. Labels
// and paths are passed on as UTF-8 std::string.
void QMediaInfos::getSubltListOrAudioList(QList<SubltItemInfo> &subtitles, QList<QString> &audioNames,
                                          SubtitleValue_Info &selection)
{
    if (!m_currentProgram)
        return;
    for (const SubtitleStreamInfo &choice : m_currentProgram->m_subtitleList)
        subtitles.append(SubltItemInfo{choice.m_label.toUtf8().toStdString(), choice.m_filePath.toUtf8().toStdString()});
    for (const AudioStreamInfo &audio : m_currentProgram->m_audioList)
        audioNames.append(audio.m_label);
    // Only the embedded count, without the Disable, captions or external entries.
    selection.m_embeddedCount = m_currentProgram->m_subtitleCount;
}

// Spans share their boundaries, so a time equal to one program's end and the next one's start
// returns the earlier program.
ProgramInfo *QMediaInfos::getProgramInfoFromTime(unsigned long long time)
{
    for (ProgramInfo *program : m_programList) {
        if (program->m_start <= time && time <= program->m_end)
            return program;
    }
    return m_programList.isEmpty() ? nullptr : m_programList.last();
}

// Makes current the program whose m_index equals m_currentIndex; m_currentProgram is unchanged
// when none matches.
void QMediaInfos::getAudioAndSubtInfo()
{
    for (ProgramInfo *program : m_programList) {
        if (program->m_index == m_currentIndex) {
            m_currentProgram = program;
            return;
        }
    }
}

void QMediaInfos::checkChar(std::string &)
{
}

// Other timers go to the base class. A final length stops the timer, but the value is still read
// and applied in this tick.
void QMediaInfos::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_durationTimer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    if (codecProbeIsDurationFinal(m_probe))
        m_durationTimer.stop();
    const unsigned long long duration = codecProbeGetDuration(m_probe);
    // Nothing is updated or emitted until the length differs from the stored one.
    if (duration == m_mediaDuration)
        return;
    m_mediaDuration = duration;
    // A medium whose length grows is one program: a chained Ogg file.
    if (m_currentProgram) {
        m_currentProgram->m_duration = duration;
        m_currentProgram->m_end = m_currentProgram->m_start + duration;
        // Set to the current program's end, which for a single program is the whole length.
        m_programsDuration = m_currentProgram->m_end;
    }
    emit emitMediaDurationChanged();
}

// Returns to the state before any probe, stopping the length timer first so a tick cannot reach
// freed programs. The probe handle stays open, and the next openProbe that is not handed a probe
// reuses it.
void QMediaInfos::clearData()
{
    m_durationTimer.stop();
    m_currentIndex = 0;
    m_mediaPath.clear();
    m_formatName.clear();
    m_isDisc = false;
    m_mediaDuration = 0;
    m_fileSize = 0;
    m_programsDuration = 0;
    m_programCount = 0;
    deletePrograms();
    m_programNames.clear();
    m_tagInfo.reset();
}
