/*
 * Checks how a document queues case numbers for analysis, hands them out in batches, and removes
 * or requeues them when tasks and sections are cleared or deleted. The queue maps a task's GUID to
 * a deque of case numbers, and the tests distinguish an entry that is empty from one that is
 * absent. Helpers build small documents, read one entry, and occupy the section-and-task mutex
 * from another thread to stand for a running pass. The batch position, the mutex and the continue
 * flag belong to the process and outlive a document, so tests that rely on the position reset it
 * first.
 */
#include "model/CPellixData.h"
#include "results/AnalysisResult.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
using Kavro::Data::CPellixData;
using Kavro::Data::Pellix9::AnalysisCase;
using Kavro::Data::Pellix9::AnalysisResult;
using Kavro::Data::Pellix9::AnalysisTask;

using Queue = std::deque<int>;
using Batch = std::pair<std::string, std::vector<int>>;

// An upper limit rather than a delay: a wait that succeeds returns at once, and one that would
// hang ends in a failed expectation after a minute.
constexpr auto kPatience = std::chrono::seconds(60);

/// A document of `sections` sections, each with `tasks` tasks of `cases` non-zero cases.
std::unique_ptr<CPellixData> Document(int sections, int tasks, int cases)
{
    auto data = std::make_unique<CPellixData>();
    for (int s = 0; s < sections; ++s)
    {
        auto& section = data->AddSection();
        for (int t = 0; t < tasks; ++t)
        {
            auto& task = section.AddTask();
            // The first component runs 1.0, 2.0, 3.0 and so on, so that no case is the zero
            // vector, which the progress message counts as empty.
            for (int c = 0; c < cases; ++c)
                task.addCase(AnalysisCase(Vec3<double>(1.0 + c, 0.0, 0.0)));
        }
    }
    return data;
}

const std::string& Guid(CPellixData& data, int section, int task)
{
    return data.Task(section, task).GUID();
}

/// The entry of a task, or nothing when it has none.
std::optional<Queue> Entry(CPellixData& data, int section, int task)
{
    // Looks up with find, because indexing the map would insert an empty entry and blur the
    // difference between no entry and an empty one.
    const auto found = data.m_cases_queue.find(Guid(data, section, task));
    if (found == data.m_cases_queue.end())
        return std::nullopt;
    return found->second;
}

/// Brings the process-wide batch position back to the first entry through the batch taker
/// itself: one entry, taken and then found empty, leaves the position at 0.
void ResetBatchPosition()
{
    auto data = Document(1, 1, 1);
    data->QueueCasesToAnalyse(0, 0, {0});
    // The first call takes case 0 and leaves the entry behind empty; the second finds it empty and
    // erases it.
    data->PopulateSubCasesIndices(1);
    data->PopulateSubCasesIndices(1);
    // An ASSERT in a helper returns from the helper alone. The calling test records the failure
    // but carries on with its own steps.
    ASSERT_TRUE(data->m_cases_queue.empty());
}

/// Holds the section-and-task mutex shared on another thread, as a running analysis pass does,
/// until released.
class PassHold
{
public:
    // Returns once the thread owns the shared lock, so a test may rely on the mutex being taken
    // from the next statement on.
    PassHold()
    {
        std::promise<void> held;
        auto heldFuture = held.get_future();
        // The thread reaches m_release through this, so the object must stay where it is. The
        // thread member rules out copying, and the declared destructor keeps a move constructor
        // from being generated.
        m_thread = std::thread(
            [this, &held]
            {
                std::shared_lock lock(CPellixData::m_section_task_mutex);
                held.set_value();
                // The bounded wait gives the lock back even when Release is not reached in time.
                m_release.get_future().wait_for(kPatience);
            });
        heldFuture.wait();
    }
    ~PassHold() { Release(); }
    // May be called repeatedly. After the join the thread is no longer joinable, so the
    // destructor's call does nothing, where a second set_value would throw. On return the shared
    // lock is gone.
    void Release()
    {
        if (m_thread.joinable())
        {
            m_release.set_value();
            m_thread.join();
        }
    }

private:
    std::promise<void> m_release;
    std::thread m_thread;
};

// ---- Queueing ----

