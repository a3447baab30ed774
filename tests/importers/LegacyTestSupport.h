#pragma once

// What the legacy reader's tests share: reading a fixture into a document, and a snapshot of a
// document to tell whether a failed read changed it.

#include "importers/LegacyFileReader.h"
#include "legacy/LegacyFixtureWriter.h"
#include "legacy/SeedFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace Kavro::LegacyTest
{

struct ReadOutcome
{
    bool ok = false;
    std::wstring message;
};

/// Saves the fixture and reads it with a fresh reader into `document`.
inline ReadOutcome ReadFixture(const FixtureWriter& fixture, Data::CPellixData& document,
                               const std::string& name = "fixture.pxf")
{
    TempFolder folder;
    const auto path = fixture.Save(folder / name);
    Data::Pellix9::LegacyFileReader reader;
    ReadOutcome outcome;
    KavroString<wchar_t> error;
    outcome.ok = reader.ReadFile(path.wstring(), document, error);
    outcome.message = error;
    return outcome;
}

/// A document that no reader would produce: any change a read makes shows.
inline Data::CPellixData DistinctDocument()
{
    Data::CUnit units;
    units.SetUnitKipin();
    Data::CPellixData document(L"ACI318_19", units);
    CTitles titles;
    titles.SetJobTitle(L"Open project");
    document.SetTitle(titles);
    document.AddSection();
    return document;
}

/// What a failed read must leave as it was.
struct DocumentSnapshot
{
    explicit DocumentSnapshot(const Data::CPellixData& document)
        : code(document.concreteCode().String()), units(document.Units()), titles(document.Title()),
          sections(document.NumSections()), id(document.ModelId()),
          concreteGrades(document.NumGrade(MAT_CONCRETE))
    {
    }
    bool operator==(const DocumentSnapshot&) const = default;

    KavroString<wchar_t> code;
    Data::CUnit units;
    CTitles titles;
    int sections;
    Data::ModelId id;
    int concreteGrades;
};

} // namespace Kavro::LegacyTest
