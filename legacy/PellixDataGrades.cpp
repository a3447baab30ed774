/*
 * Manages the material grade tables: code grades, which are only read here, and user grades, which
 * can be set, inserted, deleted and renamed. Template helpers do the range checks, resizing and
 * name tests on a plain vector, and a macro builds the public methods of each user table from
 * them. Methods that take a material type dispatch to those by switch. Mapping a section ties the
 * two sides together: negative references to code grades are resolved by name to user positions,
 * with the grade copied into the user table when it is missing. Positions count from 1 throughout.
 */
#include "legacy/PellixData.h"

#include "win32/Services.h"

#include <fmt/format.h>

#include <stdexcept>
#include <string>

namespace Kavro::LegacyData
{
namespace
{

using Data::Design::CMat;
using Data::Design::CMatConc;
using Data::Design::CMatFrp;
using Data::Design::CMatRebar;
using Data::Design::CMatSteel;

// Position 1 is element 0. The range is tested on the int, before the cast to size_t would turn 0
// or a negative number into a huge index. The reference points into the vector, so it must not be
// kept across a call that resizes the table.
template <class T> const T& At(const std::vector<T>& table, int i, const char* what)
{
    if (i < 1 || i > static_cast<int>(table.size()))
        throw std::out_of_range(fmt::format("{} {} does not exist", what, i));
    return table[static_cast<size_t>(i) - 1];
}

// The format must contain "%i", whose two characters explain the at + 2: "Steel %i" with 4 gives
// "Steel 4". Without it `at` would be npos, at + 2 would wrap to 1, and most of the text would be
// appended a second time.
KavroString<wchar_t> DefaultName(const wchar_t* format, int i)
{
    KavroString<wchar_t> text(format);
    const size_t at = text.find(L"%i");
    return KavroString<wchar_t>(text.substr(0, at) + std::to_wstring(i) + text.substr(at + 2));
}

// Only ever enlarges. Writing position 5 of a table of 2 leaves positions 3 and 4 as copies of
// `fill`. The upper limit is tested first, so a stray large position cannot trigger a huge
// allocation.
template <class T> void Grow(std::vector<T>& table, int i, const T& fill)
{
    if (i < 1 || i > CPellixData::kMaxPosition)
        throw std::out_of_range(
            fmt::format("grade position {} is outside 1 to {}", i, CPellixData::kMaxPosition));
    if (static_cast<size_t>(i) > table.size())
        table.resize(static_cast<size_t>(i), fill);
}

// A position one past the end appends. The size limit is tested by subtraction because size + n
// could overflow for a large n. With n <= 0 nothing happens, even if `at` is out of range.
template <class T> void Insert(std::vector<T>& table, int at, int n, const T& fill)
{
    if (n <= 0)
        return;
    if (at < 1 || at > static_cast<int>(table.size()) + 1 ||
        n > CPellixData::kMaxPosition - static_cast<int>(table.size()))
        throw std::out_of_range(fmt::format("cannot insert {} grades at {}", n, at));
    // Grades from `at` onwards move up by n, and positions stored elsewhere are not adjusted here.
    table.insert(table.begin() + (at - 1), static_cast<size_t>(n), fill);
}

template <class T> void Delete(std::vector<T>& table, int i, int n)
{
    // Position 0 empties the table whatever n is.
    if (i == 0)
    {
        table.clear();
        return;
    }
    const int count = static_cast<int>(table.size());
    if (i < 1 || i > count || n <= 0)
        return;
    // `last` is the 1-based position of the final grade to remove, which equals the 0-based end
    // that erase expects. With 5 grades, i = 2 and n = 2 gives last = 3 and removes 2 and 3; i = 4
    // and n = 10 is cut to 5 and removes 4 and 5. Comparing n with count - i avoids overflow in i
    // + n.
    const int last = n > count - i ? count : i + n - 1;
    table.erase(table.begin() + (i - 1), table.begin() + last);
}

// `except` is the position whose own name does not count, so a grade may keep its name. Passing 0
// excludes nothing, because positions start at 1.
template <class T>
bool NameUsed(const std::vector<T>& table, const KavroString<wchar_t>& name, int except)
{
    for (size_t k = 0; k < table.size(); ++k)
        if (static_cast<int>(k) + 1 != except && table[k].Name() == name)
            return true;
    return false;
}

void ShowDuplicate(const wchar_t* message)
{
    Win32::GetService<Win32::IMessageBox>()->Show(message, L"Pellix", MB_OK);
}

template <class T>
bool Validate(KavroString<wchar_t>& name, int i, bool rename, const std::vector<T>& user,
              const std::vector<T>* code, const wchar_t* defaultName, const wchar_t* duplicate)
{
    // In this mode the name is changed in place rather than refused, so the answer is true and no
    // message appears. The user table goes last, so its pass decides the name the caller gets. An
    // empty name is not given the default text on this path.
    if (rename)
    {
        if (code != nullptr)
            CPellixData::MakeUnique(name, *code, 0);
        CPellixData::MakeUnique(name, user, i);
        return true;
    }
    // The default is written back to the caller before the test, and can itself clash: "Steel 2"
    // is refused for position 2 if another grade already bears that name.
    if (name.empty())
        name = DefaultName(defaultName, i);
    if (NameUsed(user, name, i))
    {
        ShowDuplicate(duplicate);
        return false;
    }
    return true;
}

} // namespace

// Takes a positive position. Sections refer to code grades by the negative of it, which
// MapMaterials turns round before the lookup.
const CMatConc& CPellixData::CodeConcMat(int i) const
{
    return At(m_codeConc, i, "Code concrete grade");
}
const CMatRebar& CPellixData::CodeRebarMat(int i) const
{
    return At(m_codeRebar, i, "Code reinforcement grade");
}
const CMatSteel& CPellixData::CodeSteelMat(int i) const
{
    return At(m_codeSteel, i, "Code steel grade");
}
const CMatFrp& CPellixData::CodeFrpMat(int i) const
{
    return At(m_codeFrp, i, "Code FRP grade");
}

// One family of operations per user table. `codeTable` is the code table whose names a valid
// name must avoid (null for generic materials); `renameCode` says whether validation with
// rename makes the name unique among the code grades first.
#define PX_LEGACY_GRADE_TABLE_IMPL(Kind, Type, userTable, codeTable, renameCode, fill,             \
                                   defaultName, duplicate, what)                                   \
    int CPellixData::Num##Kind##Mat() const                                                        \
    {                                                                                              \
        return static_cast<int>(userTable.size());                                                 \
    }                                                                                              \
    bool CPellixData::Kind##MatExist(int i) const                                                  \
    {                                                                                              \
        return i >= 1 && i <= Num##Kind##Mat();                                                    \
    }                                                                                              \
    const Type& CPellixData::Kind##Mat(int i) const                                                \
    {                                                                                              \
        return At(userTable, i, what);                                                             \
    }                                                                                              \
    void CPellixData::Set##Kind##Mat(int i, const Type& grade)                                     \
    {                                                                                              \
        Grow(userTable, i, fill);                                                                  \
        KavroString<wchar_t> name = grade.Name();                                                  \
        userTable[static_cast<size_t>(i) - 1] = grade;                                             \
        MakeUnique(name, userTable, i);                                                            \
        userTable[static_cast<size_t>(i) - 1].SetName(name);                                       \
    }                                                                                              \
    void CPellixData::Insert##Kind##Mat(int at, int n)                                             \
    {                                                                                              \
        Insert(userTable, at, n, fill);                                                            \
    }                                                                                              \
    void CPellixData::Delete##Kind##Mat(int i, int n)                                              \
    {                                                                                              \
        Delete(userTable, i, n);                                                                   \
    }                                                                                              \
    bool CPellixData::Valid##Kind##Name(int i, const KavroString<wchar_t>& name) const             \
    {                                                                                              \
        const std::vector<Type>* code = codeTable;                                                 \
        if (code != nullptr && NameUsed(*code, name, 0))                                           \
            return false;                                                                          \
        return !NameUsed(userTable, name, i);                                                      \
    }                                                                                              \
    bool CPellixData::Validate##Kind##Name(KavroString<wchar_t>& name, int i, bool rename) const   \
    {                                                                                              \
        return Validate(name, i, rename, userTable, renameCode ? codeTable : nullptr, defaultName, \
                        duplicate);                                                                \
    }

