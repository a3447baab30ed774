/*
 * Reads a project file into m_data and writes m_data back out, one module at a time. Reading
 * checks the writer's version right after the header, then hands each module header to
 * DispatchModule, whose result code makes the loop go on, ask the user or skip. Writing calls many
 * of the same module methods in a fixed order and stops at the first one that fails. Both
 * directions work through m_file, so SaveToPath can point it at memory for a while and put the
 * finished bytes on disk in one step. Failures reach the caller as 0, after a message box, not as
 * exceptions.
 */
#include "legacy/PxFile.h"

#include "VmData/CHistory.h"
#include "VmData/FileStream.h"
#include "VmData/KavroHeader.h"
#include "legacy/PellixData.h"
#include "mfc/App.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

// The module loop of the older project file: header, history, then every module by its key;
// the questions about newer and faulty modules, the list of unknown ones, and the write order.

namespace Kavro
{
namespace
{

using Data::FileIO::FILEMODE_READ;
using Data::FileIO::FILEMODE_WRITE;
using Data::FileIO::SCOPE_MODULE;

// Names shown before the list is cut. With 12 unknown modules the message holds ten names and one
// "..." for the eleventh; the twelfth only raises the counter.
constexpr int kListedModules = 10;

constexpr const wchar_t* kNotReadTitle = L"The following module(s) could not be read";
constexpr const wchar_t* kModulesLost =
    L"\n\nSaving this file will results in these modules being lost.";
constexpr const wchar_t* kReadError = L"Error reading the file";
constexpr const wchar_t* kSkipError = L"An error occurred reading this file";
constexpr const wchar_t* kWriteError = L"Error encountered when writing file";

int Ask(const KavroString<wchar_t>& text)
{
    return AfxMessageBox(text.c_str(), MB_YESNO | MB_ICONQUESTION);
}

// Version with its third part cleared: builds of one release differ only there.
Util::CVersion ComparedVersion(const CProgTitles& titles)
{
    const Util::CVersion full{std::wstring_view(titles.ProgramVersion(false, false, false))};
    return Util::CVersion(full.Major(), full.Minor(), 0, full.Part(3));
}

// "major.minor.build" of a version.
KavroString<wchar_t> ThreePartText(const Util::CVersion& version)
{
    return std::to_wstring(version.Major()) + L"." + std::to_wstring(version.Minor()) + L"." +
           std::to_wstring(version.Part(2));
}

} // namespace

// Compares m_moduleVersion, which ReadHeader fills for the current module, with one part of
// `version`: the major part for a binary file, the minor part for any other. With version 2.5 and
// module version 3, a binary file gives 3 <= 2, so false, while a non-binary one gives 3 <= 5, so
// true.
bool CPxFile::VersionOK(const Util::CVersion& version) const
{
    const int newest = m_file.IsBinary() ? version.Major() : version.Minor();
    return m_moduleVersion <= newest;
}

KavroString<wchar_t> CPxFile::NewerModuleQuestion(const KavroString<wchar_t>& name)
{
    return name + L" module\n\nThis module was written by a newer version of ZRV\nand connot be "
                  L"read.\n\nDo you wish to continue?";
}

void CPxFile::WriteFailed()
{
    AfxMessageBox(kWriteError, MB_ICONWARNING | MB_OK);
}

// Needs the header's title in m_data, and has to run before the first module, because
// DispatchModule looks at m_isNew. Despite its name, that flag is set here for a file older than
// the program. Versions that differ only in the third part count as equal and give no message.
void CPxFile::VersionCheckX()
{
    if (m_data == nullptr)
        return;
    const CProgTitles current;
    const Util::CVersion program = ComparedVersion(current);
    const Util::CVersion written = ComparedVersion(m_data->ProgTitle());
    if (written < program)
    {
        const KavroString<wchar_t> text = L"This file was written by Pellix " +
                                          ThreePartText(written) +
                                          L"\nYou will be prompted to save this with another "
                                          L"filename.";
        AfxMessageBox(text.c_str(), MB_OK);
        m_isNew = true;
    }
    else if (written > program)
    {
        const KavroString<wchar_t> text =
            L"This file was written by Pellix " + ThreePartText(written) +
            L"\nSome modules may not be readable in this version of Pellix.";
        AfxMessageBox(text.c_str(), MB_OK);
    }
    // From here on m_data carries the running program's title, so the version that wrote the file
    // must be looked up before this line. A second call would find equal versions and stay silent.
    m_data->SetProgTitle(current);
}

// Picks the method for a module key and passes its result on to the loop in ReadDataModules: 2
// asks whether to continue past a newer module, 3 marks the module as failed, and other values let
// the loop move on. `notRead` collects the names of unknown modules across calls, so the caller
// must pass the same string each time.
int CPxFile::DispatchModule(Data::Key key, int count, const KavroString<wchar_t>& name,
                            KavroString<wchar_t>& notRead)
{
    switch (key)
    {
    case 10:
    {
        // The history is stored even when reading it fails, so entries taken in before the error
        // are kept; the 3 then makes the loop skip the rest of the module.
        Data::CHistory history;
        const bool read = Data::ReadHistory(&m_file, history, count);
        m_data->SetHistory(history);
        return read ? 0 : 3;
    }
    case 1002:
    case 400002:
        return Units();
    case 2043:
    // These keys report failure without reading anything, so the loop skips them and treats them
    // like a faulty module, question included.
    case 2080:
    case 2081:
    case 2082:
        return 3;
    case 2046:
    case 400202:
        return Rebar(count);
    case 2051:
        return Section(count);
    case 2052:
        return SectionComp(count);
    case 2054:
        return SectionConc(count);
    case 2055:
        return SectionSteel(count);
    case 2058:
        return SectionLink(count);
    case 2059:
        return SectionCover(count);
    case 2060:
        return SectionGroup(count);
    case 2061:
        return SectionTmpl(count);
    case 400001:
        return ConcCode();
    case 400004:
        return Cover();
    // Known keys whose content is passed over. Returning 0 without touching m_modulesNotRead keeps
    // them out of the list shown to the user.
    case 400005:
    case 400006:
    case 400008:
    case 400009:
    case 400014:
    case 400421:
        m_file.ReadToEnd(SCOPE_MODULE);
        return 0;
    case 400010:
        return Analysis();
    case 400012:
        return SpecPellix();
    case 400016:
        return State();
    case 400104:
    case 400501:
        return Pellix1(count);
    case 400106:
        return Pellix2(count);
    case 400110:
        return Constraint(count);
    case 400111:
        return Load(count);
    case 400113:
        return AppliedStrain(count);
    case 400201:
        return Concrete(count);
    case 400204:
        return Steel(count);
    case 400205:
        return FRPolymer(count);
    case 400400:
        return LoadTitles(count);
    case 400411:
        return StrainPlanes(count);
    case 400412:
        return RefPoint();
    case 400415:
        return AnalCasesSLS(count);
    case 400416:
        return AnalCasesULS(count);
    case 400431:
        return AnalTasks(count);
    case 400432:
        return AnalCases(count);
    case 400433:
        return View();
    case 400502:
        return ChartMKappa();
    case 400503:
        return ChartNM();
    case 400504:
        return ChartMxMy();
    case 400510:
        return AnalResults(count);
    case 400601:
        return NatParam();
    default:
        break;
    }

    // Unknown: passed over. Files of older versions hold modules this program has dropped on
    // purpose, so only files of this or a newer version list them.
    m_file.ReadToEnd(SCOPE_MODULE);
    if (!m_isNew)
    {
        // The title goes in with the first unknown module only, so an empty `notRead` means there
        // is nothing to report.
        if (m_modulesNotRead == 0)
            notRead = kNotReadTitle;
        if (m_modulesNotRead < kListedModules)
            notRead += L"\n\t" + name;
        else if (m_modulesNotRead == kListedModules)
            notRead += L"\n\t...";
        ++m_modulesNotRead;
    }
    return 0;
}

// Returns 1 when the loop reaches the last module, even if some were skipped, and 0 when the mode
// is wrong, the user declines to go on or reading breaks off. What was already put into m_data is
// not taken out again on 0.
int CPxFile::ReadDataModules()
{
    m_modulesNotRead = 0;
    m_modulesSkipped = 0;
    m_gradeMessages.clear();
    // Cleared after the first faulty module the user accepts, so later ones are skipped without
    // asking. The question about newer modules does not depend on it and comes up each time.
    bool askOnErrors = true;
    KavroString<wchar_t> notRead;
    if (m_data == nullptr || Mode() != FILEMODE_READ)
        return 0;

    try
    {
        if (!Data::ReadKavroHeader(m_file, *m_data))
            throw std::runtime_error("The file header could not be read");
        VersionCheckX();

        Data::Key key = 0;
        int count = 0;
        KavroString<wchar_t> name;
        while (m_file.ReadHeader(key, count, m_moduleVersion, name))
        {
            // Every module brings its own version, so the file is told before the module's method
            // starts reading.
            m_file.SetVersion(m_moduleVersion, false);
            if (key == 400415 || key == 400416)
                m_updateTask = true;
            // A module that fails may leave the position inside a value; its end is found
            // again from its first record.
            const std::uint64_t moduleStart = m_file.Offset();
            const auto skipModule = [&]
            {
                m_file.File()->Seek(moduleStart);
                m_file.ReadToEnd(SCOPE_MODULE);
            };
            const int result = DispatchModule(key, count, name, notRead);
            if (result == 2)
            {
                if (Ask(NewerModuleQuestion(name)) != IDYES)
                    return 0;
                skipModule();
                ++m_modulesSkipped;
            }
            else if (result == 3)
            {
                // A failed module whose end cannot be found leaves no known place to resume, so
                // reading stops with its own message. The same error while skipping a newer module
                // goes to the outer handler instead.
                try
                {
                    skipModule();
                }
                catch (const std::runtime_error&)
                {
                    AfxMessageBox(kSkipError, MB_ICONERROR | MB_OK);
                    return 0;
                }
                ++m_modulesSkipped;
                if (askOnErrors)
                {
                    const KavroString<wchar_t> text = L"The module\n\n    '" + name +
                                                      L"' could not be read due to "
                                                      L"errors.\n\nIgnore this message and "
                                                      L"continue?";
                    if (Ask(text) != IDYES)
                        return 0;
                    askOnErrors = false;
                }
            }
        }

        ShowGradeMessages();
        if (m_modulesNotRead >= 1)
        {
            notRead += kModulesLost;
            AfxMessageBox(notRead.c_str(), MB_OK);
        }
        // Tasks of an old analysis refer to cases by number; without the cases they are empty.
        if (m_hasOldAnalysis && m_data->NumAnalTask() > 0 && m_data->NumAnalCase() == 0)
            m_data->DeleteAllAnalTask();
        m_data->SetStatus(0);
        return 1;
    }
    catch (const std::exception&)
    {
        // Failures of the record file are runtime errors; anything else a module lets through
        // ends the reading the same way rather than leaving the caller with an exception.
        AfxMessageBox(kReadError, MB_OK);
        m_data->SetStatus(0);
        return 0;
    }
}

int CPxFile::WriteDataModules()
{
    if (m_data == nullptr || Mode() != FILEMODE_WRITE)
    {
        WriteFailed();
        return 0;
    }
    try
    {
        // The header is read back directly, but the history returns through key 10 in
        // DispatchModule.
        if (!Data::WriteKavroHeader(m_file, *m_data) ||
            !Data::WriteHistory(&m_file, m_data->History()))
            throw std::runtime_error("Error writing file header");

        // Turns a non-zero result into an exception, so the first failing module ends the whole
        // write. The text can stay empty because the handler below never shows it.
        const auto check = [](int result)
        {
            if (result != 0)
                throw std::runtime_error("");
        };
        const LegacyData::CPellixData& model = *m_data;
        check(SpecPellix());
        check(Units());
        check(View());
        check(State());
        // The model cover is read back by its own module; without it a save would lose it.
        check(Cover());
        check(Section(model.NumSection()));
        check(Concrete(model.NumConcMat()));
        check(Rebar(model.NumRebarMat()));
        check(Steel(model.NumSteelMat()));
        check(FRPolymer(model.NumFrpMat()));
        check(LoadTitles(model.NumLoadTitle()));
        check(Load(model.NumLoad()));
        check(AppliedStrain(model.NumAppliedStrain()));
        check(Constraint(model.NumConstraint()));
        check(AnalCases(model.NumAnalCase()));
        check(AnalTasks(model.NumAnalTask()));
        check(AnalResults(model.NumAnalResult()));
        return 1;
    }
    catch (const std::exception&)
    {
        // A stream that cannot take the bytes fails with an exception of its own kind; the
        // save is as failed as with a record-file error.
        WriteFailed();
        return 0;
    }
}

namespace
{

// Writes `bytes` to a new file in the folder of `path` and renames it over `path`. Throws
// std::runtime_error when any step fails; the new file is then removed.
void ReplaceFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    // Shared by all calls in the process, so two saves at once get different names; the process id
    // keeps other processes apart.
    static std::atomic<unsigned> serial{0};
    // The new file sits beside the target because a rename cannot cross file systems. A bare name
    // such as "a.dat" has no parent and uses the current folder.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    // Used for a target that does not exist yet. Otherwise the mask drops the file type bits and
    // keeps the permissions: 0100640 becomes 0640.
    mode_t mode = 0644;
    struct stat existing
    {
    };
    if (::stat(path.c_str(), &existing) == 0)
        mode = existing.st_mode & 07777;

