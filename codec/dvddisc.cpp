/*
 * Opens a DVD-Video folder or disc image through libdvdread and turns each entry
 * DvdIfo::readTitles lists into a DvdTitle. The title set's IFO tables give its chapters, cells
 * and stream descriptions, and a title is kept only when those tables hold together and its first
 * and last sectors read unscrambled. An image is first loaded in a forked child, and only a clean
 * exit there lets this process load it. Every open that may run beside other threads holds one
 * process-wide mutex. The reader handle is shared with each DvdTitleStream that openTitle or
 * titleSource hands out.
 */
#include "codec/dvddisc.h"

#include "codec/dvdifo.h"
#include "codec/dvdtitlestream.h"

extern "C" {
#include <dvdread/dvd_reader.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace rq {

namespace {

constexpr int kTrailingEntries = 6;
// The child's alarm: a load still running after this many seconds ends the child by SIGALRM, which
// counts as a failed image.
constexpr unsigned kChildSeconds = 20;
// At most this many sectors from the start of the first cell are checked for scrambling; a shorter
// cell is checked whole.
constexpr uint32_t kScrambleCheckSectors = 16;
// A cell in an angle block whose block mode is anything but the first is skipped, so only the
// first angle's cells add time or sectors.
constexpr int kAngleBlock = 1;
constexpr int kFirstCellOfBlock = 1;

// Given to libdvdread as its logger so that its messages are dropped.
void discardLog(void *, dvd_logger_level_t, const char *, va_list) {}

// libdvdread sets up its input layer in globals on every open.
std::mutex &openMutex()
{
    // A function-local static is built once, even when first reached from several threads, and
    // every open shares it.
    static std::mutex mutex;
    return mutex;
}

// Closes the file on every return path of titlePlayable.
struct FileCloser {
    void operator()(dvd_file_t *file) const { DVDCloseFile(file); }
};
using DvdFilePointer = std::unique_ptr<dvd_file_t, FileCloser>;

std::string lower(std::string text)
{
    // The cast keeps bytes above 127 from reaching tolower as negative values.
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Discs come from other systems, so the names may be in either case.
fs::path findEntry(const fs::path &folder, const std::string &name)
{
    std::error_code error;
    // An error ends the walk, so an unreadable folder answers empty, the same as no match.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (lower(it->path().filename().string()) == lower(name))
            return it->path();
    }
    return {};
}

// libdvdread takes any folder; only one with VIDEO_TS/VIDEO_TS.IFO (or the VIDEO_TS folder itself)
// is a disc. Answers the folder to hand to libdvdread, empty when there is none.
fs::path discFolder(const fs::path &folder)
{
    std::error_code error;
    const fs::path videoTs = findEntry(folder, "VIDEO_TS");
    // A disc root is tried first; a path naming the VIDEO_TS folder itself (in any case) hands its
    // parent on instead, so disc/video_ts gives disc.
    if (!videoTs.empty() && fs::is_regular_file(findEntry(videoTs, "VIDEO_TS.IFO"), error))
        return folder;
    if (lower(folder.filename().string()) == "video_ts"
        && fs::is_regular_file(findEntry(folder, "VIDEO_TS.IFO"), error))
        return folder.parent_path();
    return {};
}

// An ISO-9660 or UDF image starts its volume descriptors at sector 16.
bool isDiscImage(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    char descriptor[6] = {};
    // A file shorter than sector 16 plus six bytes fails the seek or the read and is no image;
    // byte 0 of the descriptor is not compared.
    if (!in.seekg(16 * DVD_VIDEO_LB_LEN) || !in.read(descriptor, sizeof descriptor))
        return false;
    return std::memcmp(descriptor + 1, "CD001", 5) == 0 || std::memcmp(descriptor + 1, "BEA01", 5) == 0;
}

std::string language(uint8_t first, uint8_t second)
{
    // Only two letters make a language code; anything else answers empty.
    if (!std::isalpha(first) || !std::isalpha(second))
        return {};
    return std::string{char(first), char(second)};
}

VideoStreamDescription describeVideo(const std::array<uint8_t, 2> &attributes, uint64_t duration)
{
    // With picture size 3 the height is halved and the width is 352, so a PAL title gives 352x288
    // and any other 352x240.
    const bool pal = (attributes[0] >> 4 & 3) == 1;
    const bool wide = (attributes[0] >> 2 & 3) == 3;
    const int pictureSize = attributes[1] >> 2 & 3;
    static const int widths[] = {720, 704, 352, 352};
    VideoStreamDescription video;
    video.codec = attributes[0] >> 6 == 0 ? "mpeg1video" : "mpeg2video";
    video.width = widths[pictureSize];
    video.height = (pal ? 576 : 480) / (pictureSize == 3 ? 2 : 1);
    video.aspectNum = wide ? 16 : 4;
    video.aspectDen = wide ? 9 : 3;
    // Anything not PAL is given 30000/1001 frames a second.
    video.frameRateNum = pal ? 25 : 30000;
    video.frameRateDen = pal ? 1 : 1001;
    video.duration = duration;
    return video;
}

AudioStreamDescription describeAudio(const std::array<uint8_t, 8> &attributes, uint64_t duration)
{
    AudioStreamDescription audio;
    // The top three bits pick the codec; a value with no case leaves the description's default
    // codec.
    switch (attributes[0] >> 5) {
    case 0:
        audio.codec = "ac3";
        break;
    case 2:
    case 3:
        audio.codec = "mp2";
        break;
    case 4:
        audio.codec = "pcm_dvd";
        // Each step of the top two bits adds four bits: 0 gives 16, 1 gives 20, 2 gives 24.
        audio.bitDepth = 16 + 4 * (attributes[1] >> 6);
        break;
    case 6:
        audio.codec = "dts";
        break;
    default:
        break;
    }
    if ((attributes[0] >> 2 & 3) == 1)
        audio.language = language(attributes[2], attributes[3]);
    audio.sampleRate = (attributes[1] >> 4 & 3) == 1 ? 96000 : 48000;
    // The count is stored less one, so 5 gives six channels; a mask is set only when FFmpeg's
    // default layout for that count is in native order.
    audio.channels = (attributes[1] & 7) + 1;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, audio.channels);
    if (layout.order == AV_CHANNEL_ORDER_NATIVE)
        audio.channelLayout = layout.u.mask;
    audio.duration = duration;
    return audio;
}

SubtitleStreamDescription describeSubtitle(const std::array<uint8_t, 6> &attributes, uint64_t duration)
{
    SubtitleStreamDescription subtitle;
    subtitle.codec = "dvd_subtitle";
    if ((attributes[0] & 3) == 1)
        subtitle.language = language(attributes[2], attributes[3]);
    subtitle.duration = duration;
    return subtitle;
}

// Builds one title from its parts of title: each part is a program of a program chain, and the
// chapters start where their first cells start. False when the tables do not hold together.
bool readTitle(const DvdIfo &set, int titleNumber, DvdTitle &title)
{
    if (titleNumber < 1 || titleNumber > int(set.titleParts.size()))
        return false;
    // elapsed sums the played cells and gives each chapter's start; chainTime adds each distinct
    // chain's own duration once and is preferred as the title's length.
    uint64_t elapsed = 0;
    uint64_t chainTime = 0;
    std::vector<int> chainsSeen;
    const DvdIfo::Chain *firstChain = nullptr;
    for (const DvdIfo::Part &part : set.titleParts[size_t(titleNumber - 1)]) {
        if (part.chain < 1 || part.chain > int(set.chains.size()))
            return false;
        const DvdIfo::Chain &chain = set.chains[size_t(part.chain - 1)];
        const int programs = int(chain.programs.size());
        const int cells = int(chain.cells.size());
        if (part.program < 1 || part.program > programs)
            return false;
        if (!firstChain)
            firstChain = &chain;
        // A chain that several parts use adds its duration only once.
        if (std::find(chainsSeen.begin(), chainsSeen.end(), part.chain) == chainsSeen.end()) {
            chainsSeen.push_back(part.chain);
            chainTime += chain.duration;
        }
        const int firstCell = chain.programs[size_t(part.program - 1)];
        // A program runs to the cell before the next program's first cell, the last program to the
        // chain's end: with programs {1, 4, 7} in nine cells, program 2 is cells 4 to 6 and
        // program 3 cells 7 to 9.
        const int lastCell = part.program < programs ? chain.programs[size_t(part.program)] - 1 : cells;
        if (firstCell < 1 || lastCell < firstCell || lastCell > cells)
            return false;
        ChapterDescription chapter;
        chapter.start = elapsed;
        title.description.chapters.push_back(chapter);
        for (int c = firstCell; c <= lastCell; ++c) {
            const DvdIfo::Cell &cell = chain.cells[size_t(c - 1)];
            if (cell.blockType == kAngleBlock && cell.blockMode != kFirstCellOfBlock)
                continue;
            elapsed += cell.duration;
            // A cell whose last sector is before its first still counts its time but adds nothing
            // to play.
            if (cell.last >= cell.first)
                title.cells.push_back(DvdCell{cell.first, cell.last, cell.duration});
        }
    }
    // No parts, or no cell with sectors, makes no title.
    if (!firstChain || title.cells.empty())
        return false;

    ProgramDescription &program = title.description;
    program.duration = chainTime ? chainTime : elapsed;
    for (size_t i = 0; i < program.chapters.size(); ++i) {
        // Each chapter runs to the next one's start, the last to the title's length; when a start
        // lies past that end the chapter gets zero instead of wrapping round.
        const uint64_t end = i + 1 < program.chapters.size() ? program.chapters[i + 1].start : program.duration;
        program.chapters[i].duration = end > program.chapters[i].start ? end - program.chapters[i].start : 0;
    }

    program.video.push_back(describeVideo(set.videoAttributes, program.duration));
    for (size_t i = 0; i < set.audioAttributes.size(); ++i) {
        // Streams are listed only when their control word in the first chain has its top bit set;
        // that chain speaks for the whole title.
        if (firstChain->audioControl[i] & 0x8000)
            program.audio.push_back(describeAudio(set.audioAttributes[i], program.duration));
    }
    for (size_t i = 0; i < set.subpictureAttributes.size(); ++i) {
        if (firstChain->subpictureControl[i] & 0x80000000u)
            program.subtitles.push_back(describeSubtitle(set.subpictureAttributes[i], program.duration));
    }
    return true;
}

// A CSS-scrambled sector says so in the PES header that follows its pack header (a navigation
// pack has a system header there instead); without a descrambler such a title cannot play.
bool scrambled(const unsigned char *sector)
{
    static const unsigned char packStart[] = {0, 0, 1, 0xba};
    static const unsigned char packetStart[] = {0, 0, 1};
    constexpr unsigned char systemHeader = 0xbb;
    // After the 14-byte pack header, the PES start code sits at 0x0e, its stream id at 0x11, and
    // its two scrambling-control bits in the byte at 0x14.
    return std::memcmp(sector, packStart, 4) == 0 && std::memcmp(sector + 0x0e, packetStart, 3) == 0
           && sector[0x11] != systemHeader && (sector[0x14] & 0x30) != 0;
}

// True when the first and last sectors of the title read (a cut-short image fails here) and its
// first sectors are not scrambled.
bool titlePlayable(dvd_reader_t *reader, const DvdTitle &title)
{
    const DvdFilePointer file(DVDOpenFile(reader, title.titleSet, DVD_READ_TITLE_VOBS));
    if (!file)
        return false;
    const DvdCell &first = title.cells.front();
    const int count = int(std::min<uint32_t>(first.last - first.first + 1, kScrambleCheckSectors));
    std::vector<unsigned char> blocks(size_t(count) * DVD_VIDEO_LB_LEN);
    // Sector numbers count within the title set's VOBs; a short read rejects the title.
    if (DVDReadBlocks(file.get(), int(first.first), size_t(count), blocks.data()) != count)
        return false;
    for (int i = 0; i < count; ++i) {
        if (scrambled(blocks.data() + size_t(i) * DVD_VIDEO_LB_LEN))
            return false;
    }
    // The highest last sector of any cell is the one checked, as cells need not be in sector
    // order.
    uint32_t last = 0;
    for (const DvdCell &cell : title.cells)
        last = std::max(last, cell.last);
    return DVDReadBlocks(file.get(), int(last), 1, blocks.data()) == 1;
}

} // namespace

