#include "logic/PellixApp.h"

#include "VmUtil/PathText.h"
#include "VmUtil/StringConv.h"
#include "VmUtil/UserFile.h"
#include "importers/LegacyFileReader.h"
#include "logic/detail/ProjectFile.h"
#include "win32/Log.h"

#include "VmUtil/Json.h"

#include <rapidjson/error/en.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace Kavro
{

using Data::Pellix9::FileIOAttributes;

namespace
{

/// Closes a descriptor on every path.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    /// Closes now, reporting a failure (a write the system deferred may fail only here).
    void Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            throw std::system_error(errno, std::generic_category(), "close");
    }

private:
    int m_fd;
};

/// Removes the temporary file unless it was renamed into place.
class TemporaryFile
{
public:
    explicit TemporaryFile(std::filesystem::path path) : m_path(std::move(path)) {}
    ~TemporaryFile()
    {
        if (!m_kept)
        {
            std::error_code ignored;
            std::filesystem::remove(m_path, ignored);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    void Keep() { m_kept = true; }

private:
    std::filesystem::path m_path;
    bool m_kept = false;
};

/// A name beside `target` that no file has: ".pellix-<16 hex digits>.tmp". Its length does not
/// depend on the target's name, so a name near the file system's limit can still be saved.
std::filesystem::path TemporaryBeside(const std::filesystem::path& target)
{
    std::random_device seed;
    std::mt19937_64 draw((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(draw()));
    return target.parent_path() / (std::string(".pellix-") + digits + ".tmp");
}

/// Most symbolic links followed from the saved path to the file itself (the system's own limit).
constexpr int kMaxLinkHops = 40;

/// The file a save replaces: `path`, or, when `path` is a symbolic link, the file its chain of
/// links ends at, so that the link stays a link and its target gets the project. Resolved once,
/// before anything is written. A link to nothing names the file to create.
std::filesystem::path SaveTarget(const std::filesystem::path& path)
{
    std::filesystem::path target = path;
    for (int hops = 0;; ++hops)
    {
        std::error_code ignored;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(target, ignored)))
            return target;
        // The system's own answer to a loop of links, so that the user reads its reason.
        if (hops == kMaxLinkHops)
            throw std::system_error(ELOOP, std::generic_category(), path.string());
        std::filesystem::path next = std::filesystem::read_symlink(target);
        if (next.is_relative())
            next = target.parent_path() / next;
        target = std::move(next);
    }
}

std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot open " + path.string());
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        throw std::runtime_error("cannot read " + path.string());
    return text;
}

/// Writes `text` to a new temporary file beside the file `path` names (through its symbolic
/// links), flushes it to the disk, reads it back (its bytes, then `readBack` of the temporary
/// file, which throws when it does not open) and renames it over that file. A failure at any
/// step throws and leaves the file as it was.
void ReplaceFile(const std::filesystem::path& path, const std::string& text,
                 const std::function<void(const std::filesystem::path&)>& readBack)
{
    const std::filesystem::path target = SaveTarget(path);
    if (target.filename().empty())
        throw std::runtime_error("no file name in " + target.string());

    // A replaced project keeps the permissions of the file it replaces; a new one gets what the
    // umask leaves of read and write for everyone, as any other program's new file.
    std::optional<mode_t> replacedMode;
    struct stat existing
    {
    };
    if (::stat(target.c_str(), &existing) == 0)
        replacedMode = existing.st_mode & 07777;

    std::filesystem::path temporaryPath;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt)
    {
        temporaryPath = TemporaryBeside(target);
        fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), temporaryPath.string());
    }
    if (fd < 0)
        throw std::runtime_error("no free temporary name beside " + target.string());
    TemporaryFile temporary(temporaryPath);
    Descriptor file(fd);
    // The creation mode was masked by the umask; the replaced file's own bits are kept whole.
    if (replacedMode && ::fchmod(fd, *replacedMode) != 0)
        throw std::system_error(errno, std::generic_category(), "fchmod");

    std::size_t written = 0;
    while (written < text.size())
    {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::system_error(errno, std::generic_category(), "write");
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        throw std::system_error(errno, std::generic_category(), "fsync");
    file.Close();

    if (ReadWhole(temporary.path()) != text)
        throw std::runtime_error("the written project file does not read back as written");
    readBack(temporary.path());

    if (const detail::SaveFaultHook hook = detail::GetSaveFaultHook())
        hook(temporary.path());

    std::filesystem::rename(temporary.path(), target);
    temporary.Keep();

    // The rename itself reaches the disk with the folder.
    const std::filesystem::path folder =
        target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        ::fsync(directory.get());
}

