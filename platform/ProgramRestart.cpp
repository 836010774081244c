/*
 * Relaunches this program's executable, found through the /proc/self/exe link, as a detached
 * process, either directly or through pkexec, and marks the child with this process's id in
 * SPOOLAR_RESTART_OF. restartPatience, run in the new process, turns the presence of that mark
 * into a wait time for the spool folder and then removes it.
 */
#include "platform/ProgramRestart.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace spoolar {

namespace {
constexpr const char* kRestartVariable = "SPOOLAR_RESTART_OF";
} // namespace

bool startNewInstance(const std::vector<std::string>& args)
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without a readable link there is no path to start, so nothing is launched.
    if (ec)
        return false;
    QStringList arguments;
    for (const std::string& a : args)
        arguments << QString::fromStdString(a);
    QProcess process;
    process.setProgram(QString::fromStdString(self.string()));
    process.setArguments(arguments);
    process.setWorkingDirectory(QString::fromStdString(self.parent_path().string()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // getpid gives the id of this, the launching process, so the child learns its predecessor's
    // id; restartPatience checks only that the variable exists.
    environment.insert(kRestartVariable, QString::number(::getpid()));
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

bool startElevatedInstance(const std::vector<std::string>& args)
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return false;
    // pkexec clears the environment; "env" puts back what the new process needs.
    QStringList arguments{"env"};
    for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "SPOOLAR_DRIVE_C",
                             "SPOOLAR_HOME", "CUPS_SERVER", "LANG"}) {
        // An unset variable is left out rather than passed empty.
        if (const char* value = std::getenv(name))
            arguments << QString("%1=%2").arg(name, QString::fromLocal8Bit(value));
    }
    // The mark travels on the env command line, because pkexec would drop it from the environment.
    arguments << QString("%1=%2").arg(kRestartVariable).arg(::getpid());
    arguments << QString::fromStdString(self.string());
    for (const std::string& a : args)
        arguments << QString::fromStdString(a);
    return QProcess::startDetached("pkexec", arguments);
}

std::chrono::milliseconds restartPatience(std::chrono::milliseconds limit)
{
    const bool restarted = std::getenv(kRestartVariable) != nullptr;
    ::unsetenv(kRestartVariable);
    return restarted ? limit : std::chrono::milliseconds(0);
}

} // namespace spoolar