DvdDisc::DvdDisc(std::shared_ptr<dvd_reader_s> reader)
    : m_reader(std::move(reader))
{
}

std::unique_ptr<DvdDisc> DvdDisc::open(const std::string &path)
{
    std::error_code error;
    fs::path target(path);
    // A path ending in a separator has no filename, so disc/ is taken as disc.
    if (!target.has_filename() && target.has_parent_path())
        target = target.parent_path();
    // Folders skip the child check; for a folder that is no disc, discFolder answers empty and
    // load gives null.
    if (fs::is_directory(target, error))
        return load(discFolder(target), true);
    if (!fs::is_regular_file(target, error) || !isDiscImage(target) || !loadsInChild(target))
        return nullptr;
    return load(target, true);
}

std::unique_ptr<DvdDisc> DvdDisc::load(const fs::path &target, bool shared)
{
    if (target.empty())
        return nullptr;
    static const dvd_logger_cb logger = {discardLog};
    dvd_reader_t *raw = nullptr;
    // The child calls this unshared: its parent holds the mutex across the fork, so locking it
    // there would wait forever.
    if (shared) {
        std::lock_guard<std::mutex> lock(openMutex());
        raw = DVDOpen2(nullptr, &logger, target.c_str());
    } else {
        raw = DVDOpen2(nullptr, &logger, target.c_str());
    }
    if (!raw)
        return nullptr;
    // DVDClose is the deleter, so a disc without playable titles closes its reader when it is
    // dropped.
    std::unique_ptr<DvdDisc> disc(new DvdDisc(std::shared_ptr<dvd_reader_s>(raw, DVDClose)));
    if (!disc->readTitles())
        return nullptr;
    return disc;
}

