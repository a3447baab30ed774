#pragma once

#include "PxExport.h"
#include "VmData/CMat.h"
#include "VmData/CTableT.h"
#include "VmData/Enums.h"
#include "VmUtil/MatType.h"
#include "model/CPellixData.h"

#include <filesystem>
#include <string>

namespace Kavro
{

/// Gives one grade an explicit stress-strain curve, for one load state and one sign, from
/// strain-stress points typed by the user: one point per line (lines may end in CR LF, LF or
/// CR), strain and stress the first two fields, fields split by runs of tab, "|", ",", ";", ":"
/// and blanks. Values are in the document's display units, tension positive; the table stores
/// them in internal units, compression positive. The curve must pass through the origin. For
/// steel and reinforcement the other sign takes the mirror image of the curve.
///
/// A point of the import's sign is refused, with its line number (counted from 1), when its
/// strain reaches 100 % or its stress is above `Design::kMaxGradeStrength`; so is a strain
/// that turns back (the points' strains must run one way down the lines; a line repeating the
/// strain of the line before is skipped), and, for steel, reinforcement and FRP, a stress that
/// falls as the strain grows (only concrete softens): "Invalid stress-strain curve, line <n>:
/// <why>".
///
/// Built on the stack for one import. On every refusal `m_error` says why and the grade is left
/// as it was.
class PELLIXLOGIC_API MaterialCurveImporter
{
public:
    /// `data` and `error` must outlive the importer.
    MaterialCurveImporter(Data::CPellixData& data, MatType materialType, int gradeIndex,
                          Data::LoadState loadState, Data::LoadSign loadSign, std::string& error);

    /// The points of a text or CSV file (UTF-8, with or without a byte-order mark).
    /// @throws std::runtime_error naming the file when it cannot be read.
    bool ImportPointsFromFile(const std::filesystem::path& path);
    /// The points of pasted text (UTF-8). Numbers are read with the point as the decimal
    /// separator whatever the locale; a line whose first two fields do not begin with a finite
    /// number is skipped, and so is one whose point is of the other sign.
    bool ImportPointsFromText(const std::string& text);
    /// Sets `table` (internal units, compression positive) as the grade's explicit curve and
    /// lets the design code complete the grade.
    bool ApplyExplicitCurve(Data::CTableT<double>& table);
    /// Splits the grade's single explicit table of `state` (held on the compression side, points
    /// of both signs) into a tension table (points with both coordinates negative) and a
    /// compression table (both positive); the origin goes into both, other points are dropped.
    static void FilterExplicitPoints(Data::Design::CMat& grade, Data::LoadState state);

private:
    Data::CPellixData* m_data;
    MatType m_material_type;
    int m_grade_index;
    Data::LoadState m_load_state;
    Data::LoadSign m_load_sign;
    std::string& m_error;
};

} // namespace Kavro
