/*
 * Writes and reads the titles at the front of a record file. Both directions use the same token
 * order, so a change to one needs the same change in the other. Failures that surface as
 * std::runtime_error become a false result; other exceptions pass through.
 */
#include "VmData/KavroHeader.h"

#include <stdexcept>

namespace Kavro::Data
{
namespace
{
// Both the number written and the highest one the reader accepts.
constexpr int kHeaderVersion = 1;
} // namespace

bool WriteKavroHeader(FileIO::CDataFile& file, const CModelData& model)
{
    try
    {
        file.WriteSignature();
        file.WriteInt(kHeaderVersion);
        file.WriteString(model.ProgTitle().Description());
        file.WriteString(model.ProgTitle().FullVersion());
        const CTitles& titles = model.Title();
        file.WriteString(titles.JobTitle());
        file.WriteString(titles.SubTitle());
        file.WriteString(titles.CalcHeading());
        file.WriteString(titles.JobNumber());
        file.WriteString(titles.Initials());
        file.WriteEnd(false);
        return true;
    }
    catch (const std::runtime_error&)
    {
        return false;
    }
}

bool ReadKavroHeader(const FileIO::CDataFile& file, CModelData& model)
{
    try
    {
        if (file.File() == nullptr)
            return false;
        file.File()->Seek(0);
        file.ReadSignature();
        const int version = file.ReadInt();
        if (version < 1 || version > kHeaderVersion)
            return false;
        KavroString<wchar_t> description = file.ReadString();
        KavroString<wchar_t> fullVersion = file.ReadString();
        // The titles are gathered in locals and reach the model only after the end token has been
        // read, so a short header leaves the model as it was.
        CTitles titles;
        titles.SetJobTitle(file.ReadString());
        titles.SetSubTitle(file.ReadString());
        titles.SetCalcHeading(file.ReadString());
        titles.SetJobNumber(file.ReadString());
        titles.SetInitials(file.ReadString());
        file.ReadEnd(false, false);
        model.SetTitle(titles);
        model.SetProgTitle(CProgTitles(std::move(description), std::move(fullVersion)));
        return true;
    }
    catch (const std::runtime_error&)
    {
        return false;
    }
}

bool ReadKavroHeader(FileIO::CFileStream& file, CModelData& model, int type)
{
    // The wrapper lives for this call only; the caller's stream stays where the header ended.
    const FileIO::CDataFile records(&file, type, FileIO::FILEMODE_READ);
    return ReadKavroHeader(records, model);
}

} // namespace Kavro::Data