// In the methods built here, Set stores the grade first and then makes its name unique against the
// other positions, so the stored name can differ from the one passed. Valid only answers, while
// Validate may change the name or show a message. Renaming avoids code names for steel and FRP
// only; for concrete and rebar just the user names count, although Valid still refuses code names.
// The cast in the generic entry is needed because Validate cannot deduce its table type from a
// bare nullptr.
PX_LEGACY_GRADE_TABLE_IMPL(Conc, CMatConc, m_userConc, &m_codeConc, false, CMatConc(),
                           L"Concrete %i", L"Concrete name must be unique", "Concrete grade")
PX_LEGACY_GRADE_TABLE_IMPL(Rebar, CMatRebar, m_userRebar, &m_codeRebar, false, CMatRebar(1),
                           L"Rebar %i", L"Rebar name must be unique", "Reinforcement grade")
PX_LEGACY_GRADE_TABLE_IMPL(Steel, CMatSteel, m_userSteel, &m_codeSteel, true, CMatSteel(),
                           L"Steel %i", L"Steel name must be unique", "Steel grade")
PX_LEGACY_GRADE_TABLE_IMPL(Frp, CMatFrp, m_userFrp, &m_codeFrp, true, CMatFrp(), L"FRP %i",
                           L"FRP name must be unique", "FRP grade")
