#include "VmData/CHistory.h"

#include <stdexcept>

namespace Kavro::Data
{
namespace
{
// Smallest size of one entry in the file: three empty text tokens and an end mark.
constexpr size_t kMinEntryBytes = 3 * 5 + 1;
} // namespace

bool WriteHistory(FileIO::CDataFile* file, const CHistory& history)
{
    if (file == nullptr)
        return false;
    try
    {
        CKeyParam header = KeyInfo(CHistory::KeyID());
        header.key = CHistory::KeyID();
        header.count = history.NumEntry();
        header.version = CHistory::Version();
        header.storage = JsonName(JSON_NAME_PELLIX);
        file->WriteHeader(header, false);
        for (const CHistoryEntry& entry : history.Entries())
        {
            file->WriteString(entry.date);
            file->WriteString(entry.user);
            file->WriteString(entry.program);
            file->WriteEnd(false);
        }
        // An empty history still closes its module, so that the next module is no record of it.
        if (history.NumEntry() == 0)
            file->WriteEnd(false);
        return true;
    }
    catch (const std::runtime_error&)
    {
        return false;
    }
}

bool ReadHistory(const FileIO::CDataFile* file, CHistory& history, int count)
{
    if (file == nullptr)
        return false;
    try
    {
        file->ModuleVersionCheck(CHistory::Version());
        file->CheckCount(count, kMinEntryBytes, "history entries");
        for (int i = 0; i < count; ++i)
        {
            CHistoryEntry entry;
            entry.date = file->ReadString();
            entry.user = file->ReadString();
            entry.program = file->ReadString();
            file->ReadEnd(false, false);
            history.Add(entry);
        }
        return true;
    }
    catch (const std::runtime_error&)
    {
        return false;
    }
}

} // namespace Kavro::Data
