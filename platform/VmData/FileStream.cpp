/*
 * Gives record files a byte stream, either over a vector in memory or over a C file handle. Each
 * stream has one position, which Read and Write advance and Seek moves. The disk stream must be
 * opened first: until then it reads nothing, ignores seeks and throws on a write.
 */
#include "VmData/FileStream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Kavro::Data::FileIO
{

size_t CMemoryStream::Read(void* buffer, size_t size)
{
    // The subtraction cannot wrap, because Seek and Write keep the position within the content.
    // With 10 bytes and the position at 8, a request for 5 gives 2.
    const size_t available = m_bytes.size() - m_position;
    const size_t count = std::min(size, available);
    if (count > 0)
        std::memcpy(buffer, m_bytes.data() + m_position, count);
    m_position += count;
    return count;
}

void CMemoryStream::Write(const void* buffer, size_t size)
{
    if (size == 0)
        return;
    // Grows only by what is lacking: 4 bytes written at position 6 of 8 overwrite two and extend
    // the content to 10.
    if (m_position + size > m_bytes.size())
        m_bytes.resize(m_position + size);
    std::memcpy(m_bytes.data() + m_position, buffer, size);
    m_position += size;
}

void CMemoryStream::Seek(std::uint64_t position)
{
    m_position = static_cast<size_t>(std::min<std::uint64_t>(position, m_bytes.size()));
}

CDiskStream::~CDiskStream()
{
    Close();
}

bool CDiskStream::Open(const std::string& path, OpenMode mode)
{
    Close();
    m_file = std::fopen(path.c_str(), mode == OPEN_WRITE ? "wb" : "rb");
    return m_file != nullptr;
}

void CDiskStream::Close()
{
    if (m_file != nullptr)
    {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

size_t CDiskStream::Read(void* buffer, size_t size)
{
    return m_file == nullptr ? 0 : std::fread(buffer, 1, size, m_file);
}

void CDiskStream::Write(const void* buffer, size_t size)
{
    if (m_file == nullptr || std::fwrite(buffer, 1, size, m_file) != size)
        throw std::runtime_error("Record file: the bytes could not be written to the disk file");
}

std::uint64_t CDiskStream::Position() const
{
    if (m_file == nullptr)
        return 0;
    const long position = std::ftell(m_file);
    return position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

void CDiskStream::Seek(std::uint64_t position)
{
    if (m_file == nullptr)
        return;
    const std::uint64_t length = Length();
    std::fseek(m_file, static_cast<long>(std::min(position, length)), SEEK_SET);
}

std::uint64_t CDiskStream::Length() const
{
    if (m_file == nullptr)
        return 0;
    // Measuring moves the handle to the end, so the old position is put back for the next read or
    // write.
    const long here = std::ftell(m_file);
    std::fseek(m_file, 0, SEEK_END);
    const long end = std::ftell(m_file);
    std::fseek(m_file, here, SEEK_SET);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

} // namespace Kavro::Data::FileIO
