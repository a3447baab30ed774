// Fuzz harness of the legacy project-file reader: file checks, module walk and module readers on
// arbitrary bytes. Every malformed input must end in a `false` answer with a message, never in a
// crash, a hang, an oversized allocation or an exception leaving the reader.

#include "VmData/FileStream.h"
#include "importers/LegacyFileReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Kavro::Data;
    static CPellixData document;
    FileIO::CMemoryStream stream(data, size);
    Pellix9::LegacyFileReader reader;
    Kavro::KavroString<wchar_t> error;
    const bool read = reader.ReadStream(stream, document, error);
    // A refused file always says why.
    if (!read && error.empty())
        std::abort();
    return 0;
}