// libdvdread's UDF reader can crash on a damaged image, so an image is first read in a child process:
// only when the child gets through does this process read it. No other thread is inside libdvdread's
// open (and its dlopen) at the fork; the child, alone with its one thread, takes no lock, and a hang
// ends with its alarm.
bool DvdDisc::loadsInChild(const fs::path &image)
{
    std::lock_guard<std::mutex> lock(openMutex());
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Default actions let a crash or the alarm kill the child by signal rather than run a
        // handler inherited from the parent; a signal death is not WIFEXITED and counts as
        // failure.
        for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGALRM})
            std::signal(signal, SIG_DFL);
        alarm(kChildSeconds);
        // _exit skips the atexit handlers and static destructors copied from the parent.
        _exit(load(image, false) ? 0 : 1);
    }
    int status = 0;
    // A wait broken by a signal is retried; any other error counts as failure.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool DvdDisc::readTitles()
{
    // Each title set's IFO is read once, a failed read kept as nullopt, since titles often share a
    // set.
    std::map<int, std::optional<DvdIfo>> titleSets;
    for (const DvdIfo::TitleEntry &entry : DvdIfo::readTitles(m_reader.get())) {
        auto found = titleSets.find(entry.titleSet);
        if (found == titleSets.end())
            found = titleSets.emplace(entry.titleSet, DvdIfo::readTitleSet(m_reader.get(), entry.titleSet)).first;
        DvdTitle title;
        title.titleSet = entry.titleSet;
        // Titles failing any check are dropped, so indexes count playable titles only.
        if (found->second && readTitle(*found->second, entry.titleNumber, title) && titlePlayable(m_reader.get(), title))
            m_titles.push_back(std::move(title));
    }
    return !m_titles.empty();
}

