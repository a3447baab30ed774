/*
 * Checks that the crack and section result records survive a trip through a binary data file, and
 * that the analysis result container answers by position. The record tests write to a memory
 * stream, open a second stream on the bytes and read from that; most also require that no byte
 * remains, so a field skipped by the reader is noticed. Older layouts are written field by field
 * by hand, so the order of those writes is the file format and must not be rearranged. The
 * container tests use no file and cover growth, gaps, deletion, copies and rejected indices.
 */
#include "VmUtil/Json.h"
#include "VmUtil/StringConv.h"
#include "results/CAnalResult.h"
#include "results/CCrack.h"
#include "results/CCrackEC2.h"
#include "results/CResult.h"
#include "results/ModuleRecordHeader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace
{
using namespace Kavro::Data;
using namespace Kavro::Data::FileIO;
using namespace Kavro::Data::Pellix;
using Kavro::Util::CVersion;
using Kavro::Util::JSONUtility::GetJsonStringUtf8;
using ::testing::HasSubstr;

// The doubles all differ and the four flags alternate, so a record that swaps two doubles or two
// neighbouring flags fails in ExpectSameCrack. Keep that property when changing a value.
CCrack SampleCrack()
{
    return CCrack({0.125, -0.25}, 2, 3, 0.2e-3, -0.0012, 1.5, 4, 5, 0.04, CCrack::CoverOp(2), 6, 7,
                  8, 0.065, 0.6, 0.18, true, false, true, false, -0.0009, {0.01, -0.22}, 0.3,
                  0.0125, 0.0021, 0.00157);
}

// Compares exactly, without a tolerance. Values such as 0.2e-3 have no exact single precision
// form, so this also fails if a record stores them as floats. The CSA S6 and EC2 parameters are
// left out of the comparison.
void ExpectSameCrack(const CCrack& a, const CCrack& b)
{
    EXPECT_EQ(a.CrackPos(), b.CrackPos());
    EXPECT_EQ(a.Perimeter(), b.Perimeter());
    EXPECT_EQ(a.Side(), b.Side());
    // False asks for the stored width without the factor, so a wrong factor shows only in the
    // Factor line and not here as well.
    EXPECT_EQ(a.Width(false), b.Width(false));
    EXPECT_EQ(a.Strain(), b.Strain());
    EXPECT_EQ(a.Factor(), b.Factor());
    EXPECT_EQ(a.Comp(), b.Comp());
    EXPECT_EQ(a.Bar(), b.Bar());
    EXPECT_EQ(a.Cover(), b.Cover());
    EXPECT_EQ(a.CoverFrom(), b.CoverFrom());
    EXPECT_EQ(a.CoverPerim(), b.CoverPerim());
    EXPECT_EQ(a.CoverSide(), b.CoverSide());
    EXPECT_EQ(a.CoverUser(), b.CoverUser());
    EXPECT_EQ(a.Acr(), b.Acr());
    EXPECT_EQ(a.H(), b.H());
    EXPECT_EQ(a.X(), b.X());
    EXPECT_EQ(a.IsDiffSide(), b.IsDiffSide());
    EXPECT_EQ(a.IsReEnt(), b.IsReEnt());
    EXPECT_EQ(a.IsRemote(), b.IsRemote());
    EXPECT_EQ(a.IsTension(), b.IsTension());
    EXPECT_EQ(a.StrainE1(), b.StrainE1());
    EXPECT_EQ(a.CenTensForce(), b.CenTensForce());
    EXPECT_EQ(a.Bt(), b.Bt());
    EXPECT_EQ(a.Adash(), b.Adash());
    EXPECT_EQ(a.Eps_s(), b.Eps_s());
    EXPECT_EQ(a.As(), b.As());
}

// Turns a failure into its message so that tests can compare text. Only std::runtime_error is
// caught: std::out_of_range derives from std::logic_error and would escape, which is why index
// checks with that type use EXPECT_THROW instead.
std::string ErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    // Returned when the action completes, so a missing exception appears as a readable text
    // mismatch.
    return "no error";
}

