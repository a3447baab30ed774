/*
 * Holds the cases waiting for analysis in one queue per task, keyed by the task's GUID, and hands
 * them out in batches that visit the tasks in turn. Page requests add, reorder or remove cases
 * under the queue mutex, while a batch taken out leaves its queue at once. Operations that must
 * not run beside an analysis pass first construct an AnalysisCasePauser and only then take the
 * queue mutex. The last batch can be put back at the front after a deletion, and progress is
 * worked out from what is still queued.
 */
#include "VmUtil/Json.h"
#include "model/CPellixData.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace Kavro::Data
{

using Pellix9::AnalysisTask;
using Pellix9::PellixSection;

namespace
{
// A few cases asked for at once are the ones the user is looking at: they jump the queue. A
// longer list is background work and waits its turn.
constexpr std::size_t kMostCasesPutInFront = 10;

// Index of the queue entry the next batch is taken from. Shared by every document of the
// process, like the worker that reads it; guarded by the queue mutex.
int s_batch_position = 0;

/// Puts `value` at the front of `queue`, removing it from further back first, so that a case is
/// never queued twice: a duplicate would be analysed twice and overstate the progress total.
void MoveToFront(std::deque<int>& queue, int value)
{
    queue.erase(std::remove(queue.begin(), queue.end(), value), queue.end());
    queue.push_front(value);
}

// Each value goes in front of the one before it, so the list ends up reversed: {1, 2, 3} moved
// into [7, 2] gives [3, 2, 1, 7].
void MoveAllToFront(std::deque<int>& queue, const std::vector<int>& cases)
{
    for (int value : cases)
        MoveToFront(queue, value);
}

bool IsTaskIndex(const PellixSection& section, int task)
{
    return task >= 0 && static_cast<std::size_t>(task) < section.Tasks().size();
}
} // namespace

// A section or task that does not exist throws before the queue is touched; a negative task
// becomes a huge index in the cast, which at() refuses. A task without an entry takes the list in
// the order given, and even an empty list creates an entry, which the batch rotation drops later.
void CPellixData::QueueCasesToAnalyse(const int& section, const int& task,
                                      const std::vector<int>& cases)
{
    const std::unique_lock lock(m_cases_queue_mutex);
    const PellixSection& owner = Section(section);
    const std::string& guid = owner.Tasks().at(static_cast<std::size_t>(task)).GUID();

    const auto found = m_cases_queue.find(guid);
    if (found == m_cases_queue.end())
    {
        m_cases_queue.emplace(guid, std::deque<int>(cases.begin(), cases.end()));
        return;
    }
    std::deque<int>& queue = found->second;
    // Ten cases still jump the queue; eleven are appended.
    if (cases.size() <= kMostCasesPutInFront)
    {
        MoveAllToFront(queue, cases);
        return;
    }
    // Cases already waiting keep their place, so a background request does not undo an earlier
    // jump to the front.
    for (int value : cases)
        if (std::find(queue.begin(), queue.end(), value) == queue.end())
            queue.push_back(value);
}

// Returns the GUID of the task whose turn it is and up to batchSize of its cases. With A holding
// [1, 2, 3], B holding [4] and a size of 2, the calls give A {1, 2}, B {4}, A {3}, then B and A
// with no cases as their entries are dropped. An empty GUID means nothing is queued at all,
// whereas a GUID without cases only means this turn brought none.
std::pair<std::string, std::vector<int>> CPellixData::PopulateSubCasesIndices(int batchSize)
{
    const std::unique_lock lock(m_cases_queue_mutex);
    if (m_cases_queue.empty())
        return {};
    // Entries may have been erased since the last call, and the position is shared between
    // documents whose queues differ in size, so it is checked against this map each time.
    if (s_batch_position < 0 || static_cast<std::size_t>(s_batch_position) >= m_cases_queue.size())
        s_batch_position = 0;

    auto entry = std::next(m_cases_queue.begin(), s_batch_position);
    // The GUID is copied here because erasing the entry below destroys the key, along with the
    // queue that the next line refers to.
    std::pair<std::string, std::vector<int>> batch{entry->first, {}};
    std::deque<int>& queue = entry->second;
    if (batchSize > 0)
    {
        if (queue.empty())
        {
            // Emptied on an earlier visit: only now is the entry let go, so that the worker
            // that took its last cases still finds it when it looks its batch up.
            m_cases_queue.erase(entry);
            // Cancels the increment below: after the erase the following entry has moved into this
            // position and would otherwise be skipped. At position 0 the value passes through -1
            // and returns to 0.
            --s_batch_position;
        }
        else
        {
            // Limits the batch to what is left: a queue of 3 with a batch size of 5 gives 3.
            const auto take = std::min(queue.size(), static_cast<std::size_t>(batchSize));
            batch.second.assign(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(take));
            queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(take));
        }
    }
    ++s_batch_position;
    return batch;
}