TEST(AnalysisQueue, QueueingOrder)
{
    // The calls are made one after another on the same task, and expected is the entry after the
    // last of them.
    struct Row
    {
        const char* name;
        std::vector<std::vector<int>> calls;
        Queue expected;
    };
    // Up to ten cases are pushed to the front one by one, each first removed from its old place:
    // {0, 1, 2} with 5 then 1 becomes {5, 0, 1, 2} and then {1, 5, 0, 2}. From eleven on they go
    // to the back, and those already queued keep their place, as 3 and 4 do in the last row.
    const std::vector<Row> rows{
        {"new entry keeps the order", {{0, 1, 2}}, {0, 1, 2}},
        {"new entry keeps repeated cases", {{3, 3}}, {3, 3}},
        {"new entry without cases", {{}}, {}},
        {"a few cases go to the front reversed", {{0, 1, 2}, {4, 7, 9}}, {9, 7, 4, 0, 1, 2}},
        {"a queued case moves to the front once", {{0, 1, 2}, {5, 1}}, {1, 5, 0, 2}},
        {"ten cases still go to the front",
         {{20}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 20}},
         {20, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"eleven cases are appended without duplicates",
         {{3, 4}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
         {3, 4, 0, 1, 2, 5, 6, 7, 8, 9, 10}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The task holds cases 0 to 11, so the queued number 20 also shows that queueing takes a
        // case number without comparing it with the task's cases.
        auto data = Document(1, 2, 12);
        for (const auto& cases : row.calls)
            data->QueueCasesToAnalyse(0, 1, cases);
        ASSERT_EQ(data->m_cases_queue.size(), 1U);
        EXPECT_EQ(Entry(*data, 0, 1), row.expected);
        EXPECT_FALSE(Entry(*data, 0, 0).has_value());
        // An entry created without cases exists in the map, yet its task does not count as in
        // progress.
        EXPECT_EQ(data->IsTaskInProgress(Guid(*data, 0, 1)), !row.expected.empty());
    }
}

TEST(AnalysisQueue, QueueingForAMissingSectionThrows)
{
    auto data = Document(1, 1, 2);
    // The exception type depends on which index is wrong: a bad section gives std::range_error, a
    // runtime_error, while a bad task gives std::out_of_range, a logic_error. A handler for
    // runtime_error alone misses the second.
    EXPECT_THROW(data->QueueCasesToAnalyse(1, 0, {0}), std::range_error);
    EXPECT_THROW(data->QueueCasesToAnalyse(-1, 0, {0}), std::range_error);
    EXPECT_THROW(data->QueueCasesToAnalyse(0, 1, {0}), std::out_of_range);
    // The indices are resolved before the queue is touched, so a failed call leaves no entry
    // behind.
    EXPECT_TRUE(data->m_cases_queue.empty());
}

// ---- Batches ----

TEST(AnalysisQueue, BatchesVisitTheTasksInTurn)
{
    ResetBatchPosition();
    auto data = Document(1, 2, 4);
    std::string a = Guid(*data, 0, 0);
    std::string b = Guid(*data, 0, 1);
    int taskA = 0;
    int taskB = 1;
    // Entries are visited in the order of their GUIDs, which need not be the order of the tasks.
    // Sorting the two names here makes A the first entry whichever GUID is smaller.
    if (b < a)
    {
        std::swap(a, b);
        std::swap(taskA, taskB);
    }
    data->QueueCasesToAnalyse(0, taskA, {0, 1, 2});
    data->QueueCasesToAnalyse(0, taskB, {3});

    // A batch stays within one task. With size 2, A gives {0, 1}, B gives its single case 3
    // although there is room for another, and the turn returns to A for the remaining 2.
    EXPECT_EQ(data->PopulateSubCasesIndices(2), Batch(a, {0, 1}));
    EXPECT_EQ(data->PopulateSubCasesIndices(2), Batch(b, {3}));
    // B is empty now but kept: the worker that took its last case still finds it.
    EXPECT_EQ(data->m_cases_queue.size(), 2U);
    EXPECT_FALSE(data->IsTaskInProgress(b));
    EXPECT_EQ(data->PopulateSubCasesIndices(2), Batch(a, {2}));
    // A visit that finds an entry empty still returns that task's GUID, with no cases, and erases
    // the entry.
    EXPECT_EQ(data->PopulateSubCasesIndices(2), Batch(b, {}));
    EXPECT_EQ(data->m_cases_queue.count(b), 0U);
    // The position stepped back with the erasure, so A (emptied) is visited next and erased.
    EXPECT_EQ(data->PopulateSubCasesIndices(2), Batch(a, {}));
    EXPECT_TRUE(data->m_cases_queue.empty());
    // With the queue empty the GUID is empty too, which is how a caller tells this apart from a
    // visit to an emptied entry.
    EXPECT_EQ(data->PopulateSubCasesIndices(2), Batch());
}

TEST(AnalysisQueue, BatchSizeBelowOneTakesAndErasesNothing)
{
    ResetBatchPosition();
    auto data = Document(1, 2, 4);
    data->QueueCasesToAnalyse(0, 0, {0, 1});
    // This entry is empty from the start. A batch size of one or more would erase it when its turn
    // came; here it has to survive all four calls.
    data->QueueCasesToAnalyse(0, 1, {});
    for (int size : {0, -1, 0, -3})
    {
        SCOPED_TRACE(size);
        EXPECT_TRUE(data->PopulateSubCasesIndices(size).second.empty());
    }
    EXPECT_EQ(data->m_cases_queue.size(), 2U);
    EXPECT_EQ(Entry(*data, 0, 0), Queue({0, 1}));
}

TEST(AnalysisQueue, BatchSizeFollowsHardwareThreads)
{
    // The rows stand on both sides of each step: 2 and 3 threads, 5 and 6, 10 and 11. Zero is
    // included because hardware_concurrency returns 0 when the count cannot be determined, and the
    // batch must still hold one case.
    const std::vector<std::pair<unsigned, int>> rows{{0, 1}, {1, 1},  {2, 1},   {3, 2},  {5, 2},
                                                     {6, 5}, {10, 5}, {11, 10}, {64, 10}};
    for (const auto& [threads, size] : rows)
    {
        SCOPED_TRACE(threads);
        EXPECT_EQ(CPellixData::BatchSizeForHardwareThreads(threads), size);
    }
    // The count depends on the machine running the test, so the two functions are compared with
    // each other instead of with a fixed number.
    EXPECT_EQ(CPellixData::LogicalThreadCountForCaseAnalysis(),
              CPellixData::BatchSizeForHardwareThreads(std::thread::hardware_concurrency()));
}

// ---- Removing and clearing ----

TEST(AnalysisQueue, RemovingCasesKeepsTheEntry)
{
    auto data = Document(1, 2, 8);
    data->QueueCasesToAnalyse(0, 0, {5, 1, 3, 1, 7});
    // Both copies of 1 go, 7 goes, and 6, which was not queued, is ignored. The remaining 5 and 3
    // keep their order.
    data->RemoveCasesFromAnalysisQueue(0, 0, {1, 7, 6});
    EXPECT_EQ(Entry(*data, 0, 0), Queue({5, 3}));
    // Removing the last cases leaves an empty entry in place, unlike the clear functions tested
    // below, which erase the entry.
    data->RemoveCasesFromAnalysisQueue(0, 0, {5, 3});
    EXPECT_EQ(Entry(*data, 0, 0), Queue());
    data->RemoveCasesFromAnalysisQueue(0, 1, {0}); // no entry: nothing
    EXPECT_FALSE(Entry(*data, 0, 1).has_value());
    for (int task : {-1, 2})
    {
        // A try block is used because the message is checked as well as the type. ADD_FAILURE does
        // not throw, so a call that wrongly returns is reported without entering the handler.
        try
        {
            data->RemoveCasesFromAnalysisQueue(0, task, {0});
            ADD_FAILURE() << "task " << task << " did not throw";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "The task does not exist");
        }
    }
}

TEST(AnalysisQueue, ClearsRemoveOnlyTheirEntries)
{
    auto data = Document(2, 2, 3);
    auto queueAll = [&data]
    {
        for (int s = 0; s < 2; ++s)
            for (int t = 0; t < 2; ++t)
                data->QueueCasesToAnalyse(s, t, {0, 1});
    };
    // Both rounds must give the same queue, since the pause argument affects waiting and not which
    // entries go. Each round ends with an empty queue, so the second starts like the first.
    for (bool pause : {false, true})
    {
        SCOPED_TRACE(pause);
        queueAll();
        data->ClearTaskCasesFromAnalysisQueue(1, 0, pause);
        EXPECT_FALSE(Entry(*data, 1, 0).has_value());
        EXPECT_EQ(data->m_cases_queue.size(), 3U);
        // Indices outside the document are ignored without an exception, unlike in
        // RemoveCasesFromAnalysisQueue.
        for (auto [s, t] : {std::pair{-1, 0}, {2, 0}, {0, -1}, {0, 2}})
            data->ClearTaskCasesFromAnalysisQueue(s, t, pause);
        EXPECT_EQ(data->m_cases_queue.size(), 3U);

        // Three entries are left at this point, two of them in section 0, so only the entry of
        // section 1, task 1 remains.
        data->ClearSectionCasesFromAnalysisQueue(0, pause);
        EXPECT_FALSE(Entry(*data, 0, 0).has_value());
        EXPECT_FALSE(Entry(*data, 0, 1).has_value());
        EXPECT_EQ(Entry(*data, 1, 1), Queue({0, 1}));
        data->ClearSectionCasesFromAnalysisQueue(-1, pause);
        data->ClearSectionCasesFromAnalysisQueue(2, pause);
        EXPECT_EQ(data->m_cases_queue.size(), 1U);

        queueAll();
        data->ClearAllCasesFromAnalysisQueue();
        EXPECT_TRUE(data->m_cases_queue.empty());
        // The flag is shared by the whole process. If it stayed false after a clear, later tests
        // would start in the paused state.
        EXPECT_TRUE(CPellixData::m_continue_case_analysis);
    }
}

TEST(AnalysisQueue, ClearWithoutEntryDoesNotWaitForARunningPass)
{
    auto data = Document(1, 2, 3);
    data->QueueCasesToAnalyse(0, 1, {0});
    // Declared before the future, so it is destroyed after it. The hold therefore has to be
    // released explicitly before the future is collected.
    PassHold pass;
    auto clear = std::async(std::launch::async,
                            [&data] { data->ClearTaskCasesFromAnalysisQueue(0, 0, true); });
    EXPECT_EQ(clear.wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(CPellixData::m_continue_case_analysis);
    // Releasing first lets a clear that did block finish, so that get returns and the test fails
    // by its expectation instead of hanging.
    pass.Release();
    clear.get();
    EXPECT_EQ(Entry(*data, 0, 1), Queue({0}));

    // A section clear of an empty queue does not wait either.
    data->m_cases_queue.clear();
    // A hold can be released once only, because its promise is used up, so the second check needs
    // a new one.
    PassHold secondPass;
    auto sectionClear = std::async(std::launch::async,
                                   [&data] { data->ClearSectionCasesFromAnalysisQueue(0, true); });
    EXPECT_EQ(sectionClear.wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(CPellixData::m_continue_case_analysis);
    secondPass.Release();
    sectionClear.get();
}

TEST(AnalysisQueue, PausingClearWaitsForTheRunningPass)
{
    auto data = Document(1, 1, 3);
    data->QueueCasesToAnalyse(0, 0, {0});
    PassHold pass;
    auto clear = std::async(std::launch::async,
                            [&data] { data->ClearTaskCasesFromAnalysisQueue(0, 0, true); });
    // The pause announces itself before it waits, so a pass checking the flag would stop.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Polls until the clearing thread has lowered the flag. The deadline ends the loop if that
    // never happens, and the expectation after it reports the failure.
    while (CPellixData::m_continue_case_analysis && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_FALSE(CPellixData::m_continue_case_analysis);
    // A zero wait only asks for the state: the clear has announced its pause but cannot finish
    // while the shared lock is held.
    EXPECT_EQ(clear.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    pass.Release();
    EXPECT_EQ(clear.wait_for(kPatience), std::future_status::ready);
    clear.get();
    EXPECT_TRUE(CPellixData::m_continue_case_analysis);
    EXPECT_FALSE(Entry(*data, 0, 0).has_value());
}

TEST(AnalysisQueue, ClearTaskResults)
{
    auto data = Document(1, 2, 3);
    // Both tasks get the same result, analysed mark and entry, so any effect on the task that is
    // not cleared shows up.
    for (int t = 0; t < 2; ++t)
    {
        data->Task(0, t).m_result = std::make_shared<AnalysisResult>();
        data->Task(0, t).AddToAnalysedCasesList(1);
        data->QueueCasesToAnalyse(0, t, {0, 2});
    }
    for (auto [s, t] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 2}})
    {
        SCOPED_TRACE(testing::Message() << s << ", " << t);
        EXPECT_NO_THROW(data->ClearTaskResults(s, t));
    }
    EXPECT_EQ(data->m_cases_queue.size(), 2U);
    EXPECT_TRUE(data->Task(0, 0).m_result);

    // One call drops the result, the analysed marks and the queue entry of task 1, and raises the
    // continue flag again.
    data->ClearTaskResults(0, 1);
    EXPECT_FALSE(data->Task(0, 1).m_result);
    EXPECT_FALSE(data->Task(0, 1).IsCaseAnalysed(1));
    EXPECT_FALSE(Entry(*data, 0, 1).has_value());
    EXPECT_TRUE(data->Task(0, 0).m_result);
    EXPECT_TRUE(data->Task(0, 0).IsCaseAnalysed(1));
    EXPECT_EQ(Entry(*data, 0, 0), Queue({0, 2}));
    EXPECT_TRUE(CPellixData::m_continue_case_analysis);
}

// ---- Requeueing after deletions ----

TEST(AnalysisQueue, RequeueAfterDeletingATask)
{
    struct Row
    {
        const char* name;
        int lastTask; // task of the last batch, before the deletion
        int deleted;
        std::vector<std::pair<int, Queue>> expected; // task after the deletion, its entry
    };
    // In the first row the last batch {4, 5} belonged to task 2. Deleting task 1 makes it task 1,
    // where 4 and 5 are pushed before 8, giving {5, 4, 8}; the follower, now task 2, gets a new
    // entry {5, 4}. An empty expected queue means that no entry may exist.
    const std::vector<Row> rows{
        {"a later task and the one after it", 2, 1, {{1, {5, 4, 8}}, {2, {5, 4}}}},
        {"the last task has no follower", 3, 1, {{2, {5, 4, 8}}}},
        {"an earlier task is left alone", 0, 2, {{0, {8}}}},
        {"the deleted task itself", 1, 1, {{1, {}}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto data = Document(1, 4, 10);
        data->QueueCasesToAnalyse(0, row.lastTask, {8});
        data->m_last_analysed_cases = {Guid(*data, 0, row.lastTask), {4, 5}};
        // Cleared before the deletion, because the entry is found through the task's index and
        // afterwards that index belongs to the following task.
        data->ClearTaskCasesFromAnalysisQueue(0, row.deleted, true);
        {
            // The pauser's scope covers the deletion alone and ends before the requeue.
            const AnalysisCasePauser pause;
            data->getSection(0).DeleteTask(row.deleted);
        }
        data->RequeueLastAnalysedCases(0, row.deleted);
        for (const auto& [task, entry] : row.expected)
        {
            SCOPED_TRACE(task);
            if (entry.empty())
                EXPECT_FALSE(Entry(*data, 0, task).has_value());
            else
                EXPECT_EQ(Entry(*data, 0, task), entry);
        }
        // Counts the entries that should exist, so an entry created for a task the row does not
        // list is caught too.
        std::size_t entries = 0;
        for (const auto& [task, entry] : row.expected)
            entries += entry.empty() ? 0 : 1;
        EXPECT_EQ(data->m_cases_queue.size(), entries);
    }
}

TEST(AnalysisQueue, RequeueAfterDeletingASection)
{
    struct Row
    {
        const char* name;
        int lastSection; // before the deletion
        bool nextQueued; // the same task of the following section has an entry
        std::vector<std::tuple<int, int, Queue>> expected; // after the deletion
    };
    // Old section 2 becomes section 1, and its follower becomes section 2. Unlike a following
    // task, a following section gets the cases only if it already has an entry: {9} becomes {5, 4,
    // 9}. In the last row the 9 is queued in section 1 itself, so the clear removes it and nothing
    // remains.
    const std::vector<Row> rows{
        {"later section, next one queued", 2, true, {{1, 1, {5, 4}}, {2, 1, {5, 4, 9}}}},
        {"later section, next one not queued", 2, false, {{1, 1, {5, 4}}}},
        {"earlier section is left alone", 0, true, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto data = Document(4, 2, 10);
        if (row.nextQueued)
            data->QueueCasesToAnalyse(row.lastSection + 1, 1, {9});
        data->m_last_analysed_cases = {Guid(*data, row.lastSection, 1), {4, 5}};
        data->ClearSectionCasesFromAnalysisQueue(1, true);
        {
            const AnalysisCasePauser pause;
            data->DeleteSection(1);
        }
        data->RequeueLastAnalysedCases(1);
        for (const auto& [s, t, entry] : row.expected)
            EXPECT_EQ(Entry(*data, s, t), entry) << s << ", " << t;
        EXPECT_EQ(data->m_cases_queue.size(), row.expected.size());
    }
}

TEST(AnalysisQueue, RequeueWithoutALastTaskDoesNothing)
{
    auto data = Document(1, 2, 3);
    // Both overloads, for a deleted task and for a deleted section, must cope with a document that
    // has not analysed a batch yet.
    data->RequeueLastAnalysedCases(0, 0);
    data->RequeueLastAnalysedCases(0);
    EXPECT_TRUE(data->m_cases_queue.empty());
}

// ---- Preload case ----

TEST(AnalysisQueue, PreloadCaseIsPrioritised)
{
    struct Row
    {
        const char* name;
        int taskRef;
        int caseRef;
        bool analysed;
        std::optional<Queue> expected; // entry of task 0
    };
    // References count from 1: taskRef 1 and caseRef 3 mean case 2 of task 0, so {0, 1} becomes
    // {2, 0, 1}. The task asked about is task 1, which is reference 2; only a reference to an
    // earlier task has an effect. The task has four cases, so reference 7 points past them.
    const std::vector<Row> rows{
        {"an earlier task's case goes to the front", 1, 3, false, Queue{2, 0, 1}},
        {"a case already analysed", 1, 3, true, Queue{0, 1}},
        {"a later task", 3, 3, false, Queue{0, 1}},
        {"the task itself", 2, 3, false, Queue{0, 1}},
        {"a case the task lacks", 1, 7, false, Queue{0, 1}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto data = Document(1, 3, 4);
        data->QueueCasesToAnalyse(0, 0, {0, 1});
        AnalysisTask& task = data->Task(0, 1);
        task.m_has_preload = true;
        task.m_preload.taskRef = row.taskRef;
        task.m_preload.caseRef = row.caseRef;
        if (row.analysed)
            data->Task(0, row.taskRef - 1).AddToAnalysedCasesList(row.caseRef - 1);
        data->PrioritisePreLoadCaseToAnalyse(0, 1);
        EXPECT_EQ(Entry(*data, 0, 0), row.expected);
        EXPECT_EQ(data->m_cases_queue.size(), 1U);
    }

    auto data = Document(1, 2, 4);
    data->Task(0, 1).m_preload.taskRef = 1;
    data->Task(0, 1).m_preload.caseRef = 1; // no preload flag: nothing
    data->PrioritisePreLoadCaseToAnalyse(0, 1);
    EXPECT_TRUE(data->m_cases_queue.empty());
    data->Task(0, 1).m_has_preload = true;
    data->PrioritisePreLoadCaseToAnalyse(0, 1); // task 0 not queued yet: a new entry
    EXPECT_EQ(Entry(*data, 0, 0), Queue({0}));

    // A task index past the end gives std::range_error here, as a bad section does, but a negative
    // one gives std::out_of_range.
    EXPECT_THROW(data->PrioritisePreLoadCaseToAnalyse(1, 0), std::range_error);
    EXPECT_THROW(data->PrioritisePreLoadCaseToAnalyse(0, 2), std::range_error);
    EXPECT_THROW(data->PrioritisePreLoadCaseToAnalyse(0, -1), std::out_of_range);
}

// ---- Look-ups and messages ----

TEST(AnalysisQueue, LookUps)
{
    auto data = Document(2, 2, 1);
    for (int s = 0; s < 2; ++s)
        for (int t = 0; t < 2; ++t)
        {
            EXPECT_TRUE(data->DoesTaskGuidExist(Guid(*data, s, t)));
            EXPECT_EQ(data->SectionTaskReference(Guid(*data, s, t)), std::pair(s, t));
        }
    EXPECT_FALSE(data->DoesTaskGuidExist(" "));
    EXPECT_FALSE(data->DoesTaskGuidExist(""));
    // GUIDs are compared letter for letter, so an upper-case copy is not found. The cast to
    // unsigned char is needed because toupper is undefined for negative values other than EOF.
    std::string upper = Guid(*data, 1, 0);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_FALSE(data->DoesTaskGuidExist(upper));
    try
    {
        data->SectionTaskReference("not a task");
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "task not found");
    }
    EXPECT_FALSE(data->IsTaskInProgress(Guid(*data, 0, 0)));
}

TEST(AnalysisQueue, ProgressMessage)
{
    struct Row
    {
        const char* name;
        std::vector<int> queued;
        int completed;
        int total;
    };
    // Completed is the valid cases less the queued ones, not below zero, and total is completed
    // plus queued. Three queued give 8 - 3 = 5 and 5 + 3 = 8; ten queued give 0, not -2, and a
    // total of 10.
    const std::vector<Row> rows{
        {"three queued", {0, 1, 2}, 5, 8},
        {"nothing queued", {}, 8, 8},
        {"duplicates beyond the valid cases", {0, 1, 2, 3, 4, 5, 6, 7, 8, 0}, 0, 10},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto data = Document(1, 2, 0);
        AnalysisTask& task = data->Task(0, 1);
        for (int c = 0; c < 10; ++c) // 8 valid cases, 2 empty ones
            task.addCase(AnalysisCase(Vec3<double>(c < 8 ? 10.0 : 0.0, 0.0, 0.0)));
        if (!row.queued.empty())
            data->QueueCasesToAnalyse(0, 1, row.queued);
        const std::string guid = Guid(*data, 0, 1);
        // Widens the GUID character by character, which is enough for plain ASCII text.
        const std::wstring expected = L"{\"iSec\":0,\"iTask\":1,\"guid\":\"" +
                                      std::wstring(guid.begin(), guid.end()) +
                                      L"\",\"completed\":" + std::to_wstring(row.completed) +
                                      L",\"total\":" + std::to_wstring(row.total) + L"}";
        EXPECT_EQ(data->SetTaskProgressParameters(guid), expected);
    }
    auto data = Document(1, 1, 1);
    EXPECT_THROW(data->SetTaskProgressParameters("missing"), std::runtime_error);
}

TEST(AnalysisQueue, IdentityAndValidityMessages)
{
    auto data = Document(2, 2, 1);
    const std::string guid = Guid(*data, 1, 1);
    EXPECT_EQ(data->GetSectionAndTaskIndicesAsJSON(1, 1),
              L"{\"iSec\":1,\"iTask\":1,\"guid\":\"" + std::wstring(guid.begin(), guid.end()) +
                  L"\"}");
    // This message only formats its arguments: section 3 and task -1 are not in the document and
    // are still written out.
    EXPECT_EQ(data->GetTaskValidityParametersAsJSON(3, -1, true),
              L"{\"iSec\":3,\"iTask\":-1,\"isValid\":true}");
    EXPECT_EQ(data->GetTaskValidityParametersAsJSON(0, 1, false),
              L"{\"iSec\":0,\"iTask\":1,\"isValid\":false}");

    const std::vector<std::tuple<int, int, const char*>> failures{
        {2, 0, "Section does not exist!"},
        {-1, 0, "Section does not exist!"},
        {0, 2, "Task index out of bounds"}};
    for (const auto& [s, t, text] : failures)
    {
        SCOPED_TRACE(text);
        try
        {
            data->GetSectionAndTaskIndicesAsJSON(s, t);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), text);
        }
    }
    // Kept out of the table because std::out_of_range is a logic_error, which the handler above
    // would not catch.
    EXPECT_THROW(data->GetSectionAndTaskIndicesAsJSON(0, -1), std::out_of_range);
}

} // namespace