/// Writes an older crack record by hand: version `version`, values in single precision.
void WriteOldCrack(CDataFile& file, int version)
{
    // Key and names come from the registered entry; only the version and count are replaced, and
    // the version decides which layout the reader expects.
    CKeyParam header = KeyInfo(CCrack::KeyID());
    header.version = CVersion(version, 1);
    header.count = 1;
    file.WriteHeader(header, false);
    // The floats from here on are whole numbers or sums of powers of two, such as 0.0625 or -0.75.
    // They convert to double without rounding, so the reading test can compare them exactly.
    file.WriteFloat(1.0f);            // acr
    file.WriteFloat(2.0f);            // adash
    file.WriteFloat(3.0f);            // as
    file.WriteInt(4);                 // bar
    file.WriteFloat(5.0f);            // bt
    file.WriteVsingle2({6.0f, 7.0f}); // cenTensForce
    file.WriteInt(8);                 // comp
    file.WriteFloat(0.5f);            // cover
    for (int value : {1, 2, 3, 4})    // coverFrom ... coverUser
        file.WriteInt(value);
    file.WriteVsingle2({0.25f, -0.75f}); // crackPos
    file.WriteFloat(0.125f);             // width
    file.WriteFloat(0.0625f);            // epsS
    file.WriteFloat(9.0f);               // h
    // Mixes short and long spellings to show that both are understood. In order they belong to
    // IsDiffSide, IsReEnt, IsRemote and IsTension, giving true, false, true, false.
    for (const wchar_t* flag : {L"Y", L"N", L"YES", L"NO"})
        file.WriteString(flag);
    file.WriteInt(10);      // perimeter
    file.WriteInt(11);      // side
    file.WriteFloat(12.0f); // strain
    file.WriteFloat(13.0f); // strainE1
    file.WriteFloat(14.0f); // x
    // Version 1 ends after x. Writing the factor there too would leave four bytes that its reader
    // does not expect.
    if (version == 2)
        file.WriteFloat(2.5f); // factor
    file.WriteEnd(false);
}

} // namespace

TEST(ModuleRecordHeaderTest, TakesKeyInfoAndReplacesVersionCountAndStorage)
{
    const CKeyParam registered = KeyInfo(402002);
    // The display name must still come from the registered entry, while version, count and storage
    // name are those of the new header.
    const CKeyParam header = Kavro::ModuleRecordHeader(402002, CVersion(3, 1), L"Storage name");
    EXPECT_EQ(header.key, 402002);
    EXPECT_EQ(header.count, 1);
    EXPECT_EQ(header.version, CVersion(3, 1));
    EXPECT_EQ(header.name, registered.name);
    EXPECT_EQ(header.storage, L"Storage name");
    EXPECT_EQ(Kavro::Storage<KavroString<wchar_t>>(Kavro::JSON_NAME_PELLIX).name, L"Pellix");
}

TEST(CCrackTest, JsonAndWidth)
{
    // Owns the memory behind the JSON values, so it has to be declared before them and outlive
    // them.
    rapidjson::Document owner;
    const rapidjson::Document json = CCrack().toJson(owner.GetAllocator());
    EXPECT_EQ(json["barRef"].GetInt(), 1);
    EXPECT_EQ(json["faceRef"].GetInt(), 1);
    EXPECT_EQ(json["factor"].GetDouble(), 1.0);
    EXPECT_EQ(GetJsonStringUtf8(json["position"]), R"({"y":0.0,"z":0.0})");
    EXPECT_TRUE(json["ec2_parameters"].HasMember("effectivePolygon"));
    EXPECT_FALSE(json["csaS6_parameters"].HasMember("remarks"));
    std::string keys;
    // Joining the names pins their order as well as their presence. Each name is followed by a
    // space, hence the trailing space in the expected text.
    for (auto member = json.MemberBegin(); member != json.MemberEnd(); ++member)
        keys += std::string(member->name.GetString()) + " ";
    EXPECT_EQ(keys, "position barRef cover faceRef h x acr strain crackWidth factor eps_1 Bt "
                    "Adash eps_s As csaS6_parameters ec2_parameters ");

    CCrack crack;
    crack.SetCrackWidth(0.2);
    crack.SetFactor(1.5);
    EXPECT_DOUBLE_EQ(crack.Width(true), 0.3); // 1.5 x 0.2
    EXPECT_EQ(crack.Width(false), 0.2);
    // The component comes first, then the bar: 3 is returned by Comp and 9 by Bar.
    crack.SetBarRef(3, 9);
    EXPECT_EQ(crack.Comp(), 3);
    EXPECT_EQ(crack.Bar(), 9);
    // JSON has no number for infinity, so an unbounded width is written as the string "-" and
    // readers of this member must accept both types.
    crack.SetCrackWidth(std::numeric_limits<double>::infinity());
    EXPECT_STREQ(crack.toJson(owner.GetAllocator())["crackWidth"].GetString(), "-");
}

