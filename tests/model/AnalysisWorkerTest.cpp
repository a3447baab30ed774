// The background analysis pass as the shell runs it, against a document that the UI thread keeps
// editing: what the pause and the queue promise the pass.

#include "model/CPellixData.h"
#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"
#include "support/TestIntegrator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Kavro::Data::CPellixData;
using Kavro::Data::Pellix9::AnalysisCase;
using Kavro::Data::Pellix9::AnalysisResult;
using Kavro::Data::Pellix9::AnalysisTask;
using Kavro::Data::Pellix9::ResultMesh;
using Kavro::Tests::IntegratorOptions;
using Kavro::Tests::TestIntegrator;

using namespace std::chrono_literals;

constexpr auto kWorkerPatience = 60s;

/// What both threads see of the run, and what the worker found wrong.
struct RunState
{
    std::atomic<bool> run{true};
    /// Set by the editor while it holds a pause.
    std::atomic<bool> editing{false};
    std::atomic<int> batchesInsidePause{0};
    std::atomic<int> deletedTasksAnalysed{0};
    std::atomic<int> unresolvedBatches{0};
    std::atomic<int> pauseWaitTimeouts{0};
    std::atomic<int> casesAnalysed{0};
    std::atomic<int> droppedBatches{0};
    std::atomic<int> failures{0};
    std::string firstFailure; // written once, under failureMutex
    std::mutex failureMutex;

    /// GUIDs of deleted tasks, written inside the editor's pause.
    std::mutex deletedMutex;
    std::set<std::string> deleted;

    /// Passes finished so far, for the editor to wait on.
    std::mutex passMutex;
    std::condition_variable passDone;
    int passes = 0;
    bool workerEnded = false;
};

/// Ends the worker's part of the run, so that the editor stops waiting for passes.
void MarkWorkerEnded(RunState& state)
{
    {
        const std::lock_guard lock(state.passMutex);
        state.workerEnded = true;
    }
    state.passDone.notify_all();
}

/// The shell's background thread: take a batch, then run a pass over it that holds the
/// section-and-task mutex shared, waits while paused, drops a batch whose entry was cleared and
/// computes the rest through the task's results.
void Worker(const std::shared_ptr<CPellixData>& data, RunState& state)
{
    try
    {
        while (state.run)
        {
            bool empty = false;
            {
                const std::shared_lock lock(CPellixData::m_cases_queue_mutex);
                empty = data->m_cases_queue.empty();
            }
            if (empty)
            {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            const auto batch =
                data->PopulateSubCasesIndices(CPellixData::LogicalThreadCountForCaseAnalysis());

            std::shared_lock pass(CPellixData::m_section_task_mutex);
            if (!CPellixData::m_case_analysis_condition.wait_for(
                    pass, kWorkerPatience,
                    [] { return CPellixData::m_continue_case_analysis.load(); }))
            {
                ++state.pauseWaitTimeouts;
                break;
            }
            bool queued = false;
            {
                const std::shared_lock lock(CPellixData::m_cases_queue_mutex);
                queued = data->m_cases_queue.count(batch.first) > 0;
            }
            if (queued && !batch.second.empty())
            {
                if (state.editing)
                    ++state.batchesInsidePause;
                {
                    const std::lock_guard lock(state.deletedMutex);
                    if (state.deleted.count(batch.first) > 0)
                        ++state.deletedTasksAnalysed;
                }
                if (!data->DoesTaskGuidExist(batch.first))
                    ++state.unresolvedBatches;
                else
                {
                    const auto [s, t] = data->SectionTaskReference(batch.first);
                    AnalysisTask& task = data->Task(s, t);
                    if (task.m_result)
                    {
                        for (int c : batch.second)
                        {
                            if (c < 0 || static_cast<std::size_t>(c) >= task.m_cases.size())
                                continue;
                            task.ULSResult(c, false);
                            ++state.casesAnalysed;
                        }
                        if (state.editing)
                            ++state.batchesInsidePause;
                        const std::unique_lock lock(CPellixData::m_cases_queue_mutex);
                        data->m_last_analysed_cases = batch;
                    }
                    else
                        ++state.droppedBatches;
                }
            }
            else
                ++state.droppedBatches;
            pass.unlock();
            {
                const std::lock_guard lock(state.passMutex);
                ++state.passes;
            }
            state.passDone.notify_all();
        }
    }
    catch (const std::exception& error)
    {
        const std::lock_guard lock(state.failureMutex);
        if (state.failures++ == 0)
            state.firstFailure = error.what();
    }
    MarkWorkerEnded(state);
}

class AnalysisWorker : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        IntegratorOptions options;
        options.refinementPoints = 60;
        auto result = std::make_shared<AnalysisResult>();
        result->m_uls = std::make_shared<ResultMesh>(
            TestIntegrator::Rectangle(0.3, 0.5, {}, options).release());
        s_result = std::move(result);
    }
    static void TearDownTestSuite() { s_result.reset(); }

    /// A task of `cases` loads well inside the rectangle's strength, sharing the solved result.
    static void FillTask(AnalysisTask& task, int cases)
    {
        for (int c = 0; c < cases; ++c)
            task.addCase(
                AnalysisCase(Vec3<double>(-1e5 * (1 + c % 5), 2e4 * (c % 4), 1e4 * (c % 3))));
        task.m_result = s_result;
    }
    static void AddSection(CPellixData& data, int tasks, int cases)
    {
        auto& section = data.AddSection();
        for (int t = 0; t < tasks; ++t)
            FillTask(section.AddTask(), cases);
    }

    static inline std::shared_ptr<AnalysisResult> s_result;
};

