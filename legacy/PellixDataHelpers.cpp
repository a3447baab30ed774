/*
 * Fills the lists of material grades, rebar grades and bar sizes, merging what the design code
 * offers with the user grades of the model. The Create methods refill a helper that is passed in,
 * while GradeHelper, RebarHelper and BarHelper build a new one through them. Code grades go in
 * first, because the two Check methods look for a user grade's name among the entries already
 * listed. Without a design code the lists are left empty.
 */
#include "legacy/PellixData.h"

#include "VmData/CConcCodeData.h"

namespace Kavro::LegacyData
{

void CPellixData::CreateGradeHelper(Util::CGradeHelper& helper, MatType type) const
{
    // Clearing comes before the null check, so a helper that is used again does not keep the
    // grades of an earlier code.
    helper.ClearMatInfo();
    const Data::Design::CConcCodeData* code = CodePtr();
    if (code == nullptr)
        return;
    const KavroString<wchar_t> none;
    // MAT_NOTFOUND selects the whole set: concrete, steel, FRP and then the generic materials. One
    // of the three named types selects its own block only, and MAT_REINFORCEMENT matches no block,
    // so the list stays cleared.
    if (type == MAT_NOTFOUND || type == MAT_CONCRETE)
    {
        helper.AddConcMat(*code, none);
        for (int i = 1; i <= NumConcMat(); ++i)
        {
            const auto& grade = ConcMat(i);
            if (!CheckCodeGradeHelper(helper, MAT_CONCRETE, i, grade.Name()))
                helper.AddMatInfo(MAT_CONCRETE, i, grade.Name(), grade.E(), grade.G(), grade.Rho(),
                                  grade.Fc(), grade.Alpha(), 0.0);
        }
    }
    if (type == MAT_NOTFOUND || type == MAT_STEEL)
    {
        helper.AddSteelMat(*code, none);
        for (int i = 1; i <= NumSteelMat(); ++i)
        {
            const auto& grade = SteelMat(i);
            if (!CheckCodeGradeHelper(helper, MAT_STEEL, i, grade.Name()))
                helper.AddMatInfo(MAT_STEEL, i, grade.Name(), grade.E(), grade.G(), grade.Rho(),
                                  grade.Fy(), grade.Alpha(), 0.0);
        }
    }
    if (type == MAT_NOTFOUND || type == MAT_FRP)
    {
        helper.AddFrpMat(*code, none);
        for (int i = 1; i <= NumFrpMat(); ++i)
        {
            const auto& grade = FrpMat(i);
            if (!CheckCodeGradeHelper(helper, MAT_FRP, i, grade.Name()))
                helper.AddMatInfo(MAT_FRP, i, grade.Name(), grade.E(), grade.G(), grade.Rho(),
                                  grade.Strength(), grade.Alpha(), 0.0);
        }
    }
    if (type == MAT_NOTFOUND)
    {
        for (int i = 1; i <= NumGenericMat(); ++i)
        {
            const auto& material = GenericMat(i);
            // A generic material has no strength of its own: its expansion goes to the
            // expansion column, not to the strength.
            if (!CheckCodeGradeHelper(helper, MAT_NOTFOUND, i, material.Name()))
                helper.AddMatInfo(MAT_NOTFOUND, i, material.Name(), material.E(), material.G(),
                                  material.Rho(), 0.0, material.Alpha(), 0.0);
        }
    }
}

Util::CGradeHelper CPellixData::GradeHelper(MatType type) const
{
    Util::CGradeHelper helper;
    CreateGradeHelper(helper, type);
    // The index is shifted by one and negated, because code grades are referred to by numbers
    // below 0: index 5 gives -6, and index 0 gives -1 rather than 0, which could not be told from
    // no grade.
    if (CodePtr() != nullptr)
        helper.SetDefaultMat(MAT_CONCRETE, -(CodeData()->ConcGradeIndex(30.0e6) + 1));
    return helper;
}

// Lets a user grade take over a listed entry of the same type and name, so that the name is not
// listed twice. True tells the caller not to add the grade. User grade 2 named C40 turns a listed
// C40 into C40* with index 2.
bool CPellixData::CheckCodeGradeHelper(Util::CGradeHelper& helper, MatType type, int i,
                                       const KavroString<wchar_t>& name) const
{
    for (int k = 0; k < helper.NumMatInfo(true); ++k)
    {
        Util::CMatData entry = helper.MatInfo(k, true);
        if (entry.type != static_cast<int>(type) || entry.name != name)
            continue;
        // The entry is a local copy, so the new name and index reach the helper only through
        // SetMatInfo. The other fields go back as they were read.
        entry.name = name + L"*";
        entry.index = i;
        helper.SetMatInfo(k, entry);
        return true;
    }
    return false;
}

void CPellixData::CreateRebarHelper(Util::CRebarHelper& helper) const
{
    helper.Clear();
    const Data::Design::CConcCodeData* code = CodePtr();
    if (code == nullptr)
        return;
    helper.SetRebarGrades(*code, true, code->HasFrpRebarGrades());
    // Code grades count after the user grades, so that they share no id with a user grade.
    const int users = NumRebarMat();
    // This must run before the user grades are added, since the loop covers each listed entry and
    // would shift them too. With 2 user grades, a code grade of index 3 gets the id 5.
    for (int k = 0; k < helper.NumRebarGrade(true); ++k)
    {
        const Util::RebarGradeInfo grade = helper.Grade(k, true);
        helper.SetRebarGrade(k, users + grade.index, grade.name, grade.tag, grade.type, grade.e,
                             grade.fy, grade.epsilonU, grade.rho, grade.alpha);
    }
    for (int i = 1; i <= users; ++i)
    {
        const auto& grade = RebarMat(i);
        if (!CheckCodeRebarHelper(helper, i, grade.Name()))
            helper.AddRebarGrade(BarGrade(i), grade.Name(), grade.Label(), grade.SubType(), grade.E(),
                                 grade.Fy(), grade.EpsilonU(), grade.Rho(), grade.Alpha());
    }
}

Util::CRebarHelper CPellixData::RebarHelper() const
{
    Util::CRebarHelper helper;
    CreateRebarHelper(helper);
    if (CodePtr() != nullptr)
        helper.SetNumSteelGrade(CodeData()->NumSteelRebarGrades());
    return helper;
}

// Works like CheckCodeGradeHelper, but matches on the grade tag alone. SetRebarGrade takes a whole
// entry, so the present values are read out first and handed back with the user grade's id and the
// starred name.
bool CPellixData::CheckCodeRebarHelper(Util::CRebarHelper& helper, int i,
                                       const KavroString<wchar_t>& name) const
{
    for (int k = 0; k < helper.NumRebarGrade(true); ++k)
    {
        if (helper.RebarGradeTag(k, true) != name)
            continue;
        const double alpha = helper.RebarAlpha(k, true);
        const double rho = helper.RebarRho(k, true);
        const double epsilon = helper.RebarEpsilon(k, true);
        const double fy = helper.RebarFy(k, true);
        const double e = helper.RebarE(k, true);
        const int type = helper.RebarType(k, true);
        const KavroString<wchar_t> tag = helper.RebarGradeTag(k, true);
        helper.SetRebarGrade(k, BarGrade(i), name + L"*", tag, type, e, fy, epsilon, rho, alpha);
        return true;
    }
    return false;
}

void CPellixData::CreateBarHelper(Util::CBarHelper& helper) const
{
    if (CodePtr() == nullptr)
    {
        // The empty list is set explicitly, so that bar sizes from an earlier code do not remain
        // in a helper that is used again.
        helper.SetBarSizes(std::vector<Util::BarSize>{});
        return;
    }
    helper.SetBarSizes(*CodePtr());
}

Util::CBarHelper CPellixData::BarHelper() const
{
    Util::CBarHelper helper;
    CreateBarHelper(helper);
    return helper;
}

} // namespace Kavro::LegacyData
