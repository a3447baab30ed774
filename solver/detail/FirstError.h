#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

namespace Kavro::Tarnex::detail
{

/// The error of one solve: the text of the first failure any of its parallel parts records.
/// Later failures leave it in place. Safe to use from several threads.
class FirstError
{
public:
    /// Stores `text` when nothing is stored yet; an empty text is stored as "unknown error", so
    /// that a failure is never taken for success.
    void Record(std::string text)
    {
        m_failed = true;
        if (text.empty())
            text = "unknown error";
        const std::scoped_lock lock(m_mutex);
        if (m_text.empty())
            m_text = std::move(text);
    }

    void Clear()
    {
        const std::scoped_lock lock(m_mutex);
        m_text.clear();
        m_failed = false;
    }

    /// Whether a failure was recorded, even one whose text could not be kept.
    bool Failed() const { return m_failed; }

    /// The recorded text; empty when no part failed.
    std::string Text() const
    {
        const std::scoped_lock lock(m_mutex);
        return m_text;
    }

    /// Runs `part`, recording whatever it throws; nothing leaves.
    template <class Part> void Run(Part&& part) noexcept
    {
        try
        {
            try
            {
                std::forward<Part>(part)();
            }
            catch (const std::exception& error)
            {
                m_failed = true;
                Record(error.what());
            }
            catch (...)
            {
                m_failed = true;
                Record(std::string());
            }
        }
        catch (...)
        {
            // Recording itself failed (no memory for the text): the part still ends here.
        }
    }

private:
    mutable std::mutex m_mutex;
    std::string m_text;
    std::atomic<bool> m_failed = false;
};

} // namespace Kavro::Tarnex::detail
