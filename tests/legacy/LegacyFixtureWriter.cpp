/*
 * Builds binary files in several stored layouts for tests, value by value, so that a reader can be
 * checked against known bytes. FixtureWriter collects its output in one memory stream: headers go
 * in as raw bytes, typed values through a data file attached to that stream, so the order of the
 * calls is the order of the bytes. Larger methods and the free functions at the end put whole
 * modules together from the small chained calls and choose fields by version number. The caller
 * keeps object counts, version numbers and end marks consistent, then writes the result to disk
 * with Save. TempFolder supplies a directory that lasts as long as its object.
 */
#include "legacy/LegacyFixtureWriter.h"

#include "VmData/KavroHeader.h"
#include "VmUtil/StringConv.h"

#include <atomic>
#include <fstream>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace Kavro::LegacyTest
{

// The data file gets a pointer to the writer's own stream, so values written through m_file and
// bytes written straight to m_stream form one sequence.
FixtureWriter::FixtureWriter()
    : m_file(&m_stream, Data::FileIO::FILETYPE_BINARY, Data::FileIO::FILEMODE_WRITE)
{
}

FixtureWriter::FixtureWriter(const FixtureWriter& other)
    : m_stream(other.m_stream), m_file(other.m_file)
{
    // The copied file has to point at this object's stream. With the other writer's stream behind
    // it, typed values and raw header bytes would end up in different buffers.
    m_file.SetFile(&m_stream);
}

FixtureWriter& FixtureWriter::operator=(const FixtureWriter& other)
{
    m_stream = other.m_stream;
    m_file = other.m_file;
    // Assigning m_file must be followed by the same reattachment as in the copy constructor,
    // because each writer owns its stream.
    m_file.SetFile(&m_stream);
    return *this;
}

// The five texts all differ, so a reader that swaps two title fields is caught by a plain
// comparison.
CTitles FixtureWriter::DefaultTitles()
{
    CTitles titles;
    titles.SetJobTitle(L"Bridge deck");
    titles.SetSubTitle(L"Pier 3");
    titles.SetCalcHeading(L"Section checks");
    titles.SetJobNumber(L"J-1042");
    titles.SetInitials(L"ABC");
    return titles;
}

// Uses the program's own header writer instead of raw bytes. Note the order: the description comes
// last here but is the first argument of CProgTitles. A failed write throws, so a test stops here
// and does not go on with an incomplete fixture.
FixtureWriter& FixtureWriter::Header(const std::wstring& version, const CTitles& titles,
                                     const std::wstring& description)
{
    CModelData model;
    model.SetTitle(titles);
    model.SetProgTitle(CProgTitles(description, version));
    if (!Data::WriteKavroHeader(m_file, model))
        throw std::runtime_error("fixture: the header could not be written");
    return *this;
}

// Writes four bytes, lowest first, whatever the byte order of the machine: 400002 is 0x00061A82
// and becomes 82 1A 06 00. The conversion to unsigned keeps the bit pattern of negative values, so
// -1 gives four FF bytes.
void FixtureWriter::RawInt(std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
        static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    m_stream.Write(bytes, sizeof bytes);
}

// Writes the header only. The count is taken as given, so the caller must follow it with that many
// objects, and an empty name is replaced by the one KeyInfo holds for the key.
FixtureWriter& FixtureWriter::Module(Data::Key key, int count, int version, std::wstring name)
{
    // Headers are written in the byte form of the record file (a MODULE_HEADER token) rather
    // than through WriteHeader, whose choice between a module and a nested record follows the
    // records it saw opened and closed; fixtures need both kinds wherever they put them.
    if (name.empty())
        name = Data::KeyInfo(key).name;
    const std::uint8_t tag = 0xC8;
    m_stream.Write(&tag, 1);
    RawInt(key);
    RawInt(count);
    RawInt(version);
    RawInt(1);
    const std::string utf8 = to_string(name);
    // The length counts the bytes of the converted name, not its wide characters; the two differ
    // as soon as a name holds a character that takes more than one byte.
    RawInt(static_cast<std::int32_t>(utf8.size()));
    m_stream.Write(utf8.data(), utf8.size());
    return *this;
}

// A record header is shorter than a module header: tag, key and version, with neither count nor
// name. The version comes first in the parameters, the reverse of Module, so the two integers are
// easy to swap in a call.
FixtureWriter& FixtureWriter::Record(int version, Data::Key key)
{
    const std::uint8_t tag = 0xC7;
    m_stream.Write(&tag, 1);
    RawInt(key);
    RawInt(version);
    return *this;
}

// Module and Record put their tags straight into the stream, so m_file does not see those
// openings. Matching each end mark to what it closes is left to the caller.
FixtureWriter& FixtureWriter::End()
{
    m_file.WriteEnd(false);
    return *this;
}

FixtureWriter& FixtureWriter::Int(int value)
{
    m_file.WriteInt(value);
    return *this;
}

FixtureWriter& FixtureWriter::Float(float value)
{
    m_file.WriteFloat(value);
    return *this;
}

FixtureWriter& FixtureWriter::Double(double value)
{
    m_file.WriteDouble(value);
    return *this;
}

FixtureWriter& FixtureWriter::String(const std::wstring& text)
{
    m_file.WriteString(text);
    return *this;
}

FixtureWriter& FixtureWriter::Bool(bool value)
{
    m_file.WriteBool(value, L"YES", L"NO");
    return *this;
}

// Appends the bytes with no tag or length of their own, which lets a test insert any sequence,
// including output prepared by Records.
FixtureWriter& FixtureWriter::Raw(const std::vector<std::uint8_t>& bytes)
{
    m_stream.Write(bytes.data(), bytes.size());
    return *this;
}

// Four selections are stored at every version, and versions 2, 3 and 4 add one each: version 1
// writes four values, version 3 six, version 4 and above seven.
FixtureWriter& FixtureWriter::UnitsModule(int version, const std::vector<int>& selections)
{
    Module(400002, 1, version);
    // Selections the caller left out become 0, so the number of stored values depends on the
    // version alone. With {5, 6} at version 1 the module holds 5, 6, 0, 0; surplus entries are
    // ignored.
    const auto at = [&](size_t i) { return i < selections.size() ? selections[i] : 0; };
    size_t next = 0;
    for (int i = 0; i < 4; ++i)
        Int(at(next++));
    if (version >= 2)
        Int(at(next++));
    if (version >= 3)
        Int(at(next++));
    if (version >= 4)
        Int(at(next++));
    return End();
}

// The case list exists from version 2, and version 3 puts a 0 ahead of it. For version 3 and cases
// {4, 9} the values are 1, 0, 1, 2, 4, 9 and the end mark; version 1 holds just the first 1.
FixtureWriter& FixtureWriter::AnalysisModule(int version, const std::vector<int>& cases)
{
    Module(400010, 1, version);
    Int(1);
    if (version >= 3)
        Int(0);
    if (version >= 2)
    {
        Int(1);
        Int(static_cast<int>(cases.size()));
        for (int c : cases)
            Int(c);
    }
    return End();
}

namespace
{
// The analysis analysis settings record below version 7, which closes the design-code module: its
// own version, bending axes, cover, cover to nominal, surface tolerance, aggregate, beta, k,
// strip, phi method, end mark.
void WriteOldSpec(FixtureWriter& writer, int version)
{
    // The version is a plain integer here, with no record header before it. The end mark therefore
    // has no opening of its own and serves the module the caller started.
    writer.Int(version)
        .Int(0)
        .Float(0.04f)
        .Float(1.0f)
        .Float(0.002f)
        .Float(0.02f)
        .Float(0.5f)
        .Float(1.08f)
        .Bool(false)
        .String(L"PHI_CLASSIC")
        .End();
}
} // namespace

// The layout splits at version 2: later modules finish with the separate settings block, earlier
// ones with five values in the module itself. specVersion has no effect below version 2.
FixtureWriter& FixtureWriter::CodesModuleByNumber(int version, int code, int lead, int specVersion)
{
    Module(400012, 1, version);
    Int(lead);
    Int(code);
    Int(-1);
    if (version >= 2)
    {
        // WriteOldSpec has already written the end mark, so this branch returns without calling
        // End; a second mark would close something that is not open.
        WriteOldSpec(*this, specVersion);
        return *this;
    }
    // Versions 0 and 1 hold the analysis settings' fields in the module's own record.
    Int(0).Float(0.04f).Bool(true).Float(0.002f).Float(0.5f);
    return End();
}

// Name and annex take the place of the code number and the -1 written by CodesModuleByNumber. The
// settings block follows whatever the version, and its end mark closes the module.
FixtureWriter& FixtureWriter::CodesModuleByName(const std::wstring& name, const std::wstring& annex,
                                                int lead, int specVersion, int version)
{
    Module(400012, 1, version);
    Int(lead);
    String(name);
    String(annex);
    WriteOldSpec(*this, specVersion);
    return *this;
}

// The nested record has an end mark of its own ahead of the module's. A reader that skips the
// module must track nesting: stopping at the first end mark would leave it inside.
FixtureWriter& FixtureWriter::OpaqueModule(Data::Key key, const std::wstring& name, int version)
{
    Module(key, 1, version, name);
    Int(7);
    String(L"content of a module the reader does not know");
    Record(1, key).Double(2.5).End();
    return End();
}

// Saves what has been collected so far and leaves the writer unchanged, so a test can save, append
// more and save again under another name.
std::filesystem::path FixtureWriter::Save(const std::filesystem::path& path) const
{
    return SaveBytes(path, Bytes());
}

// Replaces an existing file. Binary mode matters because text mode on some platforms would expand
// every 0x0A byte. The folder must already exist, since the stream creates none; a failed open
// also shows up in the check after the write. The path is returned so the call can be passed on
// directly.
std::filesystem::path SaveBytes(const std::filesystem::path& path,
                                const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("fixture: cannot write " + path.string());
    return path;
}

TempFolder::TempFolder()
{
    // One counter serves all folders of the process and is atomic, so folders created on different
    // threads get different numbers. The process id and the random number separate runs that share
    // the temporary directory.
    static std::atomic<int> counter{0};
    std::random_device random;
    m_path = std::filesystem::temp_directory_path() /
             ("pellix-legacy-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
              "-" + std::to_string(random()));
    std::filesystem::create_directories(m_path);
}

TempFolder::~TempFolder()
{
    // The overload with an error code reports a failed removal there instead of throwing, which
    // matters in a destructor: an exception leaving it would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace Kavro::LegacyTest

namespace Kavro::LegacyTest
{

// The segment kind travels in the version field of the record header. The values have no count
// before them, so the caller must supply exactly as many as that kind takes; kind 3 also gets two
// flags.
FixtureWriter& FixtureWriter::Segment(const SegmentSpec& segment)
{
    Record(segment.kind);
    for (float value : segment.values)
        Float(value);
    if (segment.kind == 3)
        Bool(true).Bool(false);
    return End();
}

// From version 2 the two model names sit in a nested record with its own end mark, ahead of the
// strains. Strains are written without a count, segments with one, and each segment closes itself
// before the curve does.
FixtureWriter& FixtureWriter::Curve(const CurveSpec& curve)
{
    Record(curve.version);
    String(curve.name);
    if (curve.version >= 2)
        Record(1).String(curve.compression).String(curve.tension).Int(0).Int(0).End();
    for (float strain : curve.strains)
        Float(strain);
    Float(curve.gammaF);
    Float(curve.gammaE);
    Int(static_cast<int>(curve.segments.size()));
    for (const SegmentSpec& segment : curve.segments)
        Segment(segment);
    return End();
}

// Later versions insert fields between e and the closing value: three numbers from version 2, the
// tables from version 3. The number of tables is not stored, so it has to be what the reader
// expects.
FixtureWriter& FixtureWriter::CommonPart(const CommonSpec& common)
{
    Record(common.version);
    String(common.name);
    Float(common.e);
    if (common.version >= 2)
        Float(common.nu).Float(common.rho).Float(common.alpha);
    if (common.version >= 3)
    {
        for (const TableSpec& table : common.tables)
        {
            Int(static_cast<int>(table.points.size()));
            // An empty table is just its count of 0; the axis names appear only when points
            // follow. A table with two points is written as 2, both names and four floats.
            if (table.points.empty())
                continue;
            String(table.x).String(table.y);
            for (const auto& [x, y] : table.points)
                Float(x).Float(y);
        }
    }
    Float(common.closing);
    Curve(common.uls);
    Curve(common.sls);
    return End();
}

// The body starts with its version as a plain integer and has no end mark. GradeModule closes the
// object after the body returns, so calling End here would close it twice.
FixtureWriter& FixtureWriter::ConcreteBody(const ConcreteSpec& s)
{
    const int b = s.version;
    Int(b);
    CommonPart(s.common);
    Record(1).String(s.type).Float(s.fc).End();
    Float(s.fcd).Float(s.fcdc).Float(s.fct);
    if (b >= 9)
        Float(s.fcdt);
    // Each threshold adds to the ones below it: version 8 has neither group, version 9 has fcdt
    // alone, and version 10 has fcdt followed by these seven values.
    if (b > 9)
    {
        Float(s.fcfib).Float(s.emEsecant).Float(s.n).Float(s.epsCpeak).Float(s.epsCmax);
        Float(s.epsCplas).Float(s.epsCu);
    }
    Float(s.epsCax).Float(s.epsCtran);
    // Before version 7 the body stores rho here and alpha further down. They are separate from the
    // rho and alpha that CommonPart writes from its own version 2 on.
    if (b < 7)
        Float(s.rho);
    Int(s.light);
    if (b > 11)
        Float(0.0f);
    Float(s.aggregate).Float(0.0f).Float(s.xOverDMax).Float(s.beta).Float(0.0f).Float(s.shrink);
    if (b < 7)
        Float(s.alpha);
    if (b >= 6)
        Float(s.confining);
    if (b > 10)
        Float(s.fcc).Float(s.epsCplasC).Float(s.epsCuC);
    return *this;
}

// The version v selects the fields but is not written here; it has to match the version given to
// the module. As with ConcreteBody, the end mark is left to the caller.
FixtureWriter& FixtureWriter::OldConcreteBody(int v, const OldConcreteSpec& s)
{
    String(s.name).Float(s.fc).Float(s.aggregate).Float(s.tensile).Float(0.0f).Float(s.e);
    Float(s.epsCu);
    if (v < 4)
        Float(0.0f);
    Float(s.shrink).Float(s.alpha);
    if (v >= 3)
        Bool(s.light).Float(s.rho).Float(s.gamma);
    const auto model = [&](int compression, int tension, bool withTension)
    {
        Int(compression);
        if (withTension)
            Int(tension);
        Int(0);
        Int(static_cast<int>(s.segments.size()));
        for (const auto& segment : s.segments)
            for (float value : segment)
                Float(value);
    };
    // Version 2 stores one model without a tension number; version 3 adds that number and a second
    // model. Both models repeat the same segment list, so only their numbers can differ.
    if (v >= 2)
        model(s.ulsCompression, s.ulsTension, v >= 3);
    if (v >= 3)
        model(s.slsCompression, s.slsTension, true);
    return *this;
}

FixtureWriter& FixtureWriter::RebarBody(const RebarSpec& s)
{
    const int b = s.version;
    Int(b);
    CommonPart(s.common);
    if (b > 8)
        String(s.kind);
    Float(s.fy);
    // Each step puts its new fields ahead of k: versions 8 to 10 store k, version 11 eh and k,
    // version 12 and above fu, eh and k. Below version 8 nothing is written here.
    if (b > 11)
        Float(s.fu).Float(s.eh).Float(s.k);
    else if (b == 11)
        Float(s.eh).Float(s.k);
    else if (b >= 8)
        Float(s.k);
    Float(s.fyd).Float(s.fydc).Float(s.flim);
    if (b >= 11)
        Float(s.epsYield);
    Float(s.epsPlas).Float(s.epsPlasComp);
    if (b >= 11)
        Float(s.epsU).Float(s.epsUd);
    Float(s.betaComp).Float(s.betaTens).Float(s.eta1).Float(s.eta2).Float(s.k1);
    if (b >= 8)
    {
        Float(s.xi);
        if (b >= 9)
            Float(s.ce);
    }
    if (b >= 11)
        String(s.ductility);
    return *this;
}

// Like OldConcreteBody, this relies on the caller for both the version and the end mark.
FixtureWriter& FixtureWriter::OldRebarBody(int v, const OldRebarSpec& s)
{
    String(s.name).Float(s.fy).Float(s.e);
    if (v >= 2)
        Float(s.epsU);
    Float(s.betaComp).Float(s.betaTens).Int(0);
    // Stores a model with no points and a single segment of four values, of which only the third,
    // e, is not zero. GradeOldRebar writes the same layout with lists chosen by the test.
    const auto model = [&](int compression, int tension)
    {
        Int(compression).Int(tension).Int(0).Int(1);
        Float(0.0f).Float(0.0f).Float(s.e).Float(0.0f);
    };
    if (v >= 3)
        model(s.ulsCompression, s.ulsTension);
    // Gamma lies between the two models, so version 4 ends with it and version 5 continues with
    // the second model. Moving it would shift the fields that follow.
    if (v >= 4)
        Float(s.gamma);
    if (v >= 5)
        model(s.slsCompression, s.slsTension);
    return *this;
}

// Unlike the concrete and rebar bodies, this one opens a record and closes it. Under GradeModule
// two end marks follow each other: this one for the record, then one for the object.
FixtureWriter& FixtureWriter::SteelBody(int version, const CommonSpec& common, float fy, float fu,
                                        float epsP, float eh)
{
    Record(version);
    CommonPart(common);
    Float(fy).Float(fu);
    if (version >= 2)
        Float(epsP).Float(eh);
    return End();
}

FixtureWriter& FixtureWriter::FrpBody(int version, const CommonSpec& common, float strength,
                                      float bond, float ce)
{
    Record(version);
    CommonPart(common);
    Float(strength).Float(bond);
    if (version >= 2)
        Float(ce);
    return End();
}

// Takes the count from the list and numbers the objects from 1. A body writes only what lies
// between the number and the end mark. No mark follows the last object, and an empty list leaves a
// header with count 0.
FixtureWriter&
FixtureWriter::GradeModule(Data::Key key, int version,
                           const std::vector<std::function<void(FixtureWriter&)>>& bodies)
{
    Module(key, static_cast<int>(bodies.size()), version);
    for (size_t i = 0; i < bodies.size(); ++i)
    {
        Int(static_cast<int>(i) + 1);
        bodies[i](*this);
        End();
    }
    return *this;
}

} // namespace Kavro::LegacyTest

namespace Kavro::LegacyTest
{

FixtureWriter& FixtureWriter::LoadsModule(int version, const std::vector<LoadSpec>& loads)
{
    Module(400411, static_cast<int>(loads.size()), version);
    for (size_t i = 0; i < loads.size(); ++i)
    {
        const LoadSpec& load = loads[i];
        Int(static_cast<int>(i) + 1);
        // The component is zero-based in the spec and one-based in the file: 0 is stored as 1, and
        // -1 becomes 0.
        Int(load.identifier).Int(0).Int(load.kind).Int(load.component + 1);
        Double(load.x).Double(load.y).Double(load.z);
        // The flag and the number exist only before version 2, and the name only from version 3,
        // so version 2 is the shortest form.
        if (version < 2)
            Bool(false).Double(0.0);
        if (version >= 3)
            String(L"Load " + std::to_wstring(load.identifier));
        End();
    }
    return *this;
}

// The module version goes into the header only; the fields of a case follow its own objectVersion,
// so one module can mix cases of different versions.
FixtureWriter& FixtureWriter::CasesModule(Data::Key key, int version,
                                          const std::vector<CaseSpec>& cases)
{
    const bool sls = key == 400415;
    Module(key, static_cast<int>(cases.size()), version);
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const CaseSpec& c = cases[i];
        Int(static_cast<int>(i) + 1);
        Int(c.objectVersion);
        String(c.name).String(c.state).Int(c.section + 1).Float(c.taskValue);
        // The slot is written for either kind of case from object version 12, with 0 where the
        // ratio does not apply, so the fields after it keep their places.
        if (c.objectVersion >= 12)
            Float(sls ? c.ratio : 0.0f);
        Int(static_cast<int>(c.componentValues.size()));
        for (float value : c.componentValues)
            Float(value);
        String(c.term).String(c.description);
        // The second description has no flag of its own: the term text just written tells the
        // reader whether to expect it.
        if (c.term == L"LONG_SHORT")
            String(c.secondDescription);
        Double(0.0).Double(0.0).Float(0.0f);
        End();
    }
    return *this;
}

} // namespace Kavro::LegacyTest

namespace Kavro::LegacyTest
{

// One function covers a wide range of versions. The type decides which of three layouts an object
// gets, and within it the version decides which fields appear, so a new field needs its condition
// at the exact place in the sequence.
FixtureWriter& FixtureWriter::ComponentsModule(int v, const std::vector<ComponentSpec>& components)
{
    Module(400106, static_cast<int>(components.size()), v);
    for (size_t i = 0; i < components.size(); ++i)
    {
        const ComponentSpec& c = components[i];
        Int(static_cast<int>(i) + 1);
        Int(0).Int(0).String(c.name).String(c.description);
        if (v < 13)
            Int(c.typeNumber);
        else
            String(c.type);
        const bool reference = v >= 13 ? c.type == L"REFERENCE" : false;
        const bool concrete = v >= 13 ? c.type == L"CONCRETE" : c.typeNumber == 0;
        // Below version 13 the type is a number: 0 is concrete, -1 and 100 lead to the list of
        // reference points, and other numbers store just a material. From version 13 the text
        // decides and typeNumber is ignored.
        const bool old = v < 13 && (c.typeNumber == -1 || c.typeNumber == 100);
        const auto reference_points = [&]
        {
            Int(static_cast<int>(c.referencePoints.size()));
            for (const auto& p : c.referencePoints)
            {
                Int(static_cast<int>(p[0])).Float(p[1]).Float(p[2]);
                if (v >= 9)
                    Float(0.0f);
            }
        };
        // A stored 0 means that the material's name follows; other numbers stand alone.
        // OldSectionsModule uses a different rule, so the two helpers cannot be exchanged.
        const auto material = [&](int stored, const std::wstring& name)
        {
            Int(stored);
            if (stored == 0)
                String(name);
        };
        if (old || reference)
        {
            reference_points();
        }
        else if (concrete)
        {
            material(c.material, c.materialName);
            if (v >= 6)
                Float(0.0f);
            Bool(false);
            for (float side : c.cover)
                Float(side);
            if (v >= 11)
                Float(0.0f).Float(0.0f);
            if (v >= 12)
                Float(c.aggregate);
            Float(0.0f).Float(0.0f);
            if (v >= 7)
                Int(0);
            Int(static_cast<int>(c.groups.size()));
            for (const GroupSpec& g : c.groups)
            {
                String(g.name);
                if (v >= 8)
                    String(g.type);
                else
                    Int(g.typeNumber);
                Float(g.linkDiameter);
                material(g.linkMaterial, g.linkMaterialName);
                if (v >= 10)
                    Bool(true);
                Int(0);
                Int(static_cast<int>(g.bars.size()));
                for (const BarSpec& b : g.bars)
                {
                    String(b.name).Float(b.diameter).Bool(b.pitchFlag).Int(b.count).Int(b.bundle);
                    Float(b.pitch);
                    material(b.material, b.materialName);
                    if (v >= 8)
                        String(b.type);
                    else
                        Int(b.typeNumber);
                    m_file.WriteChar(L'A');
                    Float(b.cover).Float(0.0f);
                    if (v >= 16)
                        Float(1.0f);
                    // The coordinates follow without a count, so the length of b.points must match
                    // what the reader takes for a bar.
                    for (float p : b.points)
                        Float(p);
                    Int(b.prestressAction);
                    if (v >= 14)
                        Bool(false);
                    Float(b.prestress);
                    if (v >= 5)
                        Float(0.0f);
                }
            }
        }
        else
        {
            material(c.material, c.materialName); // steel, FRP
        }
        // Testing reference is enough here: old can be true only below version 13, so it cannot
        // occur at version 15.
        if (v >= 15 && !reference)
            Int(1).Float(0.1f).Float(0.2f).String(L"P1");
        End();
    }
    return *this;
}

// Follows the field order of ComponentsModule closely but starts from different specs, and it has
// no additions for versions 15 and 16.
FixtureWriter& FixtureWriter::OldSectionsModule(int version,
                                                const std::vector<OldSectionSpec>& objects)
{
    const int v = version;
    Module(400106, static_cast<int>(objects.size()), v);
    // Here a negative reference announces a name: -1 is followed by the text, while 0 and above
    // stand alone.
    auto material = [this](int reference, const std::wstring& name)
    {
        Int(reference);
        if (reference < 0)
            String(name);
    };
    int number = 0;
    for (const OldSectionSpec& o : objects)
    {
        Int(++number);
        Int(o.shape).Int(0).String(o.name).String(o.description);
        if (v >= 13)
            String(o.type);
        else
            Int(o.typeNumber);
        // The comparison is case-sensitive. From version 13 the text has to be Reference or
        // Concrete in exactly this spelling; CONCRETE, as ComponentsModule expects it, would fall
        // through to the branch that stores only a material.
        const bool composite =
            v >= 13 ? (o.type == L"Reference") : (o.typeNumber == -1 || o.typeNumber == 100);
        const bool concrete = v >= 13 ? o.type == L"Concrete" : o.typeNumber == 0;
        if (composite)
        {
            Int(static_cast<int>(o.entries.size()));
            for (const auto& entry : o.entries)
            {
                Int(static_cast<int>(entry[0])).Float(entry[1]).Float(entry[2]);
                if (v >= 9)
                    Float(0.0f);
            }
        }
        else if (concrete)
        {
            material(o.material, o.materialName);
            if (v >= 6)
                Float(0.0f);
            Bool(false);
            for (float c : o.cover)
                Float(c);
            if (v >= 11)
                Float(0.0f).Float(0.0f);
            if (v >= 12)
                Float(o.aggregate);
            Float(o.linkBar).Float(0.0f);
            if (v >= 7)
                Bool(o.spiral);
            Int(static_cast<int>(o.links.size()));
            for (const OldLinkSpec& link : o.links)
            {
                String(L"link");
                if (v >= 8)
                    String(L"LINK");
                else
                    Int(0);
                Float(link.bar);
                material(link.material, link.materialName);
                if (v >= 10)
                    Bool(true);
                Int(0);
                Int(static_cast<int>(link.groups.size()));
                for (const OldGroupSpec& g : link.groups)
                {
                    String(g.name).Float(g.bar).Bool(false).Int(g.bundles).Int(g.perBundle);
                    Float(g.pitch);
                    material(g.material, g.materialName);
                    if (v >= 8)
                        String(g.definition);
                    else
                        Int(g.definitionNumber);
                    m_file.WriteChar(static_cast<wchar_t>(g.code));
                    Float(g.cover).Float(0.0f);
                    for (float p : g.points)
                        Float(p);
                    Int(g.action);
                    if (v >= 14)
                        Bool(g.exclude);
                    Float(g.value);
                    if (v >= 5)
                        Float(g.xi);
                }
            }
        }
        else
        {
            material(o.material, o.materialName); // steel, FRP
        }
        End();
    }
    return *this;
}

// Gives the callback a data file of its own, so it can use WriteHeader, whose choice between
// module and record depends on what that file has seen opened. The file is new on every call, so
// nothing carries over from earlier calls or from m_file.
FixtureWriter& FixtureWriter::Records(const std::function<void(Data::FileIO::CDataFile&)>& write,
                                      bool nested)
{
    Data::FileIO::CMemoryStream stream;
    Data::FileIO::CDataFile file(&stream, Data::FileIO::FILETYPE_BINARY,
                                 Data::FileIO::FILEMODE_WRITE);
    size_t skip = 0;
    if (nested)
    {
        // An open record around what is written, left out of the bytes appended.
        Data::CKeyParam outer;
        outer.key = 1;
        file.WriteHeader(outer, false);
        // Marks where the outer header ends; the copy below starts at this offset. The outer
        // record is left open on purpose, so no end mark for it reaches the appended bytes.
        skip = stream.Bytes().size();
    }
    write(file);
    const auto& bytes = stream.Bytes();
    return Raw(std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(skip), bytes.end()));
}

} // namespace Kavro::LegacyTest

