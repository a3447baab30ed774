/*
 * Carries one crack between memory, the binary record file and JSON. `Write` and `Read` form a
 * pair in which values are identified by position alone, with a version number deciding their
 * precision and whether the last one is there. `toJson` is a one-way export: it leaves out several
 * stored fields, such as the perimeter and the cover source, and adds the two design-code
 * parameter sets, which the record does not hold.
 */
#include "results/CCrack.h"

#include "VmUtil/Json.h"
#include "results/detail/RecordIO.h"

namespace Kavro::Data::Pellix
{

// Many neighbouring parameters share a type, so swapped arguments compile without complaint; check
// calls against this order. The two design-code parameter sets are not among them and keep their
// default state.
CCrack::CCrack(const Vec2<double>& crackPosValue, int perimeterValue, int sideValue,
               double widthValue, double strainValue, double factorValue, int compValue,
               int barValue, double coverValue, CoverOp coverFromValue, int coverPerimValue,
               int coverSideValue, int coverUserValue, double acrValue, double hValue,
               double xValue, bool diffSideValue, bool reEntValue, bool remoteValue,
               bool tensionValue, double strainE1Value, const Vec2<double>& cenTensForceValue,
               double btValue, double adashValue, double epsSValue, double asValue)
    : crackPos(crackPosValue), perimeter(perimeterValue), side(sideValue), width(widthValue),
      strain(strainValue), factor(factorValue), comp(compValue), bar(barValue), cover(coverValue),
      coverFrom(coverFromValue), coverPerim(coverPerimValue), coverSide(coverSideValue),
      coverUser(coverUserValue), acr(acrValue), h(hValue), x(xValue), diffSide(diffSideValue),
      reEnt(reEntValue), remote(remoteValue), tension(tensionValue), strainE1(strainE1Value),
      cenTensForce(cenTensForceValue), bt(btValue), adash(adashValue), epsS(epsSValue), as(asValue)
{
}

CCrack::CCrack(const FileIO::CDataFile& file)
{
    Read(file);
}

void CCrack::Write(FileIO::CDataFile& file) const
{
    detail::WriteRecordHeader(file, KeyID(), Version());
    // The order from here to the end is the file format. Moving a line here without the same move
    // in `Read` shifts every later value, and records already written would no longer load
    // correctly.
    file.WriteDouble(acr, 0);
    file.WriteDouble(adash, 0);
    file.WriteDouble(as, 0);
    file.WriteInt(bar);
    file.WriteDouble(bt, 0);
    file.WriteVdouble2(cenTensForce, 0);
    file.WriteInt(comp);
    file.WriteDouble(cover, 0);
    // Stored as the enumerator's integer value, so renumbering `CoverOp` would change the meaning
    // of existing records.
    file.WriteInt(coverFrom);
    file.WriteInt(coverPerim);
    file.WriteInt(coverSide);
    file.WriteInt(coverUser);
    file.WriteVdouble2(crackPos, 0);
    file.WriteDouble(width, 0);
    file.WriteDouble(epsS, 0);
    file.WriteDouble(h, 0);
    detail::WriteBool(file, diffSide);
    detail::WriteBool(file, reEnt);
    detail::WriteBool(file, remote);
    detail::WriteBool(file, tension);
    file.WriteInt(perimeter);
    file.WriteInt(side);
    file.WriteDouble(strain, 0);
    file.WriteDouble(strainE1, 0);
    file.WriteDouble(x, 0);
    // Stays last because the oldest records end before it; `Read` can then skip it without
    // disturbing the other fields.
    file.WriteDouble(factor, 0);
    file.WriteEnd(false);
}

CCrack& CCrack::Read(const FileIO::CDataFile& file)
{
    // Reading starts at the version number, so the file must already stand past anything that
    // precedes it in the record.
    const int version = file.ReadInt();
    FileIO::CDataFile::ModuleVersionCheck(Version(), file.Type(), version);
    // Versions 1 and 2 stored every double and pair in single precision.
    const bool single = version <= 2;
    acr = detail::ReadNumber(file, single);
    adash = detail::ReadNumber(file, single);
    as = detail::ReadNumber(file, single);
    bar = file.ReadInt();
    bt = detail::ReadNumber(file, single);
    cenTensForce = detail::ReadPair(file, single);
    comp = file.ReadInt();
    cover = detail::ReadNumber(file, single);
    coverFrom = static_cast<CoverOp>(file.ReadInt());
    coverPerim = file.ReadInt();
    coverSide = file.ReadInt();
    coverUser = file.ReadInt();
    crackPos = detail::ReadPair(file, single);
    width = detail::ReadNumber(file, single);
    epsS = detail::ReadNumber(file, single);
    h = detail::ReadNumber(file, single);
    diffSide = detail::ReadBool(file);
    reEnt = detail::ReadBool(file);
    remote = detail::ReadBool(file);
    tension = detail::ReadBool(file);
    perimeter = file.ReadInt();
    side = file.ReadInt();
    strain = detail::ReadNumber(file, single);
    strainE1 = detail::ReadNumber(file, single);
    x = detail::ReadNumber(file, single);
    // Version 1 has no factor, so the member keeps the value it had before the call. Version 2 has
    // one in single precision, version 3 one in double.
    if (version >= 2)
        factor = detail::ReadNumber(file, single);
    file.ReadEnd(false, false);
    return *this;
}

rapidjson::Document CCrack::toJson(rapidjson::Document::AllocatorType& allocator) const
{
    using Util::JSONUtility::JsonNumber;
    // The document uses the caller's allocator without owning it, so that allocator must outlive
    // the returned document.
    rapidjson::Document document(&allocator);
    document.SetObject();
    // `StringRef` keeps the pointer and does not copy the text, so keys must outlive the document;
    // the string literals used below do.
    auto add = [&](const char* key, double value)
    { document.AddMember(rapidjson::StringRef(key), JsonNumber(value), allocator); };
    rapidjson::Value position(rapidjson::kObjectType);
    // The crack's x and y go out under the names y and z.
    position.AddMember("y", JsonNumber(crackPos.x), allocator);
    position.AddMember("z", JsonNumber(crackPos.y), allocator);
    document.AddMember("position", position, allocator);
    // Bar and side indices are exported one higher than they are stored: bar 0 becomes `barRef` 1,
    // and side 2 becomes `faceRef` 3.
    document.AddMember("barRef", bar + 1, allocator);
    add("cover", cover);
    document.AddMember("faceRef", side + 1, allocator);
    add("h", h);
    add("x", x);
    add("acr", acr);
    add("strain", strain);
    add("crackWidth", width);
    add("factor", factor);
    add("eps_1", strainE1);
    add("Bt", bt);
    add("Adash", adash);
    add("eps_s", epsS);
    add("As", as);
    // The parameter documents share the allocator, so their objects move in without a copy.
    rapidjson::Document csa = csaS6Parameters.toJson(allocator);
    // The cast selects the `AddMember` overload taking a `Value&`, which moves the object in and
    // leaves `csa` null.
    document.AddMember("csaS6_parameters", static_cast<rapidjson::Value&>(csa), allocator);
    rapidjson::Document ec2 = ec2Parameters.toJson(allocator);
    document.AddMember("ec2_parameters", static_cast<rapidjson::Value&>(ec2), allocator);
    return document;
}

} // namespace Kavro::Data::Pellix
