/*
 * Judges whether a path names a regular file within a byte limit, and reads such a file whole. The
 * check by path and the read share one judgement of a file's status, so both refuse in the same
 * words, and an empty problem text means no objection. The read opens first, judges the opened
 * descriptor, then fills a string while still watching for growth past the limit.
 */
#include "VmUtil/UserFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace Kavro
{
namespace
{

/// Closes a descriptor on every path.
class UserFileDescriptor
{
public:
    explicit UserFileDescriptor(int fd) : m_fd(fd) {}
    ~UserFileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Two copies would close the same descriptor number twice, the second time perhaps after the
    // system had given it to another file.
    UserFileDescriptor(const UserFileDescriptor&) = delete;
    UserFileDescriptor& operator=(const UserFileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

std::string FileNamed(const std::filesystem::path& path)
{
    return "The file " + path.string() + " ";
}

/// What is wrong with a file of status `status` (from stat or fstat).
std::string FileStatusProblem(const std::filesystem::path& path, const struct stat& status,
                              std::string_view what, std::uintmax_t maxBytes)
{
    // Folders are tested first to get a sentence of their own; further down they would only count
    // as no regular file.
    if (S_ISDIR(status.st_mode))
        return "The path " + path.string() + " is a folder, not " + std::string(what) + ".";
    if (!S_ISREG(status.st_mode))
    {
        const char* kind = S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "a device"
                           : S_ISFIFO(status.st_mode)                         ? "a pipe"
                           : S_ISSOCK(status.st_mode)                         ? "a socket"
                                                                              : "no regular file";
        return FileNamed(path) + "is " + kind + ", not " + std::string(what) +
               ": only a regular file can be read.";
    }
    // The limit itself is allowed: with maxBytes 100, a file of 100 bytes passes and one of 101 is
    // refused.
    if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > maxBytes)
        return FileNamed(path) + "is too large to be " + std::string(what) + ": it holds " +
               std::to_string(static_cast<std::uintmax_t>(status.st_size)) + " bytes, " +
               std::string(what) + " at most " + std::to_string(maxBytes) + ".";
    return {};
}

std::string FileSystemProblem(const std::filesystem::path& path, int error)
{
    if (error == ENOENT)
        return FileNamed(path) + "does not exist.";
    if (error == ENOTDIR)
        return FileNamed(path) + "does not exist: a part of its path is no folder.";
    return FileNamed(path) + "cannot be read: " + std::strerror(error) + ".";
}

} // namespace

std::string UserFileProblem(const std::filesystem::path& path, std::string_view what,
                            std::uintmax_t maxBytes)
{
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0)
        return FileSystemProblem(path, errno);
    return FileStatusProblem(path, status, what, maxBytes);
}

std::string ReadUserFile(const std::filesystem::path& path, std::string_view what,
                         std::uintmax_t maxBytes)
{
    // O_NONBLOCK keeps the open from waiting for a pipe's writer, O_NOCTTY keeps a terminal from
    // becoming the controlling one, and O_CLOEXEC keeps the descriptor out of programs started by
    // exec.
    const UserFileDescriptor file(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
    {
        // A folder the system would not open for reading is still named as a folder.
        const std::string problem = UserFileProblem(path, what, maxBytes);
        throw std::runtime_error(problem.empty() ? FileSystemProblem(path, errno) : problem);
    }
    struct stat status
    {
    };
    // Asks the open descriptor, not the path, so the file judged is the one read even if the path
    // is replaced in between.
    if (::fstat(file.get(), &status) != 0)
        throw std::runtime_error(FileSystemProblem(path, errno));
    if (const std::string problem = FileStatusProblem(path, status, what, maxBytes);
        !problem.empty())
        throw std::runtime_error(problem);

    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t filled = 0;
    // Take a file of 10 bytes and maxBytes 100: the first read fills 10, the buffer widens to
    // min(100, 10 + 65536) = 100, the next read returns 0, and the string is cut back to 10.
    for (;;)
    {
        // One byte more than the size found, to see a file that grew meanwhile.
        if (filled == bytes.size())
        {
            // At the limit the buffer may not widen, so one byte is read aside: getting it means
            // the file is over the limit, while end of file means it fits exactly.
            if (bytes.size() >= maxBytes)
            {
                char extra = 0;
                const ssize_t more = ::read(file.get(), &extra, 1);
                if (more > 0)
                    throw std::runtime_error(
                        FileNamed(path) + "grew beyond " + std::to_string(maxBytes) +
                        " bytes while it was read, more than " + std::string(what) + " holds.");
                if (more == 0)
                    break;
                if (errno == EINTR)
                    continue;
                throw std::runtime_error(FileSystemProblem(path, errno));
            }
            bytes.resize(std::min<std::uintmax_t>(maxBytes, bytes.size() + 65536));
        }
        const ssize_t n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error(FileSystemProblem(path, errno));
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace Kavro