TEST(CCrackTest, RecordReadsBackExceptParameterRecords)
{
    CCrack written = SampleCrack();
    Kavro::Data::Pellix9::CSA_S6_CrackParameters csa;
    // A nonzero value makes the later check meaningful: Kb comes back as 0.0, which shows that
    // these parameters are not part of the record.
    csa.SetKb(0.7);
    written.SetCSA_S6_Parameters(csa);

    CMemoryStream stream;
    CDataFile writer(&stream, FILETYPE_BINARY, FILEMODE_WRITE);
    written.Write(writer);
    CMemoryStream in(stream.Bytes());
    const CDataFile reader(&in);
    const CCrack read(reader);
    ExpectSameCrack(read, written);
    EXPECT_EQ(read.CSA_S6_Parameters().Kb(), 0.0);
    EXPECT_EQ(reader.Remaining(), 0u);
}

TEST(CCrackTest, OlderVersionsReadSinglePrecision)
{
    for (const int version : {1, 2})
    {
        // Adds the version to failure messages, since both passes run the same checks.
        SCOPED_TRACE(version);
        CMemoryStream stream;
        CDataFile writer(&stream, FILETYPE_BINARY, FILEMODE_WRITE);
        WriteOldCrack(writer, version);
        CMemoryStream in(stream.Bytes());
        const CDataFile reader(&in);
        const CCrack read(reader);
        EXPECT_EQ(read.Acr(), 1.0);
        EXPECT_EQ(read.Bar(), 4);
        EXPECT_EQ(read.CenTensForce(), Vec2<double>(6.0, 7.0));
        EXPECT_EQ(read.CoverUser(), 4);
        EXPECT_EQ(read.CrackPos(), Vec2<double>(0.25, -0.75));
        EXPECT_TRUE(read.IsDiffSide());
        EXPECT_FALSE(read.IsReEnt());
        EXPECT_TRUE(read.IsRemote());
        EXPECT_FALSE(read.IsTension());
        EXPECT_EQ(read.Side(), 11);
        EXPECT_EQ(read.X(), 14.0);
        // A version 1 record carries no factor, so the crack keeps the neutral default 1.0 rather
        // than 0.
        EXPECT_EQ(read.Factor(), version == 2 ? 2.5 : 1.0);
        EXPECT_EQ(reader.Remaining(), 0u);
    }
}

TEST(CCrackEC2Test, RecordReadsBackEveryValue)
{
    CCrackEC2 written;
    // The setter at place n, counted from 0, receives 0.5 + 0.25 n. SetA_s is at place 10 and gets
    // 3.0, SetFactor at place 16 gets 4.5. Reordering the list changes the numbers expected below.
    // Quarters are exact in binary, so no rounding builds up.
    double value = 0.5;
    for (auto setter :
         {&CCrackEC2::SetCover, &CCrackEC2::SetSpacing, &CCrackEC2::SetBar, &CCrackEC2::SetK1,
          &CCrackEC2::SetK2, &CCrackEC2::SetH, &CCrackEC2::SetD, &CCrackEC2::SetX,
          &CCrackEC2::SetH_cef, &CCrackEC2::SetA_ceff, &CCrackEC2::SetA_s, &CCrackEC2::SetS_rmax,
          &CCrackEC2::SetEps_s, &CCrackEC2::SetEps_sm_cm, &CCrackEC2::SetW_k, &CCrackEC2::SetZeta,
          &CCrackEC2::SetFactor})
    {
        (written.*setter)(value);
        value += 0.25;
    }
    // The flag selects one of two separate ratios; different values reveal a reader that swaps
    // them or fills one twice.
    written.SetRho_peff(0.011, false);
    written.SetRho_peff(0.022, true);
    written.SetCrackSurf(SURFACE_LEFT);
    written.SetControlBar(12);
    written.SetValid(false);
    // The tolerance is set explicitly because it is stored with the points and checked after
    // reading.
    CPolygon polygon(0.001);
    polygon.AddPoint({0.0, 0.0});
    polygon.AddPoint({0.3, 0.0});
    polygon.AddPoint({0.3, 0.1});
    written.SetPoly(polygon);

    CMemoryStream stream;
    CDataFile writer(&stream, FILETYPE_BINARY, FILEMODE_WRITE);
    written.Write(writer);
    CMemoryStream in(stream.Bytes());
    const CDataFile reader(&in);
    const CCrackEC2 read(reader);
    EXPECT_EQ(read.Cover(), 0.5);
    EXPECT_EQ(read.Spacing(), 0.75);
    EXPECT_EQ(read.A_s(), 3.0);
    EXPECT_EQ(read.S_rmax(), 3.25);
    EXPECT_EQ(read.Zeta(), 4.25);
    EXPECT_EQ(read.Factor(), 4.5);
    EXPECT_EQ(read.Rho_peff(false), 0.011);
    EXPECT_EQ(read.Rho_peff(true), 0.022);
    EXPECT_EQ(read.CrackSurf(), SURFACE_LEFT);
    EXPECT_EQ(read.ControlBar(), 12);
    EXPECT_FALSE(read.Valid());
    EXPECT_EQ(read.Poly().Points(), polygon.Points());
    EXPECT_EQ(read.Poly().Tolerance(), 0.001);
}