PX_LEGACY_GRADE_TABLE_IMPL(Generic, CMat, m_generic, static_cast<const std::vector<CMat>*>(nullptr),
                           false, CMat(static_cast<MatType>(0)), L"Generic material %i",
                           L"Generic material name must be unique", "Generic material")
#undef PX_LEGACY_GRADE_TABLE_IMPL

bool CPellixData::MatExist(int type, int i) const
{
    // Type 0 selects the generic table. An unknown type gives false here and 0 from NumMat, so
    // both can be called with any number, whereas MatName throws for it.
    switch (type)
    {
    case 0:
        return GenericMatExist(i);
    case MAT_STEEL:
        return SteelMatExist(i);
    case MAT_CONCRETE:
        return ConcMatExist(i);
    case MAT_FRP:
        return FrpMatExist(i);
    case MAT_REINFORCEMENT:
        return RebarMatExist(i);
    default:
        return false;
    }
}

int CPellixData::NumMat(int type) const
{
    switch (type)
    {
    case 0:
        return NumGenericMat();
    case MAT_STEEL:
        return NumSteelMat();
    case MAT_CONCRETE:
        return NumConcMat();
    case MAT_FRP:
        return NumFrpMat();
    case MAT_REINFORCEMENT:
        return NumRebarMat();
    default:
        return 0;
    }
}

bool CPellixData::ValidMatName(int type, int i, const KavroString<wchar_t>& name) const
{
    // Position i may keep its own name; an unknown type refuses every name.
    switch (type)
    {
    case 0:
        return ValidGenericName(i, name);
    case MAT_STEEL:
        return ValidSteelName(i, name);
    case MAT_CONCRETE:
        return ValidConcName(i, name);
    case MAT_FRP:
        return ValidFrpName(i, name);
    case MAT_REINFORCEMENT:
        return ValidRebarName(i, name);
    default:
        return false;
    }
}

