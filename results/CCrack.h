#pragma once

#include "PxExport.h"
#include "VmData/DataFile.h"
#include "VmUtil/Vec.h"
#include "VmUtil/Version.h"
#include "model/CrackParameters.h"

#include <rapidjson/document.h>

#include <cstdint>

namespace Kavro::Data::Pellix
{

/// The crack-width result at one crack position: where the crack is, the controlling bar and
/// cover, the width and the quantities it came from. Lengths in m, widths in m, strains
/// dimensionless. A value; copies are deep.
class PXDATA_API CCrack
{
public:
    /// Where the cover of the crack is measured from; the values are those of the code that sets
    /// them.
    enum CoverOp : std::int32_t
    {
        COVER_DEFAULT = 0,
    };

    /// Every number 0, `factor` 1, `tension` true, both parameter records default.
    CCrack() = default;
    /// Every member but the parameter records, in the order of the members.
    CCrack(const Vec2<double>& crackPos, int perimeter, int side, double width, double strain,
           double factor, int comp, int bar, double cover, CoverOp coverFrom, int coverPerim,
           int coverSide, int coverUser, double acr, double h, double x, bool diffSide, bool reEnt,
           bool remote, bool tension, double strainE1, const Vec2<double>& cenTensForce, double bt,
           double adash, double epsS, double as);
    /// A default record loaded with `Read`.
    explicit CCrack(const FileIO::CDataFile& file);

    /// Section position (y, z) of the crack.
    Vec2<double> CrackPos() const { return crackPos; }
    void SetCrackPos(const Vec2<double>& value) { crackPos = value; }
    int Perimeter() const { return perimeter; }
    void SetPerimeter(int value) { perimeter = value; }
    /// Face of the section outline on which the crack lies (from 0).
    int Side() const { return side; }
    void SetSide(int value) { side = value; }
    /// The width, times `Factor` when `factored`.
    double Width(bool factored) const { return factored ? factor * width : width; }
    void SetCrackWidth(double value) { width = value; }
    double Strain() const { return strain; }
    void SetStrain(double value) { strain = value; }
    double Factor() const { return factor; }
    void SetFactor(double value) { factor = value; }
    /// Component index.
    int Comp() const { return comp; }
    void SetComp(int value) { comp = value; }
    /// Bar index within the component.
    int Bar() const { return bar; }
    void SetBar(int value) { bar = value; }
    void SetBarRef(int component, int barIndex)
    {
        comp = component;
        bar = barIndex;
    }
    double Cover() const { return cover; }
    void SetCover(double value) { cover = value; }
    CoverOp CoverFrom() const { return coverFrom; }
    void SetCoverFrom(CoverOp value) { coverFrom = value; }
    int CoverPerim() const { return coverPerim; }
    void SetCoverPerim(int value) { coverPerim = value; }
    int CoverSide() const { return coverSide; }
    void SetCoverSide(int value) { coverSide = value; }
    int CoverUser() const { return coverUser; }
    void SetCoverUser(int value) { coverUser = value; }
    double Acr() const { return acr; }
    void SetAcr(double value) { acr = value; }
    double H() const { return h; }
    void SetH(double value) { h = value; }
    double X() const { return x; }
    void SetX(double value) { x = value; }
    bool IsDiffSide() const { return diffSide; }
    void SetDiffSide(bool value) { diffSide = value; }
    bool IsReEnt() const { return reEnt; }
    void SetReEnt(bool value) { reEnt = value; }
    bool IsRemote() const { return remote; }
    void SetRemote(bool value) { remote = value; }
    bool IsTension() const { return tension; }
    void SetTension(bool value) { tension = value; }
    double StrainE1() const { return strainE1; }
    void SetStrainE1(double value) { strainE1 = value; }
    Vec2<double> CenTensForce() const { return cenTensForce; }
    void SetCenTensForce(const Vec2<double>& value) { cenTensForce = value; }
    double Bt() const { return bt; }
    void SetBt(double value) { bt = value; }
    double Adash() const { return adash; }
    void SetAdash(double value) { adash = value; }
    double Eps_s() const { return epsS; }
    void SetEps_s(double value) { epsS = value; }
    double As() const { return as; }
    void SetAs(double value) { as = value; }
    const Pellix9::CSA_S6_CrackParameters& CSA_S6_Parameters() const { return csaS6Parameters; }
    void SetCSA_S6_Parameters(const Pellix9::CSA_S6_CrackParameters& value)
    {
        csaS6Parameters = value;
    }
    const Pellix9::EC2_CrackParameters& EC2Parameters() const { return ec2Parameters; }
    void SetEC2Parameters(const Pellix9::EC2_CrackParameters& value) { ec2Parameters = value; }

    static Key KeyID() { return 402002; }
    static Util::CVersion Version() { return {3, 1}; }
    /// One module: header, the values, end. The parameter records are not stored.
    void Write(FileIO::CDataFile& file) const;
    /// Reads a record of version 1 to 3 (versions below 3 in single precision; `factor` from
    /// version 2). Throws std::runtime_error for a newer version or a malformed file.
    CCrack& Read(const FileIO::CDataFile& file);

    /// One object: "position", "barRef" (bar + 1), "cover", "faceRef" (side + 1), "h", "x", "acr",
    /// "strain", "crackWidth" (unfactored), "factor", "eps_1", "Bt", "Adash", "eps_s", "As",
    /// "csaS6_parameters", "ec2_parameters"; a non-finite number as the string "-".
    rapidjson::Document toJson(rapidjson::Document::AllocatorType& allocator) const;

private:
    Vec2<double> crackPos{0.0, 0.0};
    int perimeter = 0;
    int side = 0;
    double width = 0.0;
    double strain = 0.0;
    double factor = 1.0;
    int comp = 0;
    int bar = 0;
    double cover = 0.0;
    CoverOp coverFrom = COVER_DEFAULT;
    int coverPerim = 0;
    int coverSide = 0;
    int coverUser = 0;
    double acr = 0.0;
    double h = 0.0;
    double x = 0.0;
    bool diffSide = false;
    bool reEnt = false;
    bool remote = false;
    bool tension = true;
    double strainE1 = 0.0;
    Vec2<double> cenTensForce{0.0, 0.0};
    double bt = 0.0;
    double adash = 0.0;
    double epsS = 0.0;
    double as = 0.0;
    Pellix9::CSA_S6_CrackParameters csaS6Parameters;
    Pellix9::EC2_CrackParameters ec2Parameters;
};

} // namespace Kavro::Data::Pellix
