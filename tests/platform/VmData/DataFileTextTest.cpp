/*
 * Writes two modules, the first holding a nested record, into a memory stream in the text form and
 * checks that form from three sides. One test looks for the exact tokens in the bytes, one reads
 * them back through a second data file, and one feeds a reader the wrong form or damaged text and
 * expects an exception. TwoModules supplies the sample to all three, so a change to its calls also
 * moves the expected tokens and the order of the reads.
 */
#include "VmData/DataFile.h"
#include "VmData/FileStream.h"
#include "VmData/KeyInfo.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using Kavro::Data::CKeyParam;
using Kavro::Data::Key;
using Kavro::Data::FileIO::CDataFile;
using Kavro::Data::FileIO::CMemoryStream;
using Kavro::Data::FileIO::FILEMODE_READ;
using Kavro::Data::FileIO::FILEMODE_WRITE;
using Kavro::Data::FileIO::FILETYPE_BINARY;
using Kavro::Data::FileIO::FILETYPE_TEXT;

// Count and version are overwritten after KeyInfo, so the expected headers do not rest on its
// defaults for them. Version 3, 2 appears as "3 2" in a module header and as 2 alone in a record
// header.
CKeyParam Module(Key key, int count)
{
    CKeyParam param = Kavro::Data::KeyInfo(key);
    param.count = count;
    param.version = Kavro::Util::CVersion(3, 2);
    return param;
}

std::vector<std::uint8_t> TwoModules()
{
    CMemoryStream stream;
    CDataFile file(&stream, FILETYPE_TEXT, FILEMODE_WRITE);
    file.WriteSignature();
    file.WriteHeader(Module(400012, 1), false);
    file.WriteInt(-7);
    file.WriteHeader(Module(400435, 1), false); // nested record
    file.WriteString(L"two\nlines");
    file.WriteFloat(0.1f);
    // Ends close the innermost level first: this one ends the record, so the double after it
    // belongs to module 400012 again.
    file.WriteEnd(false);
    file.WriteDouble(0.1);
    file.WriteEnd(false);
    file.WriteHeader(Module(400433, 1), false);
    file.WriteChar(L'\u00e9');
    file.WriteEnd(false);
    return stream.Bytes();
}

TEST(DataFileTextTest, TokensAreLinesOfText)
{
    const std::vector<std::uint8_t> bytes = TwoModules();
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.substr(0, 8), "#PXRF-TX");
    EXPECT_NE(text.find("\nMODULE_HEADER 400012 1 3 2 "), std::string::npos);
    EXPECT_NE(text.find("\nINT -7\n"), std::string::npos);
    // A nested record carries the text number of its version.
    EXPECT_NE(text.find("\nRECORD_HEADER 400435 2\n"), std::string::npos);
    // The length counts the line break as well, 3 + 1 + 5 = 9, so a break inside the text does not
    // end the token.
    EXPECT_NE(text.find("\nSTRING 9:two\nlines\n"), std::string::npos);
    EXPECT_NE(text.find("\nFLOAT 0.1\n"), std::string::npos);
    EXPECT_NE(text.find("\nDOUBLE 0.1\n"), std::string::npos);
    EXPECT_NE(text.find("\nCHAR 233\n"), std::string::npos);
}

TEST(DataFileTextTest, ModulesAreFoundAndSkippedAsInTheBinaryForm)
{
    CMemoryStream stream(TwoModules());
    CDataFile file(&stream, FILETYPE_TEXT, FILEMODE_READ);
    Key key = 0;
    int count = 0;
    int version = 0;
    Kavro::KavroString<wchar_t> name;
    ASSERT_TRUE(file.ReadHeader(key, count, version, name));
    EXPECT_EQ(key, 400012);
    EXPECT_EQ(version, 2); // the text number
    EXPECT_EQ(file.ReadInt(), -7);
    EXPECT_EQ(file.ReadInt(), 2); // the nested record's header
    EXPECT_EQ(file.ReadString(), L"two\nlines");
    file.ReadEnd(false, false); // passes the float and the nested end mark
    EXPECT_EQ(file.ReadDouble(0), 0.1);
    file.ReadEnd(false, false);
    ASSERT_TRUE(file.ReadHeader(key, count, version, name));
    EXPECT_EQ(key, 400433);
    EXPECT_EQ(file.ReadChar(), L'\u00e9');
    // The end mark of the second module was not read; ReadHeader passes it and returns false at
    // the end of the data instead of throwing.
    EXPECT_FALSE(file.ReadHeader(key, count, version, name));
    EXPECT_EQ(file.Separator(), L',');
}

TEST(DataFileTextTest, WrongFormOrGarbledTextThrows)
{
    const std::vector<std::uint8_t> good = TwoModules();
    {
        CMemoryStream stream(good);
        CDataFile binary(&stream, FILETYPE_BINARY, FILEMODE_READ);
        EXPECT_FALSE(binary.HasSignature());
        EXPECT_THROW(binary.ReadSignature(), std::runtime_error);
    }
    const std::string garbled[] = {
        "#PXRF-TX\nINT 12x",
        "#PXRF-TX\nINT 99999999999",
        "#PXRF-TX\nINT",
        "#PXRF-TX INT 1",
        "#PXRF-TX\nNUMBER 1",
        "#PXRF-TX\nSTRING 50:short",
        "#PXRF-TX\nSTRING 5short",
        "#PXRF-TX\nDOUBLE 1.5.5",
        "#PXRF-TX\nDOUBLE " + std::string(60, '1'),
    };
    for (const std::string& text : garbled)
    {
        SCOPED_TRACE(text);
        CMemoryStream stream(std::vector<std::uint8_t>(text.begin(), text.end()));
        CDataFile file(&stream, FILETYPE_TEXT, FILEMODE_READ);
        // Stays outside EXPECT_THROW: the signature must read without error in each case, so that
        // the exception comes from the tokens after it.
        file.ReadSignature();
        EXPECT_THROW({ file.ReadToEnd(Kavro::Data::FileIO::SCOPE_OBJECT); }, std::runtime_error);
    }
}

} // namespace
