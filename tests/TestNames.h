#pragma once

// Names of the tests of a parameterised suite, made from the names of their cases.

#include <cctype>
#include <string>

namespace Kavro::Tests
{

/// `text` as GoogleTest takes a test's name: every character but a letter or a digit an
/// underscore.
inline std::string TestName(std::string text)
{
    for (char& ch : text)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return text;
}

} // namespace Kavro::Tests