MediaDescription DvdDisc::describe() const
{
    MediaDescription media;
    media.formatName = "dvd";
    for (const DvdTitle &title : m_titles) {
        media.duration += title.description.duration;
        media.programs.push_back(title.description);
    }
    // The appended programs are default-constructed.
    media.programs.resize(media.programs.size() + kTrailingEntries);
    return media;
}

std::optional<MediaSource> DvdDisc::titleSource(int index) const
{
    // The stream must outlive the context reading it, so it goes to the MediaSource along with the
    // context.
    std::shared_ptr<DvdTitleStream> stream = openTitle(index);
    IOContextPtr context = stream ? stream->createContext() : nullptr;
    if (!context)
        return std::nullopt;
    // The index is in range here, since openTitle answered a stream.
    const DvdTitle &title = m_titles[size_t(index)];
    std::vector<SourceCell> cells;
    for (size_t i = 0; i < title.cells.size(); ++i)
        cells.push_back({stream->cellStart(i), int64_t(title.cells[i].micros)});
    return MediaSource::fromIO(std::move(context), std::move(stream), "mpeg", int64_t(title.description.duration),
                               std::move(cells));
}

std::unique_ptr<DvdTitleStream> DvdDisc::openTitle(int index) const
{
    if (index < 0 || index >= titleCount())
        return nullptr;
    return DvdTitleStream::open(m_reader, m_titles[size_t(index)]);
}

}
