// The bench section as a project of the application logic: EC2 (UK annex), the bench beam of
// C30/37 and B500B, and one load task in the given limit state.
#pragma once

#include "VmData/CSection.h"
#include "bench/BenchSection.h"
#include "logic/PellixApp.h"
#include "model/AnalysisTask.h"

namespace Kavro::Bench
{

/// Makes `app` the bench project; answers the bench task, section 0's task 0.
inline Data::Pellix9::AnalysisTask& MakeBenchProject(PellixApp& app, Data::LoadState state)
{
    Data::CPellixData& data = *app.pData();
    data.SetCodes(KavroString<wchar_t>(L"EC2_GB_04"));
    const int concrete = data.FindMaterial(L"C30/37", MAT_CONCRETE).second;
    const int rebar = data.FindMaterial(L"B500B", MAT_REINFORCEMENT).second;
    Data::CSection geometry(L"bench");
    geometry.AddComponent(BenchBeam(concrete, rebar));
    app.AddSection(geometry);
    app.addTask(0);
    Data::Pellix9::AnalysisTask& task = data.getSection(0).Task(0);
    task.m_action = Data::LOADACTION_LOAD;
    task.m_state = state;
    return task;
}

} // namespace Kavro::Bench
