#pragma once

// The debug console of the diagnostics. A Windows GUI program has no console and allocates one;
// a program here keeps the standard streams it was started with, so no console is allocated.
// The object makes standard output and standard error unbuffered, so that diagnostic lines
// appear at once and none is lost when the process ends abruptly.

namespace Dunmere
{

class CGUIConsole
{
public:
    CGUIConsole();
    virtual ~CGUIConsole();
    CGUIConsole(const CGUIConsole&) = delete;
    CGUIConsole& operator=(const CGUIConsole&) = delete;

    /// Whether standard output is a terminal.
    bool m_bConsole = false;
};

} // namespace Dunmere