/// The largest project file read: far beyond any project's size (a project of a hundred
/// sections with their grades' curves takes a few megabytes), well below what would exhaust the
/// memory once parsed.
constexpr std::uintmax_t kMaxProjectFileBytes = 256u << 20;

/// Why `text` cannot be a project file of any version, by its first bytes: empty, or text in
/// UTF-16 or UTF-32 (a byte-order mark); empty when it may be one.
std::string TextFormProblem(const std::string& text)
{
    if (text.empty())
        return "is empty: it holds no project.";
    const auto starts = [&](std::string_view mark) { return text.compare(0, mark.size(), mark) == 0; };
    using namespace std::string_view_literals;
    if (starts("\xFF\xFE\0\0"sv) || starts("\0\0\xFE\xFF"sv))
        return "is UTF-32 text: a project file is UTF-8 text. Save it as UTF-8 and open it again.";
    if (starts("\xFF\xFE"sv) || starts("\xFE\xFF"sv))
        return "is UTF-16 text: a project file is UTF-8 text. Save it as UTF-8 and open it again.";
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return "holds only white space: it holds no project.";
    return {};
}

} // namespace

bool PellixApp::ReadProject(const std::filesystem::path& path, Data::CPellixData& scratch,
                            ProjectRead& read, std::string& err)
{
    rapidjson::Document json;
    Util::JSONUtility::JsonParseResult parsed;
    parsed.code = rapidjson::kParseErrorDocumentEmpty;
    bool startsLikeJson = false;
    bool readAsJson = false;
    // A path to nothing is left to the older files' reader, whose words name it.
    std::error_code missing;
    if (std::filesystem::exists(path, missing))
    {
        std::string text;
        try
        {
            text = ReadUserFile(path, "a project file", kMaxProjectFileBytes);
        }
        catch (const std::exception& error)
        {
            err = error.what();
            return false;
        }
        if (const std::string problem = TextFormProblem(text); !problem.empty())
        {
            err = "The file " + path.string() + " " + problem;
            return false;
        }
        // Editors on some systems start UTF-8 text with a byte-order mark.
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            text.erase(0, 3);
        // Every number the nearest double, so that saving what was opened writes the same
        // digits; without recursion, so that a deeply nested file cannot exhaust the stack.
        parsed = Util::JSONUtility::ParseJson(json, text);
        readAsJson = static_cast<bool>(parsed);
        // Record files of older versions begin with their signature ("\x89PXRF",
        // "#PXRF-TX") or, from DOS days, two characters and "KAVRO": none of them with a
        // brace, a bracket or a quote, so text that does is JSON, however broken.
        const std::size_t first = text.find_first_not_of(" \t\r\n");
        startsLikeJson = first != std::string::npos &&
                         std::string_view("{}[]\"").find(text[first]) != std::string_view::npos &&
                         !(text.size() >= 7 && text.compare(2, 5, "KAVRO") == 0);
    }

    // A project file that was cut short or edited by hand is still a project file: the JSON
    // error says more than the older-file reader could.
    if (!parsed && startsLikeJson)
    {
        err = (parsed.code == rapidjson::kParseErrorNumberTooBig ? "The project file cannot be read "
                                                                 : "The project file is not valid JSON ") +
              parsed.Message();
        return false;
    }

    read.projectFile = parsed && json.IsObject();
    if (read.projectFile)
    {
        read.warnings = detail::ProjectFileWarnings(json);
        // Read before the reader migrates the document in place.
        const auto filePath = json.FindMember("filePath");
        if (filePath != json.MemberEnd())
            read.recordedPath =
                filePath->value.IsString()
                    ? std::string(filePath->value.GetString(), filePath->value.GetStringLength())
                    : std::string();
        try
        {
            scratch = Data::CPellixData(json);
        }
        catch (const std::exception& error)
        {
            err = error.what();
            return false;
        }
    }
    else
    {
        // JSON that is not an object goes to the older files' reader as well; when that finds
        // no project either, its words about record structures would only puzzle.
        const auto notAProject = [&]() -> std::optional<std::string>
        {
            if (!readAsJson)
                return std::nullopt;
            const char* const what = json.IsArray()    ? "an array"
                                     : json.IsString() ? "a string"
                                     : json.IsNumber() ? "a number"
                                     : json.IsBool()   ? "true or false"
                                                       : "null";
            return "The file " + path.string() + " holds JSON that is " + what +
                   ", not a project: a project file holds one JSON object ({...}).";
        };
        // The older files' reader speaks of "the file": the user must learn which one.
        const auto named = [&](const std::string& message)
        {
            return message.find(path.string()) != std::string::npos
                       ? message
                       : "The file " + path.string() + " cannot be opened. " + message;
        };
        KavroString<wchar_t> unread;
        try
        {
            Data::Pellix9::LegacyFileReader reader;
            if (!reader.ReadFile(WideFromPath(path), scratch, unread))
            {
                err = notAProject().value_or(named(to_string(unread)));
                return false;
            }
        }
        catch (const std::exception& error)
        {
            err = notAProject().value_or(named(error.what()));
            return false;
        }
        if (!unread.empty())
            read.warnings.push_back(to_string(unread));
    }

    // Standard grades the file gives other values moved to user grades: the sections take
    // them before their bars are made.
    read.migrated = scratch.IsMigrationOfGradesRequired();
    try
    {
        scratch.SetUserDefinedGradesToSections();
    }
    catch (const std::exception& error)
    {
        err = error.what();
        return false;
    }

    std::vector<Data::Pellix9::PellixSection>& sections = scratch.Sections();
    for (std::size_t i = 0; i < sections.size(); ++i)
    {
        try
        {
            GenerateRebarIn(scratch, sections[i]);
        }
        catch (const std::exception& error)
        {
            err = "Section " + std::to_string(i + 1) + ": " + error.what();
            return false;
        }
    }

    // What the file holds whole but cannot be solved opens, named: the checks refuse the tasks
    // it touches, and every other section solves.
    for (std::string& lawless : scratch.GradesWithoutLaw())
        read.warnings.push_back(std::move(lawless));
    for (std::string& held : scratch.GradesHeldToLaws())
        read.warnings.push_back(std::move(held));
    for (const std::string& leftOut : scratch.MembersReadAsLeftOut())
        read.warnings.push_back(leftOut);
    for (std::size_t i = 0; i < sections.size(); ++i)
        for (const std::string& beyond : scratch.PrestressBeyondLaws(sections[i]))
            read.warnings.push_back("Section " + std::to_string(i + 1) + ": " + beyond +
                                    ". Its tasks cannot be solved until the prestress or the "
                                    "grade is mended.");
    return true;
}

