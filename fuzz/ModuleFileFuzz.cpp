// Fuzz harness of the older project model's module file: the file header, the history and every
// module operation on arbitrary bytes, in the binary or the text form, with every question
// answered Yes. Every input must end in result 0 or 1, never in a crash, a hang, an oversized
// allocation or an exception leaving the loop; what was read must write out again.

#include "VmData/DataFile.h"
#include "VmData/FileStream.h"
#include "legacy/PellixData.h"
#include "legacy/PxFile.h"
#include "win32/ServiceDoubles.h"
#include "win32/Services.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{

class AnswerYes : public Kavro::Win32::IMessageBox
{
public:
    int Show(const std::wstring&, const std::wstring&, UINT) override { return IDYES; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Kavro;
    using Data::FileIO::CDataFile;
    static const Win32::Testing::ScopedService<Win32::IMessageBox> boxes(
        std::make_shared<AnswerYes>());

    const bool text = size >= CDataFile::kSignatureSize && std::memcmp(data, "#PXRF-TX", 8) == 0;
    const int type = text ? Data::FileIO::FILETYPE_TEXT : Data::FileIO::FILETYPE_BINARY;

    Data::FileIO::CMemoryStream stream(data, size);
    LegacyData::CPellixData model;
    CPxFile reader;
    reader.SetData(&model);
    reader.SetFile(CDataFile(&stream, type, Data::FileIO::FILEMODE_READ));
    const int read = reader.ReadDataModules();
    if (read != 0 && read != 1)
        std::abort();

    Data::FileIO::CMemoryStream out;
    CPxFile writer;
    writer.SetData(&model);
    writer.SetFile(CDataFile(&out, type, Data::FileIO::FILEMODE_WRITE));
    writer.WriteDataModules();
    return 0;
}
