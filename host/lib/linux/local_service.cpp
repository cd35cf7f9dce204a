#include "linux/local_service.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <system_error>

namespace neugeut::host::linux_system {

namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string exit_text(int status) {
    if (WIFEXITED(status))
        return "종료 코드 " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "신호 " + std::to_string(WTERMSIG(status));
    return "알 수 없는 종료";
}

} // namespace

bool answers(int port, std::chrono::milliseconds timeout) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const auto deadline = Clock::now() + timeout;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 || errno == EINPROGRESS) {
        pollfd wait{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        if (::poll(&wait, 1, remaining_ms(deadline)) == 1 &&
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
            constexpr std::string_view request =
                "GET /auth/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
            if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(request.size())) {
                char answer[8] = {};
                size_t got = 0;
                while (got < 5) {
                    pollfd readable{fd, POLLIN, 0};
                    if (::poll(&readable, 1, remaining_ms(deadline)) != 1)
                        break;
                    const auto read = ::recv(fd, answer + got, 5 - got, 0);
                    if (read <= 0)
                        break;
                    got += static_cast<size_t>(read);
                }
                ok = got == 5 && std::string_view(answer, 5) == "HTTP/";
            }
        }
    }
    ::close(fd);
    return ok;
}

LocalService::LocalService(local_service::Plan plan, std::function<void(std::string)> on_failure,
                           std::chrono::milliseconds ready_within)
    : m_on_failure(std::move(on_failure)) {
    const std::string failure_prefix = std::string(local_service::START_FAILURE) + ": ";
    if (answers(plan.port, std::chrono::seconds(2))) {
        settle(true, {});
        return;
    }
    if (::access(plan.program.c_str(), X_OK) != 0) {
        settle(false, failure_prefix + "서비스 프로그램이 없어요 (" + plan.program.string() + ")");
        return;
    }
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        settle(false, failure_prefix + std::system_category().message(errno));
        return;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(out[0]);
        ::close(out[1]);
        settle(false, failure_prefix + std::system_category().message(error));
        return;
    }
    std::vector<std::string> arguments{plan.program.string()};
    arguments.insert(arguments.end(), plan.arguments.begin(), plan.arguments.end());
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls until exec. The service ends with the application, also when the
        // application itself is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    const int fork_error = errno;
    ::close(out[1]);
    ::close(err[1]);
    if (child < 0) {
        ::close(out[0]);
        ::close(err[0]);
        settle(false, failure_prefix + std::system_category().message(fork_error));
        return;
    }
    m_child = child;
    m_follower =
        std::jthread([this, out = out[0], err = err[0], ready_within] { follow(out, err, ready_within); });
}

void LocalService::follow(int out, int err, std::chrono::milliseconds ready_within) {
    const std::string failure_prefix = std::string(local_service::START_FAILURE) + ": ";
    const auto deadline = Clock::now() + ready_within;
    std::string lines[2];
    std::string last_error;
    bool ready = false;
    bool open[2] = {true, true};
    const int fds[2] = {out, err};
    while (open[0] || open[1]) {
        pollfd wait[2] = {{open[0] ? out : -1, POLLIN, 0}, {open[1] ? err : -1, POLLIN, 0}};
        const int timeout = ready ? -1 : remaining_ms(deadline);
        const int count = ::poll(wait, 2, timeout);
        if (count < 0 && errno == EINTR)
            continue;
        if (count == 0 && !ready) {
            settle(false, failure_prefix + "서비스가 " +
                              std::to_string(
                                  std::chrono::duration_cast<std::chrono::seconds>(ready_within).count()) +
                              "초 안에 준비되지 않았어요");
            ready = true; // reported; keep passing its output on until it ends
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (!open[i] || wait[i].revents == 0)
                continue;
            char buffer[4096];
            const auto read = ::read(fds[i], buffer, sizeof buffer);
            if (read <= 0) {
                open[i] = false;
                continue;
            }
            lines[i].append(buffer, static_cast<size_t>(read));
            for (auto end = lines[i].find('\n'); end != std::string::npos; end = lines[i].find('\n')) {
                const auto line = lines[i].substr(0, end);
                lines[i].erase(0, end + 1);
                (i == 0 ? std::cout : std::cerr) << line << std::endl;
                if (i == 1 && !line.empty())
                    last_error = line;
                if (i == 0 && !ready && line.starts_with("listening on ")) {
                    ready = true;
                    settle(true, {});
                }
            }
        }
    }
    ::close(out);
    ::close(err);
    if (!ready) {
        int status = 0;
        const pid_t ended = ::waitpid(m_child, &status, 0);
        m_reaped = true;
        std::string reason =
            ended == m_child ? "서비스가 바로 끝났어요 (" + exit_text(status) + ")" : "서비스가 끝났어요";
        if (!last_error.empty())
            reason += ": " + last_error;
        settle(false, failure_prefix + reason);
    }
}

void LocalService::settle(bool ready, std::string failure) {
    {
        std::lock_guard lock(m_mutex);
        if (m_ready)
            return;
        m_ready = ready;
    }
    m_settled_signal.notify_all();
    if (!ready && m_on_failure && !m_stopping)
        m_on_failure(std::move(failure));
}

bool LocalService::wait_until_settled(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    m_settled_signal.wait_for(lock, timeout, [&] { return m_ready.has_value(); });
    return m_ready.value_or(false);
}

LocalService::~LocalService() {
    m_stopping = true;
    if (m_child > 0 && !m_reaped) {
        ::kill(m_child, SIGTERM);
        // The service finishes its writes on SIGTERM; give it a moment, then end it.
        int status = 0;
        pid_t ended = 0;
        for (int attempt = 0; attempt < 100 && ended == 0; ++attempt) {
            ended = ::waitpid(m_child, &status, WNOHANG);
            if (ended == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (ended == 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, &status, 0);
        }
    }
    // The follower ends when the child's output closes.
    if (m_follower.joinable())
        m_follower.join();
}

} // namespace neugeut::host::linux_system