TEST(CCrackEC2Test, VersionThreeKeepsLaterDefaults)
{
    CMemoryStream stream;
    CDataFile writer(&stream, FILETYPE_BINARY, FILEMODE_WRITE);
    CKeyParam header = KeyInfo(CCrackEC2::KeyID());
    header.version = CVersion(3, 1);
    writer.WriteHeader(header, false);
    // Version 3 order: cover..aS (11), rho 0, rho 1, sRmax, epsS, epsSmCm, wK, zeta.
    for (int i = 0; i < 18; ++i)
        writer.WriteFloat(static_cast<float>(i));
    // The surface is stored as text and not as an enum number.
    writer.WriteString(L"BOTTOM");
    writer.WriteInt(7);       // controlBar
    writer.WriteFloat(1.25f); // factor
    writer.WriteEnd(false);   // no valid flag, no polygon

    CMemoryStream in(stream.Bytes());
    const CDataFile reader(&in);
    const CCrackEC2 read(reader);
    // Each float equals its own place in the record: the first eleven take 0 to 10, the two ratios
    // 11 and 12, sRmax 13, epsS 14, epsSmCm 15, wK 16 and zeta 17. A value off by one therefore
    // tells how far the reader has shifted.
    EXPECT_EQ(read.Rho_peff(true), 12.0);
    EXPECT_EQ(read.Eps_s(), 14.0);
    EXPECT_EQ(read.Zeta(), 17.0);
    EXPECT_EQ(read.CrackSurf(), SURFACE_BOTTOM);
    EXPECT_EQ(read.ControlBar(), 7);
    EXPECT_EQ(read.Factor(), 1.25);
    // The record ends before these two fields, so the object must keep its defaults: valid, with
    // an empty polygon.
    EXPECT_TRUE(read.Valid());
    EXPECT_EQ(read.Poly().NumPoint(), 0);
}

TEST(CResultTest, RecordAndGoverningStateTexts)
{
    CResult written;
    written.SetSolve(true);
    written.SetGovernState(GovState(7));
    written.SetLoadingState(LOADSTATE_SLS);
    written.SetPhi(0.9);
    written.SetStrain(CSecPlane(0.001, {0.002, -0.003}));
    // Nonzero on purpose: reading back a default plane then proves that the force is missing from
    // the record, and not merely that it was zero.
    written.SetForce(CSecPlane(Vec3<double>(1e5, 2e4, 3e4)));
    written.SetLimit(CSecLimit(1, 0, 2, 5, 0.0035));
    written.SetMatStress(CSecStress(CSecLimit(1, 0, 0, 1, 20e6), CSecLimit(1, 0, 0, 3, -2e6)));
    written.SetBarStress(CSecStress(CSecLimit(2, 0, 0, 4, 300e6), CSecLimit(2, 0, 0, 8, -435e6)));

    CMemoryStream stream;
    CDataFile writer(&stream, FILETYPE_BINARY, FILEMODE_WRITE);
    written.Write(writer);
    CMemoryStream in(stream.Bytes());
    const CDataFile reader(&in);
    CResult read;
    read.Read(reader);
    EXPECT_TRUE(read.Solve());
    EXPECT_EQ(read.GovernState(), GOV_NONE); // 7 has no text: written as "GOV_NONE"
    EXPECT_EQ(read.LoadingState(), LOADSTATE_SLS);
    EXPECT_EQ(read.Phi(), 0.9);
    EXPECT_EQ(read.Strain(), written.Strain());
    EXPECT_EQ(read.Force(), CSecPlane()); // not stored
    EXPECT_EQ(read.Limit(), written.Limit());
    EXPECT_EQ(read.MatStress(), written.MatStress());
    EXPECT_EQ(read.BarStress(), written.BarStress());
    EXPECT_EQ(reader.Remaining(), 0u);
}

