#include "logic/PellixApp.h"

#include "VmUtil/StringConv.h"
#include "importers/LegacyFileReader.h"
#include "logic/detail/ProjectFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>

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

/// A name beside `target` that no file has: ".<name>.<random>.tmp".
std::filesystem::path TemporaryBeside(const std::filesystem::path& target)
{
    std::random_device seed;
    std::mt19937_64 draw(seed());
    const std::filesystem::path name = target.filename();
    return target.parent_path() /
           ("." + name.string() + "." + std::to_string(draw() % 1000000000ULL) + ".tmp");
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

/// Writes `text` to a new temporary file beside `target`, reads it back, flushes it to the disk
/// and renames it over `target`. A failure at any step throws and leaves `target` as it was.
void ReplaceFile(const std::filesystem::path& target, const std::string& text)
{
    if (target.filename().empty())
        throw std::runtime_error("no file name in " + target.string());

    // The project keeps the permissions of the file it replaces.
    mode_t mode = 0666;
    struct stat existing
    {
    };
    if (::stat(target.c_str(), &existing) == 0)
        mode = existing.st_mode & 07777;

    std::filesystem::path temporaryPath;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt)
    {
        temporaryPath = TemporaryBeside(target);
        fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), temporaryPath.string());
    }
    if (fd < 0)
        throw std::runtime_error("no free temporary name beside " + target.string());
    TemporaryFile temporary(temporaryPath);
    Descriptor file(fd);
    // The creation mode is masked by the umask; the replaced file's own bits are kept whole.
    ::fchmod(fd, mode);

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

} // namespace

FileIOAttributes PellixApp::Open(const std::filesystem::path& path, std::string& err)
{
    FileIOAttributes result;

    rapidjson::Document json;
    {
        std::ifstream file(path, std::ios::binary);
        if (file)
        {
            const std::string text((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
            // Full precision, so that saving what was opened writes the same digits; iterative,
            // so that a deeply nested file cannot exhaust the stack.
            json.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag>(
                text.data(), text.size());
        }
    }

    if (!json.HasParseError() && json.IsObject())
    {
        // Read before the reader migrates the document in place.
        std::optional<std::string> recordedPath;
        const auto filePath = json.FindMember("filePath");
        if (filePath != json.MemberEnd())
            recordedPath =
                filePath->value.IsString()
                    ? std::string(filePath->value.GetString(), filePath->value.GetStringLength())
                    : std::string();
        try
        {
            m_data = Data::CPellixData(json);
        }
        catch (const std::exception& error)
        {
            err = error.what();
            return result;
        }
        // A project opened from another place than where it was saved is a copy: it gets its
        // own identity.
        if (recordedPath && *recordedPath != to_string(path.wstring()))
            m_data.UpdateModelId();
        m_data.setFilePath(path);
    }
    else
    {
        // The reader fills a scratch document, so that a file that fails half-way leaves the
        // open project as it was; the project is replaced only once the whole file has been
        // converted, while background analysis holds still.
        Data::CPellixData scratch;
        KavroString<wchar_t> warnings;
        try
        {
            Data::Pellix9::LegacyFileReader reader;
            if (!reader.ReadFile(path.wstring(), scratch, warnings))
            {
                err = to_string(warnings);
                return result;
            }
        }
        catch (const std::exception& error)
        {
            err = error.what();
            return result;
        }
        {
            AnalysisCasePauser pause;
            m_data = scratch;
        }
        result.warnings = to_string(warnings);
    }

    for (Data::Pellix9::PellixSection& each : m_data.Sections())
        generateRebar(each);
    result.gradeMigrationRequired = m_data.IsMigrationOfGradesRequired();
    m_data.SetUserDefinedGradesToSections();
    result.opened = true;
    return result;
}

bool PellixApp::Save(const std::filesystem::path& path, bool renewModelId)
{
    try
    {
        if (renewModelId)
            m_data.UpdateModelId();
        m_data.setFilePath(path);
        ReplaceFile(path, detail::ProjectFileText(m_data, true));
        return true;
    }
    catch (...)
    {
        // Whatever failed, the caller learns only that the project was not saved; the file
        // that was there is untouched.
        return false;
    }
}

std::wstring PellixApp::fileString(bool materialNames)
{
    return to_wstring(detail::ProjectFileText(m_data, materialNames));
}

} // namespace Kavro
