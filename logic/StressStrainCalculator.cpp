/*
 * Converts strain planes into strains and stresses at the polygon vertices and bars of a section,
 * for strength and serviceability. Values follow one path: the plane gives a strain at the point,
 * prestrain is brought in, and StressOf reads the stress from a material curve, tension positive.
 * The Add methods store individual records in the case details, while the Compute methods feed the
 * same kind of values into summaries. Serviceability first goes through SlsContexts, which pairs
 * each included component with its uncracked and cracked records, so that both outputs work from
 * the same selection.
 */
#include "logic/StressStrainCalculator.h"

#include "VmData/CPolygon.h"
#include "VmData/CSecComp.h"

#include <limits>

namespace Kavro
{

using Data::CBar;
using Data::CSecComp;
using Data::Pellix9::AnalysisTask;
using Data::Pellix9::BarSLSResult;
using Data::Pellix9::BarULSResult;
using Data::Pellix9::CaseSLSDetails;
using Data::Pellix9::CaseULSDetails;
using Data::Pellix9::Deformation;
using Data::Pellix9::DetailedIntegrationResult;
using Data::Pellix9::PellixSection;
using Data::Pellix9::PointSLSResult;
using Data::Pellix9::PointULSResult;
using Data::Pellix9::SlsResponse;
using Data::Pellix9::SlsStressStrainSummary;
using Data::Pellix9::StressStrainSummary;

namespace
{

// Marks a serviceability value that was not computed. Being infinite, it differs from any finite
// result, zero included, so a missing cracked strain cannot pass for an unstrained point.
constexpr double kUnset = std::numeric_limits<double>::infinity();

/// Tension-positive stress of a tension-positive strain on a compression-positive curve.
double StressOf(const Data::Design::CMatCurveParam& curve, double strain)
{
    // Both signs flip: a tensile strain of 0.001 is looked up at -0.001, and a curve value of -200
    // there comes back as 200. Without the inner minus the wrong branch of the curve would be
    // read; without the outer one the stress would have the wrong sign.
    return -curve.Stress(-strain);
}

// Visits the polygons in turn, each in its stored vertex order, so records appended by a visitor
// follow that order. The strain is a plane over the section, so its extremes within a polygon fall
// at these vertices.
template <class Visit> void ForEachVertex(const CSecComp& component, Visit visit)
{
    for (const Data::CPolygon& polygon : component.Polygons(0.0))
        for (int j = 0; j < polygon.NumPoint(); ++j)
            visit(polygon.Point(j));
}

// Null means that the component has no concrete; a concrete component without bars gives an empty
// list instead. The pointer refers into the component, which must outlive it.
const std::vector<CBar>* BarsOf(const CSecComp& component)
{
    return component.ConcreteExist() ? &component.Concrete().Bars() : nullptr;
}

} // namespace

StressStrainCalculator::StressStrainCalculator(const Data::CPellixData& data) : m_data(data) {}

// iGrade is looked up among the materials of the given type only, so grade and type must come from
// the same component.
std::pair<KavroString<wchar_t>, KavroString<wchar_t>>
StressStrainCalculator::GetGradeAndType(int iGrade, int type) const
{
    if (type == MAT_CONCRETE)
        return {m_data.ConcreteMaterial(iGrade).Name(), L"concrete"};
    if (type == MAT_STEEL)
        return {m_data.SteelMaterial(iGrade).Name(), L"steel"};
    // Any type that is neither concrete nor steel ends up here.
    return {m_data.FrpMaterial(iGrade).Name(), L"FRP"};
}

// Returns the preload of a bar as a strain with tension negative, the reverse of the plane
// strains: a PRELOAD_STRAIN of 0.004 gives -0.004. BarStrainWithPrestrain relies on this sign when
// it subtracts the value.
double StressStrainCalculator::BarPreStrain(const CBar& bar, Data::LoadState loadState) const
{
    const Data::Preload& preload = bar.GetPreload();
    // Negated because the curves are compression-positive.
    const double value = -preload.value;
    switch (preload.kind)
    {
    case Data::PRELOAD_STRESS:
        return m_data.ReinforcementMaterial(bar.Grade()).Curve(loadState).Strain(value);
    // The force becomes a stress first: a preload of 100 on an area of 0.5 asks the curve for the
    // strain at -200. The area must not be zero.
    case Data::PRELOAD_FORCE:
        return m_data.ReinforcementMaterial(bar.Grade())
            .Curve(loadState)
            .Strain(value / bar.Area());
    case Data::PRELOAD_STRAIN:
        return value;
    default:
        return 0.0;
    }
}

// Tension-positive strain at a point of the component's own material. A component prestrain is
// added whenever the task lists one for iComp, including one marked concrete-only, which the bars
// leave out.
double StressStrainCalculator::PointStrainWithPrestrain(const Deformation& deformation,
                                                        const Vec2<double>& point,
                                                        const AnalysisTask& task, int iComp,
                                                        const ComponentDetails& componentDetails)
{
    double strain = deformation.StrainAt(point);
    if (task.m_preload.componentPrestrains.count(iComp) != 0)
        strain += componentDetails.prestrain.StrainAt(point);
    return strain;
}

// Tension-positive strain of a bar, its preload included. With 0.001 from the plane and a
// PRELOAD_STRAIN of 0.005 the result is 0.001 - (-0.005) = 0.006.
double StressStrainCalculator::BarStrainWithPrestrain(
    const CBar& bar, const Deformation& deformation, Data::LoadState loadState,
    const AnalysisTask& task, int iComp, const ComponentDetails& componentDetails) const
{
    double strain = deformation.StrainAt(bar.Position()) - BarPreStrain(bar, loadState);
    const auto preload = task.m_preload.componentPrestrains.find(iComp);
    // A prestrain marked concrete-only acts on the vertices but not on the bars, so it is skipped
    // here.
    if (preload != task.m_preload.componentPrestrains.end() &&
        !preload->second.isConcreteOnlyStrain)
        strain += componentDetails.prestrain.StrainAt(bar.Position());
    return strain;
}

// Either of the two tension models at serviceability calls for cracked values. SlsContexts and
// ComputeSlsSummary both ask this method, which keeps their choices in step.
bool StressStrainCalculator::ShouldCalculateCracked(const PellixSection& section, int iTask) const
{
    return m_data.HasMaterialModel(section, iTask, Data::LOADSTATE_SLS,
                                   Data::MATMODEL_BS8110_PT2) ||
           m_data.HasMaterialModel(section, iTask, Data::LOADSTATE_SLS,
                                   Data::MATMODEL_INTERPOLATED);
}

// Strength ---------------------------------------------------------------------------------------

void StressStrainCalculator::AddUlsPointResults(const PellixSection& section,
                                                CaseULSDetails& details,
                                                const DetailedIntegrationResult& result,
                                                const AnalysisTask& task) const
{
    for (int i = 0; i < section.m_section.NumComponent(); ++i)
    {
        if (!task.IncludesComponent(i))
            continue;
        // An included component must have an entry here, otherwise at() throws; the serviceability
        // side uses find and tolerates a gap.
        const ComponentDetails& cd = result.componentDetails.at(i);
        // The component as it was integrated: cut by the other included components, with the
        // bars placed for that section.
        const CSecComp& component = cd.component;
        const auto [grade, word] =
            GetGradeAndType(component.MaterialGrade(), component.MaterialType());

        // Records are appended, so a second run on the same details would double them.
        std::vector<PointULSResult>& points = details.pointResults[i];
        ForEachVertex(
            component,
            [&](const Vec2<double>& vertex)
            {
                // The plane is taken from details, which the caller must have filled;
                // ComputeUlsSummary reads it from result.
                const double strain =
                    PointStrainWithPrestrain(details.deformation, vertex, task, i, cd);
                points.push_back({vertex, strain, StressOf(cd.materialCurve, strain), grade, word});
            });

        const std::vector<CBar>* bars = BarsOf(component);
        if (bars == nullptr)
            continue;
        std::vector<BarULSResult>& barResults = details.barResults[i];
        for (std::size_t j = 0; j < bars->size(); ++j)
        {
            const CBar& bar = (*bars)[j];
            const Data::Design::CMat& barGrade = m_data.ReinforcementMaterial(bar.Grade());
            BarULSResult record;
            // Index in this component's own bar list, so the numbering restarts at 0 for each
            // component.
            record.barRef = static_cast<int>(j);
            record.position = bar.Position();
            record.strain =
                BarStrainWithPrestrain(bar, details.deformation, Data::LOADSTATE_ULS, task, i, cd);
            record.stress = StressOf(barGrade.Curve(Data::LOADSTATE_ULS), record.strain);
            // Tension positive like the stress: an area of 500 at a stress of 400 gives 200000.
            record.force = bar.Area() * record.stress;
            record.grade = barGrade.Name();
            barResults.push_back(std::move(record));
        }
    }
}

// Walks the vertices and bars itself, so it does not depend on AddUlsPointResults having run.
void StressStrainCalculator::ComputeUlsSummary(const PellixSection& section,
                                               CaseULSDetails& details,
                                               const DetailedIntegrationResult& result,
                                               const AnalysisTask& task) const
{
    StressStrainSummary summary;
    for (int i = 0; i < section.m_section.NumComponent(); ++i)
    {
        if (!task.IncludesComponent(i))
            continue;
        const ComponentDetails& cd = result.componentDetails.at(i);
        const CSecComp& component = cd.component;
        // Only concrete reports as concrete: a steel or FRP part's stresses are not the
        // concrete's.
        if (component.MaterialType() == MAT_CONCRETE)
            ForEachVertex(component,
                          [&](const Vec2<double>& vertex)
                          {
                              const double strain =
                                  PointStrainWithPrestrain(result.deformation, vertex, task, i, cd);
                              summary.UpdateConcrete(StressOf(cd.materialCurve, strain), strain);
                          });
        if (const std::vector<CBar>* bars = BarsOf(component))
            for (const CBar& bar : *bars)
            {
                const double strain = BarStrainWithPrestrain(bar, result.deformation,
                                                             Data::LOADSTATE_ULS, task, i, cd);
                summary.UpdateRebar(
                    StressOf(m_data.ReinforcementMaterial(bar.Grade()).Curve(Data::LOADSTATE_ULS),
                             strain),
                    strain);
            }
    }
    // Replaces any earlier summary; if the task includes no component, a default one is stored.
    details.stressStrainSummary = summary;
}

// Serviceability ---------------------------------------------------------------------------------

std::vector<StressStrainCalculator::SlsContext>
StressStrainCalculator::SlsContexts(const PellixSection& section, int iTask,
                                    const SlsResponse& response) const
{
    // The contexts keep pointers to this task and to response, so both must stay in place for as
    // long as the contexts are used.
    const AnalysisTask& task = section.Tasks().at(static_cast<std::size_t>(iTask));
    const bool cracked = ShouldCalculateCracked(section, iTask);
    const auto& uncrackedMap = response[Data::Pellix9::kSlsUncracked].componentDetails;
    const auto& crackedMap = response[Data::Pellix9::kSlsCracked].componentDetails;

    std::vector<SlsContext> contexts;
    for (int i = 0; i < section.m_section.NumComponent(); ++i)
    {
        if (!task.IncludesComponent(i))
            continue;
        SlsContext context;
        context.response = &response;
        context.task = &task;
        context.index = i;
        context.calculateCracked = cracked;
        // A component missing from a map leaves that side empty, and the methods that read the
        // context then skip it.
        if (const auto found = uncrackedMap.find(i); found != uncrackedMap.end())
            context.uncracked = found->second;
        if (const auto found = crackedMap.find(i); found != crackedMap.end())
        {
            if (cracked)
                context.cracked = found->second;
            else if (context.uncracked)
                context.cracked = context.uncracked;
        }
        // The geometry of the cracked record is preferred when cracked values are wanted, with the
        // uncracked one as fallback. A component with neither record gets no context, so component
        // is never null in the returned list.
        if (cracked && context.cracked)
            context.component = &context.cracked->component.get();
        else if (context.uncracked)
            context.component = &context.uncracked->component.get();
        else
            continue;
        // The component lives in the storage its records share, not in the context: moving
        // the context leaves the pointer good.
        contexts.push_back(std::move(context));
    }
    return contexts;
}

// Stores one record per vertex; the half whose response has no record for this component stays at
// kUnset.
void StressStrainCalculator::AddSlsComponentPointResults(const SlsContext& context,
                                                         CaseSLSDetails& details) const
{
    const auto [grade, word] =
        GetGradeAndType(context.component->MaterialGrade(), context.component->MaterialType());
    const SlsResponse& response = *context.response;
    std::vector<PointSLSResult> points;
    ForEachVertex(*context.component,
                  [&](const Vec2<double>& vertex)
                  {
                      PointSLSResult record{vertex, kUnset, kUnset, kUnset, kUnset, grade, word};
                      if (context.uncracked)
                      {
                          record.strainUncracked = PointStrainWithPrestrain(
                              response[Data::Pellix9::kSlsUncracked].deformation, vertex,
                              *context.task, context.index, *context.uncracked);
                          record.stressUncracked =
                              StressOf(context.uncracked->materialCurve, record.strainUncracked);
                      }
                      // Both tests matter: without a cracked calculation the context can still
                      // carry a cracked record, a copy of the uncracked one, which must not be
                      // reported as a cracked value.
                      if (context.calculateCracked && context.cracked)
                      {
                          record.strainCracked = PointStrainWithPrestrain(
                              response[Data::Pellix9::kSlsCracked].deformation, vertex,
                              *context.task, context.index, *context.cracked);
                          record.stressCracked =
                              StressOf(context.cracked->materialCurve, record.strainCracked);
                      }
                      points.push_back(std::move(record));
                  });
    // Assignment replaces an earlier list, unlike the strength version, which appends.
    details.pointResults[context.index] = std::move(points);
}

// A component without concrete gets no entry in barResults, whereas a concrete one without bars
// gets an empty list.
void StressStrainCalculator::AddSlsComponentBarResults(const SlsContext& context,
                                                       CaseSLSDetails& details) const
{
    const std::vector<CBar>* bars = BarsOf(*context.component);
    if (bars == nullptr)
        return;
    const SlsResponse& response = *context.response;
    std::vector<BarSLSResult> records;
    for (std::size_t j = 0; j < bars->size(); ++j)
    {
        const CBar& bar = (*bars)[j];
        const Data::Design::CMat& barGrade = m_data.ReinforcementMaterial(bar.Grade());
        // One curve serves both responses, so the uncracked and cracked stresses of a bar differ
        // only through their strains.
        const Data::Design::CMatCurveParam& curve = barGrade.Curve(Data::LOADSTATE_SLS);
        BarSLSResult record{
            static_cast<int>(j), bar.Position(), kUnset, kUnset, kUnset, kUnset, kUnset, kUnset,
            barGrade.Name()};
        if (context.uncracked)
        {
            record.strainUncracked = BarStrainWithPrestrain(
                bar, response[Data::Pellix9::kSlsUncracked].deformation, Data::LOADSTATE_SLS,
                *context.task, context.index, *context.uncracked);
            record.stressUncracked = StressOf(curve, record.strainUncracked);
            record.forceUncracked = bar.Area() * record.stressUncracked;
        }
        if (context.calculateCracked && context.cracked)
        {
            record.strainCracked = BarStrainWithPrestrain(
                bar, response[Data::Pellix9::kSlsCracked].deformation, Data::LOADSTATE_SLS,
                *context.task, context.index, *context.cracked);
            record.stressCracked = StressOf(curve, record.strainCracked);
            record.forceCracked = bar.Area() * record.stressCracked;
        }
        records.push_back(std::move(record));
    }
    details.barResults[context.index] = std::move(records);
}

void StressStrainCalculator::UpdateSlsConcreteSummary(const SlsContext& context,
                                                      SlsStressStrainSummary& summary) const
{
    // Steel and FRP vertices stay out of the concrete figures, as in the strength summary.
    if (context.component->MaterialType() != MAT_CONCRETE)
        return;
    const SlsResponse& response = *context.response;
    ForEachVertex(*context.component,
                  [&](const Vec2<double>& vertex)
                  {
                      if (context.uncracked)
                      {
                          const double strain = PointStrainWithPrestrain(
                              response[Data::Pellix9::kSlsUncracked].deformation, vertex,
                              *context.task, context.index, *context.uncracked);
                          summary.uncracked.UpdateConcrete(
                              StressOf(context.uncracked->materialCurve, strain), strain);
                      }
                      // summary.cracked exists only if ComputeSlsSummary created it, so it is
                      // tested before it is dereferenced.
                      if (context.calculateCracked && context.cracked && summary.cracked)
                      {
                          const double strain = PointStrainWithPrestrain(
                              response[Data::Pellix9::kSlsCracked].deformation, vertex,
                              *context.task, context.index, *context.cracked);
                          summary.cracked->UpdateConcrete(
                              StressOf(context.cracked->materialCurve, strain), strain);
                      }
                  });
}

// Uses the same strains and curves as AddSlsComponentBarResults; a change to one has to be made in
// the other, or the summary and the bar records will disagree.
void StressStrainCalculator::UpdateSlsRebarSummary(const SlsContext& context,
                                                   SlsStressStrainSummary& summary) const
{
    const std::vector<CBar>* bars = BarsOf(*context.component);
    if (bars == nullptr)
        return;
    const SlsResponse& response = *context.response;
    for (const CBar& bar : *bars)
    {
        const Data::Design::CMatCurveParam& curve =
            m_data.ReinforcementMaterial(bar.Grade()).Curve(Data::LOADSTATE_SLS);
        if (context.uncracked)
        {
            const double strain = BarStrainWithPrestrain(
                bar, response[Data::Pellix9::kSlsUncracked].deformation, Data::LOADSTATE_SLS,
                *context.task, context.index, *context.uncracked);
            summary.uncracked.UpdateRebar(StressOf(curve, strain), strain);
        }
        if (context.calculateCracked && context.cracked && summary.cracked)
        {
            const double strain = BarStrainWithPrestrain(
                bar, response[Data::Pellix9::kSlsCracked].deformation, Data::LOADSTATE_SLS,
                *context.task, context.index, *context.cracked);
            summary.cracked->UpdateRebar(StressOf(curve, strain), strain);
        }
    }
}

// Looks the section up in the document; for a detached copy, call the overload that takes the
// section itself.
void StressStrainCalculator::AddSlsPointResults(int iSec, int iTask, const SlsResponse& response,
                                                CaseSLSDetails& details) const
{
    AddSlsPointResults(m_data.getSection(iSec), iTask, response, details);
}

void StressStrainCalculator::AddSlsPointResults(const PellixSection& section, int iTask,
                                                const SlsResponse& response,
                                                CaseSLSDetails& details) const
{
    for (const SlsContext& context : SlsContexts(section, iTask, response))
    {
        AddSlsComponentPointResults(context, details);
        AddSlsComponentBarResults(context, details);
    }
}

void StressStrainCalculator::ComputeSlsSummary(int iSec, int iTask, const SlsResponse& response,
                                               CaseSLSDetails& details) const
{
    ComputeSlsSummary(m_data.getSection(iSec), iTask, response, details);
}

// Builds the summary from the response alone, so AddSlsPointResults need not have run.
void StressStrainCalculator::ComputeSlsSummary(const PellixSection& section, int iTask,
                                               const SlsResponse& response,
                                               CaseSLSDetails& details) const
{
    SlsStressStrainSummary summary;
    // An empty optional tells a reader that the task has no cracked values, which default numbers
    // would not show. It must be filled before the loop, because the update methods skip a missing
    // one.
    if (ShouldCalculateCracked(section, iTask))
        summary.cracked = StressStrainSummary();
    for (const SlsContext& context : SlsContexts(section, iTask, response))
    {
        UpdateSlsConcreteSummary(context, summary);
        UpdateSlsRebarSummary(context, summary);
    }
    details.slsStressStrainSummary = summary;
}

} // namespace Kavro
