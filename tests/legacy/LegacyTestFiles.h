#pragma once

// Record files in memory for the tests of the older records: written through a record file of
// a given form, read back as the module loop does.

#include "VmData/DataFile.h"
#include "VmData/FileStream.h"
#include "VmData/KeyInfo.h"
#include "legacy/LegacyFixtureWriter.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace Kavro::LegacyTest
{

struct MemoryWrite
{
    explicit MemoryWrite(int type = 0) : file(&stream, type, Data::FileIO::FILEMODE_WRITE)
    {
        file.WriteSignature();
    }
    const std::vector<std::uint8_t>& Bytes() const { return stream.Bytes(); }
    Data::FileIO::CMemoryStream stream;
    Data::FileIO::CDataFile file;
};

/// Reads from the start of `bytes`, past the signature; records read their own header.
struct MemoryRead
{
    explicit MemoryRead(std::vector<std::uint8_t> bytes, int type = 0)
        : stream(std::move(bytes)), file(&stream, type, Data::FileIO::FILEMODE_READ)
    {
        file.ReadSignature();
    }
    Data::FileIO::CMemoryStream stream;
    Data::FileIO::CDataFile file;
};

/// Positions a reader on the record of the first module of `writer`, as the module operation
/// does.
struct RecordReader : MemoryRead
{
    explicit RecordReader(const FixtureWriter& writer) : MemoryRead(writer.Bytes())
    {
        Data::Key key = 0;
        int count = 0;
        int version = 0;
        KavroString<wchar_t> name;
        if (!file.ReadHeader(key, count, version, name))
            throw std::runtime_error("no module");
    }
};

/// The keys of the module headers of a file, in order.
inline std::vector<Data::Key> ModuleKeys(const std::vector<std::uint8_t>& bytes, int type = 0)
{
    Data::FileIO::CMemoryStream stream(bytes);
    const Data::FileIO::CDataFile file(&stream, type, Data::FileIO::FILEMODE_READ);
    std::vector<Data::Key> keys;
    Data::Key key = 0;
    int count = 0;
    int version = 0;
    KavroString<wchar_t> name;
    while (file.ReadHeader(key, count, version, name))
        keys.push_back(key);
    return keys;
}

} // namespace Kavro::LegacyTest
