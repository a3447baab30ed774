#pragma once

// Record files in memory for the tests of the older records: written through a record file of
// a given form, read back as the module loop does.

#include "VmData/DataFile.h"
#include "VmData/FileStream.h"
#include "VmData/KeyInfo.h"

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

} // namespace Kavro::LegacyTest