// The standard library may report 0 when the thread count is unknown; that ends in the smallest
// batch, 1.
int CPellixData::LogicalThreadCountForCaseAnalysis()
{
    return BatchSizeForHardwareThreads(std::thread::hardware_concurrency());
}

// Steps rather than a ratio: 11 threads or more give 10, 6 to 10 give 5, 3 to 5 give 2, and fewer
// give 1. The result is at least 1, so a batch of this size takes something from a queue that is
// not empty.
int CPellixData::BatchSizeForHardwareThreads(unsigned hardwareThreads)
{
    if (hardwareThreads > 10)
        return 10;
    if (hardwareThreads >= 6)
        return 5;
    if (hardwareThreads >= 3)
        return 2;
    return 1;
}

// Cases that are not queued are ignored, but a task index that does not exist throws. A queue
// emptied here keeps its entry until the batch rotation comes to it.
void CPellixData::RemoveCasesFromAnalysisQueue(const int& section, const int& task,
                                               const std::vector<int>& cases)
{
    const std::unique_lock lock(m_cases_queue_mutex);
    const PellixSection& owner = getSection(section);
    if (!IsTaskIndex(owner, task))
        throw std::runtime_error("The task does not exist");
    const auto found = m_cases_queue.find(owner.Tasks()[static_cast<std::size_t>(task)].GUID());
    if (found == m_cases_queue.end())
        return;
    std::deque<int>& queue = found->second;
    queue.erase(
        std::remove_if(queue.begin(), queue.end(),
                       [&cases](int value)
                       { return std::find(cases.begin(), cases.end(), value) != cases.end(); }),
        queue.end());
}

// Indices that do not exist are ignored. Pass `pause` as false when the caller already holds an
// AnalysisCasePauser: a second one would lock the same mutex again from the same thread.
void CPellixData::ClearTaskCasesFromAnalysisQueue(int section, int task, bool pause)
{
    if (!sectionExist(section) || !IsTaskIndex(m_sections[static_cast<std::size_t>(section)], task))
        return;
    const std::string guid = m_sections[static_cast<std::size_t>(section)]
                                 .Tasks()[static_cast<std::size_t>(task)]
                                 .GUID();
    {
        // Looked up under a shared lock first, so that analysis is not paused for a task that has
        // nothing queued.
        const std::shared_lock lock(m_cases_queue_mutex);
        if (m_cases_queue.find(guid) == m_cases_queue.end())
            return;
    }
    // Erases by key instead of keeping the iterator found above: the mutex was released in
    // between, and erasing a GUID that has gone meanwhile does nothing.
    auto erase = [this, &guid]
    {
        const std::unique_lock lock(m_cases_queue_mutex);
        m_cases_queue.erase(guid);
    };
    if (!pause)
    {
        erase();
        return;
    }
    // The pause is obtained before the queue mutex is taken, and it lasts until the entry is gone.
    const AnalysisCasePauser pauser;
    erase();
}

