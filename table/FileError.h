#pragma once
// Input/output failures of the program's files, raised for the application to show.

#include <stdexcept>
#include <string>

namespace ornel {

class TFileError : public std::runtime_error {
public:
    // Open: the file could not be opened at all; NotRegular: the name is a folder, a device,
    // a FIFO or a socket, which is not read as a table; Use: reading or writing failed.
    enum class TStage { Open, Use, NotRegular };

    TFileError(std::string fileName, std::string description, TStage stage = TStage::Use)
        : std::runtime_error(description + ": " + fileName), FileName(std::move(fileName)),
          Description(std::move(description)), Stage(stage) {}

    std::string FileName;    // the file the operation was working on
    std::string Description; // the system's description of the failure
    TStage Stage;
};

} // namespace ornel
