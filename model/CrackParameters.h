#pragma once

// Intermediate quantities of one crack-width calculation, kept with each crack result so that the
// width can be traced. Values are stored as the solver sets them, in base units (m, m^2, strain).

#include "PxExport.h"
#include "VmData/CPolygon.h"

#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace Kavro::Data::Pellix9
{

/// Quantities of the EN 1992-1-1 7.3.4 crack-width equations.
struct PXDATA_API EC2_CrackParameters
{
    double k1 = 0.0;                  ///< bond coefficient
    double k2 = 0.0;                  ///< strain-distribution coefficient
    double k3 = 0.0;                  ///< spacing coefficient k3
    double k4 = 0.0;                  ///< spacing coefficient k4
    double kt = 0.0;                  ///< load-duration factor
    double h = 0.0;                   ///< section depth, m
    double x = 0.0;                   ///< neutral-axis depth, m
    double d = 0.0;                   ///< effective depth, m
    double hcEffective = 0.0;         ///< effective tension depth, m
    double d2 = 0.0;                  ///< second depth value, m
    double hcEffective2 = 0.0;        ///< second effective tension depth, m
    double srMax = 0.0;               ///< maximum crack spacing, m
    double epsilonS = 0.0;            ///< steel strain
    double epsilonDifference = 0.0;   ///< mean steel strain minus mean concrete strain
    double rhoP = 0.0;                ///< effective reinforcement ratio
    double areaSteel = 0.0;           ///< steel area in the effective tension area, m^2
    double areaConcrete = 0.0;        ///< effective tension area of concrete, m^2
    double phiEq = 0.0;               ///< equivalent bar diameter, m
    CPolygon effectivePolygon{0.001}; ///< outline of the effective tension area

    double K1() const { return k1; }
    void SetK1(double value) { k1 = value; }
    double K2() const { return k2; }
    void SetK2(double value) { k2 = value; }
    double K3() const { return k3; }
    void SetK3(double value) { k3 = value; }
    double K4() const { return k4; }
    void SetK4(double value) { k4 = value; }
    double Kt() const { return kt; }
    void SetKt(double value) { kt = value; }
    double H() const { return h; }
    void SetH(double value) { h = value; }
    double X() const { return x; }
    void SetX(double value) { x = value; }
    double D() const { return d; }
    void SetD(double value) { d = value; }
    double HcEffective() const { return hcEffective; }
    void SetHcEffective(double value) { hcEffective = value; }
    double D2() const { return d2; }
    void SetD2(double value) { d2 = value; }
    double HcEffective2() const { return hcEffective2; }
    void SetHcEffective2(double value) { hcEffective2 = value; }
    double SrMax() const { return srMax; }
    void SetSrMax(double value) { srMax = value; }
    double EpsilonS() const { return epsilonS; }
    void SetEpsilonS(double value) { epsilonS = value; }
    double EpsilonDifference() const { return epsilonDifference; }
    void SetEpsilonDifference(double value) { epsilonDifference = value; }
    double RhoP() const { return rhoP; }
    void SetRhoP(double value) { rhoP = value; }
    double AreaAreaSteel() const { return areaSteel; }
    void SetAreaSteel(double value) { areaSteel = value; }
    double AreaConcrete() const { return areaConcrete; }
    void SetAreaConcrete(double value) { areaConcrete = value; }
    double PhiEq() const { return phiEq; }
    void SetPhiEq(double value) { phiEq = value; }
    const CPolygon& EffectivePolygon() const { return effectivePolygon; }
    void SetEffectivePolygon(const CPolygon& polygon) { effectivePolygon = polygon; }

    /// [{"y", "z"}, ...] of the polygon's points in order; points with a NaN coordinate are left
    /// out.
    rapidjson::Value EffectivePolygonJson(rapidjson::Document::AllocatorType& allocator) const;
    /// One object: "h", "x", "d", "d_2", "hc_eff", "hc_eff_2", "Ac_eff", "As_eff", "rhoP", "k1",
    /// "k2", "k3", "k4", "kt", "phiEq", "srMax", "epsilonS", "epsilonDifference",
    /// "effectivePolygon"; a non-finite number as the string "-".
    rapidjson::Document toJson(rapidjson::Document::AllocatorType& allocator) const;
};

/// Quantities of the CSA S6 crack-width check, with remarks of the analysis.
struct PXDATA_API CSA_S6_CrackParameters
{
    double kb = 0.0;                  ///< coefficient kb
    double betaC = 0.0;               ///< coefficient beta_c
    double srm = 0.0;                 ///< mean crack spacing, m
    double epsilonSm = 0.0;           ///< mean steel strain
    double kc = 0.0;                  ///< coefficient kc
    double db = 0.0;                  ///< bar diameter, m
    double rhoC = 0.0;                ///< reinforcement ratio rho_c
    double areaSteel = 0.0;           ///< steel area, m^2
    double areaConcrete = 0.0;        ///< concrete tension area, m^2
    double ht = 0.0;                  ///< depth ht, m
    double hb = 0.0;                  ///< depth hb, m
    std::vector<std::string> remarks; ///< narrow texts, in the order added

    double Kb() const { return kb; }
    void SetKb(double value) { kb = value; }
    double BetaC() const { return betaC; }
    void SetBetaC(double value) { betaC = value; }
    double Srm() const { return srm; }
    void SetSrm(double value) { srm = value; }
    double EpslonSm() const { return epsilonSm; }
    void SetEpslonSm(double value) { epsilonSm = value; }
    double Kc() const { return kc; }
    void SetKc(double value) { kc = value; }
    double Db() const { return db; }
    void SetDb(double value) { db = value; }
    double RhoC() const { return rhoC; }
    void SetRhoC(double value) { rhoC = value; }
    double AreaAreaSteel() const { return areaSteel; }
    void SetAreaSteel(double value) { areaSteel = value; }
    double AreaConcrete() const { return areaConcrete; }
    void SetAreaConcrete(double value) { areaConcrete = value; }
    double Ht() const { return ht; }
    void SetHt(double value) { ht = value; }
    double Hb() const { return hb; }
    void SetHb(double value) { hb = value; }
    const std::vector<std::string>& Remarks() const { return remarks; }
    void AddRemark(const std::string& remark) { remarks.push_back(remark); }
    void ClearRemarks() { remarks.clear(); }

    /// One object: "h0" (hb), "h1" (ht), "As", "Act", "rhoC", "kb", "kc", "db", "srm", "betaC",
    /// "epsilonSm", then "remarks" only when there is a remark; a non-finite number as "-".
    rapidjson::Document toJson(rapidjson::Document::AllocatorType& allocator) const;
};

} // namespace Kavro::Data::Pellix9
