// Fuzz harness of the keyword text readers, both forms: any text reads without a crash, a hang
// or an exception leaving the reader, and what it leaves in the model writes out as a text that
// reads back (no record of its own writer unknown to it) to a model that writes the same text.

#include "VmUtil/StringConv.h"
#include "legacy/PellixData.h"
#include "legacy/PxTextFile.h"
#include "legacy/PxTextFileOF.h"
#include "win32/ServiceDoubles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace
{

template <class File> void ReadWriteReadWrite(const CString& text, bool append)
{
    using namespace Kavro;
    LegacyData::CPellixData model;
    File file;
    file.SetData(&model);
    file.BufferRead(text, append);

    CString written;
    if (!file.BufferWrite(written))
        std::abort();
    LegacyData::CPellixData again;
    File reader;
    reader.SetData(&again);
    if (!reader.BufferRead(written, false) || reader.NumUnrecognised() != 0)
        std::abort();
    CString rewritten;
    if (!reader.BufferWrite(rewritten) || rewritten != written)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Kavro;
    static const Win32::Testing::ScopedService<Win32::IMessageBox> boxes(
        std::make_shared<Win32::Testing::ScriptedMessageBox>());

    const CString text = to_wstring(std::string_view(reinterpret_cast<const char*>(data), size));
    ReadWriteReadWrite<CPxTextFile>(text, size % 2 == 0);
    ReadWriteReadWrite<CPxTextFileOF>(text, size % 2 == 0);
    return 0;
}
