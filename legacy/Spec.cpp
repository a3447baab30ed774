/*
 * Loads and stores the analysis settings as one record, field after field in a fixed sequence.
 * Write produces just the newest layout, so its order must stay in step with the first branch of
 * Read, while the second branch keeps older records loadable. Both return before touching the
 * file's fields when its type is neither binary nor text.
 */
#include "legacy/Spec.h"

#include "results/ModuleRecordHeader.h"

namespace Kavro::Data::Pellix
{
namespace
{

bool IsReadableType(const FileIO::CDataFile& file)
{
    return file.Type() == FileIO::FILETYPE_BINARY || file.Type() == FileIO::FILETYPE_TEXT;
}

constexpr std::wstring_view kYesRead = L"YES|Y";
constexpr std::wstring_view kNoRead = L"NO|N";

} // namespace

CSpec::CSpec(const FileIO::CDataFile& file)
{
    Read(file);
}

CSpec& CSpec::Read(const FileIO::CDataFile& file)
{
    if (!IsReadableType(file))
        return *this;
    // With the class at 7.1, a text module numbered 1 is raised to 7 and takes the newest layout,
    // while one numbered 4 keeps its number and takes the older one.
    int version = file.Version();
    // The layouts follow the binary numbers; a text file's module of the current text number
    // has the newest layout.
    if (!file.IsBinary() && version == Version().Minor())
        version = Version().Major();
    if (version >= 7)
    {
        m_bendingAxes = BendOpID(file.ReadString(), BENDOP_BIAXIAL);
        m_cover = file.ReadDouble(0);
        // Any stored value but 0 means nominal cover; a NaN compares unequal to 0 as well.
        m_coverCnom = file.ReadDouble(0) != 0.0;
        m_surfTol = file.ReadDouble(0);
        m_aggregate = file.ReadDouble(0);
        m_beta = file.ReadDouble(0);
        m_k = file.ReadDouble(0);
        m_strip = file.ReadBool(false, kYesRead, kNoRead);
        m_phiOption = PhiMethodID(file.ReadString(), PHI_ACI318);
    }
    else
    {
        file.ReadInt(); // the record's own version in those files
        m_bendingAxes = static_cast<BendOp>(file.ReadInt());
        m_cover = file.ReadFloat(0);
        m_coverCnom = file.ReadFloat(0) != 0.0f;
        m_surfTol = file.ReadFloat(0);
        // A field is read only from the version that introduced it, since reading an absent one
        // would shift those after it. A version 4 record has k, strip and phi method but no
        // aggregate, which becomes 0 and not the class default 0.02.
        m_aggregate = version >= 5 ? file.ReadFloat(0) : 0.0;
        m_beta = file.ReadFloat(0);
        m_k = version >= 3 ? file.ReadFloat(0) : 0.0;
        m_strip = version >= 2 ? file.ReadBOOL(false, kYesRead, kNoRead) != 0 : false;
        m_phiOption = version >= 4 ? PhiMethodID(file.ReadString(), PHI_ACI318) : PHI_ACI318;
    }
    file.ReadEnd(false, false);
    return *this;
}

void CSpec::Write(FileIO::CDataFile& file) const
{
    if (!IsReadableType(file))
        return;
    file.WriteHeader(
        ModuleRecordHeader(KeyID(), Version(), Storage<KavroString<wchar_t>>(JSON_NAME_PELLIX)),
        false);
    file.WriteString(BendOpString(m_bendingAxes));
    file.WriteDouble(m_cover, 0);
    // Stored as a number because Read tests this position against 0.
    file.WriteDouble(m_coverCnom ? 1.0 : 0.0, 0);
    file.WriteDouble(m_surfTol, 0);
    file.WriteDouble(m_aggregate, 0);
    file.WriteDouble(m_beta, 0);
    file.WriteDouble(m_k, 0);
    file.WriteBool(m_strip, L"YES", L"NO");
    file.WriteString(PhiMethodString(m_phiOption));
    file.WriteEnd(false);
}

} // namespace Kavro::Data::Pellix