bool CPellixData::ValidateMaterialName(int type, KavroString<wchar_t>& name, int i,
                                       bool rename) const
{
    // `name` is both input and output: it may come back renamed or filled with the default. An
    // unknown type returns false without a message and leaves it unchanged.
    switch (type)
    {
    case 0:
        return ValidateGenericName(name, i, rename);
    case MAT_STEEL:
        return ValidateSteelName(name, i, rename);
    case MAT_CONCRETE:
        return ValidateConcName(name, i, rename);
    case MAT_FRP:
        return ValidateFrpName(name, i, rename);
    case MAT_REINFORCEMENT:
        return ValidateRebarName(name, i, rename);
    default:
        return false;
    }
}

// Returns a reference into the grade's table, so it lasts only until that grade is changed or its
// table resized. A position outside the table throws out_of_range from At.
const KavroString<wchar_t>& CPellixData::MatName(int type, int i) const
{
    switch (type)
    {
    case 0:
        return GenericMat(i).Name();
    case MAT_STEEL:
        return SteelMat(i).Name();
    case MAT_CONCRETE:
        return ConcMat(i).Name();
    case MAT_FRP:
        return FrpMat(i).Name();
    case MAT_REINFORCEMENT:
        return RebarMat(i).Name();
    default:
        throw std::invalid_argument("Invalid material type");
    }
}

// Never throws for a missing grade, since MatExist is asked before MatName. An unnamed steel grade
// 2 gives "2 : Steel 2" with its number; if the grade is absent, only "2 : " remains.
KavroString<wchar_t> CPellixData::MaterialName(int type, int i, bool withNumber) const
{
    KavroString<wchar_t> text;
    if (withNumber)
        text = std::to_wstring(i) + L" : ";
    // These texts must stay equal to the defaults in the table definitions above, or an unnamed
    // grade would be shown under a different name from the one Validate gives it.
    const wchar_t* defaultName = nullptr;
    switch (type)
    {
    case 0:
        defaultName = L"Generic material %i";
        break;
    case MAT_STEEL:
        defaultName = L"Steel %i";
        break;
    case MAT_CONCRETE:
        defaultName = L"Concrete %i";
        break;
    case MAT_FRP:
        defaultName = L"FRP %i";
        break;
    case MAT_REINFORCEMENT:
        defaultName = L"Rebar %i";
        break;
    default:
        return text;
    }
    if (!MatExist(type, i))
        return text;
    const KavroString<wchar_t>& name = MatName(type, i);
    return text + (name.empty() ? DefaultName(defaultName, i) : name);
}

// The result has three meanings: 0 for an unknown type, 1 to count for the first grade with that
// name, and count + 1 when there is none. In a table of 4, an unknown name gives 5, so callers
// must ask MatExist before reading.
int CPellixData::GetMat(int type, const KavroString<wchar_t>& name) const
{
    // Needed because NumMat gives 0 for an unknown type, which would otherwise come out as
    // position 1.
    if (type != 0 && type != MAT_STEEL && type != MAT_CONCRETE && type != MAT_FRP &&
        type != MAT_REINFORCEMENT)
        return 0;
    const int count = NumMat(type);
    for (int i = 1; i <= count; ++i)
        if (MatName(type, i) == name)
            return i;
    return count + 1;
}

namespace
{

// The user position of code grade `code` (1-based) of a table pair, appending it when missing;
// 0 when the code table holds no such grade.
template <class T, class Set>
int MapCodeGrade(int code, const std::vector<T>& codeTable, const CPellixData& model, int type,
                 Set&& set)
{
    if (code < 1 || code > static_cast<int>(codeTable.size()))
        return 0;
    const T& grade = codeTable[static_cast<size_t>(code) - 1];
    // Only the name is compared, so a user grade of the same name is reused even if its other
    // values differ. `type` must belong to `codeTable`, or the wrong user table is searched.
    const int position = model.GetMat(type, grade.Name());
    // A miss yields count + 1, so `set` appends: with 3 user grades the new one becomes 4. `grade`
    // stays valid meanwhile, because the setters passed in change only user tables.
    if (!model.MatExist(type, position))
        set(position, grade);
    return position;
}

} // namespace

