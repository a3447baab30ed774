#pragma once

// Writes older project files for the tests of the legacy reader, with the record file's own
// write primitives: a file header with any program version, module headers with any key,
// count, version and name, nested records and the values of each module in the order the
// reader consumes them. Also raw byte files, for the checks that come before any record.

#include "VmData/DataFile.h"
#include "VmData/FileStream.h"
#include "VmData/KeyInfo.h"
#include "VmData/ModelData.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Kavro::LegacyTest
{

class FixtureWriter
{
public:
    FixtureWriter();
    // The record file writes into the writer's own stream, so a copy points at its own.
    FixtureWriter(const FixtureWriter& other);
    FixtureWriter& operator=(const FixtureWriter& other);

    /// The file header: signature, the program that wrote the file ("8.4.0.0") and the titles.
    FixtureWriter& Header(const std::wstring& version = L"8.4.0.0",
                          const CTitles& titles = DefaultTitles(),
                          const std::wstring& description = L"Pellix 8");
    /// A module header. An empty name takes the name the library registers for the key.
    FixtureWriter& Module(Data::Key key, int count, int version, std::wstring name = {});
    /// A nested record header; the reader's `ReadInt` answers its version.
    FixtureWriter& Record(int version, Data::Key key = 0);
    /// An end mark, closing a record, an object or a module's record.
    FixtureWriter& End();

    FixtureWriter& Int(int value);
    FixtureWriter& Float(float value);
    FixtureWriter& Double(double value);
    FixtureWriter& String(const std::wstring& text);
    /// "YES" or "NO".
    FixtureWriter& Bool(bool value);
    FixtureWriter& Raw(const std::vector<std::uint8_t>& bytes);

    // ---- whole modules, in the reader's consumption order ----

    /// Units module 400002: force, length, section, stress, then mass (from version 2), bar
    /// dimensions (from 3) and strain (from 4) as selection indices. Missing selections are 0.
    FixtureWriter& UnitsModule(int version, const std::vector<int>& selections);
    /// Old analysis settings 400010 (version up to 3 and beyond): section, (from 3) an integer,
    /// (from 2) solution kind and the case numbers.
    FixtureWriter& AnalysisModule(int version, const std::vector<int>& cases = {1, 2});
    /// Design-code module 400012 below version 6: lead value, code number, country; then (from
    /// version 2) the specification record of version `specVersion` that closes the module, or
    /// (versions 0 and 1) the specification's fields and the end mark.
    FixtureWriter& CodesModuleByNumber(int version, int code, int lead = 5, int specVersion = 5);
    /// Design-code module 400012 of version 6: lead value, name, annex, specification record.
    FixtureWriter& CodesModuleByName(const std::wstring& name, const std::wstring& annex,
                                     int lead = 5, int specVersion = 6, int version = 6);
    /// A module of any key with a few values and its end mark (what an unknown module looks like).
    FixtureWriter& OpaqueModule(Data::Key key, const std::wstring& name, int version = 1);

    const std::vector<std::uint8_t>& Bytes() const { return m_stream.Bytes(); }
    /// Writes the bytes to `path` and returns it.
    std::filesystem::path Save(const std::filesystem::path& path) const;

    static CTitles DefaultTitles();

private:
    void RawInt(std::int32_t value);

    Data::FileIO::CMemoryStream m_stream;
    Data::FileIO::CDataFile m_file;
};

/// Writes `bytes` to `path` as they are.
std::filesystem::path SaveBytes(const std::filesystem::path& path,
                                const std::vector<std::uint8_t>& bytes);

/// A fresh empty folder for a test's files, removed with the object.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace Kavro::LegacyTest
