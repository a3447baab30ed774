// The loads and the old case modules of the older project files, and the grouping of a
// section's cases into analysis tasks.

#include "importers/LegacyFileReader.h"

#include "VmUtil/StringConv.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace Kavro::Data::Pellix9
{
namespace
{

// An absolute tolerance, used below to match task values, ratios, nominal covers and creep
// coefficients. The numbers from the file are floats widened to double on both sides, so equal
// file values differ by exactly 0.
constexpr double kSameValue = 1e-10;

// A NaN on either side compares as different, so a case with a NaN task value matches no existing
// task and starts its own.
bool Near(double a, double b)
{
    return std::fabs(a - b) < kSameValue;
}

/// The load identifier after "L": the digits as a number, INT_MAX for more than an int holds
/// (no load has such a number).
int LoadIdentifier(const std::string& digits)
{
    // strtoll sets errno only on failure, so an ERANGE left by an earlier call would turn a valid
    // number into INT_MAX.
    errno = 0;
    const long long value = std::strtoll(digits.c_str(), nullptr, 10);
    if (errno == ERANGE || value > INT_MAX)
        return INT_MAX;
    return static_cast<int>(value);
}

/// The terms of a case description, left to right: the matches of the ECMAScript expression
/// (((-?\s?\d*)?(\.\d*)?)?L\d+). Its parts are optional runs of different characters before
/// the "L", so matching them greedily at each start finds what the expression finds.
std::vector<std::string> Terms(const std::string& text)
{
    // The bounds test comes first, so asking about a position past the end, such as at + 1 below,
    // is simply false.
    const auto digit = [&](size_t at)
    { return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); };
    std::vector<std::string> terms;
    size_t start = 0;
    while (start < text.size())
    {
        // The attempt advances its own position; start moves only once the outcome is known.
        // "1.35L1+1.5L2" gives "1.35L1", fails at "+", steps over it and gives "1.5L2".
        size_t at = start;
        if (text[at] == '-')
            ++at;
        if (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        while (digit(at))
            ++at;
        if (at < text.size() && text[at] == '.')
        {
            ++at;
            while (digit(at))
                ++at;
        }
        // An "L" without a digit after it is no term, which means that LoadIdentifier gets at
        // least one digit.
        if (at < text.size() && text[at] == 'L' && digit(at + 1))
        {
            ++at;
            while (digit(at))
                ++at;
            terms.push_back(text.substr(start, at - start));
            start = at;
        }
        else
        {
            // Only one character is given up, because a term can start inside the failed run:
            // "1.2.3L1" fails at "1" and at the first ".", then yields "2.3L1".
            ++start;
        }
    }
    return terms;
}

} // namespace

// ---- modules ----

bool LegacyFileReader::ReadLoadsModule(int count)
{
    // DispatchModule ignores the result, so the module name noted here, which Warnings() lists, is
    // what tells the user that the loads are absent.
    if (m_moduleVersion > 3)
    {
        NoteModuleNotRead();
        return false;
    }
    return ReadObjects(count,
                       [this]
                       {
                           LegacyLoadRecord record;
                           record.identifier = ReadInt();
                           record.second = ReadInt();
                           record.kind = ReadInt();
                           // The file counts components from 1 and the record from 0; a stored 0
                           // becomes -1.
                           record.component = ReadInt() - 1;
                           record.values.x = ReadDouble(0);
                           record.values.y = ReadDouble(0);
                           record.values.z = ReadDouble(0);
                           // Fields that are not kept must still be read in their place, or the
                           // next read would start at the wrong token.
                           if (m_moduleVersion < 2)
                           {
                               ReadBool(false, L"YES|Y", L"NO|N");
                               ReadDouble(0);
                           }
                           if (m_moduleVersion >= 3)
                               ReadString();
                           m_loadRecords.push_back(record);
                           return true;
                       });
}

// Reads the fields that both case modules share, in file order. The sls flag decides only what is
// kept: for an ultimate case the ratio and the per-component values are consumed and dropped, so
// the position in the file stays right either way.
void LegacyFileReader::ReadCaseHead(LegacyCaseRecord& record, int objectVersion, bool sls,
                                    float* ratio)
{
    record.name = ReadString();
    record.state = LoadStateID(std::wstring_view(ReadString()), 2);
    // Stored from 1, kept from 0, to compare directly with the sectionIndex of the task builders.
    record.section = ReadInt() - 1;
    record.taskValue = ReadFloat();
    if (objectVersion >= 12)
    {
        const float value = ReadFloat();
        if (sls && ratio != nullptr)
            *ratio = value;
    }
    const int values = ReadInt();
    // The count comes from the file, so it is checked before the loop relies on it.
    CheckCount(values, 5, "per-component values");
    for (int i = 0; i < values; ++i)
    {
        const float value = ReadFloat();
        if (sls)
            record.componentValues.push_back(value);
    }
    // The term has to be known before the descriptions are read, since only LOADTERM_LONG_SHORT is
    // followed by a second one.
    record.term = LoadTermID(std::wstring_view(ReadString()), 2);
    record.description = ReadString();
    if (record.term == LOADTERM_LONG_SHORT)
        record.secondDescription = ReadString();
    record.further1 = static_cast<float>(ReadDouble(0));
    record.further2 = static_cast<float>(ReadDouble(0));
    ReadFloat();
}

bool LegacyFileReader::ReadUlsCasesModule(int count)
{
    if (m_moduleVersion > 3)
    {
        NoteModuleNotRead();
        return false;
    }
    // Older layouts keep no records and leave no note: the callback accepts the object without
    // reading a field.
    if (m_moduleVersion < 3)
        return ReadObjects(count, [] { return true; });
    return ReadObjects(count,
                       [this]
                       {
                           const int version = ReadInt();
                           if (version > 12)
                               return false;
                           LegacyCaseRecord record;
                           ReadCaseHead(record, version, false, nullptr);
                           m_ulsCaseRecords.push_back(record);
                           return true;
                       });
}

bool LegacyFileReader::ReadSlsCasesModule(int count)
{
    // Only module versions 11 and 12 yield records here: newer ones are noted as not read, older
    // ones pass without a record or a note.
    if (m_moduleVersion > 12)
    {
        NoteModuleNotRead();
        return false;
    }
    if (m_moduleVersion < 11)
        return ReadObjects(count, [] { return true; });
    return ReadObjects(count,
                       [this]
                       {
                           // The object carries its own version, apart from the module's. It
                           // decides whether ReadCaseHead finds a ratio: at 12 mqMgRatio is
                           // filled, below that it keeps its initial value.
                           const int version = ReadInt();
                           if (version > 12)
                               return false;
                           LegacySlsCaseRecord record;
                           ReadCaseHead(record, version, true, &record.mqMgRatio);
                           m_slsCaseRecords.push_back(record);
                           return true;
                       });
}

// ---- tasks ----

void LegacyFileReader::BuildLoads()
{
    // Rebuilt from the records, so that a second call does not double the loads.
    m_loads.clear();
    for (const LegacyLoadRecord& record : m_loadRecords)
    {
        // A load of another kind is dropped here, and a case that names it later gets the "holds
        // no load" note.
        if (record.kind != 0 && record.kind != 1)
            continue;
        // The old program stored axial force and the first moment with the opposite sign.
        m_loads.push_back(
            {record.identifier,
             AnalysisCase(Vec3<double>(-record.values.x, -record.values.y, record.values.z))});
    }
}

// Adds one case to the task, the factored sum of the loads named in the description; BuildLoads
// must have run before. With x of -100 in load 1 and -40 in load 2, "1.35L1 + 1.5L2" gives x =
// -135 - 60 = -195. The result is false only when the text contains no term at all.
bool LegacyFileReader::AddCaseFromDescription(AnalysisTask& task, const LegacyCaseRecord& record)
{
    std::string description = to_string(record.description);
    // Blanks must go before the split: "1.35 L1" would otherwise yield the term " L1", whose blank
    // factor text converts to 0 instead of 1.35.
    description.erase(std::remove(description.begin(), description.end(), ' '), description.end());

    AnalysisCase combined;
    bool anyTerm = false;
    for (const std::string& term : Terms(description))
    {
        const size_t letter = term.find('L');
        const std::string factorText = term.substr(0, letter);
        const int identifier = LoadIdentifier(term.substr(letter + 1));
        double factor = 1.0;
        // A lone minus needs its own branch because atof("-") is 0; an empty factor keeps the 1.0
        // set above.
        if (factorText == "-")
            factor = -1.0;
        else if (!factorText.empty())
            factor = std::atof(factorText.c_str());
        // Set before the checks below, so a case whose terms are all left out still counts as
        // naming loads and is added with zero forces.
        anyTerm = true;
        // A very long run of digits can convert to infinity, which would spoil the whole sum.
        if (!std::isfinite(factor))
        {
            m_notes.push_back(L"Case \"" + record.name + L"\": the factor of the term " +
                              to_wstring(term.substr(letter)) +
                              L" is not a number and the term was left out.");
            continue;
        }
        // If identifiers repeat, the first load in file order is used.
        const auto load =
            std::find_if(m_loads.begin(), m_loads.end(),
                         [&](const LegacyLoad& l) { return l.identifier == identifier; });
        if (load == m_loads.end())
        {
            m_notes.push_back(L"Case \"" + record.name + L"\": the file holds no load " +
                              to_wstring(term.substr(letter)) + L"; the term was left out.");
            continue;
        }
        combined.m_input.x += factor * load->load.m_input.x;
        combined.m_input.y += factor * load->load.m_input.y;
        combined.m_input.z += factor * load->load.m_input.z;
    }
    if (!anyTerm)
        return false;
    task.addCase(combined);
    return true;
}

// Groups the section's ultimate cases: records with equal state, load term and task value share
// one task, and the first of them creates it. The search runs over the tasks already in the
// section, including those added by earlier passes of this loop.
void LegacyFileReader::AddUlsTasks(PellixSection& section, int sectionIndex)
{
    for (const LegacyCaseRecord& record : m_ulsCaseRecords)
    {
        if (record.section != sectionIndex)
            continue;
        // Widened from float, as in the tasks made below. A stored 0.3 is about 0.3000000119 here,
        // so comparing it with the double 0.3 would fail the 1e-10 tolerance.
        const double value = record.taskValue;
        AnalysisTask* found = nullptr;
        for (int i = 0; i < static_cast<int>(section.Tasks().size()); ++i)
        {
            AnalysisTask& task = section.Task(i);
            if (task.m_state == record.state && task.m_load_term == record.term &&
                Near(task.m_task_value, value))
            {
                found = &task;
                break;
            }
        }
        if (found != nullptr)
        {
            AddCaseFromDescription(*found, record);
            continue;
        }
        AnalysisTask task;
        task.m_state = record.state;
        task.m_load_term = record.term;
        task.m_task_value = value;
        // The task joins the section only after it has received a case, so no empty task is added.
        if (AddCaseFromDescription(task, record))
            section.AddTask(task);
        else
            m_notes.push_back(L"Case \"" + record.name +
                              L"\" names no load, so no analysis task was made for it.");
    }
}

// Works like AddUlsTasks, but a shared task must also agree in the creep coefficients and,
// depending on the design code, in the crack equation, ratio and nominal cover.
void LegacyFileReader::AddSlsTasks(PellixSection& section, int sectionIndex,
                                   const Design::CConcCode& code)
{
    const bool eurocode = code.IsEurocode() || code.Code(60) || code.Code(28);
    // Tested only when the code is not in the Eurocode group, so at most one of the two flags is
    // set.
    const bool bs5400 = !eurocode && (code.IsBS5400() || code.Code(13) || code.Code(27));
    const bool family = eurocode || bs5400;
    // Meaningful only when family is true; for other codes the value is neither compared nor
    // stored.
    const Design::CrackEqn equation =
        eurocode ? Design::CrackEqn::EC2_7_9 : Design::CrackEqn::BS5400_24;
    const int components = section.m_section.NumComponent();

    for (const LegacySlsCaseRecord& record : m_slsCaseRecords)
    {
        if (record.section != sectionIndex)
            continue;
        const double value = record.taskValue;
        const double ratio = record.mqMgRatio;
        AnalysisTask* found = nullptr;
        for (int i = 0; i < static_cast<int>(section.Tasks().size()) && found == nullptr; ++i)
        {
            AnalysisTask& task = section.Task(i);
            if (task.m_state != record.state || task.m_load_term != record.term ||
                !Near(task.m_task_value, value))
                continue;
            const TaskCodeOptions& options = task.m_code_options;
            if (family && options.CrackEqn() != equation)
                continue;
            // Tasks made below for this group get a cover of 0, so a task with any other cover is
            // not joined.
            if (bs5400 && (!Near(options.MqMgRatio(), ratio) || !Near(options.Cnom(), 0.0)))
                continue;
            // Only the values both sides can have are compared: 2 components and 3 stored values
            // compare 2, and with no stored values the coefficients never prevent a match.
            const int compared =
                std::min(components, static_cast<int>(record.componentValues.size()));
            bool same = true;
            for (int j = 0; j < compared && same; ++j)
            {
                // Uses find because operator[] would insert a zero coefficient into a task that is
                // merely being examined.
                const auto held = task.m_creep_coefficients.find(j);
                same = held != task.m_creep_coefficients.end() &&
                       Near(held->second, record.componentValues[static_cast<size_t>(j)]);
            }
            if (same)
                found = &task;
        }
        if (found != nullptr)
        {
            AddCaseFromDescription(*found, record);
            continue;
        }
        AnalysisTask task;
        task.m_state = record.state;
        task.m_load_term = record.term;
        task.m_task_value = value;
        if (family)
            task.m_code_options.SetCrackEqn(equation);
        if (bs5400)
        {
            task.m_code_options.SetMqMgRatio(ratio);
            task.m_code_options.SetCnom(0.0);
        }
        // Stores all the values of the record, keyed by component from 0, even those beyond the
        // section's component count that the comparison above passes over.
        for (size_t j = 0; j < record.componentValues.size(); ++j)
            task.m_creep_coefficients[static_cast<int>(j)] = record.componentValues[j];
        if (AddCaseFromDescription(task, record))
            section.AddTask(task);
        else
            m_notes.push_back(L"Case \"" + record.name +
                              L"\" names no load, so no analysis task was made for it.");
    }
}

} // namespace Kavro::Data::Pellix9
