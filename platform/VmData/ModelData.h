#pragma once

#include "VmData/CHistory.h"
#include "VmUtil/KavroString.h"
#include "VmUtil/Unit.h"

#include <rapidjson/document.h>

#include <utility>

namespace Kavro
{

/// The titles of a project: five free texts printed on reports. Copyable value.
class CTitles
{
public:
    CTitles() = default;
    /// Takes the string members "jobTitle", "subTitle", "calcHeading", "jobNumber" and
    /// "initials" (UTF-8); a member that is missing or not a string leaves its title empty, and a
    /// value that is not an object gives empty titles.
    explicit CTitles(const rapidjson::Value& json);

    const KavroString<wchar_t>& JobTitle() const { return m_jobTitle; }
    const KavroString<wchar_t>& SubTitle() const { return m_subTitle; }
    const KavroString<wchar_t>& CalcHeading() const { return m_calcHeading; }
    const KavroString<wchar_t>& JobNumber() const { return m_jobNumber; }
    const KavroString<wchar_t>& Initials() const { return m_initials; }
    void SetJobTitle(const KavroString<wchar_t>& text) { m_jobTitle = text; }
    void SetSubTitle(const KavroString<wchar_t>& text) { m_subTitle = text; }
    void SetCalcHeading(const KavroString<wchar_t>& text) { m_calcHeading = text; }
    void SetJobNumber(const KavroString<wchar_t>& text) { m_jobNumber = text; }
    void SetInitials(const KavroString<wchar_t>& text) { m_initials = text; }

    /// The five members in the order of the constructor's list, always all present.
    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator) const;

    bool operator==(const CTitles& other) const = default;

private:
    KavroString<wchar_t> m_jobTitle;
    KavroString<wchar_t> m_subTitle;
    KavroString<wchar_t> m_calcHeading;
    KavroString<wchar_t> m_jobNumber;
    KavroString<wchar_t> m_initials;
};

/// The titles of a program: its description and its dotted four-part version. Default-made,
/// they are the running program's, from the version data the build generates from the project
/// version: the description is the product name and the major version ("Pellix 10").
class CProgTitles
{
public:
    /// The running program's titles.
    CProgTitles();
    /// Takes the string members "Description" and "FullVersion"; missing or mistyped members
    /// keep the running program's values.
    explicit CProgTitles(const rapidjson::Value& json);
    /// Titles of another program version, as a project file's header records them.
    CProgTitles(KavroString<wchar_t> description, KavroString<wchar_t> fullVersion)
        : m_description(std::move(description)), m_fullVersion(std::move(fullVersion))
    {
    }

    const KavroString<wchar_t>& Description() const { return m_description; }
    const KavroString<wchar_t>& FullVersion() const { return m_fullVersion; }
    /// The version of the program's files, the dotted four-part version ("10.1.0.0").
    KavroString<wchar_t> FileVersion() const { return m_fullVersion; }
    /// The program version as text, made of the full version of these titles:
    ///   withProductName   "Pellix " in front;
    ///   withBuildKind     " (development)" after it when the running build is a development
    ///                     build (IsDevelopmentVersion);
    ///   majorMinorOnly    only "major.minor" ("10.1"), a text that reads as a number; otherwise
    ///                     every part of the full version ("10.1.0.0").
    /// ProgramVersion(false, false, false) is FullVersion with missing parts written as 0.
    KavroString<wchar_t> ProgramVersion(bool withProductName, bool withBuildKind,
                                        bool majorMinorOnly) const;
    /// Whether the running program is a development build (not a release build).
    static bool IsDevelopmentVersion();

    /// {"Description": ..., "FullVersion": ...}.
    rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator) const;

private:
    KavroString<wchar_t> m_description;
    KavroString<wchar_t> m_fullVersion;
};

/// Base of every model: its unit set, its titles, the titles of the program that wrote it
/// (the running program's until a file header says otherwise) and the history of its file.
/// Copyable value with a virtual destructor.
class CModelData
{
public:
    /// The default unit set (`Data::CUnit`'s default) and empty titles.
    CModelData() = default;
    CModelData(const CModelData&) = default;
    CModelData& operator=(const CModelData&) = default;
    virtual ~CModelData() = default;

    const Data::CUnit& Units() const { return m_units; }
    void SetUnits(const Data::CUnit& units) { m_units = units; }
    const CTitles& Title() const { return m_titles; }
    void SetTitle(const CTitles& titles) { m_titles = titles; }
    /// Titles of the program that wrote the model's file.
    const CProgTitles& ProgTitle() const { return m_progTitles; }
    void SetProgTitle(const CProgTitles& titles) { m_progTitles = titles; }
    /// The saves of the model's file, oldest first.
    const Data::CHistory& History() const { return m_history; }
    void SetHistory(const Data::CHistory& history) { m_history = history; }

private:
    Data::CUnit m_units;
    CTitles m_titles;
    CProgTitles m_progTitles;
    Data::CHistory m_history;
};

} // namespace Kavro
