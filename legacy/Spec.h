#pragma once

// The analysis settings of the older project model: bending axes, cover, surface
// tolerance, aggregate size, strip, beta, k and the strength-reduction chart. Stored in module
// 400012 right after the design code.

#include "PxExport.h"
#include "VmData/DataFile.h"
#include "VmData/Enums.h"
#include "VmData/KeyInfo.h"
#include "VmUtil/Version.h"
#include "legacy/PhiMethod.h"

namespace Kavro::Data::Pellix
{

class PXDATA_API CSpec
{
public:
    CSpec() = default;
    /// The defaults, then `Read`.
    explicit CSpec(const FileIO::CDataFile& file);

    BendOp BendingAxes() const { return m_bendingAxes; }
    void SetBendingAxes(BendOp value) { m_bendingAxes = value; }
    bool Biaxial() const { return m_bendingAxes == BENDOP_BIAXIAL; }
    bool Uniaxial() const { return m_bendingAxes == BENDOP_UNIAXIAL; }
    double Cover() const { return m_cover; }
    void SetCover(double value) { m_cover = value; }
    bool CoverCnom() const { return m_coverCnom; }
    void SetCoverCnom(bool value) { m_coverCnom = value; }
    double SurfTol() const { return m_surfTol; }
    void SetSurfTol(double value) { m_surfTol = value; }
    double Aggregate() const { return m_aggregate; }
    void SetAggregate(double value) { m_aggregate = value; }
    bool Strip() const { return m_strip; }
    void SetStrip(bool value) { m_strip = value; }
    double Beta() const { return m_beta; }
    void SetBeta(double value) { m_beta = value; }
    double K() const { return m_k; }
    void SetK(double value) { m_k = value; }
    PhiMethod PhiOption() const { return m_phiOption; }
    void SetPhiOption(const PhiMethod& value) { m_phiOption = value; }

    /// Reads the record's fields (the module header has been read) in the layout of the record
    /// file's module version (`CDataFile::Version()`). Only record files of type 0 or 1 are
    /// read; any other type leaves the settings as they are.
    CSpec& Read(const FileIO::CDataFile& file);
    /// Writes the module header and the fields in the newest layout (type 0 or 1 only).
    void Write(FileIO::CDataFile& file) const;

    static Key KeyID() { return 400012; }
    static Util::CVersion Version() { return Util::CVersion(7, 1); }

private:
    BendOp m_bendingAxes = BENDOP_BIAXIAL;
    double m_cover = 0.0;
    bool m_coverCnom = true;
    double m_surfTol = 0.002;
    double m_aggregate = 0.02;
    bool m_strip = false;
    double m_beta = 0.5;
    double m_k = 1.08;
    PhiMethod m_phiOption = PHI_ACI318;
};

} // namespace Kavro::Data::Pellix
