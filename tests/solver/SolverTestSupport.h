#pragma once

// Small builders shared by the solver tests: bars, the elastic test reinforcement, centred
// rectangles and bending planes.

#include "VmData/CBar.h"
#include "VmData/CMatConc.h"
#include "VmData/CMatCurveParam.h"
#include "VmData/CMatRebar.h"
#include "VmData/CPolygon.h"
#include "model/Deformation.h"
#include "results/SlsDeformation.h"
#include "solver/SolverSettings.h"

#include <cstddef>
#include <numbers>
#include <vector>

namespace Kavro::SolverTests
{

inline constexpr double kPi = std::numbers::pi;
/// Elastic modulus of the reinforcement of the tests.
inline constexpr double kEs = 200e9;

/// The 300 x 500 beam of the closed forms.
inline constexpr double kB = 0.3;
inline constexpr double kH = 0.5;
/// The distance of the centres of its bars from the faces.
inline constexpr double kCover = 0.05;

/// The design values of the closed forms (EN 1992-1-1 3.1.7 and 3.2.7): C30/37 concrete,
/// parabola-rectangle with n = 2 (fcd = 0.85 fck / 1.5), and B500 bars (fyd = 500 / 1.15).
inline constexpr double kFcd = 0.85 * 30e6 / 1.5;
inline constexpr double kEc2Strain = 0.002;
inline constexpr double kEcu2 = 0.0035;
inline constexpr double kFyd = 500e6 / 1.15;
inline constexpr double kEyd = kFyd / kEs;

/// A bar at (y, z) of `diameter` and reinforcement grade `grade`.
inline Data::CBar Bar(double y, double z, double diameter, int grade = 0)
{
    Data::CBar bar;
    bar.SetPosition({y, z});
    bar.SetDiameter(diameter);
    bar.SetGrade(grade);
    return bar;
}

/// Elastic reinforcement of `kEs` up to a strain of +-`limit`.
inline Data::Design::CMatRebar Rebar(double limit = 0.05)
{
    Data::Design::CMatRebar rebar;
    rebar.SetType(1);
    rebar.SetE(kEs);
    Data::Design::CMatCurveParam curve(L"bar");
    curve.AddSegment(Data::Design::CSegment(-limit, limit, 0.0, kEs, 0.0));
    rebar.SetCurve(Data::LOADSTATE_ULS, curve);
    rebar.SetCurve(Data::LOADSTATE_SLS, curve);
    return rebar;
}

/// Strengths of the crack-width tests' concrete: C30/37 (EN 1992-1-1 Table 3.1: fck 30 MPa,
/// fctm 2.9 MPa, Ecm 33 GPa).
inline constexpr double kFck = 30e6;
inline constexpr double kFct = 2.9e6;
inline constexpr double kEc = 33e9;

/// Linear C30/37 concrete with the serviceability tension model `tension` (the interpolated one
/// by default, so that the Eurocode family reads the cracked plane and the others the uncracked
/// one: the crack-width tests give both the same plane).
inline Data::Design::CMatConc LinearC30Concrete(Data::MatModel tension = Data::MATMODEL_INTERPOLATED)
{
    Data::Design::CMatConc concrete;
    concrete.SetType(1);
    concrete.SetFc(kFck);
    concrete.SetE(kEc);
    concrete.SetFct(kFct);
    Data::Design::CMatCurveParam curve(L"linear");
    curve.AddSegment(Data::Design::CSegment(-1.0, 0.0, 0.0, 0.0, 0.0));
    curve.AddSegment(Data::Design::CSegment(0.0, 0.0035, 0.0, kEc, 0.0));
    concrete.SetCurve(Data::LOADSTATE_ULS, curve);
    concrete.SetCurve(Data::LOADSTATE_SLS, curve);
    concrete.SetModel(Data::LOADSTATE_SLS, Data::LOADSIGN_COMPRESSION, Data::MATMODEL_LINEAR);
    concrete.SetModel(Data::LOADSTATE_SLS, Data::LOADSIGN_TENSION, tension);
    return concrete;
}

/// One concrete component of the crack-width tests: its outline, its bars and its holes (each
/// drawn either way round).
struct CrackSection
{
    std::vector<Vec2<double>> outline;
    std::vector<Data::CBar> bars;
    std::vector<std::vector<Vec2<double>>> holes = {};
};

/// Serviceability settings of `section` alone under the design code `code` with the crack-width
/// calculation `crackCalc`: linear C30/37 concrete with the tension model `tension`, elastic
/// bars.
inline Tarnex::Pellix9::SolverSettings
CrackSettings(const CrackSection& section, int code, int crackCalc, Data::LoadTerm term,
              Data::MatModel tension = Data::MATMODEL_INTERPOLATED)
{
    Data::CSecComp component(MAT_CONCRETE, 0);
    std::vector<Data::CPolygon> polygons = {Data::CPolygon(section.outline, Data::POLY_SOLID)};
    for (const std::vector<Vec2<double>>& hole : section.holes)
        polygons.emplace_back(hole, Data::POLY_VOID);
    component.SetPolygons(polygons);
    component.SetMaterialGrade(0);
    component.SetBars(section.bars);
    Tarnex::Pellix9::SolverSettings settings;
    settings.loadState = Data::LOADSTATE_SLS;
    settings.loadTerm = term;
    settings.loadAction = Data::LOADACTION_LOAD;
    settings.crackCalc = crackCalc;
    settings.concreteCode = Data::Design::CConcCode(code);
    settings.components.emplace(
        0, Data::Pellix::SolverComponent(component, Data::Pellix9::Deformation(), true));
    for (const Data::MatTension t : {Data::MATTENSION_CRACKED, Data::MATTENSION_UNCRACKED})
        settings.concreteMaterials[0][0][t] = LinearC30Concrete(tension);
    settings.reinforcementMaterials.emplace(0, Rebar());
    return settings;
}

/// A b x h rectangle centred on the origin, counter-clockwise.
inline Data::CPolygon Rectangle(double b, double h)
{
    return Data::CPolygon({{-b / 2, -h / 2}, {b / 2, -h / 2}, {b / 2, h / 2}, {-b / 2, h / 2}},
                          Data::POLY_SOLID);
}

/// Bending about y with tension below z = naZ: tension-positive strain k (naZ - z).
inline Data::Pellix9::Deformation Bending(double k, double naZ)
{
    return Data::Pellix9::Deformation(k * naZ, -k, 0.0);
}

/// The same plane in all four serviceability slots.
inline Data::Pellix9::SlsDeformation Both(const Data::Pellix9::Deformation& deformation)
{
    Data::Pellix9::SlsDeformation sls;
    for (std::size_t slot = 0; slot < 4; ++slot)
        sls[slot] = deformation;
    return sls;
}

} // namespace Kavro::SolverTests