TEST(CResultTest, GoverningStateTextsOnReading)
{
    struct Case
    {
        const wchar_t* text;
        int expected; // -1: throws
    };
    // Case and surrounding blanks are ignored, and an empty text means GOV_NONE. The prefix is
    // required, so "REBAR" is rejected just like the unknown "GOV_OTHER".
    const Case cases[] = {
        {L" gov_rebar ", GOV_REBAR}, {L"", GOV_NONE},       {L"GOV_NONE", GOV_NONE},
        {L"Gov_Steel", GOV_STEEL},   {L"GOV_FRP", GOV_FRP}, {L"GOV_COMP", GOV_COMP},
        {L"GOV_CONC", GOV_CONC},     {L"GOV_OTHER", -1},    {L"REBAR", -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Kavro::to_string(c.text));
        // A record as CResult writes it, with the text under test as the governing state.
        CMemoryStream patched;
        CDataFile out(&patched, FILETYPE_BINARY, FILEMODE_WRITE);
        // The writes below must follow the field order of CResult: solved flag, governing state,
        // loading state, phi, strain, limit, then the material and bar stresses. A change to that
        // record has to be repeated here.
        out.WriteHeader(KeyInfo(CResult::KeyID()), false);
        out.WriteBool(true, L"YES", L"NO");
        out.WriteString(c.text);
        out.WriteString(L"ULS");
        out.WriteDouble(0.0);
        CSecPlane().Write(out);
        CSecLimit().Write(out);
        CSecStress().Write(out);
        CSecStress().Write(out);
        out.WriteEnd(false);

        CMemoryStream in(patched.Bytes());
        const CDataFile reader(&in);
        CResult read;
        // Preset to something other than the default, so that an empty text is seen to overwrite
        // it with GOV_NONE and a failed read is seen to leave it alone.
        read.SetGovernState(GOV_FRP);
        if (c.expected < 0)
        {
            EXPECT_EQ(ErrorOf([&] { read.Read(reader); }), "Invalid governing state");
            EXPECT_TRUE(read.Solve()); // what was read before the failure is kept
            // Reading does not roll back: the solved flag is already replaced, while the governing
            // state changes only once its text has been accepted.
            EXPECT_EQ(read.GovernState(), GOV_FRP);
        }
        else
        {
            read.Read(reader);
            EXPECT_EQ(read.GovernState(), c.expected);
            EXPECT_EQ(read.LoadingState(), LOADSTATE_ULS);
        }
    }
}

