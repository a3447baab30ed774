/*
 * Reads and writes the basic values of the older project file by forwarding to the record file,
 * and translates grade references between file and model. Each write method has a read method that
 * takes the values in the same order, so the two must change together. A grade reference is above
 * 0 for a user grade and below 0 for a code grade. Code grades travel by name, and names or
 * numbers from older files go through the tables and switches here before they are checked against
 * the model's code.
 */
#include "legacy/PxFile.h"

#include "win32/Services.h"

#include <cstdint>
#include <limits>
#include <string_view>

namespace Kavro
{
namespace
{

// The bar separates the accepted spellings; the full words are those WriteBool produces.
constexpr std::wstring_view kYesRead = L"YES|Y";
constexpr std::wstring_view kNoRead = L"NO|N";
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr const wchar_t* kConcreteReset =
    L"Grades C110 and C120 are not available in TR49\nGrade reset to C100";
constexpr const wchar_t* kRebarReset =
    L"Grade 500H is not available in BS8110 or BS5400\nGrade reset to 460T";

// Pairs a grade name of the older files with the code grade reference it becomes. The numbers are
// below 0, which leaves 0 free in OldGradeName for a name that is not found.
struct OldName
{
    const wchar_t* name;
    int grade;
};

// The two suffixes of a strength share one number. C110 and C120 take -12, the number of C100, in
// line with the reset notice.
constexpr OldName kOldConcreteNames[] = {
    {L"C25_8110", -1},   {L"C25_5400", -1},   {L"C30_8110", -2},   {L"C30_5400", -2},
    {L"C35_8110", -3},   {L"C35_5400", -3},   {L"C40_8110", -4},   {L"C40_5400", -4},
    {L"C45_8110", -5},   {L"C45_5400", -5},   {L"C50_8110", -6},   {L"C50_5400", -6},
    {L"C55_8110", -7},   {L"C55_5400", -7},   {L"C60_8110", -8},   {L"C60_5400", -8},
    {L"C70_8110", -9},   {L"C70_5400", -9},   {L"C80_8110", -10},  {L"C80_5400", -10},
    {L"C90_8110", -11},  {L"C90_5400", -11},  {L"C100_8110", -12}, {L"C100_5400", -12},
    {L"C110_8110", -12}, {L"C120_8110", -12}, {L"C110_5400", -12}, {L"C120_5400", -12},
};

// Several old names can share a grade: both 500T names take -2, the number of 460T, as the reset
// notice says.
constexpr OldName kOldRebarNames[] = {
    {L"250R_8110", -1},  {L"250_HK8110", -1},  {L"250R_5400", -1},     {L"460T_8110", -2},
    {L"425_HK8110", -2}, {L"460T_5400", -2},   {L"500T_8110", -2},     {L"500T_5400", -2},
    {L"460_HK8110", -3}, {L"1770_8110", -101}, {L"1770_HK8110", -101}, {L"1770_5400", -101},
};

// Lists the names that the table moves down to C100. It must stay in step with the table, or a
// grade would change without a notice to the user.
bool IsConcreteReset(std::wstring_view name)
{
    return name == L"C110_8110" || name == L"C120_8110" || name == L"C110_5400" ||
           name == L"C120_5400";
}

bool IsRebarReset(std::wstring_view name)
{
    return name == L"500T_8110" || name == L"500T_5400";
}

// Smallest size of one curve segment in the file: four FLOAT tokens.
constexpr size_t kMinSegmentBytes = 4 * 5;

} // namespace

CPxFile::CPxFile() = default;

CPxFile::~CPxFile() = default;

// ---- reading ----

void CPxFile::ReadEnd()
{
    m_file.ReadEnd(false, false);
}

void CPxFile::ReadToEnd(Data::FileIO::Scope scope)
{
    m_file.ReadToEnd(scope);
}

bool CPxFile::ReadBool()
{
    return m_file.ReadBool(false, kYesRead, kNoRead);
}

bool CPxFile::ReadBOOL()
{
    return m_file.ReadBOOL(false, kYesRead, kNoRead) != 0;
}

char CPxFile::ReadChar()
{
    // Keeping the low byte undoes the sign extension of WriteChar: a character written from 0xE9
    // comes back as 0xE9. The unsigned steps keep the upper bits out of the result.
    const auto character = static_cast<std::uint32_t>(m_file.ReadChar());
    return static_cast<char>(static_cast<unsigned char>(character & 0xFFu));
}

int CPxFile::ReadInt()
{
    return m_file.ReadInt();
}

float CPxFile::ReadFloat()
{
    return m_file.ReadFloat(0);
}

double CPxFile::ReadDouble()
{
    return m_file.ReadDouble(0);
}

KavroString<wchar_t> CPxFile::ReadString(bool /*unused*/)
{
    return m_file.ReadString();
}

Vec2<float> CPxFile::ReadVsingle2()
{
    Vec2<float> value{kNaNf, kNaNf};
    // One statement per component fixes the order x, then y, in which WriteVsingle2 wrote them.
    value.x = m_file.ReadFloat(0);
    value.y = m_file.ReadFloat(0);
    return value;
}

Vec3<float> CPxFile::ReadVsingle3()
{
    Vec3<float> value{kNaNf, kNaNf, kNaNf};
    value.x = m_file.ReadFloat(0);
    value.y = m_file.ReadFloat(0);
    value.z = m_file.ReadFloat(0);
    return value;
}

Vec2<double> CPxFile::ReadVdouble2()
{
    Vec2<double> value{kNaN, kNaN};
    value.x = m_file.ReadDouble(0);
    value.y = m_file.ReadDouble(0);
    return value;
}

Vec3<double> CPxFile::ReadVdouble3()
{
    Vec3<double> value{kNaN, kNaN, kNaN};
    value.x = m_file.ReadDouble(0);
    value.y = m_file.ReadDouble(0);
    value.z = m_file.ReadDouble(0);
    return value;
}

Data::Design::CMatCurveParam CPxFile::ReadStrsStrn()
{
    Data::Design::CMatCurveParam curve{KavroString<wchar_t>()};
    const int count = m_file.ReadInt();
    if (count <= 0)
        return curve;
    // The check comes before the loop, so a damaged count is caught before segments are added. At
    // 20 bytes for the smallest segment, a count of 100 needs at least 2000 bytes in the file.
    m_file.CheckCount(count, kMinSegmentBytes, "stress-strain curve segments");
    for (int i = 0; i < count; ++i)
    {
        // The older files hold the four values in single precision; the record file reads a
        // double written by WriteStrsStrn as well.
        const double strain = m_file.ReadFloat(0);
        const double a = m_file.ReadFloat(0);
        const double b = m_file.ReadFloat(0);
        const double c = m_file.ReadFloat(0);
        Data::Design::CSegment segment;
        segment.SetLower(strain);
        segment.SetCoefficients(a, b, c);
        curve.AddSegment(segment);
    }
    return curve;
}

int CPxFile::ReadMaterial(MatType type)
{
    const int reference = m_file.ReadInt();
    if (reference > 0)
        return reference;
    if (reference == 0)
        return -1;
    // The name is read before the type is looked at, because the writer puts one after each
    // negative reference. Leaving it unread would make the next read start at the wrong value.
    const KavroString<wchar_t> name = m_file.ReadString();
    if (!IsGradeType(type))
        return reference;
    // The model's current code comes first. Its grade numbers count from 1 and are negated, so the
    // fourth grade becomes -4, whatever negative number the file held.
    if (const int code = CodeGradeNumber(type, name); code > 0)
        return -code;
    // The older name tables cover only concrete and reinforcement, so an unknown steel or FRP name
    // ends here.
    if (type == MAT_STEEL || type == MAT_FRP)
        return UnresolvedGrade(type, name);
    if (type == MAT_CONCRETE && IsConcreteReset(name))
        GradeReset(kConcreteReset);
    else if (type == MAT_REINFORCEMENT && IsRebarReset(name))
        GradeReset(kRebarReset);
    // A name that no table knows is left unresolved rather than taken for the first code grade.
    const int old = OldGradeName(type, name);
    return old != 0 ? CheckedCodeGrade(type, old, name) : UnresolvedGrade(type, name);
}

// Reads the numeric form, in which no name follows. Concrete and reinforcement numbers are
// translated and then checked against the model's code; other types return unchanged. The stored
// number serves as the text for a grade that cannot be resolved.
int CPxFile::ReadOldMaterial(MatType type)
{
    const int stored = m_file.ReadInt();
    if (stored > 0)
        return stored;
    if (stored == 0)
        return -1;
    // These are the numbers whose grade is replaced by another one, so the notice has to be
    // decided on the stored value, before the translation hides the difference.
    if (type == MAT_CONCRETE && (stored == -13 || stored == -14 || stored == -27 || stored == -28))
        GradeReset(kConcreteReset);
    else if (type == MAT_REINFORCEMENT && (stored == -3 || stored == -11))
        GradeReset(kRebarReset);
    const int grade = OldGradeNumber(type, stored);
    if (type != MAT_CONCRETE && type != MAT_REINFORCEMENT)
        return grade;
    return CheckedCodeGrade(type, grade, std::to_wstring(stored));
}

int CPxFile::OldGradeName(MatType type, const KavroString<wchar_t>& name)
{
    if (type == MAT_CONCRETE)
    {
        for (const OldName& entry : kOldConcreteNames)
            if (name == entry.name)
                return entry.grade;
    }
    else if (type == MAT_REINFORCEMENT)
    {
        for (const OldName& entry : kOldRebarNames)
            if (name == entry.name)
                return entry.grade;
    }
    return 0;
}

// Old concrete numbers form two runs of 14 that fold onto one list of 12. In the first, -1 to -11
// stay and -12 to -14 become -12. In the second, adding 14 turns -15 into -1 and -25 into -11,
// while -26 to -28 become -12. Lower numbers fall back to -1.
int CPxFile::OldGradeNumber(MatType type, int stored)
{
    if (stored >= 0)
        return stored;
    if (type == MAT_CONCRETE)
    {
        if (stored >= -11)
            return stored;
        if (stored >= -14)
            return -12;
        if (stored >= -25)
            return stored + 14;
        if (stored >= -28)
            return -12;
        return -1;
    }
    if (type == MAT_REINFORCEMENT)
    {
        // Old bar numbers share grades too: -3 and -11, which ReadOldMaterial reports, become -2
        // along with -2, -6 and -10. Unknown numbers fall back to -1.
        switch (stored)
        {
        case -1:
        case -5:
        case -9:
            return -1;
        case -2:
        case -3:
        case -6:
        case -10:
        case -11:
            return -2;
        case -7:
            return -3;
        case -4:
        case -8:
        case -12:
            return -101;
        default:
            return -1;
        }
    }
    return stored;
}

// Each notice also adds one to the count that ModulesSkipped returns.
void CPxFile::GradeReset(const wchar_t* message)
{
    Win32::GetService<Win32::IMessageBox>()->Show(message, L"Pellix", MB_OK);
    ++m_modulesSkipped;
}

// ---- writing ----

void CPxFile::WriteEnd()
{
    m_file.WriteEnd(false);
}

void CPxFile::WriteBool(bool value)
{
    m_file.WriteBool(value, L"YES", L"NO");
}

void CPxFile::WriteChar(char value)
{
    // Widened with its sign, as the older files hold a character: 0xE9 becomes 0xFFFFFFE9.
    m_file.WriteChar(static_cast<wchar_t>(static_cast<signed char>(value)));
}

void CPxFile::WriteInt(int value)
{
    m_file.WriteInt(value);
}

void CPxFile::WriteFloat(float value)
{
    m_file.WriteFloat(value, 0);
}

void CPxFile::WriteDouble(double value)
{
    m_file.WriteDouble(value, 0);
}

void CPxFile::WriteString(KavroString<wchar_t> value)
{
    m_file.WriteString(value);
}

void CPxFile::WriteVsingle2(const Vec2<float>& value)
{
    m_file.WriteFloat(value.x, 0);
    m_file.WriteFloat(value.y, 0);
}

void CPxFile::WriteVsingle3(const Vec3<float>& value)
{
    m_file.WriteFloat(value.x, 0);
    m_file.WriteFloat(value.y, 0);
    m_file.WriteFloat(value.z, 0);
}

void CPxFile::WriteVdouble2(const Vec2<double>& value)
{
    m_file.WriteDouble(value.x, 0);
    m_file.WriteDouble(value.y, 0);
}

void CPxFile::WriteVdouble3(const Vec3<double>& value)
{
    m_file.WriteDouble(value.x, 0);
    m_file.WriteDouble(value.y, 0);
    m_file.WriteDouble(value.z, 0);
}

void CPxFile::WriteStrsStrn(const Data::Design::CMatCurveParam& curve)
{
    // The count goes first, since ReadStrsStrn uses it to know how many groups of four values
    // follow.
    m_file.WriteInt(curve.NumSegment());
    for (const Data::Design::CSegment& segment : curve.Segments())
    {
        m_file.WriteDouble(segment.Lower(), 0);
        m_file.WriteDouble(segment.A(), 0);
        m_file.WriteDouble(segment.B(), 0);
        m_file.WriteDouble(segment.C(), 0);
    }
}

void CPxFile::WriteMaterial(int reference, MatType type)
{
    // A name follows exactly when the reader expects one: below 0, whatever the type.
    m_file.WriteInt(reference);
    // For grade types the name, not the number, decides what is read back: a grade written as -4
    // returns as -6 if the model's code then lists that name sixth. A reference of 0 has no name
    // after it and reads back as -1.
    if (reference < 0)
        m_file.WriteString(IsGradeType(type) ? CodeGradeName(type, reference)
                                             : KavroString<wchar_t>());
}

} // namespace Kavro
