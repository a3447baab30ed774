#pragma once

#include "VmData/CSecComp.h"
#include "VmData/SectDB.h"

#include <string>

namespace Kavro::Data
{

/// A component whose geometry may come from the section database (`CSectDB`).
///
/// `SetUpFromDesc` takes the geometry descriptions of `CSecGeom` and one more profile, a
/// database profile: "CAT" catalogue profile, the three parts separated by '%' ("CAT%IPE%IPE
/// 200", as older files wrote them) or, without any '%', by the first two blanks ("CAT IPE IPE
/// 200"); transform groups may follow as in `CSecGeom` ("CAT%HEA%HEA 200 [R(90)]"). Such a
/// profile becomes the I-section of the database's dimensions ("STD I (m) h b tf tw" with the
/// same transforms); the root radius is not drawn.
class CSecDB : public CSecComp
{
public:
    /// An empty component named `name` over `database` (kept by reference for the setting up:
    /// it must outlive the calls of `SetUpFromDesc`).
    CSecDB(const KavroString<wchar_t>& name, const CSectDB& database);
    /// `component` over `database`.
    CSecDB(const CSecComp& component, const CSectDB& database);

    /// Sets the geometry from `description` (centred, as `SetFromDesc(description, true)`).
    /// Returns true; throws std::runtime_error for a description that is not valid or names a
    /// profile the database does not hold.
    bool SetUpFromDesc(const std::string& description);

private:
    const CSectDB* m_database;
};

} // namespace Kavro::Data
