#pragma once

// The history of a project file: one entry per save, each the date, the user and the program
// version that wrote it. Stored as module 10 right after the file header, one record per entry
// (three texts and the end mark).

#include "VmData/DataFile.h"
#include "VmData/KeyInfo.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/Version.h"

#include <vector>

namespace Kavro::Data
{

/// One save of the file.
struct CHistoryEntry
{
    KavroString<wchar_t> date;    ///< as the writer formatted it
    KavroString<wchar_t> user;    ///< who saved
    KavroString<wchar_t> program; ///< the program version that saved

    bool operator==(const CHistoryEntry&) const = default;
};

/// The entries in the order they were added (oldest first). Copyable value.
class CHistory
{
public:
    const std::vector<CHistoryEntry>& Entries() const { return m_entries; }
    int NumEntry() const { return static_cast<int>(m_entries.size()); }
    void Add(const CHistoryEntry& entry) { m_entries.push_back(entry); }
    void Clear() { m_entries.clear(); }

    static Key KeyID() { return 10; }
    static Util::CVersion Version() { return Util::CVersion(1, 1); }

    bool operator==(const CHistory&) const = default;

private:
    std::vector<CHistoryEntry> m_entries;
};

/// Writes the history module (header, then one record per entry). False, when the file is null
/// or refuses the bytes; what was written stays.
bool WriteHistory(FileIO::CDataFile* file, const CHistory& history);

/// Reads `count` entries of a history module whose header has just been read, appending them to
/// `history`. The count is checked against the bytes left before anything is read. False when
/// the file is null, the count does not fit, the module is newer than this reader or a record
/// is garbled; `history` then holds the entries read before the fault.
bool ReadHistory(const FileIO::CDataFile* file, CHistory& history, int count);

} // namespace Kavro::Data
