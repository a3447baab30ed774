#pragma once
// The section the solver benchmarks share: a 300 wide by 500 deep rectangle, centred on the
// reference point, with 3 bars of 20 mm at the bottom and 2 of 12 mm at the top, their centres
// 50 mm from the faces; EC2 (code 43), C30/37 and B500B at the ultimate state.

#include "VmData/CConcCodeData.h"
#include "VmData/CSecComp.h"
#include "solver/SolverSettings.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Kavro::Bench
{

inline constexpr int kBenchCode = 43;

template <class Grade> Grade StandardGrade(const std::vector<Grade>& grades, const wchar_t* name)
{
    for (const Grade& grade : grades)
        if (grade.Name() == name)
            return grade;
    throw std::runtime_error("standard grade missing from the bench code");
}

inline Data::CBar BenchBar(double y, double z, double diameter)
{
    Data::CBar bar;
    bar.SetPosition({y, z});
    bar.SetDiameter(diameter);
    bar.SetGrade(0);
    return bar;
}

/// The bench section's concrete component: its outline of `concrete` and its bars of `rebar`
/// (grade indices of the project).
inline Data::CSecComp BenchBeam(int concrete, int rebar)
{
    Data::CSecComp beam(Kavro::MAT_CONCRETE, 0);
    if (!beam.SetFromDesc(std::string("STD R 500 300")))
        throw std::runtime_error("bench section outline");
    beam.SetMaterialGrade(concrete);
    std::vector<Data::CBar> bars = {BenchBar(-0.1, -0.2, 0.020), BenchBar(0.0, -0.2, 0.020),
                                    BenchBar(0.1, -0.2, 0.020), BenchBar(-0.1, 0.2, 0.012),
                                    BenchBar(0.1, 0.2, 0.012)};
    for (Data::CBar& bar : bars)
        bar.SetGrade(rebar);
    beam.SetBars(bars);
    return beam;
}

inline Tarnex::Pellix9::SolverSettings BenchSectionSettings()
{
    const std::unique_ptr<Data::Design::CConcCodeData> code(Data::Design::ConcCodePtr(kBenchCode));
    std::vector<Data::Design::CMatConc> concrete;
    std::vector<Data::Design::CMatRebar> rebar;
    code->ConcGrades(concrete);
    code->RebarGrades(rebar);

    Data::CSecComp component(Kavro::MAT_CONCRETE, 0);
    if (!component.SetFromDesc(std::string("STD R 500 300")))
        throw std::runtime_error("bench section outline");
    component.SetMaterialGrade(0);
    component.SetBars({BenchBar(-0.1, -0.2, 0.020), BenchBar(0.0, -0.2, 0.020),
                       BenchBar(0.1, -0.2, 0.020), BenchBar(-0.1, 0.2, 0.012),
                       BenchBar(0.1, 0.2, 0.012)});

    Tarnex::Pellix9::SolverSettings settings;
    settings.loadState = Data::LOADSTATE_ULS;
    settings.concreteCode = Data::Design::CConcCode(kBenchCode);
    settings.components.emplace(
        0, Data::Pellix::SolverComponent(component, Data::Pellix9::Deformation(), true));
    settings.concreteMaterials[0][0][Data::MATTENSION_CRACKED] = StandardGrade(concrete, L"C30/37");
    settings.reinforcementMaterials.emplace(0, StandardGrade(rebar, L"B500B"));
    return settings;
}

} // namespace Kavro::Bench