// Takes one pause for the whole section instead of one per task, which is why the per-task clears
// are called with `pause` false.
void CPellixData::ClearSectionCasesFromAnalysisQueue(int section, bool pause)
{
    {
        // Released before the per-task clears: each takes this mutex again, and the pause
        // below must not be waited for while it is held.
        const std::shared_lock lock(m_cases_queue_mutex);
        if (m_cases_queue.empty())
            return;
    }
    if (!sectionExist(section))
        return;
    auto clearTasks = [this, section]
    {
        const auto count =
            static_cast<int>(m_sections[static_cast<std::size_t>(section)].Tasks().size());
        for (int task = 0; task < count; ++task)
            ClearTaskCasesFromAnalysisQueue(section, task, false);
    };
    if (!pause)
    {
        clearTasks();
        return;
    }
    const AnalysisCasePauser pauser;
    clearTasks();
}

// The pause spans all sections, so no batch can start between two of them.
void CPellixData::ClearAllCasesFromAnalysisQueue()
{
    const AnalysisCasePauser pauser;
    for (int section = 0; section < NumSections(); ++section)
    {
        {
            const std::shared_lock lock(m_cases_queue_mutex);
            if (m_cases_queue.empty())
                continue;
        }
        const auto count =
            static_cast<int>(m_sections[static_cast<std::size_t>(section)].Tasks().size());
        for (int task = 0; task < count; ++task)
            ClearTaskCasesFromAnalysisQueue(section, task, false);
    }
}

// Puts the last batch back when it came from this section and from `task` or a later one. With
// `task` 2, a batch of task 3 is requeued and one of task 1 is left alone.
void CPellixData::RequeueLastAnalysedCases(int section, int task)
{
    std::pair<std::string, std::vector<int>> last;
    {
        const std::shared_lock lock(m_cases_queue_mutex);
        // Copied, because the shared lock must be released before the exclusive one is taken
        // further down.
        last = m_last_analysed_cases;
    }
    if (!DoesTaskGuidExist(last.first))
        return;
    const auto [lastSection, lastTask] = SectionTaskReference(last.first);
    if (lastSection != section || lastTask < task)
        return;

    const std::unique_lock lock(m_cases_queue_mutex);
    // Indexing the map creates the queue if the entry has already been dropped, so the cases are
    // not lost.
    MoveAllToFront(m_cases_queue[last.first], last.second);
    // The deleted task may have been the one analysed; its cases were then the next task's
    // work as much as its own.
    const auto& tasks = m_sections[static_cast<std::size_t>(section)].Tasks();
    const auto next = static_cast<std::size_t>(lastTask) + 1;
    if (next < tasks.size())
        MoveAllToFront(m_cases_queue[tasks[next].GUID()], last.second);
}

// The counterpart for a whole section: a batch from `section` or a later one goes back to its own
// task, and also to the task with the same index in the following section. A batch of section 2,
// task 0 thus also reaches section 3, task 0.
void CPellixData::RequeueLastAnalysedCases(int section)
{
    std::pair<std::string, std::vector<int>> last;
    {
        const std::shared_lock lock(m_cases_queue_mutex);
        last = m_last_analysed_cases;
    }
    if (!DoesTaskGuidExist(last.first))
        return;
    const auto [lastSection, lastTask] = SectionTaskReference(last.first);
    if (lastSection < section)
        return;

    const std::unique_lock lock(m_cases_queue_mutex);
    MoveAllToFront(m_cases_queue[last.first], last.second);
    const auto nextSection = static_cast<std::size_t>(lastSection) + 1;
    if (nextSection >= m_sections.size())
        return;
    const auto& tasks = m_sections[nextSection].Tasks();
    if (static_cast<std::size_t>(lastTask) >= tasks.size())
        return;
    // Unlike the task's own queue above, this one is only looked up: a task with nothing queued
    // gets no new entry.
    const auto found = m_cases_queue.find(tasks[static_cast<std::size_t>(lastTask)].GUID());
    if (found != m_cases_queue.end())
        MoveAllToFront(found->second, last.second);
}