namespace Kavro::LegacyTest
{

FixtureWriter& GradeCurve(FixtureWriter& out, const GradeCurveSpec& curve)
{
    out.Record(curve.version).String(curve.name);
    if (curve.version >= 2)
    {
        out.Record(1).String(curve.compression);
        // A negative number means the field is left out, not stored: with -1 the tension text
        // follows the compression text directly, with 3 the value 3 stands between them.
        if (curve.compressionNumber >= 0)
            out.Int(curve.compressionNumber);
        out.String(curve.tension);
        if (curve.tensionNumber >= 0)
            out.Int(curve.tensionNumber);
        out.End();
        for (float strain : curve.strains)
            out.Float(strain);
        out.Float(curve.gammaF).Float(curve.gammaE);
    }
    out.Int(static_cast<int>(curve.segments.size()));
    for (const SegmentSpec& segment : curve.segments)
    {
        // Writes the record directly because Segment would add two flags for kind 3, which this
        // layout does not have.
        out.Record(segment.kind);
        for (float value : segment.values)
            out.Float(value);
        out.End();
    }
    return out.End();
}

// Opens two levels and closes one: the end mark here belongs to the material record. The numbered
// object stays open for the fields of GradeConcrete, GradeRebar and the others, which finish it
// with their own end mark.
FixtureWriter& GradeCommon(FixtureWriter& out, const GradeCommonSpec& c)
{
    out.Int(c.number).Int(c.recordVersion).Record(c.materialVersion);
    out.String(c.name).Float(c.e);
    if (c.materialVersion > 1)
        out.Float(c.nu).Float(c.rho).Float(c.alpha);
    if (c.materialVersion > 2)
    {
        for (const TableSpec& table : c.tables)
        {
            out.Int(static_cast<int>(table.points.size()));
            if (table.points.empty())
                continue;
            out.String(table.x).String(table.y);
            for (const auto& [x, y] : table.points)
                out.Float(x).Float(y);
        }
    }
    out.Float(c.closing);
    GradeCurve(out, c.uls);
    GradeCurve(out, c.sls);
    return out.End();
}

// The version tested is the recordVersion that GradeCommon has just stored, so the fields always
// agree with the number in the file.
FixtureWriter& GradeConcrete(FixtureWriter& out, const GradeConcreteSpec& s)
{
    const int b = s.common.recordVersion;
    GradeCommon(out, s.common);
    out.Record(1).String(s.type).Float(s.fc).End();
    out.Float(s.fcd).Float(s.fcdc).Float(s.fct);
    if (b > 8)
        out.Float(s.fcdt);
    out.Float(s.epsCax).Float(s.epsCtran);
    if (b < 7)
        out.Float(s.rho);
    // The form of this flag is chosen by the test and not derived from the version, so both forms
    // can be tried at the same version.
    if (s.lightAsText)
        out.Bool(s.light);
    else
        out.Int(s.light ? 1 : 0);
    out.Float(s.aggregate).Float(0.0f).Float(s.xOverDMax).Float(s.beta).Float(0.0f);
    out.Float(s.shrink);
    if (b < 7)
        out.Float(s.alpha);
    if (b >= 6)
        out.Float(s.confining);
    return out.End();
}

// For example, version 7 has none of the optional fields, version 8 adds khard and xi, and version
// 9 adds kind and ce as well.
FixtureWriter& GradeRebar(FixtureWriter& out, const GradeRebarSpec& s)
{
    const int b = s.common.recordVersion;
    GradeCommon(out, s.common);
    if (b > 8)
        out.String(s.kind);
    out.Float(s.fy);
    if (b >= 8)
        out.Float(s.khard);
    out.Float(s.fyd).Float(s.fydc).Float(s.flim).Float(s.epsPlas).Float(s.betaComp);
    out.Float(s.betaTens).Float(s.eta1).Float(s.eta2).Float(s.k1);
    if (b >= 8)
        out.Float(s.xi);
    if (b >= 9)
        out.Float(s.ce);
    return out.End();
}

FixtureWriter& GradeOldRebar(FixtureWriter& out, int v, const GradeOldRebarSpec& s)
{
    out.Int(s.number).String(s.name).Float(s.fy).Float(s.e);
    if (v >= 2)
        out.Float(s.epsU);
    out.Float(s.betaComp).Float(s.betaTens).Int(0);
    const auto model = [&out](int compression, int tension,
                              const std::vector<std::array<float, 2>>& points,
                              const std::vector<std::array<float, 4>>& segments)
    {
        out.Int(compression).Int(tension).Int(static_cast<int>(points.size()));
        for (const auto& point : points)
            out.Float(point[0]).Float(point[1]);
        out.Int(static_cast<int>(segments.size()));
        for (const auto& segment : segments)
            for (float value : segment)
                out.Float(value);
    };
    if (v >= 3)
        model(s.ulsCompression, s.ulsTension, s.ulsPoints, s.ulsSegments);
    if (v >= 4)
        out.Float(s.gamma);
    // The second model is given no points, so a count of 0 stands between its numbers and its
    // segments.
    if (v >= 5)
        model(s.slsCompression, s.slsTension, {}, s.slsSegments);
    return out.End();
}

FixtureWriter& GradeSteel(FixtureWriter& out, const GradeSteelSpec& s)
{
    GradeCommon(out, s.common);
    out.Float(s.fy).Float(s.fu);
    if (s.common.recordVersion >= 2)
        out.Float(s.epsP).Float(s.eh);
    return out.End();
}

FixtureWriter& GradeFrp(FixtureWriter& out, const GradeFrpSpec& s)
{
    GradeCommon(out, s.common);
    out.Float(s.strength).Float(s.bond);
    if (s.common.recordVersion >= 2)
        out.Float(s.ce);
    return out.End();
}

// Each callback must write its own object number and end mark, as the Grade functions do. Bodies
// made for GradeModule do neither and cannot be used here.
FixtureWriter& GradeModuleFile(FixtureWriter& out, Data::Key key, int version,
                               const std::vector<std::function<void(FixtureWriter&)>>& grades,
                               bool closingMark)
{
    out.Module(key, static_cast<int>(grades.size()), version);
    for (const auto& grade : grades)
        grade(out);
    // The mark after the last object is optional, so a test can produce a module with or without
    // one.
    if (closingMark)
        out.End();
    return out;
}

void StrainPlanesModule(FixtureWriter& w, int version, const std::vector<StrainPlaneSpec>& planes)
{
    w.Module(400411, static_cast<int>(planes.size()), version);
    for (size_t i = 0; i < planes.size(); ++i)
    {
        const StrainPlaneSpec& p = planes[i];
        w.Int(static_cast<int>(i) + 1);
        // The component is stored as given, whereas LoadsModule adds 1, so the spec must already
        // hold the number meant for the file.
        w.Int(p.reference).Int(p.e).Int(p.kind).Int(p.component);
        w.Double(p.x).Double(p.y).Double(p.z);
        if (version < 2)
            w.Bool(true).Double(0.5);
        w.End();
    }
}

// Holds one object and writes no number before it, unlike the modules built from lists.
void RefPointModule(FixtureWriter& w, int kind, float x, float y, int version)
{
    w.Module(400412, 1, version);
    w.Int(kind).Float(x).Float(y).End();
}

// Writes a complete record with its own end mark, inside an object that the calling module has
// numbered and still has to close.
void CaseRecord(FixtureWriter& w, const OldCaseSpec& spec, const std::wstring& state)
{
    // The empty first entry only lines the words up with terms 1 to 4. Term 4 gives LONG_SHORT; 0,
    // 7 or a negative term falls back to SHORT before the table is read.
    static const wchar_t* const kTerms[] = {L"", L"SHORT", L"LONG", L"INTER", L"LONG_SHORT"};
    w.Record(13, 400432);
    w.String(spec.name).String(state).Int(0).Double(spec.prestress).Int(0);
    w.Double(spec.mqmg).Int(spec.crackEqn);
    w.Int(static_cast<int>(spec.creep.size()));
    // Widening to double keeps the float's rounding: 2.1f is stored as about 2.0999999, so a test
    // should compare with the float value.
    for (const float c : spec.creep)
        w.Double(c);
    w.Int(0).Int(0);
    w.Double(spec.cnom).String(spec.term >= 1 && spec.term <= 4 ? kTerms[spec.term] : L"SHORT");
    w.String(spec.description);
    w.Double(0.7).Double(0.7).Double(0.0).Int(0);
    w.End();
}

void OldServiceCasesModule(FixtureWriter& w, int version, const std::vector<OldCaseSpec>& cases)
{
    w.Module(400415, static_cast<int>(cases.size()), version);
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const OldCaseSpec& c = cases[i];
        w.Int(static_cast<int>(i) + 1);
        if (version >= 7)
        {
            CaseRecord(w, c, L"SLS");
        }
        else
        {
            w.String(c.name).Float(c.prestress).Float(c.mqmg).Int(c.crackEqn);
            w.Int(static_cast<int>(c.creep.size()));
            for (const float value : c.creep)
                w.Float(value);
            // Version 6 stands alone, with cnom and term ahead of the description. Earlier
            // versions put the texts first and grow at the end: version 1 has two texts, version 2
            // adds cnom, version 3 the term, and version 4 a third text before cnom.
            if (version == 6)
            {
                w.Float(c.cnom).Int(c.term).String(c.description);
            }
            else
            {
                w.String(L"unused").String(c.description);
                if (version >= 4)
                    w.String(L"unused");
                if (version >= 2)
                    w.Float(c.cnom);
                if (version >= 3)
                    w.Int(c.term);
            }
        }
        // From version 7 this is the second of two end marks, since CaseRecord has closed its own
        // record; before that it is the only one.
        w.End();
    }
}

// From version 2 each case is wrapped in the same record as the service cases, with the state ULS;
// earlier versions store just name, prestress and description.
void OldStrengthCasesModule(FixtureWriter& w, int version, const std::vector<OldCaseSpec>& cases)
{
    w.Module(400416, static_cast<int>(cases.size()), version);
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const OldCaseSpec& c = cases[i];
        w.Int(static_cast<int>(i) + 1);
        if (version >= 2)
            CaseRecord(w, c, L"ULS");
        else
            w.String(c.name).Float(c.prestress).String(c.description);
        w.End();
    }
}

// Object numbers are written as given, so gaps and repeats are possible. A float follows the
// nested record, so a reader that takes the record's end mark for the object's would stop too
// early and meet that value next.
void ResultsModule(FixtureWriter& w, const std::vector<int>& numbers)
{
    w.Module(400510, static_cast<int>(numbers.size()), 1);
    for (const int number : numbers)
    {
        w.Int(number);
        w.Int(3).Double(1.5e-3).String(L"stored result");
        w.Record(1, 402000).Int(7).Double(2.0).End();
        w.Float(0.25f).End();
    }
}

} // namespace Kavro::LegacyTest
