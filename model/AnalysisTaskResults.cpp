// The results of a task's cases: strength and serviceability results with their per-case
// caches, and the interaction slices of the two-dimensional charts.

#include "model/AnalysisTask.h"

#include "results/AnalysisResult.h"
#include "results/ResultMesh.h"
#include "results/detail/Numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace Kavro::Data::Pellix9
{

namespace
{

// A load with all three components below kZeroLoad is not charted.
using detail::kNaN;
using detail::kZeroLoad;

bool IsZeroLoad(const PellixLoad& load)
{
    return std::abs(load.fx) < kZeroLoad && std::abs(load.myy) < kZeroLoad &&
           std::abs(load.mzz) < kZeroLoad;
}

bool IsFiniteLoad(const PellixLoad& load)
{
    return std::isfinite(load.fx) && std::isfinite(load.myy) && std::isfinite(load.mzz);
}

/// A plane is not finite when the sum of the squares of its components is infinite or NaN.
bool IsFinitePlane(const Deformation& d)
{
    return std::isfinite(d.ex * d.ex + d.kyy * d.kyy + d.kzz * d.kzz);
}

/// How far the failure search of a ray may stop short of a plane at the section's limits that
/// carries a load on that ray, as a share of the load: the precision to which the program finds
/// failure loads.
constexpr double kRaySearchRounding = 1e-3;

/// lround for a value that may be outside what a long holds: none then.
std::optional<long> RoundToLong(double value)
{
    constexpr double kLimit = 9.0e18;
    if (!std::isfinite(value) || std::abs(value) >= kLimit)
        return std::nullopt;
    return std::lround(value);
}

} // namespace

// ---- access to the result ----

AnalysisResult& AnalysisTask::Result() const
{
    if (!m_result)
        throw std::runtime_error("AnalysisTask: the task has no analysis result");
    return *m_result;
}

const ResultMesh& AnalysisTask::UlsMesh() const
{
    const AnalysisResult& result = Result();
    if (!result.m_uls)
        throw std::runtime_error("AnalysisTask: the task has no ULS result mesh");
    return *result.m_uls;
}

const Vec3<double>& AnalysisTask::CaseInput(int caseIndex) const
{
    if (caseIndex < 0 || static_cast<std::size_t>(caseIndex) >= m_cases.size())
        throw std::out_of_range("AnalysisTask: case index out of range");
    return m_cases[static_cast<std::size_t>(caseIndex)].m_input;
}

bool AnalysisTask::HasULSResult() const
{
    return m_result && m_result->m_uls;
}

bool AnalysisTask::HasSLSCrackedResult() const
{
    return m_result && m_result->hasCrackedResult();
}

bool AnalysisTask::HasSLSUncrackedResult() const
{
    return m_result && m_result->hasUnCrackedResult();
}

// ---- strength ----

DetailedIntegrationResult AnalysisTask::GetULSResponse(int caseIndex) const
{
    const Vec3<double>& input = CaseInput(caseIndex);
    const ResultMesh& mesh = UlsMesh();
    if (!IsLoadTask())
    {
        DetailedIntegrationResult response = mesh.Integrate(Deformation(input), false);
        mesh.GetStrengthFailureDetails(response.load, response);
        // A plane at the section's limits whose load lies on the surface is its ray's failure
        // point. Where the failure search of its load's ray stops short of it by the search's
        // precision (a flat stretch of the surface, where far-apart planes give loads a hair
        // apart), the plane is taken as that point. A load farther out lies beyond the capacity
        // on its ray (the axial cap cuts off the planes of nearly uniform compression at their
        // limits): it fails with the utilisation searched.
        const double limit = response.deformationUtilisation;
        if (std::abs(limit - 1.0) <= kLimitRounding && IsBeyondLimit(response.utilisation) &&
            response.utilisation <= 1.0 + kRaySearchRounding)
        {
            response.loadAtFailure = response.load;
            response.deformationAtFailure = response.deformation;
            response.utilisation = 1.0;
        }
        return response;
    }
    DetailedIntegrationResult response = mesh.GetStrengthResponseTo(PellixLoad(input));
    if (response.converged || !(response.utilisation <= 1.0))
        return response;
    // Within the capacity, yet no plane found: where a material law steps (the rectangular
    // stress block carries nothing below its start strain and its full stress above), a band of
    // loads inside the volume is carried by no plane at all. Such a load does not fail; it has
    // no plane, no strains and no stresses, and the factor is the one its capacity was reduced
    // by, that of the failure point on its ray, as the search gives it.
    response.deformation = Deformation(kNaN, kNaN, kNaN);
    response.deformationUtilisation = kNaN;
    response.componentDetails.clear();
    return response;
}

UlSResult AnalysisTask::ULSResult(int caseIndex, bool useCache)
{
    const ResultMesh& mesh = UlsMesh();
    if (useCache)
    {
        std::optional<ULSResultCache> cached;
        {
            const std::lock_guard lock(m_cache_mutex);
            const auto entry = m_uls_cache.find(caseIndex);
            if (entry != m_uls_cache.end())
                cached = entry->second;
        }
        if (cached)
        {
            // A load case's failure point and utilisation are those of its own load, as when it
            // was searched, not those of the load the cached plane carries. They were kept with
            // the plane; found again only where the case's load has changed since.
            DetailedIntegrationResult response = mesh.Integrate(cached->Deformation(), false);
            const PellixLoad load =
                IsLoadTask() ? PellixLoad(CaseInput(caseIndex)) : response.load;
            if (const ULSResultCache::Failure* failure = cached->FailureOf(load))
            {
                response.load = load;
                response.loadAtFailure = failure->loadAtFailure;
                response.deformationAtFailure = failure->deformationAtFailure;
                response.utilisation = failure->utilisation;
                if (IsLoadTask() && std::isfinite(failure->reductionFactor))
                    response.reductionFactor = failure->reductionFactor;
            }
            else
                mesh.GetStrengthFailureDetails(load, response, IsLoadTask());
            return {response, cached->MomentRatio()};
        }
    }

    UlSResult result;
    result.response = GetULSResponse(caseIndex);
    result.momentRatio = mesh.m_volume.CalculateMomentRatio(result.response.load);

    const std::lock_guard lock(m_cache_mutex);
    m_analysed_cases.insert(caseIndex);
    if (!result.response.IsFail() && IsFinitePlane(result.response.deformation))
    {
        const DetailedIntegrationResult& r = result.response;
        m_uls_cache.insert_or_assign(
            caseIndex, ULSResultCache(r.deformation, result.momentRatio,
                                      {r.load, r.loadAtFailure, r.deformationAtFailure,
                                       r.utilisation, r.reductionFactor}));
    }
    return result;
}

// ---- serviceability ----

SlsResponse AnalysisTask::GetSLSResponse(int caseIndex) const
{
    const Vec3<double>& input = CaseInput(caseIndex);
    AnalysisResult& result = Result();
    if (IsLoadTask())
        return result.GetSlsResponse(PellixLoad(input));
    return result.GetSlsResponse(Deformation(input));
}

double AnalysisTask::GetMaxCrackWidth(int caseIndex, const SlsResponse& response) const
{
    AnalysisResult& result = Result();
    SlsDeformation planes;
    if (IsLoadTask())
    {
        planes = result.GetSlsDeformation(response);
    }
    else
    {
        const Deformation plane(CaseInput(caseIndex));
        planes[kSlsCracked] = plane;
        planes[kSlsUncracked] = plane;
    }
    if (!result.m_crackWidthAnalyser)
        return 0.0;
    const auto cracks = result.m_crackWidthAnalyser->CrackResults(planes);
    double width = 0.0;
    for (const auto& [component, list] : cracks)
    {
        for (const Pellix::CCrack& crack : list)
            width = std::max(width, crack.Width(true));
    }
    return width;
}

bool AnalysisTask::DeformationIsOutOfBounds(const SlsDeformation& deformation, bool crackWidths,
                                            bool cracked) const
{
    if (!IsFinitePlane(deformation[kSlsUncracked]))
        return true;
    if (cracked && !IsFinitePlane(deformation[kSlsCracked]))
        return true;
    if (crackWidths && m_result && m_result->m_crackWidthAnalyser &&
        !m_result->m_crackWidthAnalyser->IsDeformationValidForCrackAnalysis(deformation))
        return true;
    return false;
}

bool AnalysisTask::UnansweredLoad(const SlsConvergence& convergence, bool cracked) const
{
    // The plane of a load whose search did not settle is only the search's best try: it carries
    // another load, or lies beyond the strain limits. Read as the case's plane, the uncracked
    // one made a loaded section "uncracked" with no crack width, and the cracked one gave the
    // crack width of another load. A case is answered only where every plane it reads answers
    // its load; otherwise it has no serviceability answer and no width.
    if (!IsLoadTask())
        return false;
    const AnalysisResult& result = Result();
    const bool unanswered[] = {
        cracked && result.m_slsCracked && !convergence[kSlsCracked],
        !convergence[kSlsUncracked],
        cracked && result.m_slsShortTermCracked && !convergence[kSlsShortTermCracked],
        result.m_slsShortTermUncracked && !convergence[kSlsShortTermUncracked]};
    return std::any_of(std::begin(unanswered), std::end(unanswered), [](bool u) { return u; });
}

Pellix9::SLSResult AnalysisTask::SLSResult(int caseIndex, bool crackWidths, bool cracked,
                                           bool useCache)
{
    AnalysisResult& analysisResult = Result();
    Pellix9::SLSResult result;
    if (useCache)
    {
        std::optional<SLSResultCache> cached;
        {
            const std::lock_guard lock(m_cache_mutex);
            const auto entry = m_sls_cache.find(caseIndex);
            if (entry != m_sls_cache.end())
                cached = entry->second;
        }
        if (cached)
        {
            if (DeformationIsOutOfBounds(cached->Deformation(), crackWidths, cracked) ||
                UnansweredLoad(cached->Convergence(), cracked))
            {
                result.outOfBounds = true;
                return result;
            }
            result.responses = analysisResult.GetSlsResponse(*cached).responses;
            result.maxCrackWidth = cached->MaxCrackWidth();
            return result;
        }
    }

    const SlsResponse response = GetSLSResponse(caseIndex);
    result.responses = response.responses;
    const SlsDeformation planes = analysisResult.GetSlsDeformation(response);
    SlsConvergence convergence;
    for (std::size_t slot = 0; slot < 4; ++slot)
        convergence[slot] = response[slot].converged;
    const bool outOfBounds =
        DeformationIsOutOfBounds(planes, crackWidths, cracked) ||
        UnansweredLoad(convergence, cracked);
    const double width =
        (crackWidths && !outOfBounds) ? GetMaxCrackWidth(caseIndex, response) : 0.0;

    {
        const std::lock_guard lock(m_cache_mutex);
        m_sls_cache.insert_or_assign(caseIndex, SLSResultCache(planes, convergence, width));
        m_analysed_cases.insert(caseIndex);
    }
    result.maxCrackWidth = width;
    result.outOfBounds = outOfBounds;
    return result;
}

// ---- caches ----

void AnalysisTask::ClearResultCache()
{
    const std::lock_guard lock(m_cache_mutex);
    m_uls_cache.clear();
    m_sls_cache.clear();
    m_analysed_cases.clear();
}

void AnalysisTask::RemoveKeyFromCache(int caseIndex)
{
    const std::lock_guard lock(m_cache_mutex);
    m_uls_cache.erase(caseIndex);
    m_sls_cache.erase(caseIndex);
    m_analysed_cases.erase(caseIndex);
}

bool AnalysisTask::DoesULSCacheExist(int caseIndex) const
{
    const std::lock_guard lock(m_cache_mutex);
    return m_uls_cache.count(caseIndex) != 0;
}

bool AnalysisTask::DoesSLSCacheExist(int caseIndex) const
{
    const std::lock_guard lock(m_cache_mutex);
    return m_sls_cache.count(caseIndex) != 0;
}

// ---- slices ----

std::optional<PellixLoad> AnalysisTask::GetLoadForAnalysisCase(int caseIndex) const
{
    if (caseIndex < 0 || static_cast<std::size_t>(caseIndex) >= m_cases.size())
        return std::nullopt;
    if (IsLoadTask())
        return PellixLoad(CaseInput(caseIndex));
    std::optional<ULSResultCache> cached;
    {
        const std::lock_guard lock(m_cache_mutex);
        const auto entry = m_uls_cache.find(caseIndex);
        if (entry != m_uls_cache.end())
            cached = entry->second;
    }
    if (!cached)
        return std::nullopt;
    return UlsMesh().Integrate(cached->Deformation(), true).load;
}

std::vector<std::pair<int, PellixLoad>> AnalysisTask::ChartedLoads() const
{
    std::vector<int> indices;
    if (IsLoadTask())
    {
        indices = GetTaskCasesIndices();
    }
    else
    {
        const std::lock_guard lock(m_cache_mutex);
        for (const auto& [index, entry] : m_uls_cache)
            indices.push_back(index);
    }
    return BuildLoadCurve(indices);
}

std::vector<std::pair<int, PellixLoad>>
AnalysisTask::BuildLoadCurve(const std::vector<int>& caseIndices) const
{
    std::vector<std::pair<int, PellixLoad>> points;
    for (const int index : caseIndices)
    {
        const std::optional<PellixLoad> load = GetLoadForAnalysisCase(index);
        if (load && IsFiniteLoad(*load))
            points.emplace_back(index, *load);
    }
    return points;
}

long AnalysisTask::MomentSliceAngle(const double& myy, const double& mzz)
{
    const std::optional<long> rounded =
        RoundToLong(std::atan2(mzz, myy) * 180.0 / std::numbers::pi);
    if (!rounded)
        return 0;
    long angle = *rounded;
    if (angle > 90)
        angle -= 180;
    if (angle <= -90)
        angle += 180;
    return angle;
}

long AnalysisTask::AxialForceSliceIndex(const double& fx) const
{
    const auto [maximum, minimum] = UlsMesh().m_volume.GetOutputRange();
    const double step = (maximum.x - minimum.x) / m_axial_force_slice_count;
    // A volume without axial extent has no slices: the quotient would be 0 / 0.
    if (!(step > 0.0) || !std::isfinite(step))
        return -1;
    return RoundToLong((fx - minimum.x) / step).value_or(-1);
}

void AnalysisTask::CalculateMomentSlices()
{
    std::map<int, std::vector<int>> slices;
    for (const auto& [index, load] : ChartedLoads())
    {
        if (IsZeroLoad(load))
            continue;
        if (std::abs(load.myy) < kZeroLoad && std::abs(load.mzz) < kZeroLoad)
        {
            for (int angle = -90; angle <= 90; ++angle)
                slices[angle].push_back(index);
            continue;
        }
        const int angle = static_cast<int>(MomentSliceAngle(load.myy, load.mzz));
        slices[angle].push_back(index);
        if (angle == 90)
            slices[-90].push_back(index);
    }
    m_moment_slices = std::move(slices);
}

void AnalysisTask::CalculateAxialForceSlices()
{
    std::map<int, std::vector<int>> slices;
    for (const auto& [index, load] : ChartedLoads())
    {
        if (IsZeroLoad(load))
            continue;
        const long slice = AxialForceSliceIndex(load.fx);
        if (slice >= 0 && slice <= m_axial_force_slice_count)
            slices[static_cast<int>(slice)].push_back(index);
    }
    m_axial_force_slices = std::move(slices);
}

void AnalysisTask::Caclulate2DInteractionSlices()
{
    (void)UlsMesh();
    std::map<int, std::vector<int>> momentSlices = std::move(m_moment_slices);
    std::map<int, std::vector<int>> axialSlices = std::move(m_axial_force_slices);
    m_moment_slices.clear();
    m_axial_force_slices.clear();
    try
    {
        CalculateMomentSlices();
        CalculateAxialForceSlices();
    }
    catch (...)
    {
        m_moment_slices = std::move(momentSlices);
        m_axial_force_slices = std::move(axialSlices);
        throw;
    }
}

std::vector<std::pair<int, PellixLoad>> AnalysisTask::CasePointsForAxialForce(double fx) const
{
    const long index = AxialForceSliceIndex(fx);
    if (index < std::numeric_limits<int>::min() || index > std::numeric_limits<int>::max())
        return {};
    const auto slice = m_axial_force_slices.find(static_cast<int>(index));
    if (slice == m_axial_force_slices.end())
        return {};
    return BuildLoadCurve(slice->second);
}

std::vector<std::pair<int, PellixLoad>> AnalysisTask::CasePointsForMomentAngle(double angle) const
{
    const std::optional<long> index = RoundToLong(angle * 180.0 / std::numbers::pi);
    if (!index || *index < std::numeric_limits<int>::min() ||
        *index > std::numeric_limits<int>::max())
        return {};
    const auto slice = m_moment_slices.find(static_cast<int>(*index));
    if (slice == m_moment_slices.end())
        return {};
    return BuildLoadCurve(slice->second);
}

} // namespace Kavro::Data::Pellix9