// Queues the case that this task's preload refers to, unless it is already analysed. Being a
// single case, it goes to the front of its own task's queue; the order in which tasks take turns
// does not change.
void CPellixData::PrioritisePreLoadCaseToAnalyse(int section, int task)
{
    if (!sectionExist(section))
        throw std::range_error("Section does not exist!");
    const PellixSection& owner = m_sections[static_cast<std::size_t>(section)];
    if (task < 0)
        static_cast<void>(owner.Tasks().at(static_cast<std::size_t>(task))); // out_of_range
    if (!IsTaskIndex(owner, task))
        throw std::range_error("Task index is out of bounds");
    const AnalysisTask& dependent = owner.Tasks()[static_cast<std::size_t>(task)];
    if (!dependent.m_has_preload)
        return;
    // The references count from 1, the indices from 0: a taskRef of 1 is task 0, and 0 becomes -1
    // and is refused below. Only an earlier task of the same section is accepted, so a task cannot
    // preload itself.
    const int preloadTask = dependent.m_preload.taskRef - 1;
    if (preloadTask < 0 || preloadTask >= task)
        return;
    const AnalysisTask& source = owner.Tasks()[static_cast<std::size_t>(preloadTask)];
    const int preloadCase = dependent.m_preload.caseRef - 1;
    if (preloadCase < 0 || static_cast<std::size_t>(preloadCase) >= source.m_cases.size() ||
        source.IsCaseAnalysed(preloadCase))
        return;
    const auto [sourceSection, sourceTask] = SectionTaskReference(source.GUID());
    QueueCasesToAnalyse(sourceSection, sourceTask, {preloadCase});
}

// One pause covers the result cache, the queue and the stored result, so that no pass sees them
// half cleared.
void CPellixData::ClearTaskResults(int section, int task)
{
    if (!sectionExist(section) || !IsTaskIndex(m_sections[static_cast<std::size_t>(section)], task))
        return;
    const AnalysisCasePauser pauser;
    AnalysisTask& target = m_sections[static_cast<std::size_t>(section)].Task(task);
    target.ClearResultCache();
    ClearTaskCasesFromAnalysisQueue(section, task, false);
    target.m_result.reset();
}

// Looks at waiting cases only: once the last batch has been taken the queue is empty and the
// answer is false, even while its entry still exists.
bool CPellixData::IsTaskInProgress(const std::string& guid) const
{
    const std::unique_lock lock(m_cases_queue_mutex);
    const auto found = m_cases_queue.find(guid);
    return found != m_cases_queue.end() && !found->second.empty();
}

bool CPellixData::DoesTaskGuidExist(const std::string& guid) const
{
    return std::any_of(m_sections.begin(), m_sections.end(),
                       [&guid](const PellixSection& s)
                       {
                           return std::any_of(s.Tasks().begin(), s.Tasks().end(),
                                              [&guid](const AnalysisTask& t)
                                              { return t.GUID() == guid; });
                       });
}

// Gives zero-based section and task indices and throws for an unknown GUID, so callers that must
// tolerate a deleted task ask DoesTaskGuidExist first.
std::pair<int, int> CPellixData::SectionTaskReference(const std::string& guid) const
{
    for (std::size_t s = 0; s < m_sections.size(); ++s)
    {
        const auto& tasks = m_sections[s].Tasks();
        for (std::size_t t = 0; t < tasks.size(); ++t)
            if (tasks[t].GUID() == guid)
                return {static_cast<int>(s), static_cast<int>(t)};
    }
    throw std::runtime_error("task not found");
}