bool CPellixData::MapMaterials(Data::CSection& section)
{
    // Zero and positive references are already user values and pass through. A reference of -3
    // becomes the user position of code grade 3. If the code table has no such grade, the negative
    // number comes back unchanged, so callers can tell by its sign.
    const auto mapRebar = [this](int reference)
    {
        if (reference >= 0)
            return reference;
        const int position =
            MapCodeGrade(-reference, m_codeRebar, *this, MAT_REINFORCEMENT,
                         [this](int at, const CMatRebar& grade) { SetRebarMat(at, grade); });
        return position > 0 ? position : reference;
    };
    // Span positions of the member type of the section's first component: the bar passes run
    // once for each (each pass does the same; a type without span positions maps no bars).
    const int spans =
        section.ComponentExist(0) ? Data::NumSpanPos(section.Component(0).MemberType()) : 0;
    for (Data::CSecComp& component : section.Components())
    {
        const int type = component.MaterialType();
        const int grade = component.MaterialGrade();
        if (grade < 0)
        {
            int position = 0;
            // Any other type leaves the position at 0, so a negative grade on a generic or
            // reinforcement component makes the mapping fail.
            if (type == MAT_STEEL)
                position = MapCodeGrade(-grade, m_codeSteel, *this, type,
                                        [this](int at, const CMatSteel& g) { SetSteelMat(at, g); });
            else if (type == MAT_CONCRETE)
                position = MapCodeGrade(-grade, m_codeConc, *this, type,
                                        [this](int at, const CMatConc& g) { SetConcMat(at, g); });
            else if (type == MAT_FRP)
                position = MapCodeGrade(-grade, m_codeFrp, *this, type,
                                        [this](int at, const CMatFrp& g) { SetFrpMat(at, g); });
            // Stops at the first grade that cannot be resolved. Components handled before it keep
            // their new positions, and grades already added to the user tables stay.
            if (position <= 0)
                return false;
            component.MatDesign(type, position);
        }
        // Reached for user grades as well, since a concrete component with a positive grade can
        // still hold negative bar references.
        if (type != MAT_CONCRETE)
            continue;
        if (component.ConcreteExist())
        {
            Data::CSecCompConc& concrete = component.Concrete();
            // Bars keep the rebar helper's 0-based grade ids, not positions.
            for (Data::CBar& bar : concrete.Bars())
                if (bar.Grade() < 0)
                {
                    // The sign test leaves a bar with an unresolved reference as it was, instead
                    // of converting a negative number to a grade id.
                    const int position = mapRebar(bar.Grade());
                    if (position > 0)
                        bar.SetGrade(BarGrade(position));
                }
            for (int span = 0; span < spans; ++span)
            {
                Data::CRebar& layoutRebar = concrete.TemplateRebar();
                if (layoutRebar.LayoutExist() && layoutRebar.Layout().Grade() < 0)
                {
                    // Changed on a copy and then set back. A second span pass finds the grade
                    // already positive and skips this step.
                    Data::CBarLayout layout = layoutRebar.Layout();
                    layout.SetGrade(mapRebar(layout.Grade()));
                    layoutRebar.SetLayout(layout);
                }
                for (Data::CRebar* rebar : {&concrete.GeneralRebar(), &concrete.TemplateRebar()})
                    for (Data::CBarGroup& group : rebar->Groups())
                        group.SetMaterial(mapRebar(group.Material()));
            }
        }
        // Links and smeared reinforcement are mapped even when the component has no concrete data
        // or the member type has no span positions. Each is copied, changed and set back.
        Data::CLink link = component.GetLink();
        link.SetMat(mapRebar(link.Mat()));
        component.SetLink(link);
        Data::CSmeared smeared = component.Smeared();
        smeared.SetMat(mapRebar(smeared.Mat()));
        component.SetSmeared(smeared);
    }
    // True says that the components' own grades were resolved; a reinforcement reference with no
    // matching code grade may still be negative.
    return true;
}

} // namespace Kavro::LegacyData
