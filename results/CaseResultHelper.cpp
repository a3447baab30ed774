/*
 * Builds case results by plain arithmetic: a case factor, a component factor and a running index
 * are multiplied and then scaled for each field. The ULS and SLS generators take the same path,
 * setting the case-wide values first and then looping over the components to fill a point list and
 * a bar list for each. The SLS generator also calls the crack generator, which gives the same
 * cracks when called directly. The generators read the counts and the bar flag but change no
 * member, so a setter affects later calls only.
 */
#include "results/CaseResultHelper.h"

namespace Kavro::Data::Pellix9
{

namespace
{

PellixLoad LoadOf(double v)
{
    return PellixLoad(Vec3<double>(v, v, v));
}

Deformation PlaneOf(double v)
{
    return {v, v, v};
}

} // namespace

CaseResultHelper::CaseResultHelper(int componentCountValue, int stressResultCountPerComponentValue,
                                   int crackResultCountPerComponentValue,
                                   bool barsOnEvenComponentsOnlyValue)
    : componentCount(componentCountValue),
      stressResultCountPerComponent(stressResultCountPerComponentValue),
      crackResultCountPerComponent(crackResultCountPerComponentValue),
      barsOnEvenComponentsOnly(barsOnEvenComponentsOnlyValue)
{
}

CaseULSDetails CaseResultHelper::GenerateDummyULSResult(int caseIndex) const
{
    // Adding 1 keeps case 0 from giving all zeros, and the double literal makes the products below
    // floating point.
    const double b = caseIndex + 1.0;
    CaseULSDetails details;
    details.load = LoadOf(1100.0 * b);
    details.loadAtFailure = LoadOf(100000.0);
    details.deformation = PlaneOf(0.1 * b);
    details.deformationAtFailure = PlaneOf(1000.0 * b);
    details.utilisation = 0.01 * b;
    details.deformationUtilisation = 0.009 * b;
    // Cases 2, 5, 8 and so on get false, so a run of three or more consecutive cases contains both
    // outcomes.
    details.status = (caseIndex + 1) % 3 != 0;
    details.momentRatio = 0.1 * b;
    for (int i = 0; i < componentCount; ++i)
    {
        const double n = i + 1.0;
        // Even refers to the zero-based index: with the flag set, components 0 and 2 get bars and
        // component 1 gets none.
        const bool withBars = !(barsOnEvenComponentsOnly && i % 2 != 0);
        // Taking the references before the inner loop creates both map entries, even if no point
        // or bar follows.
        auto& points = details.pointResults[i];
        auto& bars = details.barResults[i];
        for (int j = 1; j <= stressResultCountPerComponent; ++j)
        {
            // For case 1, component 2 and j = 4 this is 4 * 3 * 2 = 24, so the position is (0.24,
            // 0.24) and the point stress 242400.
            const double jnb = j * n * b;
            const double p = 0.01 * jnb;
            PointULSResult point;
            point.position = Vec2<double>(p, p);
            point.strain = 0.001 * jnb;
            point.stress = 10100.0 * jnb;
            point.grade = L"Dummy Grade";
            point.type = L"Dummy Type";
            points.push_back(std::move(point));
            // The point is already stored here, so a component without bars still has its full
            // point list.
            if (!withBars)
                continue;
            BarULSResult bar;
            bar.barRef = j + 1;
            bar.position = Vec2<double>(p, p);
            bar.strain = 10100.0 * jnb;
            bar.stress = 0.001 * jnb;
            bar.force = 0.001 * jnb;
            bar.grade = L"Bar Grade";
            bars.push_back(std::move(bar));
        }
    }
    return details;
}

CaseSLSDetails CaseResultHelper::GenerateDummySLSResult(int caseIndex) const
{
    const double b = caseIndex + 1.0;
    CaseSLSDetails details;
    details.load = LoadOf(2100.0 * b);
    details.deformation = PlaneOf(0.22 * b);
    details.responseDeformations[kSlsCracked] = PlaneOf(0.22 * b);
    details.responseDeformations[kSlsUncracked] = PlaneOf(0.1 * b);
    // Both loads repeat the case load, so 2100 * b has to be changed in one place only.
    details.loadCracked = details.load;
    details.loadUncracked = details.load;
    details.interpolatedStrain = PlaneOf(0.1 * b);
    details.stiffness = Stiffness(200.01 * b, 200.01 * b, 200.01 * b);
    // Set independently of the crack list: case 0 has 0.009 here, while its first crack has width
    // 0.1.
    details.maxCrackWidth = 0.009 * b;
    details.cracked = (caseIndex + 1) % 5 != 0;
    // Passing the same case index gives the cracks the same factor b; their number per component
    // follows the crack count, not the stress count.
    details.crackResults = GenerateDummyCrackResults(caseIndex);
    for (int i = 0; i < componentCount; ++i)
    {
        const double n = i + 1.0;
        const bool withBars = !(barsOnEvenComponentsOnly && i % 2 != 0);
        auto& points = details.pointResults[i];
        auto& bars = details.barResults[i];
        for (int j = 1; j <= stressResultCountPerComponent; ++j)
        {
            const double jnb = j * n * b;
            const double p = 0.01 * jnb;
            PointSLSResult point;
            point.position = Vec2<double>(p, p);
            point.strainUncracked = jnb;
            point.strainCracked = 0.5 * jnb;
            point.stressUncracked = 20100.0 * jnb;
            point.stressCracked = 10100.0 * jnb;
            point.grade = L"Dummy Grade";
            point.type = L"Dummy Type";
            if (withBars)
            {
                BarSLSResult bar;
                bar.barRef = j + 1;
                bar.position = point.position;
                bar.strainUncracked = point.strainUncracked;
                bar.strainCracked = point.strainCracked;
                bar.stressUncracked = point.stressUncracked;
                bar.stressCracked = point.stressCracked;
                bar.forceUncracked = point.stressUncracked;
                bar.forceCracked = point.stressCracked;
                bar.grade = L"Bar Grade";
                bars.push_back(std::move(bar));
            }
            // Moved only after the bar has been filled, because the bar copies its position,
            // strains and stresses from the point.
            points.push_back(std::move(point));
        }
    }
    return details;
}

std::map<int, std::vector<Pellix::CCrack>>
CaseResultHelper::GenerateDummyCrackResults(int caseIndex) const
{
    const double b = caseIndex + 1.0;
    std::map<int, std::vector<Pellix::CCrack>> cracks;
    for (int i = 0; i < componentCount; ++i)
    {
        const double n = i + 1.0;
        // Creates the component's entry before any crack exists, so a crack count of zero yields
        // an empty list, not a missing key.
        auto& list = cracks[i];
        for (int j = 1; j <= crackResultCountPerComponent; ++j)
        {
            Pellix::CCrack crack;
            crack.SetCrackWidth(0.1 * j * n * b);
            if (i % 2 != 0)
            {
                // This is a local copy; without the call that sets it back, the four values would
                // not reach the crack.
                EC2_CrackParameters parameters = crack.EC2Parameters();
                parameters.SetD(0.6);
                parameters.SetHcEffective(0.2);
                parameters.SetD2(0.3);
                parameters.SetHcEffective2(0.1);
                crack.SetEC2Parameters(parameters);
            }
            list.push_back(std::move(crack));
        }
    }
    return cracks;
}

} // namespace Kavro::Data::Pellix9
