#include "Subprocess.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vyxtest
{
std::string SubprocessResult::describe() const
{
    std::string s = timedOut ? "timed out" : signal != 0 ? "killed by signal " + std::to_string(signal)
                                                         : "exit code " + std::to_string(exitCode);
    return s + "\n--- stdout ---\n" + out + "\n--- stderr ---\n" + err;
}

SubprocessResult runSubprocess(const std::vector<std::string>& args, int timeoutSeconds)
{
    SubprocessResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0)
        return result;
    if (pipe(errPipe) != 0)
    {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Nothing to read: a child of a group of its own would be stopped reading a terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);

    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // In a process group of its own, so that a timeout ends what it started as well: killing
    // only xvfb-run left the program under it running, one spun a core for minutes after.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0)
    {
        close(outPipe[0]);
        close(errPipe[0]);
        result.err = "cannot start " + args[0] + ": " + std::strerror(spawned);
        return result;
    }

    using Uhr = std::chrono::steady_clock;
    const auto deadline = Uhr::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = { { outPipe[0], POLLIN, 0 }, { errPipe[0], POLLIN, 0 } };
    std::string* sinks[2] = { &result.out, &result.err };
    int open = 2;
    int status = 0;
    bool reaped = false;
    // A helper the program started (a browser child) can hold its pipes open after it has
    // ended; the program's own end, not theirs, ends the wait, and what is left is killed.
    std::optional<Uhr::time_point> nachlauf;
    while (open > 0)
    {
        if (! reaped && waitpid(pid, &status, WNOHANG) == pid)
        {
            reaped = true;
            nachlauf = Uhr::now() + std::chrono::seconds(3);
        }
        const auto jetzt = Uhr::now();
        if (nachlauf && jetzt >= *nachlauf)
        {
            kill(-pid, SIGKILL);
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - jetzt).count();
        if (left <= 0)
        {
            result.timedOut = true;
            kill(-pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, static_cast<int>(std::min<long long>(left, 100))) < 0)
            break;
        for (int i = 0; i < 2; ++i)
        {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char buffer[4096];
            const auto n = read(fds[i].fd, buffer, sizeof(buffer));
            if (n > 0)
            {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            }
            else
            {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0)
            close(f.fd);

    if (! reaped)
        waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}
} // namespace vyxtest
