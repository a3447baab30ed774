// Fuzz harness of the record-file reader: module headers, skips, end marks and the result records
// read from arbitrary bytes. Every malformed input must end in std::runtime_error (or
// std::invalid_argument), never in a crash, a hang or an oversized allocation.

#include "VmData/DataFile.h"
#include "VmData/SecPlane.h"
#include "results/CCrack.h"
#include "results/CCrackEC2.h"
#include "results/CResult.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

using namespace Kavro::Data;
using namespace Kavro::Data::FileIO;

namespace
{

/// Walks the modules, reading a little of each as chosen by `selector`.
void WalkModules(const CDataFile& file, std::uint8_t selector)
{
    Key key = 0;
    int count = 0;
    int version = 0;
    Kavro::KString name;
    while (file.ReadHeader(key, count, version, name))
    {
        try
        {
            switch (selector++ % 6)
            {
            case 0:
                file.ReadInt();
                break;
            case 1:
                file.ReadDouble(0);
                break;
            case 2:
                file.ReadString();
                break;
            case 3:
                file.ReadEnd(false, false);
                break;
            case 4:
                file.ReadToModuleEnd();
                break;
            default:
                file.ReadBool(false, L"YES|Y", L"NO|N");
                break;
            }
        }
        catch (const std::runtime_error&)
        {
            // A malformed module: go on with the next header, as the module loops do.
        }
    }
}

/// Reads records one after the other, the kind of each chosen by `selector`.
void ReadRecords(const CDataFile& file, std::uint8_t selector)
{
    while (file.Remaining() > 0)
    {
        switch (selector++ % 5)
        {
        case 0:
            Pellix::CCrack().Read(file);
            break;
        case 1:
            Pellix::CCrackEC2().Read(file);
            break;
        case 2:
            Pellix::CResult().Read(file);
            break;
        case 3:
            CSecPlane().Read(file);
            break;
        default:
            CSecStress().Read(file);
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t selector = data[0];
    CMemoryStream stream(data + 1, size - 1);
    const CDataFile file(&stream);
    try
    {
        if (selector & 0x80)
            ReadRecords(file, selector);
        else
            WalkModules(file, selector);
    }
    catch (const std::runtime_error&)
    {
        // Malformed input is reported by the reader: the expected outcome.
    }
    return 0;
}
