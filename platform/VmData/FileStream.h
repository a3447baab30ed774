#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Kavro::Data::FileIO
{

/// The byte file under a record file: the only holder of the read/write position. The record
/// file does not own it. An implementation reads and writes whole byte runs at its position.
class CFileStream
{
public:
    virtual ~CFileStream() = default;

    /// Reads up to `size` bytes at the position into `buffer` and advances; returns the number read
    /// (less than `size` only at the end of the file).
    virtual size_t Read(void* buffer, size_t size) = 0;
    /// Writes `size` bytes at the position and advances. Throws std::runtime_error when the bytes
    /// cannot be written.
    virtual void Write(const void* buffer, size_t size) = 0;
    /// The position in bytes from the start.
    virtual std::uint64_t Position() const = 0;
    /// Moves the position; a position beyond the end is clamped to the end.
    virtual void Seek(std::uint64_t position) = 0;
    /// The file's length in bytes.
    virtual std::uint64_t Length() const = 0;
};

/// A byte file held in memory (tests, fuzzing, buffers handed over whole).
class CMemoryStream : public CFileStream
{
public:
    CMemoryStream() = default;
    explicit CMemoryStream(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    CMemoryStream(const std::uint8_t* data, size_t size) : m_bytes(data, data + size) {}

    size_t Read(void* buffer, size_t size) override;
    void Write(const void* buffer, size_t size) override;
    std::uint64_t Position() const override { return m_position; }
    void Seek(std::uint64_t position) override;
    std::uint64_t Length() const override { return m_bytes.size(); }

    /// The whole content.
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    size_t m_position = 0;
};

/// A byte file on disk.
class CDiskStream : public CFileStream
{
public:
    enum OpenMode
    {
        OPEN_READ = 0,  ///< existing file, read only
        OPEN_WRITE = 1, ///< file created or emptied, write only
    };

    CDiskStream() = default;
    ~CDiskStream() override;
    CDiskStream(const CDiskStream&) = delete;
    CDiskStream& operator=(const CDiskStream&) = delete;

    /// Opens `path` (UTF-8); false when it cannot be opened. An open file is closed first.
    bool Open(const std::string& path, OpenMode mode);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    size_t Read(void* buffer, size_t size) override;
    void Write(const void* buffer, size_t size) override;
    std::uint64_t Position() const override;
    void Seek(std::uint64_t position) override;
    std::uint64_t Length() const override;

private:
    std::FILE* m_file = nullptr;
};

} // namespace Kavro::Data::FileIO