TEST(ResultRecordsTest, ModulesInSequenceAndMalformedRecords)
{
    CMemoryStream stream;
    CDataFile writer(&stream, FILETYPE_BINARY, FILEMODE_WRITE);
    // The signature precedes the first module, so the sequential reader below has to consume it
    // before it builds a record.
    writer.WriteSignature();
    SampleCrack().Write(writer);
    CResult().Write(writer);
    CAnalResult().Write(writer);
    CCrackEC2().Write(writer);

    {
        // Whole records, one after the other.
        CMemoryStream in(stream.Bytes());
        const CDataFile reader(&in);
        reader.ReadSignature();
        // Records carry no index here, so they have to be read in the order they were written.
        ExpectSameCrack(CCrack(reader), SampleCrack());
        CResult().Read(reader);
        const std::uint64_t before = reader.Offset();
        CAnalResult fromFile(reader);
        EXPECT_EQ(reader.Offset(), before); // reads nothing
        EXPECT_EQ(fromFile.NumCrackRes(0), 0);
        // A centroid that was never set is NaN, which keeps it distinct from a real centroid at
        // the origin.
        EXPECT_TRUE(std::isnan(fromFile.Centroid(1).x));
        CCrackEC2 ec2(reader);
        EXPECT_EQ(ec2.ControlBar(), -1);
        EXPECT_EQ(reader.Remaining(), 0u);
    }
    {
        // A reader that only looks at the module headers finds each of them.
        CMemoryStream in(stream.Bytes());
        const CDataFile reader(&in);
        Key key = 0;
        int count = 0;
        int version = 0;
        Kavro::KString name;
        std::vector<Key> keys;
        // No ReadSignature call is made, yet the first key found is that of the crack: the header
        // search passes over bytes that are not a header.
        while (reader.ReadHeader(key, count, version, name))
        {
            keys.push_back(key);
            if (key == CResult::KeyID())
            {
                // The rest of this record stays unread, and the next ReadHeader call must still
                // find the EC2 module behind it.
                EXPECT_FALSE(reader.ReadBool(true, L"YES|Y", L"NO|N")); // stops after one value
            }
        }
        // Only three keys for four written objects, because CAnalResult puts no module in the
        // file.
        EXPECT_EQ(keys, (std::vector<Key>{402002, 402000, 402003}));
    }

    // A point count the file cannot hold, and a version newer than the class reads.
    CMemoryStream bad;
    CDataFile out(&bad, FILETYPE_BINARY, FILEMODE_WRITE);
    CKeyParam header = KeyInfo(CCrackEC2::KeyID());
    header.version = CVersion(6, 1);
    out.WriteHeader(header, false);
    for (int i = 0; i < 18; ++i)
        out.WriteDouble(0.0);
    out.WriteString(L"TOP");
    out.WriteInt(-1);
    out.WriteDouble(1.0);
    out.WriteBool(true, L"YES", L"NO");
    // Only the end mark follows, the single byte named in the message. The count is checked
    // against the bytes left, so a damaged file is reported by its count.
    out.WriteInt(50000000);
    out.WriteEnd(false);
    CMemoryStream badIn(bad.Bytes());
    const CDataFile badReader(&badIn);
    EXPECT_THAT(ErrorOf([&] { CCrackEC2 record(badReader); }),
                HasSubstr("EC2 crack polygon points: count 50000000 does not fit in the 1 bytes "
                          "left at offset"));
    // Uses the same reader after the failure: a second attempt must fail with a message naming the
    // record and not succeed on leftovers.
    EXPECT_THAT(ErrorOf([&] { CCrackEC2 record(badReader); }), HasSubstr("EC2 crack"));

    CMemoryStream newer;
    CDataFile newerOut(&newer, FILETYPE_BINARY, FILEMODE_WRITE);
    header = KeyInfo(CCrack::KeyID());
    // The record holds no values at all, so the expected text shows that the version is refused
    // before missing data could be reported.
    header.version = CVersion(4, 1);
    newerOut.WriteHeader(header, false);
    newerOut.WriteEnd(false);
    CMemoryStream newerIn(newer.Bytes());
    const CDataFile newerReader(&newerIn);
    EXPECT_THAT(ErrorOf([&] { CCrack record(newerReader); }), HasSubstr("has version 4, newer"));
}

