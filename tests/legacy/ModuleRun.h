#pragma once

// Runs the modules of an older project file one at a time, as the module loop does, so that a
// test can call one module operation and look at what it made.

#include "VmData/DataFile.h"
#include "VmData/FileStream.h"
#include "VmData/KeyInfo.h"
#include "legacy/PxFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace Kavro::LegacyTest
{

/// Reads the modules of a file one at a time, as the module loop does: the header, the module's
/// version made the record file's, then the module's operation.
class ModuleRun
{
public:
    ModuleRun(const std::vector<std::uint8_t>& bytes, LegacyData::CPellixData& data, int type = 0)
        : m_stream(bytes)
    {
        m_px.SetData(&data);
        m_px.SetFile(Data::FileIO::CDataFile(&m_stream, type, Data::FileIO::FILEMODE_READ));
    }

    /// The next module's key, or 0 at the end of the file.
    Data::Key Next()
    {
        int version = 0;
        KavroString<wchar_t> name;
        m_key = 0;
        m_count = 0;
        if (!m_px.File().ReadHeader(m_key, m_count, version, name))
            return 0;
        m_px.File().SetVersion(version, false);
        return m_key;
    }
    /// Reads the next module, which must have `key`, with `op` and its record count.
    int Read(Data::Key key, const std::function<int(CPxFile&, int)>& op)
    {
        EXPECT_EQ(Next(), key);
        return op(m_px, m_count);
    }
    CPxFile& Px() { return m_px; }
    int Count() const { return m_count; }

private:
    Data::FileIO::CMemoryStream m_stream;
    CPxFile m_px;
    Data::Key m_key = 0;
    int m_count = 0;
};

} // namespace Kavro::LegacyTest