    std::filesystem::path temporary;
    int fd = -1;
    // O_EXCL refuses a name already taken, and the next serial number is tried, up to 100 times.
    // Any other error would likely repeat, so it ends the loop at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temporary = folder / ("." + path.filename().string() + ".saving-" +
                              std::to_string(::getpid()) + "-" + std::to_string(serial++));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw std::runtime_error("The new file could not be created");

    // write may take fewer bytes than offered: of 10000 bytes, a return of 4096 makes the next
    // call start at 4096 with 5904 left. An interrupted call is repeated; an empty vector skips
    // the loop and gives an empty file.
    bool written = true;
    size_t done = 0;
    while (written && done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            written = false;
        else
            done += static_cast<size_t>(n);
    }
    // The bytes are flushed before the rename, so that after a crash the target's name does not
    // stand for content that never reached the disk.
    written = written && ::fsync(fd) == 0;
    // close comes first in the expression so that it runs even after a failed write; the other way
    // round, the descriptor would stay open.
    written = (::close(fd) == 0) && written;
    std::error_code error;
    if (written)
        std::filesystem::rename(temporary, path, error);
    if (!written || error)
    {
        std::filesystem::remove(temporary, error);
        throw std::runtime_error("The file could not be replaced");
    }
}

} // namespace

int CPxFile::SaveToPath(const std::filesystem::path& path, int type)
{
    // The whole file is written to memory first: a module that fails leaves the disk as it was.
    Data::FileIO::CMemoryStream stream;
    // m_file is swapped for one over the memory stream, so the module methods write there
    // unchanged. It must be put back before `stream` goes out of scope, since the temporary m_file
    // holds a pointer to it.
    const Data::FileIO::CDataFile previous = m_file;
    m_file = Data::FileIO::CDataFile(&stream, type, FILEMODE_WRITE);
    const int result = WriteDataModules();
    m_file = previous;
    // WriteDataModules has already shown its message, so none is added here.
    if (result != 1)
        return 0;
    try
    {
        ReplaceFile(path, stream.Bytes());
        return 1;
    }
    catch (const std::exception&)
    {
        WriteFailed();
        return 0;
    }
}

} // namespace Kavro
