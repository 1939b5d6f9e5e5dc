// The failure types of the whole program. Everything that can go wrong is thrown as one of these;
// `readableError` is the one place that turns them into a line for the user.
#pragma once

#include <stdexcept>
#include <string>

namespace reelwick {

// A file or document that does not have the expected form. `what()` is a user-facing Russian
// message, or empty for structural faults that only get the generic text.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const std::string& message = {})
        : std::runtime_error(message)
    {
    }
};

class FileSystemError : public std::runtime_error {
public:
    FileSystemError(const std::string& message, std::string path)
        : std::runtime_error(message)
        , m_path(std::move(path))
    {
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// A value of the wrong kind where a reader expected another (a text where a number belongs).
class TypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An outside party answered with a state we cannot use (an HTTP status, a failed process).
class StateFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An error reply from the other side of a channel.
class PlatformError : public std::runtime_error {
public:
    PlatformError(std::string code, const std::string& message)
        : std::runtime_error(message)
        , m_code(std::move(code))
    {
    }
    const std::string& code() const { return m_code; }

private:
    std::string m_code;
};

// The other side of a channel has no handler for the method.
class NotImplementedError : public std::runtime_error {
public:
    explicit NotImplementedError(const std::string& what = "not implemented")
        : std::runtime_error(what)
    {
    }
};

} // namespace reelwick
