/*
 * Turns analysis tasks, the whole project or a JSON value into text for copying. CopyTaskData
 * checks a JSON request, has BuildClipboardCaseData make one entry per case and gives the entries
 * to a formatter, leaving the result in `text`. CopyAll and CopyToClipboard instead hand their
 * text to Util::CopyToClipboard themselves.
 */
#include "logic/PellixApp.h"

#include "VmUtil/StringConv.h"
#include "logic/ResultDisplayRules.h"
#include "logic/detail/Clipboard.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cmath>

namespace Kavro
{

using Data::Pellix9::AnalysisTask;
using Data::Pellix9::OutputOptions;

namespace
{

/// A member "case" or "col" of "start" or "end"; 0 when missing.
int RangeMember(const rapidjson::Value& range, const char* end, const char* key)
{
    // RapidJSON allows FindMember only on an object, so the type is checked before the inner
    // lookup. A value that is not an int, such as 2.5, also gives 0.
    const auto point = range.FindMember(end);
    if (point == range.MemberEnd() || !point->value.IsObject())
        return 0;
    const auto member = point->value.FindMember(key);
    if (member == point->value.MemberEnd() || !member->value.IsInt())
        return 0;
    return member->value.GetInt();
}

} // namespace

bool PellixApp::CopyTaskData(const rapidjson::Value& json, std::string& text)
{
    if (!json.IsObject())
        return false;
    const auto iSecMember = json.FindMember("iSec");
    const auto iTaskMember = json.FindMember("iTask");
    const auto range = json.FindMember("range");
    const auto optionsMember = json.FindMember("options");
    // Each iterator is compared with MemberEnd before it is dereferenced. On any refusal `text`
    // keeps what it held.
    if (iSecMember == json.MemberEnd() || !iSecMember->value.IsInt() ||
        iTaskMember == json.MemberEnd() || !iTaskMember->value.IsInt() ||
        range == json.MemberEnd() || !range->value.IsObject() ||
        optionsMember == json.MemberEnd() || !optionsMember->value.IsObject())
        return false;
    const int iSec = iSecMember->value.GetInt();
    const int iTask = iTaskMember->value.GetInt();
    if (!isValidSectionIndex(iSec) || !isValidTaskIndex(iSec, iTask))
        return false;

    const int startCase = RangeMember(range->value, "start", "case");
    const int endCase = RangeMember(range->value, "end", "case");
    const int startCol = RangeMember(range->value, "start", "col");
    const int endCol = RangeMember(range->value, "end", "col");
    AnalysisTask& task = m_data.getSection(iSec).Task(iTask);
    // The page may send any index: the rows stay within the task's cases.
    const int caseCount = static_cast<int>(task.m_cases.size());
    // The ends may come in either order: start 7 and end 2 in a task of 5 cases give rows 2 to 4.
    // A task without cases makes `to` -1, so the loop adds nothing and the formatter gets an empty
    // list.
    const int from = std::max(std::min(startCase, endCase), 0);
    const int to = std::min(std::max(startCase, endCase), caseCount - 1);
    const OutputOptions options(optionsMember->value);

    std::vector<std::optional<ClipboardCaseData>> cases;
    // A case without data still takes its place as nullopt, so entry k belongs to case from + k.
    for (int iCase = from; iCase <= to; ++iCase)
        cases.push_back(BuildClipboardCaseData(task, iCase, iSec, iTask, options));
    // Columns are put in order here but, unlike the rows, not held to a range.
    text = TaskDataToClipboardFormatter(m_data.Units())
               .FormatTaskData(cases, std::min(startCol, endCol), std::max(startCol, endCol));
    return true;
}

std::optional<ClipboardCaseData> PellixApp::BuildClipboardCaseData(AnalysisTask& task, int iCase,
                                                                   int iSec, int iTask,
                                                                   const OutputOptions& options)
{
    if (iCase < 0 || iCase >= static_cast<int>(task.m_cases.size()))
        return std::nullopt;
    const Vec3<double>& input = task.m_cases[static_cast<std::size_t>(iCase)].m_input;
    // An input of practically zero length, such as (0, 0, 0), counts as an empty row.
    if (std::sqrt(input.x * input.x + input.y * input.y + input.z * input.z) < 1e-10)
        return std::nullopt;

    ClipboardCaseData data;
    data.loadAction = task.m_action;
    data.load = Data::Pellix9::PellixLoad(input);
    data.deformation = Data::Pellix9::Deformation(input);
    // A case not yet analysed is copied with its input alone.
    if (!task.IsCaseAnalysed(iCase))
        return data;
    if (task.ComputesULS())
    {
        data.ulsPresent = true;
        data.ulsOptions = options.uls;
        data.uls = CaseULSDetails(iSec, iTask, iCase, data.ulsOptions, true);
    }
    // Independent of the ULS branch: a task that computes both fills both parts.
    if (task.ComputesSLS())
    {
        const Data::Pellix9::PellixSection& section = m_data.getSection(iSec);
        data.slsPresent = true;
        data.slsOptions = options.sls;
        data.showOnlyCrackedSls =
            Pellix::ResultDisplayRules(m_data).ShouldShowOnlyCrackedSlsResults(section, iTask);
        data.calculateCracked = m_data.ShouldCalculateCracked(section, iTask);
        data.sls = CaseSLSDetails(iSec, iTask, iCase, data.slsOptions, true);
    }
    return data;
}

bool PellixApp::CopyAll()
{
    // The text comes from ProjectFileText with the same `true` that Save passes.
    return Util::CopyToClipboard(to_string(fileString(true)));
}

bool PellixApp::CopyToClipboard(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    // The writer refuses numbers JSON cannot hold, such as NaN; the clipboard is then left alone.
    if (!value.Accept(writer))
        return false;
    return Util::CopyToClipboard(std::string(buffer.GetString(), buffer.GetSize()));
}

} // namespace Kavro
