/*
 * Moves analysis cases, tasks and results between the module file and the model in m_data, one
 * CPxFile method for each kind of module. A method answers 0 when it is done or has nothing to do,
 * 2 when the module's version is newer than it knows, and 3 on a failure. The current modules keep
 * the numbers stored in the file, while the old case modules go through ReadOldCases, which
 * numbers cases after the model's highest and closes with a task over them. Fields are told apart
 * only by their order, so each reader must take them as they are stored.
 */
#include "legacy/PellixData.h"
#include "legacy/PxFile.h"
#include "legacy/PxFileObjects.h"

#include <algorithm>
#include <climits>
#include <vector>

// Analysis cases, tasks and results of the module file, the old serviceability and strength case
// modules that each build a task, and the old result and chart modules that are passed over.

namespace Kavro
{
namespace
{

using Data::FileIO::CDataFile;
using LegacyData::Pellix::CAnalCase;
using LegacyData::Pellix::CAnalTask;

using PxFileObjects::CheckObjects;
using PxFileObjects::Newer;
using PxFileObjects::RecordError;
using PxFileObjects::WriteObjects;

// Smallest float or double in the file.
constexpr size_t kMinRealBytes = CDataFile::kMinDoubleBytes;

int SkipModule(const CDataFile& file)
{
    try
    {
        file.ReadToEnd(Data::FileIO::SCOPE_MODULE);
        return 0;
    }
    catch (const std::exception&)
    {
        return 3;
    }
}

// The strength state and short term are only starting values: ReadOldCases sets the state for its
// module, and an old strength record without a term of its own stays short-term.
CAnalCase NewCase()
{
    return CAnalCase(KavroString<wchar_t>(), Data::LOADSTATE_ULS, Data::LOADTERM_SHORT);
}

/// One above `highest`, the highest number of a map (1 when it holds none above 0); a file
/// whose numbers reach the greatest int has no next number.
int NextNumber(int highest)
{
    if (highest == INT_MAX)
        RecordError();
    // A highest number of 7 gives 8, while 0 or -3 gives 1.
    return std::max(highest, 0) + 1;
}

/// The creep coefficients of an old serviceability case: a count and that many floats.
int ReadCreep(CPxFile& px, CAnalCase& analCase)
{
    const int n = px.ReadInt();
    // The count comes from the file, so it is checked against the least size of a value before the
    // loop relies on it.
    px.File().CheckCount(n, kMinRealBytes, "creep coefficients");
    for (int j = 0; j < n; ++j)
        analCase.SetCreepCoef(j, px.ReadFloat());
    // The caller needs the count to reset the same coefficients, 0 to n - 1, in short-term cases.
    return n;
}

/// The task an old case module adds for the cases it made: named `name`, on the program state's
/// section, solving `solution`, stored under the next task number, which the program state takes.
void AddCaseTask(LegacyData::CPellixData& data, const wchar_t* name,
                 LegacyData::Pellix::Soln solution, const std::vector<int>& cases)
{
    if (cases.empty())
        return;
    CAnalTask task(0, LegacyData::Pellix::SOLN_NONE);
    task.SetName(name);
    // The section is the one the program state holds at this moment, so the state has to be read
    // first.
    task.SetSection(data.State().Section());
    task.SetSolution(solution);
    for (const int c : cases)
        task.AddAnalCase(c);
    // Taken once for both calls below: asked again after SetAnalTask, the highest number would
    // already include this task and the state would name the one after it.
    const int number = NextNumber(data.HighestAnalTask());
    data.SetAnalTask(number, task);
    data.State().SetTask(number);
}

/// An old serviceability or strength case module: records numbered 1, 2, ... in the file, each
/// read by `readBody` into a case of `state` numbered after the model's highest case; then one
/// task `taskName` over the cases made.
template <class ReadBody>
int ReadOldCases(CPxFile& px, int count, const Util::CVersion& newest, Data::LoadState state,
                 const char* what, const wchar_t* taskName, LegacyData::Pellix::Soln solution,
                 ReadBody readBody)
{
    LegacyData::CPellixData* data = px.PellixData();
    if (data == nullptr)
        return 3;
    // Old case modules are only read; when writing, the call succeeds and puts nothing in the
    // file.
    if (px.Mode() != Data::FileIO::FILEMODE_READ)
        return 0;
    if (Newer(px.File(), newest))
        return 2;
    std::vector<int> made;
    try
    {
        CheckObjects(px.File(), count, INT_MAX, what);
        for (int i = 1; i <= count; ++i)
        {
            // Asked anew for each record, because the case stored by the round before has raised
            // the highest number: with cases up to 4 in the model, three records become 5, 6 and
            // 7.
            const int number = NextNumber(data->HighestAnalCase());
            made.push_back(number);
            CAnalCase analCase = NewCase();
            analCase.SetState(state);
            // The stored number only checks that the reader is in step; the case is stored under
            // `number` instead.
            if (px.ReadInt() != i)
                RecordError();
            readBody(analCase);
            // The end mark is read before the case is stored, so a record that fails leaves no
            // case of its own; those of earlier records stay in the model.
            px.ReadEnd();
            data->SetAnalCase(number, analCase);
        }
        // Reached only after every record has been read, so a failed module adds no task.
        AddCaseTask(*data, taskName, solution, made);
        return 0;
    }
    catch (const std::exception&)
    {
        return 3;
    }
}

} // namespace

// Writes all cases of the model or reads `count` cases, each under its stored number. When
// writing, `count` matters only as zero or not zero; the number of records comes from the map.
int CPxFile::AnalCases(int count)
{
    if (m_data == nullptr)
        return 3;
    const auto& cases = m_data->AnalCaseMap();
    if (Mode() != Data::FileIO::FILEMODE_READ)
    {
        // The cases are written as the reader below reads them, so that a saved model keeps
        // its analysis set-up.
        if (count == 0 || cases.empty())
            return 0;
        try
        {
            // The write step gets a record index, which the map cannot look up, so pointers to its
            // entries are lined up first; they stay valid because the map is not changed while
            // writing.
            std::vector<const std::pair<const int, CAnalCase>*> entries;
            for (const auto& entry : cases)
                entries.push_back(&entry);
            WriteObjects(m_file, CAnalCase::KeyID(), CAnalCase::Version(),
                         static_cast<int>(entries.size()),
                         [&](CDataFile& file, int i)
                         {
                             // The number goes out with the case, so gaps survive: cases 2, 5 and
                             // 9 are records 0, 1 and 2 but keep their numbers.
                             file.WriteInt(entries[static_cast<size_t>(i)]->first);
                             entries[static_cast<size_t>(i)]->second.Write(file);
                         });
            return 0;
        }
        catch (const std::exception&)
        {
            return 3;
        }
    }
    if (Newer(m_file, CAnalCase::Version()))
        return 2;
    int number = 0;
    bool haveNumber = false;
    try
    {
        CheckObjects(m_file, count, INT_MAX, "analysis cases");
        for (int k = 0; k < count; ++k)
        {
            number = ReadInt();
            // From here until the end mark is read, a failure belongs to this number. The flag is
            // cleared after that, so a failure in reading the next number does not delete a
            // finished case.
            haveNumber = true;
            CAnalCase analCase = NewCase();
            analCase.Read(m_file);
            // Stored before the end mark is read, which is why the handler may have to take the
            // case out again.
            m_data->SetAnalCase(number, analCase);
            ReadEnd();
            haveNumber = false;
        }
        return 0;
    }
    catch (const std::exception&)
    {
        if (haveNumber && m_data->AnalCaseExist(number))
            m_data->DeleteAnalCase(number, 1);
        return 3;
    }
}

// Follows AnalCases in both directions, except that a failure while reading deletes nothing: tasks
// stored up to then stay in the model.
int CPxFile::AnalTasks(int count)
{
    if (m_data == nullptr)
        return 3;
    auto& tasks = m_data->AnalTasks();
    if (Mode() != Data::FileIO::FILEMODE_READ)
    {
        if (count == 0 || tasks.empty())
            return 0;
        try
        {
            std::vector<const std::pair<const int, CAnalTask>*> entries;
            for (const auto& entry : tasks)
                entries.push_back(&entry);
            WriteObjects(m_file, CAnalTask::KeyID(), CAnalTask::Version(),
                         static_cast<int>(entries.size()),
                         [&](CDataFile& file, int i)
                         {
                             file.WriteInt(entries[static_cast<size_t>(i)]->first);
                             entries[static_cast<size_t>(i)]->second.Write(file);
                         });
            return 0;
        }
        catch (const std::exception&)
        {
            return 3;
        }
    }
    if (Newer(m_file, CAnalTask::Version()))
        return 2;
    try
    {
        CheckObjects(m_file, count, INT_MAX, "analysis tasks");
        for (int k = 0; k < count; ++k)
        {
            const int number = ReadInt();
            CAnalTask task(0, LegacyData::Pellix::SOLN_NONE);
            task.Read(m_file);
            m_data->SetAnalTask(number, task);
            ReadEnd();
        }
        return 0;
    }
    catch (const std::exception&)
    {
        return 3;
    }
}

int CPxFile::AnalResults(int count)
{
    // A stored result reads back empty, so results are never written.
    if (Mode() != Data::FileIO::FILEMODE_READ)
        return 0;
    if (m_data == nullptr)
        return 3;
    if (Newer(m_file, Util::CVersion(1, 1)))
        return 2;
    try
    {
        CheckObjects(m_file, count, INT_MAX, "analysis results");
        for (int k = 0; k < count; ++k)
        {
            const int number = ReadInt();
            // The constructor takes its part of the record from the file, so it has to run between
            // the number and the end mark.
            const Data::Pellix::CAnalResult result(m_file);
            m_data->SetAnalResult(number, result);
            // The end mark passes over the stored result's data.
            ReadEnd();
        }
        return 0;
    }
    catch (const std::exception&)
    {
        return 3;
    }
}

// From version 7 on a record is read by the case itself; older ones are read field by field here.
// The body captures locals by reference, which holds because ReadOldCases runs it before
// returning.
int CPxFile::AnalCasesSLS(int count)
{
    const int version = m_file.Version();
    return ReadOldCases(*this, count, Util::CVersion(13, 1), Data::LOADSTATE_SLS,
                        "serviceability cases", L"SLS Analysis", LegacyData::Pellix::SOLN_SLS,
                        [&](CAnalCase& analCase)
                        {
                            if (version >= 7)
                            {
                                analCase.Read(m_file);
                            }
                            else
                            {
                                analCase.SetName(ReadString());
                                analCase.SetPrestressFactor(ReadFloat());
                                analCase.SetMqMgRatio(ReadFloat());
                                analCase.SetCrackEqn(
                                    static_cast<LegacyData::Design::CrackEq>(ReadInt()));
                                const int n = ReadCreep(*this, analCase);
                                Data::CCaseDesc description;
                                // Version 6 stores CNom and the term ahead of its one string; the
                                // versions before it put the strings first.
                                if (version == 6)
                                {
                                    analCase.SetCNom(ReadFloat());
                                    analCase.SetTerm(static_cast<LoadTerm>(ReadInt()));
                                    description.SetDescription(ReadString());
                                }
                                else
                                {
                                    // The first string is dropped and the second is the
                                    // description. Version 1 ends there, version 2 adds CNom,
                                    // version 3 the term, and version 4 a further string that is
                                    // dropped before CNom.
                                    ReadString();
                                    description.SetDescription(ReadString());
                                    if (version >= 4)
                                        ReadString();
                                    if (version >= 2)
                                        analCase.SetCNom(ReadFloat());
                                    // Versions 1 and 2 store no term, so their cases count as
                                    // long-term and keep their creep coefficients.
                                    analCase.SetTerm(version >= 3 ? static_cast<LoadTerm>(ReadInt())
                                                                  : Data::LOADTERM_LONG);
                                }
                                analCase.SetLoadDesc(description);
                                // Short-term cases of these versions carried creep they do not
                                // have.
                                if (analCase.Term() == Data::LOADTERM_SHORT)
                                    for (int j = 0; j < n; ++j)
                                        analCase.SetCreepCoef(j, 0.0);
                            }
                        });
}

// A version 1 record holds only a name, a prestress factor and a description, so the remaining
// values stay as NewCase and ReadOldCases set them.
int CPxFile::AnalCasesULS(int count)
{
    const int version = m_file.Version();
    return ReadOldCases(*this, count, Util::CVersion(2, 1), Data::LOADSTATE_ULS, "strength cases",
                        L"ULS Analysis", LegacyData::Pellix::SOLN_ULS,
                        [&](CAnalCase& analCase)
                        {
                            if (version >= 2)
                            {
                                analCase.Read(m_file);
                            }
                            else
                            {
                                analCase.SetName(ReadString());
                                analCase.SetPrestressFactor(ReadFloat());
                                Data::CCaseDesc description;
                                description.SetDescription(ReadString());
                                analCase.SetLoadDesc(description);
                            }
                        });
}

int CPxFile::Pellix1(int count)
{
    return SecRes(count);
}

// The count is not needed, because skipping goes to the end of the module whatever it holds.
int CPxFile::SecRes(int)
{
    return Mode() == Data::FileIO::FILEMODE_READ ? SkipModule(m_file) : 0;
}

int CPxFile::ChartNM()
{
    return Mode() == Data::FileIO::FILEMODE_READ ? SkipModule(m_file) : 0;
}

int CPxFile::ChartMKappa()
{
    return Mode() == Data::FileIO::FILEMODE_READ ? SkipModule(m_file) : 0;
}

int CPxFile::ChartMxMy()
{
    return Mode() == Data::FileIO::FILEMODE_READ ? SkipModule(m_file) : 0;
}

} // namespace Kavro
