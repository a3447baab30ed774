#pragma once

#include "importers/dxf_import/DxfImportResult.h"

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace Kavro::dxf_import
{

/// One group of an ASCII DXF text: a group-code line followed by a value line.
struct DxfTag
{
    std::int32_t groupCode = -1; ///< -1 when the code line is empty or not an integer
    std::string value;           ///< value line trimmed of spaces and tabs
    std::int32_t lineNumber = 0; ///< 1-based line of the group-code line
};

/// Turns the lines of an ASCII DXF text into tags. Reads lines of at most 65536 characters and
/// at most 2^31 - 1 lines; past either bound it stops and `ReadFailure` says why.
class DxfTokenizer
{
public:
    /// Keeps a reference to `in`, which must outlive the tokenizer.
    explicit DxfTokenizer(std::istream& in);

    /// The next tag, or nothing at the end of the stream (or when reading had to stop). A text
    /// that ends after a code line gives a last tag with an empty value.
    std::optional<DxfTag> Next();

    /// The Error that made reading stop before the end of the stream, if any.
    const std::optional<DxfDiagnostic>& ReadFailure() const { return m_readFailure; }

    /// The line trimmed of spaces and tabs as an integer; -1 when empty or not an integer.
    static std::int32_t ParseGroupCode(const std::string& line);

    /// Removes one '\r' at the end of the line, if there is one.
    static void TrimCarriageReturn(std::string& line);

    /// The text without leading and trailing spaces and tabs.
    static std::string_view TrimWhitespace(std::string_view text);

private:
    bool ReadLine(std::string& line);

    std::istream& m_in;
    std::int32_t m_lineCounter = 0;
    std::string m_line;
    std::optional<DxfDiagnostic> m_readFailure;
};

} // namespace Kavro::dxf_import
