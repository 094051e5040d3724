#pragma once
// Input/output failures of the program's files, raised for the application to show.

#include <stdexcept>
#include <string>

namespace ornel {

class TFileError : public std::runtime_error {
public:
    TFileError(std::string fileName, std::string description)
        : std::runtime_error(description + ": " + fileName), FileName(std::move(fileName)),
          Description(std::move(description)) {}

    std::string FileName;    // the file the operation was working on
    std::string Description; // the system's description of the failure
};

} // namespace ornel
