#pragma once

// Analysis parameters a task carries, and the table of partial factors of a task.

#include "PxExport.h"
#include "VmData/CMat.h"
#include "VmData/DataFile.h"
#include "VmData/Enums.h"
#include "VmData/KeyInfo.h"
#include "VmUtil/MatType.h"
#include "VmUtil/Vec.h"
#include "VmUtil/Version.h"

#include <map>

namespace Kavro::Data::Design
{
class CConcCodeData;
}

namespace Kavro::LegacyData
{

namespace Pellix
{

class PXDATA_API CAnalParam
{
public:
    explicit CAnalParam(int numIter = 2400, bool limitStep = false, double perturbation = 0.0)
        : m_numIter(numIter), m_limitStep(limitStep), m_perturbation(perturbation)
    {
    }
    /// The defaults, then `Read`.
    explicit CAnalParam(const Data::FileIO::CDataFile& file);

    int NumIter() const { return m_numIter; }
    void SetNumIter(int value) { m_numIter = value; }
    bool LimitStep() const { return m_limitStep; }
    void SetLimitStep(bool value) { m_limitStep = value; }
    double Perturbation() const { return m_perturbation; }
    void SetPerturbation(double value) { m_perturbation = value; }
    bool Interactive() const { return m_interactive; }
    void SetInteractive(bool value) { m_interactive = value; }
    double EC2Zeta() const { return m_ec2Zeta; }
    void SetEC2Zeta(double value) { m_ec2Zeta = value; }
    double EC2_7_19_Beta() const { return m_ec2Beta; }
    void SetEC2_7_19_Beta(double value) { m_ec2Beta = value; }
    int EC2_Crack() const { return m_ec2Crack; }
    void SetEC2_Crack(int value) { m_ec2Crack = value; }
    double BS5400_CoverFactor() const { return m_bs5400CoverFactor; }
    void SetBS5400_CoverFactor(double value) { m_bs5400CoverFactor = value; }
    int AS3600_Method() const { return m_as3600Method; }
    void SetAS3600_Method(int value) { m_as3600Method = value; }

    /// Reads the stored version (checked) and the fields.
    CAnalParam& Read(const Data::FileIO::CDataFile& file);
    void Write(Data::FileIO::CDataFile& file) const;

    static Data::Key KeyID() { return 400430; }
    static Util::CVersion Version() { return Util::CVersion(1, 1); }

private:
    int m_numIter = 2400;
    bool m_limitStep = false;
    double m_perturbation = 0.0;
    bool m_interactive = false;
    double m_ec2Zeta = 0.0;
    double m_ec2Beta = 0.5;
    int m_ec2Crack = 0;
    double m_bs5400CoverFactor = 5.0;
    int m_as3600Method = 0;
};

} // namespace Pellix

namespace Design
{

/// Partial factors of a task by grade record, material type and bar type. A factor set the
/// table does not hold reads as CGamma(1, 1, 1, 1). The table has no record in the file.
class PXDATA_API CAnalGamma
{
public:
    CAnalGamma() = default;
    /// An empty table: the file holds none.
    explicit CAnalGamma(const Data::FileIO::CDataFile& file);

    /// record × 10000 + material type, + 100 × bar type for reinforcement of bar type 1 to 3.
    static unsigned Key(int record, int type, int barType);
    static unsigned Record(unsigned key) { return key / 10000u; }
    static unsigned TypeMat(unsigned key) { return key % 100u; }
    static unsigned TypeBar(unsigned key) { return (key % 10000u) / 100u; }
    static double Strength(const Vec2<double>& value) { return value.x; }
    static double Modulus(const Vec2<double>& value) { return value.y; }

    void Clear() { m_gammas.clear(); }
    bool IsEmpty() const { return m_gammas.empty(); }
    int NumGamma() const { return static_cast<int>(m_gammas.size()); }
    bool GammaExist() const { return !m_gammas.empty(); }
    bool GammaExist(unsigned key) const { return m_gammas.count(key) != 0; }
    bool GammaExist(int record, int type, int barType) const
    {
        return GammaExist(Key(record, type, barType));
    }
    Data::Design::CGamma Gamma(unsigned key) const;
    Data::Design::CGamma Gamma(int record, int type, int barType) const
    {
        return Gamma(Key(record, type, barType));
    }
    void SetGamma(unsigned key, const Data::Design::CGamma& gamma) { m_gammas[key] = gamma; }
    void SetGamma(int record, int type, int barType, const Data::Design::CGamma& gamma)
    {
        SetGamma(Key(record, type, barType), gamma);
    }
    /// The design-code forms answer and store the neutral set CGamma(1, 1, 1, 1).
    Data::Design::CGamma Gamma(const Data::Design::CConcCodeData* code, int state, int designState,
                               unsigned key) const;
    Data::Design::CGamma Gamma(const Data::Design::CConcCodeData* code, int state, int designState,
                               int type, int barType) const;
    void SetGamma(const Data::Design::CConcCodeData* code, int state, int designState,
                  unsigned key);
    void SetGamma(const Data::Design::CConcCodeData* code, int state, int designState, int record,
                  int type, int barType);
    /// Every entry's factors of `state` within 1e-4 of 1 (an empty table is default).
    bool IsDefault(const Data::Design::CConcCodeData* code, int state) const;

    const std::map<unsigned, Data::Design::CGamma>& Gammas() const { return m_gammas; }

    /// Nothing is read or written.
    CAnalGamma& Read(const Data::FileIO::CDataFile& file) { return (void)file, *this; }
    void Write(Data::FileIO::CDataFile& file) const { (void)file; }

    static Data::Key KeyID() { return 9001; }
    static Util::CVersion Version() { return Util::CVersion(1, 1); }

private:
    std::map<unsigned, Data::Design::CGamma> m_gammas;
};

} // namespace Design

} // namespace Kavro::LegacyData
