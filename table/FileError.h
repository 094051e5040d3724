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
    // A failure the system reported with errno value error: the description is the system's.
    TFileError(std::string fileName, int error, TStage stage = TStage::Use);

    std::string FileName;    // the file the operation was working on
    std::string Description; // the system's description of the failure
    TStage Stage;
    int Errno = 0; // the system's error number; 0 when the failure is the program's own finding
};

// The common system errors in Russian with the system's own text after them in parentheses
// ("на диске нет места (No space left on device)"); any other just as the system says it.
std::string SystemErrorText(int error);

} // namespace ornel
