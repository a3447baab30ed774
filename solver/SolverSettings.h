#pragma once

#include "PxExport.h"
#include "VmData/CConcCode.h"
#include "VmData/CMatConc.h"
#include "VmData/CMatCurveParam.h"
#include "VmData/CMatFrp.h"
#include "VmData/CMatModel.h"
#include "VmData/CMatRebar.h"
#include "VmData/CMatSteel.h"
#include "VmData/Enums.h"
#include "model/TaskCodeOptions.h"
#include "results/SolverComponent.h"
#include "solver/PhiMethod.h"

#include <map>

namespace Kavro::Tarnex::Pellix9
{

/// The analysis part of a task that settings are gathered for.
enum SolutionType : int
{
    Strength = 1,                ///< ultimate limit state
    ServiceabilityUncracked = 2, ///< serviceability, concrete tension as in uncracked analyses
    ServiceabilityCracked = 3,   ///< serviceability, concrete tension as in cracked analyses
};

/// Everything one analysis part of one task needs, gathered once from the project document so
/// that the analyses never touch the document again and can run side by side. A plain value:
/// nothing in it refers back to the document, the section or the task.
struct TARNEX_API SolverSettings
{
    using ConcreteByTension = std::map<Data::MatTension, Data::Design::CMatConc>;
    using ConcreteByComponent = std::map<int, ConcreteByTension>;

    /// The task's active components by their index in the section as stored (a disabled
    /// component leaves a gap), each with its prestrain.
    std::map<int, Data::Pellix::SolverComponent> components;
    /// The load state this part is solved for (1 or 2).
    Data::LoadState loadState = Data::LOADSTATE_NONE;
    /// The load duration this part is solved for (1 to 4).
    Data::LoadTerm loadTerm = Data::LOADTERM_TASK;
    /// 0 deformation input, 1 load input; -1 before gathering.
    Data::LoadAction loadAction = static_cast<Data::LoadAction>(-1);
    int surfaceRefinementPoints = 1000;
    double mqMgRatio = 1.0;
    double phi = 0.0;
    bool preloadInclCurv = false;
    Data::Design::CConcCode concreteCode{0, -1};
    /// The task's creep coefficient per component index.
    std::map<int, double> creepCoefficients;
    Data::Design::CrackEqn crackEqn = Data::Design::CrackEqn::BS5400_24;
    /// 0 "LOCAL", 1 "CODE".
    int crackCalc = 0;
    /// Nominal cover, m.
    double cnom = 0.0;
    double coverFactor = 5.0;
    Data::Pellix9::UserDefinedReductionFactors userReductionFactors;
    /// grade index -> component index -> tension behaviour -> a private copy of the grade whose
    /// SLS curve is the creep curve for that component and behaviour.
    std::map<int, ConcreteByComponent> concreteMaterials;
    /// Every reinforcement grade a bar of a concrete component uses, by grade index.
    std::map<int, Data::Design::CMatRebar> reinforcementMaterials;
    std::map<int, Data::Design::CMatSteel> steelMaterials;
    std::map<int, Data::Design::CMatFrp> frpMaterials;
    /// Whether the axial compression capacity is capped, and the cap's factor.
    bool isReducedAxial = false;
    double reducedAxialFactor = 1.0;
    /// The phi method; set, and read, only for ACI codes.
    PhiMethod::Method phiMethod = PhiMethod::PHI_UNDEF;

    /// The task's creep coefficient of the component; 0.0 when it has none.
    double CreepCoefficient(int component) const;
};

/// A material model with its curve.
struct TARNEX_API Material
{
    Data::Design::CMatModel model{0};
    Data::Design::CMatCurveParam curve;
};

/// The ULS and the SLS material of something the solver integrates.
struct TARNEX_API SolverMaterial
{
    Material uls;
    Material sls;

    /// `sls` for load state 2, `uls` for every other state.
    const Material& material(Data::LoadState state) const;
};

} // namespace Kavro::Tarnex::Pellix9