/// Waits (with a deadline) until the worker has finished `count` more passes; false on timeout.
bool WaitForPasses(RunState& state, int count)
{
    std::unique_lock lock(state.passMutex);
    const int target = state.passes + count;
    return state.passDone.wait_for(lock, kWorkerPatience,
                                   [&] { return state.passes >= target || state.workerEnded; }) &&
           !state.workerEnded;
}

/// Runs `body` with the worker paused, flagging the pause for the worker's checks.
template <class Body> void Paused(RunState& state, Body body)
{
    const AnalysisCasePauser pause;
    state.editing = true;
    body();
    // Long enough for a pass that was let in by mistake to be seen running inside the pause.
    std::this_thread::sleep_for(2ms);
    state.editing = false;
}

TEST_F(AnalysisWorker, PassesNeverOverlapEditsAndSkipDeletedTasks)
{
    constexpr int kTasks = 3;
    constexpr int kCases = 12;
    auto data = std::make_shared<CPellixData>();
    for (int s = 0; s < 3; ++s)
        AddSection(*data, kTasks, kCases);
    auto state = std::make_shared<RunState>();

    std::promise<void> workerEnded;
    auto workerFuture = workerEnded.get_future();
    std::thread worker(
        [data, state, ended = std::move(workerEnded)]() mutable
        {
            Worker(data, *state);
            ended.set_value();
        });

    std::promise<void> editorEnded;
    auto editorFuture = editorEnded.get_future();
    std::thread editor(
        [data, state, ended = std::move(editorEnded)]() mutable
        {
            CPellixData& doc = *data;
            RunState& run = *state;
            try
            {
                for (int round = 0; round < 24 && run.failures == 0; ++round)
                {
                    const int sections = doc.NumSections();
                    for (int s = 0; s < sections; ++s)
                    {
                        const int tasks = static_cast<int>(doc.Section(s).Tasks().size());
                        for (int t = 0; t < tasks; ++t)
                            doc.QueueCasesToAnalyse(
                                s, t,
                                (round + s + t) % 2 == 0
                                    ? std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}
                                    : std::vector<int>{round % kCases});
                    }
                    if (!WaitForPasses(run, 2))
                        throw std::runtime_error("the worker made no progress");

                    const int s = round % doc.NumSections();
                    const int tasks = static_cast<int>(doc.Section(s).Tasks().size());
                    const int t = round % tasks;
                    switch (round % 6)
                    {
                    case 0: // an edit of a case
                        Paused(run,
                               [&]
                               {
                                   AnalysisTask& task = doc.Task(s, t);
                                   task.m_cases[0].m_input = Vec3<double>(-2e5, 1e4 * round, 0.0);
                                   task.ClearResultCache();
                               });
                        break;
                    case 1: // results dropped, then solved again
                        doc.ClearTaskResults(s, t);
                        Paused(run, [&] { doc.Task(s, t).m_result = s_result; });
                        break;
                    case 2: // a task deleted, as the facade deletes one, and another added
                        doc.ClearTaskCasesFromAnalysisQueue(s, t, true);
                        Paused(run,
                               [&]
                               {
                                   {
                                       const std::lock_guard lock(run.deletedMutex);
                                       run.deleted.insert(doc.Task(s, t).GUID());
                                   }
                                   doc.getSection(s).DeleteTask(t);
                                   doc.RequeueLastAnalysedCases(s, t);
                                   FillTask(doc.getSection(s).AddTask(), kCases);
                               });
                        break;
                    case 3: // a section deleted, as the shell asks for it, and another added
                        doc.ClearSectionCasesFromAnalysisQueue(s, true);
                        Paused(run,
                               [&]
                               {
                                   {
                                       const std::lock_guard lock(run.deletedMutex);
                                       for (const AnalysisTask& task : doc.Section(s).Tasks())
                                           run.deleted.insert(task.GUID());
                                   }
                                   doc.DeleteSection(s);
                                   doc.RequeueLastAnalysedCases(s);
                                   AddSection(doc, kTasks, kCases);
                               });
                        break;
                    case 4:
                        doc.ClearSectionCasesFromAnalysisQueue(s, round % 4 == 0);
                        doc.RemoveCasesFromAnalysisQueue(s, t, {0, 1, 2});
                        break;
                    default:
                        doc.ClearAllCasesFromAnalysisQueue();
                        break;
                    }
                }

                // Finally every case of every task is asked for, and the worker must drain the
                // queue.
                for (int s = 0; s < doc.NumSections(); ++s)
                    for (int t = 0; t < static_cast<int>(doc.Section(s).Tasks().size()); ++t)
                        doc.QueueCasesToAnalyse(s, t, doc.Task(s, t).GetTaskCasesIndices());
                const auto deadline = std::chrono::steady_clock::now() + kWorkerPatience;
                for (;;)
                {
                    {
                        const std::shared_lock lock(CPellixData::m_cases_queue_mutex);
                        if (doc.m_cases_queue.empty())
                            break;
                    }
                    if (std::chrono::steady_clock::now() > deadline)
                        throw std::runtime_error("the queue was not drained");
                    WaitForPasses(run, 1);
                }
            }
            catch (const std::exception& error)
            {
                const std::lock_guard lock(run.failureMutex);
                if (run.failures++ == 0)
                    run.firstFailure = error.what();
            }
            ended.set_value();
        });

    const bool editorFinished =
        editorFuture.wait_for(kWorkerPatience * 2) == std::future_status::ready;
    state->run = false;
    const bool workerFinished = workerFuture.wait_for(kWorkerPatience) == std::future_status::ready;
    if (!editorFinished || !workerFinished)
    {
        // A deadlock: the threads cannot be joined, and the process-wide locks they hold would
        // block every later test.
        std::fprintf(stderr, "AnalysisWorker: deadlock (editor %s, worker %s)\n",
                     editorFinished ? "ended" : "stuck", workerFinished ? "ended" : "stuck");
        std::_Exit(EXIT_FAILURE);
    }
    editor.join();
    worker.join();

    EXPECT_EQ(state->failures, 0) << state->firstFailure;
    EXPECT_EQ(state->batchesInsidePause, 0);
    EXPECT_EQ(state->deletedTasksAnalysed, 0);
    EXPECT_EQ(state->unresolvedBatches, 0);
    EXPECT_EQ(state->pauseWaitTimeouts, 0);
    EXPECT_GT(state->casesAnalysed, 0);
    EXPECT_TRUE(CPellixData::m_continue_case_analysis);

    // Every case of every remaining task was analysed in the final drain.
    for (int s = 0; s < data->NumSections(); ++s)
        for (int t = 0; t < static_cast<int>(data->Section(s).Tasks().size()); ++t)
            for (int c : data->Task(s, t).GetTaskCasesIndices())
                EXPECT_TRUE(data->Task(s, t).IsCaseAnalysed(c)) << s << ", " << t << ", " << c;
}

} // namespace