// Progress is derived from the queue, so a case counts as completed as soon as a batch has taken
// it out. A task without an entry has nothing queued and reports all its cases completed.
std::wstring CPellixData::SetTaskProgressParameters(const std::string& guid)
{
    const auto [section, task] = SectionTaskReference(guid);
    const PellixSection& owner = getSection(section);
    if (!IsTaskIndex(owner, task))
        throw std::runtime_error("The task does not exist");
    const AnalysisTask& analysisTask = owner.Tasks()[static_cast<std::size_t>(task)];

    std::size_t queued = 0;
    {
        const std::shared_lock lock(m_cases_queue_mutex);
        const auto found = m_cases_queue.find(guid);
        if (found != m_cases_queue.end())
            queued = found->second.size();
    }
    const std::size_t valid =
        analysisTask.FilterValidCases(analysisTask.GetTaskCasesIndices()).first.size();
    // The larger of the two keeps the unsigned subtraction below from wrapping: 20 valid and 5
    // queued give 15 of 20, while 3 valid and 5 queued give 0 of 5.
    const std::size_t total = std::max(valid, queued);

    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    document.AddMember("iSec", section, allocator);
    document.AddMember("iTask", task, allocator);
    document.AddMember("guid", rapidjson::Value(guid.c_str(), allocator), allocator);
    document.AddMember("completed", static_cast<std::uint64_t>(total - queued), allocator);
    document.AddMember("total", static_cast<std::uint64_t>(total), allocator);
    return Util::JSONUtility::GetJsonString(document);
}

std::wstring CPellixData::GetSectionAndTaskIndicesAsJSON(int section, int task) const
{
    if (!sectionExist(section))
        throw std::runtime_error("Section does not exist!");
    const PellixSection& owner = m_sections[static_cast<std::size_t>(section)];
    if (task < 0)
        static_cast<void>(owner.Tasks().at(static_cast<std::size_t>(task))); // out_of_range
    if (!IsTaskIndex(owner, task))
        throw std::runtime_error("Task index out of bounds");

    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    document.AddMember("iSec", section, allocator);
    document.AddMember("iTask", task, allocator);
    // The allocator makes rapidjson copy the GUID's text into the document, which therefore does
    // not depend on the task's string.
    document.AddMember(
        "guid",
        rapidjson::Value(owner.Tasks()[static_cast<std::size_t>(task)].GUID().c_str(), allocator),
        allocator);
    return Util::JSONUtility::GetJsonString(document);
}

// Writes the indices as given, without checking that such a section or task exists.
std::wstring CPellixData::GetTaskValidityParametersAsJSON(int section, int task, bool valid) const
{
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    document.AddMember("iSec", section, allocator);
    document.AddMember("iTask", task, allocator);
    document.AddMember("isValid", valid, allocator);
    return Util::JSONUtility::GetJsonString(document);
}

} // namespace Kavro::Data

// Stops case analysis for as long as the object lives. The flag and the mutex are static, so the
// pause applies to every document of the process. The lock is deferred so that the flag can be
// cleared before the wait for the mutex begins.
AnalysisCasePauser::AnalysisCasePauser()
    : m_lock(Kavro::Data::CPellixData::m_section_task_mutex, std::defer_lock)
{
    // The flag first: a running pass that reaches its check meanwhile waits on the condition,
    // which lets go of its shared hold, instead of starting another batch.
    Kavro::Data::CPellixData::m_continue_case_analysis = false;
    // Blocks until the running passes have let go of their shared holds; from here on the owner
    // has the sections to itself.
    m_lock.lock();
}

// The flag is set before the wake-up, since a pass that woke to find it still false would go back
// to waiting. Woken passes need the mutex again and so go on only after the unlock. The flag is a
// plain on/off value, not a count, so pausers must not be nested.
AnalysisCasePauser::~AnalysisCasePauser()
{
    Kavro::Data::CPellixData::m_continue_case_analysis = true;
    Kavro::Data::CPellixData::m_case_analysis_condition.notify_all();
    m_lock.unlock();
}