TEST(CAnalResultTest, CrackResultsByPosition)
{
    CAnalResult result;
    const CCrack crack = SampleCrack();
    // The return value is the number of cracks now at that position, so the index of the new one
    // is that number minus 1.
    EXPECT_EQ(result.AddCrackRes(0, crack), 1);
    EXPECT_EQ(result.AddCrackRes(0, crack), 2);
    EXPECT_EQ(result.NumCrackRes(0), 2);
    EXPECT_TRUE(result.CrackResExist(0, 1));
    EXPECT_FALSE(result.CrackResExist(0, 2));
    EXPECT_FALSE(result.CrackResExist(0, -1));
    EXPECT_EQ(result.NumCrackRes(1), 0);
    // Asking whether a crack exists is harmless for a bad index, but fetching one throws.
    EXPECT_EQ(ErrorOf([&] { (void)result.CrackRes(0, 2); }), "Invalid crack position requested");
    EXPECT_EQ(result.CrackRes(0, 1).Bar(), crack.Bar());

    // Positions are component indices and may have gaps: a position held is answered whatever
    // the number of positions, a position not held gives 0 and false.
    CAnalResult sparse;
    sparse.AddCrackRes(5, crack);
    EXPECT_EQ(sparse.NumCrackRes(5), 1);
    EXPECT_TRUE(sparse.CrackResExist(5, 0));
    EXPECT_EQ(sparse.NumCrackRes(0), 0);
    EXPECT_FALSE(sparse.CrackResExist(0, 0));
    EXPECT_EQ(sparse.NumCrackRes(-3), 0);

    CAnalResult grown;
    // Index 3 at an empty position gives 3 + 1 = 4 cracks: 0 to 2 are filled with defaults and 3
    // is the one passed in.
    grown.SetCrackRes(2, 3, crack);
    EXPECT_EQ(grown.NumCrackRes(2), 4);
    EXPECT_EQ(grown.CrackRes(2, 0).Factor(), 1.0); // default cracks before it
    EXPECT_EQ(grown.CrackRes(2, 3).Bar(), crack.Bar());
    EXPECT_THROW(grown.SetCrackRes(2, -1, crack), std::out_of_range);

    grown.AddCrackRes(7, crack);
    // Empties the position but keeps its key in the map, so a key that is present does not imply
    // that there are cracks.
    grown.DeleteCrackRes(2);
    EXPECT_EQ(grown.CrackResults().count(2), 1u);
    EXPECT_EQ(grown.NumCrackRes(2), 0);
    // A negative position means every position: the emptied key 2 and the filled key 7 both
    // disappear.
    grown.DeleteCrackRes(-1);
    EXPECT_TRUE(grown.CrackResults().empty());

    // The map handed out is a copy.
    CrackResults copy = result.CrackResults();
    copy[0].clear();
    EXPECT_EQ(result.NumCrackRes(0), 2);
}

TEST(CAnalResultTest, CreepCentroidsZetaAndBasicResults)
{
    CAnalResult result;
    const CSecPlane plane(Vec3<double>(0.001, 0.002, 0.003));
    // Setting index 2 first makes the lower ones readable as default planes, while index 3 stays
    // out of range. Crack positions differ: there, gaps are not filled.
    result.SetCreep(2, plane);
    EXPECT_TRUE(result.CreepExist(2));
    EXPECT_FALSE(result.CreepExist(3));
    EXPECT_FALSE(result.CreepExist(-1));
    EXPECT_EQ(result.Creep(0), CSecPlane());
    EXPECT_EQ(result.Creep(2), plane);
    EXPECT_THROW((void)result.Creep(3), std::out_of_range);

    result.SetCentroid(1, {0.1, 0.2});
    EXPECT_EQ(result.Centroid(1), Vec2<double>(0.1, 0.2));
    EXPECT_EQ(ErrorOf([&] { result.SetCentroid(2, {0.0, 0.0}); }), "Invalid centroid requested");
    EXPECT_EQ(ErrorOf([&] { (void)result.Centroid(-1); }), "Invalid centroid requested");

    // The two values are kept separately and ZetaAct returns the larger. The second pair swaps
    // them, so a version that always picks the same flag would fail.
    result.SetZeta(0.3, false);
    result.SetZeta(0.5, true);
    EXPECT_EQ(result.ZetaAct(), 0.5);
    result.SetZeta(0.5, false);
    result.SetZeta(0.3, true);
    EXPECT_EQ(result.ZetaAct(), 0.5);

    const ResType type = ResType(3);
    EXPECT_FALSE(result.BasicExist(type));
    // The first setter creates the entry for this type; until then BasicExist is false.
    result.SetPhi(type, 0.65);
    result.SetGovernState(type, GOV_CONC);
    result.SetLimitRatio(type, CSecLimit(0.8));
    EXPECT_TRUE(result.BasicExist(type));
    // A const reference selects the const accessors, which cannot add an entry: a type not held,
    // such as 4, throws.
    const CAnalResult& constant = result;
    EXPECT_EQ(constant.Phi(type), 0.65);
    EXPECT_EQ(constant.GovernState(type), GOV_CONC);
    EXPECT_EQ(constant.LimitRatio(type).Value(), 0.8);
    EXPECT_THROW((void)constant.Basic(ResType(4)), std::out_of_range);

    // The copy owns its basic results, so a later change to the original must not reach it.
    const CAnalResult copy = result;
    result.SetPhi(type, 0.1);
    EXPECT_EQ(copy.Phi(type), 0.65);
}