FileIOAttributes PellixApp::Open(const std::filesystem::path& path, std::string& err)
{
    FileIOAttributes result;
    // The reader fills a scratch document and the bars are placed in it, so that a file that
    // fails half-way leaves the open project as it was.
    Data::CPellixData scratch;
    ProjectRead read;
    if (!ReadProject(path, scratch, read, err))
        return result;

    // Everything is finished on the scratch document: the open one is replaced in one step, so
    // that background analysis, held still meanwhile, never meets a project half-read.
    if (read.projectFile)
    {
        // A project opened from another place than where it was saved is a copy: it gets its
        // own identity.
        if (read.recordedPath && *read.recordedPath != to_string(WideFromPath(path)))
            scratch.UpdateModelId();
        scratch.setFilePath(path);
    }
    ReplaceDocument(scratch);
    result.gradeMigrationRequired = read.migrated;

    for (std::size_t i = 0; i < read.warnings.size(); ++i)
        result.warnings += (i > 0 ? "\n" : "") + read.warnings[i];
    result.legacyFile = !read.projectFile;
    result.opened = true;
    return result;
}

bool PellixApp::Save(const std::filesystem::path& path, bool renewModelId)
{
    std::string ignored;
    return Save(path, renewModelId, ignored);
}

bool PellixApp::Save(const std::filesystem::path& path, bool renewModelId, std::string& reason)
{
    reason.clear();
    // Refused before anything changes: the project stays whole in the program.
    if (std::string loss = detail::BarLossOnSave(m_data); !loss.empty())
    {
        reason = std::move(loss);
        return false;
    }
    try
    {
        if (renewModelId)
            m_data.UpdateModelId();
        m_data.setFilePath(path);
        ReplaceFile(path, detail::ProjectFileText(m_data, true),
                    [](const std::filesystem::path& written)
                    {
                        // A file that would not open again loses the project: the one that
                        // was there is kept instead.
                        Data::CPellixData check;
                        ProjectRead read;
                        std::string why;
                        if (!ReadProject(written, check, read, why) || !read.projectFile)
                            throw std::runtime_error(
                                "the project as written would not open again (" +
                                (why.empty() ? std::string("it reads as no project file") : why) +
                                "); the file that was there is kept");
                    });
        return true;
    }
    catch (const std::system_error& error)
    {
        // The system's own words ("Read-only file system"), without the call that failed.
        reason = Win32::LogSafe(error.code().message());
    }
    catch (const std::exception& error)
    {
        // It may name the file, which is the user's own text: quoted within bounds.
        reason = Win32::LogSafe(error.what());
    }
    catch (...)
    {
        reason = "an unknown failure";
    }
    // The file that was there is untouched.
    return false;
}

std::wstring PellixApp::fileString(bool materialNames)
{
    return to_wstring(detail::ProjectFileText(m_data, materialNames));
}

} // namespace Kavro
