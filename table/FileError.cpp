/*
 * Builds TFileError from a system error number and turns such numbers into text for the user. A
 * fixed set of common codes gets a Russian phrase ahead of the system's own wording, and any other
 * code keeps only the system's wording.
 */
#include "table/FileError.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace ornel {

// A delegating constructor can initialise nothing else, so Errno, which the target constructor
// leaves at 0, is set in the body; the description is strerror's text for error.
TFileError::TFileError(std::string fileName, int error, TStage stage)
    : TFileError(std::move(fileName), std::strerror(error), stage) {
    Errno = error;
}

std::string SystemErrorText(int error) {
    const char* said = nullptr;
    switch (error) {
    case EACCES:
    case EPERM:
        said = "нет прав на доступ к файлу или папке";
        break;
    case ENOSPC:
        said = "на диске нет места";
        break;
    case EDQUOT:
        said = "исчерпана дисковая квота пользователя";
        break;
    case ENOENT:
        said = "нет такого файла или папки";
        break;
    case EROFS:
        said = "диск доступен только для чтения";
        break;
    case EISDIR:
        said = "это папка, а не файл";
        break;
    case ENOTDIR:
        said = "часть пути — не папка";
        break;
    case EEXIST:
        said = "файл уже существует";
        break;
    case EBUSY:
    case ETXTBSY:
        said = "файл занят";
        break;
    case ENAMETOOLONG:
        said = "слишком длинное имя файла";
        break;
    case EMFILE:
    case ENFILE:
        said = "открыто слишком много файлов";
        break;
    case EIO:
        said = "ошибка ввода-вывода на устройстве";
        break;
    case EFBIG:
        said = "файл слишком велик";
        break;
    case ELOOP:
        said = "слишком много символических ссылок в пути";
        break;
    case ENXIO:
        said = "канал никто не читает, или устройства нет";
        break;
    default:
        break;
    }
    // Codes listed in pairs above share one phrase. said stays null for any code not listed, and
    // that code then gets the system text alone.
    const std::string system = std::strerror(error);
    return said ? std::string(said) + " (" + system + ")" : system;
}

} // namespace ornel
