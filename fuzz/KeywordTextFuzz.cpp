// Fuzz harness of the keyword text reader: any text reads without a crash, a hang or an
// exception leaving the reader, and what it leaves in the model writes out as a text that reads
// back to the same model.

#include "VmUtil/StringConv.h"
#include "legacy/PellixData.h"
#include "legacy/PxTextFile.h"
#include "win32/ServiceDoubles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Kavro;
    static const Win32::Testing::ScopedService<Win32::IMessageBox> boxes(
        std::make_shared<Win32::Testing::ScriptedMessageBox>());

    const CString text = to_wstring(std::string_view(reinterpret_cast<const char*>(data), size));
    LegacyData::CPellixData model;
    CPxTextFile file;
    file.SetData(&model);
    file.BufferRead(text, size % 2 == 0);

    CString written;
    if (!file.BufferWrite(written))
        std::abort();
    LegacyData::CPellixData again;
    CPxTextFile reader;
    reader.SetData(&again);
    if (!reader.BufferRead(written, false) || reader.NumUnrecognised() != 0)
        std::abort();
    CString rewritten;
    if (!reader.BufferWrite(rewritten) || rewritten != written)
        std::abort();
    return 0;
}
