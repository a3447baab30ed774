#pragma once

#include "PxExport.h"
#include "VmData/CPolygon.h"
#include "VmData/DataFile.h"
#include "VmData/Enums.h"
#include "VmUtil/Version.h"

namespace Kavro::Data::Pellix
{

/// An older record of one EN 1992-1-1 crack-width calculation, kept with its record-file module.
/// Lengths in m, areas in m^2. A value; copies are deep.
class PXDATA_API CCrackEC2
{
public:
    /// Every number 0 except `Factor` 1, surface 1, control bar -1, valid, an empty polygon.
    CCrackEC2() = default;
    /// A default record loaded with `Read`.
    explicit CCrackEC2(const FileIO::CDataFile& file);

    double Cover() const { return cover; }
    void SetCover(double value) { cover = value; }
    double Spacing() const { return spacing; }
    void SetSpacing(double value) { spacing = value; }
    double Bar() const { return bar; }
    void SetBar(double value) { bar = value; }
    double K1() const { return k1; }
    void SetK1(double value) { k1 = value; }
    double K2() const { return k2; }
    void SetK2(double value) { k2 = value; }
    double H() const { return h; }
    void SetH(double value) { h = value; }
    double D() const { return d; }
    void SetD(double value) { d = value; }
    double X() const { return x; }
    void SetX(double value) { x = value; }
    double H_cef() const { return hCef; }
    void SetH_cef(double value) { hCef = value; }
    double A_ceff() const { return aCeff; }
    void SetA_ceff(double value) { aCeff = value; }
    double A_s() const { return aS; }
    void SetA_s(double value) { aS = value; }
    /// The second ratio when `which` is true, else the first.
    double Rho_peff(bool which) const { return rhoPeff[which ? 1 : 0]; }
    void SetRho_peff(double value, bool which) { rhoPeff[which ? 1 : 0] = value; }
    double S_rmax() const { return sRmax; }
    void SetS_rmax(double value) { sRmax = value; }
    double Eps_s() const { return epsS; }
    void SetEps_s(double value) { epsS = value; }
    double Eps_sm_cm() const { return epsSmCm; }
    void SetEps_sm_cm(double value) { epsSmCm = value; }
    double W_k() const { return wK; }
    void SetW_k(double value) { wK = value; }
    double Zeta() const { return zeta; }
    void SetZeta(double value) { zeta = value; }
    Surface CrackSurf() const { return crackSurf; }
    void SetCrackSurf(Surface value) { crackSurf = value; }
    int ControlBar() const { return controlBar; }
    void SetControlBar(int value) { controlBar = value; }
    double Factor() const { return factor; }
    void SetFactor(double value) { factor = value; }
    bool Valid() const { return valid; }
    void SetValid(bool value) { valid = value; }
    const CPolygon& Poly() const { return poly; }
    void SetPoly(const CPolygon& value) { poly = value; }

    static Key KeyID() { return 402003; }
    static Util::CVersion Version() { return {6, 1}; }
    /// One module: header, the values, end.
    void Write(FileIO::CDataFile& file) const;
    /// Reads a record of version 1 to 6 (versions below 6 in single precision, later values left
    /// as they are). Throws std::runtime_error for a newer version, a point count the file cannot
    /// hold, or a malformed file.
    CCrackEC2& Read(const FileIO::CDataFile& file);

private:
    double cover = 0.0;
    double spacing = 0.0;
    double bar = 0.0;
    double k1 = 0.0;
    double k2 = 0.0;
    double h = 0.0;
    double d = 0.0;
    double x = 0.0;
    double hCef = 0.0;
    double aCeff = 0.0;
    double aS = 0.0;
    double rhoPeff[2] = {0.0, 0.0};
    double sRmax = 0.0;
    double epsS = 0.0;
    double epsSmCm = 0.0;
    double wK = 0.0;
    double zeta = 0.0;
    Surface crackSurf = SURFACE_TOP;
    int controlBar = -1;
    double factor = 1.0;
    bool valid = true;
    CPolygon poly{0.001};
};

} // namespace Kavro::Data::Pellix
