/*
 * Reads and writes the analysis parameters as one file record, and keeps a task's partial factors
 * in a map. Read and Write must go through the nine fields in the same order, since each value is
 * taken by position. The factor table packs record, material and bar type into one number, and
 * lookups of an absent key give the neutral set.
 */
#include "legacy/AnalParam.h"
#include "legacy/YesNoWords.h"

#include "results/ModuleRecordHeader.h"

#include <cmath>

namespace Kavro::LegacyData
{
namespace Pellix
{
CAnalParam::CAnalParam(const Data::FileIO::CDataFile& file) : CAnalParam()
{
    Read(file);
}

CAnalParam& CAnalParam::Read(const Data::FileIO::CDataFile& file)
{
    const int stored = file.ReadInt();
    Data::FileIO::CDataFile::ModuleVersionCheck(Version(), file.Type(), stored);
    // The fields go into a temporary that replaces this object only after the record's end is
    // read, so an exception on the way leaves the old values in place.
    CAnalParam read;
    read.m_numIter = file.ReadInt();
    read.m_interactive = file.ReadBool(false, kYesRead, kNoRead);
    read.m_limitStep = file.ReadBool(false, kYesRead, kNoRead);
    read.m_perturbation = file.ReadDouble(0);
    read.m_ec2Zeta = file.ReadDouble(0);
    read.m_ec2Beta = file.ReadDouble(0);
    read.m_ec2Crack = file.ReadInt();
    read.m_bs5400CoverFactor = file.ReadDouble(0);
    read.m_as3600Method = file.ReadInt();
    file.ReadEnd(false, false);
    *this = read;
    return *this;
}

void CAnalParam::Write(Data::FileIO::CDataFile& file) const
{
    file.WriteHeader(
        ModuleRecordHeader(KeyID(), Version(), Storage<KavroString<wchar_t>>(JSON_NAME_PELLIX)),
        false);
    file.WriteInt(m_numIter);
    file.WriteBool(m_interactive, L"YES", L"NO");
    file.WriteBool(m_limitStep, L"YES", L"NO");
    file.WriteDouble(m_perturbation, 0);
    file.WriteDouble(m_ec2Zeta, 0);
    file.WriteDouble(m_ec2Beta, 0);
    file.WriteInt(m_ec2Crack);
    file.WriteDouble(m_bs5400CoverFactor, 0);
    file.WriteInt(m_as3600Method);
    file.WriteEnd(false);
}

} // namespace Pellix

namespace Design
{
namespace
{
const Data::Design::CGamma kNeutral(1.0, 1.0, 1.0, 1.0);
} // namespace

CAnalGamma::CAnalGamma(const Data::FileIO::CDataFile& /*file*/) {}

unsigned CAnalGamma::Key(int record, int type, int barType)
{
    // Record 3, material type 5 and no bar type give 30005. The type must stay within 0 to 99, or
    // TypeMat and TypeBar cannot split the key again.
    unsigned key = static_cast<unsigned>(type) + 10000u * static_cast<unsigned>(record);
    if (type == MAT_REINFORCEMENT && barType >= 1 && barType <= 3)
        key += 100u * static_cast<unsigned>(barType);
    return key;
}

Data::Design::CGamma CAnalGamma::Gamma(unsigned key) const
{
    // find adds no entry for an absent key, so asking does not change GammaExist or NumGamma.
    const auto found = m_gammas.find(key);
    return found != m_gammas.end() ? found->second : kNeutral;
}

Data::Design::CGamma CAnalGamma::Gamma(const Data::Design::CConcCodeData* /*code*/, int /*state*/,
                                       int /*designState*/, unsigned /*key*/) const
{
    return kNeutral;
}

Data::Design::CGamma CAnalGamma::Gamma(const Data::Design::CConcCodeData* /*code*/, int /*state*/,
                                       int /*designState*/, int /*type*/, int /*barType*/) const
{
    return kNeutral;
}

void CAnalGamma::SetGamma(const Data::Design::CConcCodeData* /*code*/, int /*state*/,
                          int /*designState*/, unsigned key)
{
    // Replaces a set already stored under this key; afterwards GammaExist is true for it.
    m_gammas[key] = kNeutral;
}

void CAnalGamma::SetGamma(const Data::Design::CConcCodeData* /*code*/, int /*state*/,
                          int /*designState*/, int record, int type, int barType)
{
    m_gammas[Key(record, type, barType)] = kNeutral;
}

bool CAnalGamma::IsDefault(const Data::Design::CConcCodeData* /*code*/, int state) const
{
    for (const auto& [key, gamma] : m_gammas)
    {
        (void)key;
        // One factor out of tolerance decides: 1.00005 still counts as neutral, 1.0002 does not.
        if (std::fabs(gamma.F(state) - kNeutral.F(state)) > 1e-4 ||
            std::fabs(gamma.E(state) - kNeutral.E(state)) > 1e-4)
            return false;
    }
    return true;
}

} // namespace Design

} // namespace Kavro::LegacyData
